// Files: CFile, CFileException, and the common file dialogs.
#pragma once

#include <cstdio>

#include "platform/cstring.h"
#include "platform/types.h"

class CWnd;

class CFileException {
 public:
  enum { none = 0, genericException, fileNotFound, badPath, accessDenied, diskFull, endOfFile };
  int m_cause = none;
  int m_lOsError = 0;  // errno
  CString m_strFileName;
  // "<path>: <system reason>"
  CString GetErrorMessage() const;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyNone = 0x0040,
    modeNoTruncate = 0x1000,
    modeCreate = 0x1000 << 1,
    typeBinary = 0x8000,
  };
  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  BOOL Open(LPCSTR path, UINT flags, CFileException* error = nullptr);
  // Returns the bytes read; -1 on a read error (errno in LastError()).
  long Read(void* buffer, size_t count);
  // FALSE on a write error (short write included).
  BOOL Write(const void* buffer, size_t count);
  // Flushes to the storage device (fsync).
  BOOL Flush();
  BOOL Close();
  long long GetLength() const;
  BOOL IsOpen() const { return m_fd >= 0; }
  int LastError() const { return m_lastError; }
  const CString& GetFilePath() const { return m_path; }

  static BOOL Rename(LPCSTR oldName, LPCSTR newName, CFileException* error = nullptr);
  static BOOL Remove(LPCSTR path, CFileException* error = nullptr);

 private:
  int m_fd = -1;
  int m_lastError = 0;
  CString m_path;
};

enum : DWORD {
  OFN_READONLY = 0x1,
  OFN_OVERWRITEPROMPT = 0x2,
  OFN_HIDEREADONLY = 0x4,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
};

struct OPENFILENAME {
  DWORD Flags = 0;
  LPCSTR lpstrTitle = nullptr;
};

class CFileDialog {
 public:
  // filter: "Name|pattern|…||" as the class library takes it.
  CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
  // Modal, nested event loop. IDOK or IDCANCEL. The default extension goes onto a
  // chosen name without one that does not exist as chosen. A save dialog asks before
  // replacing a file only with OFN_OVERWRITEPROMPT (default No, which chooses again);
  // an open dialog with OFN_FILEMUSTEXIST accepts existing files only.
  long DoModal();
  CString GetPathName() const;
  CString GetFileName() const;

  OPENFILENAME m_ofn;

  BOOL IsOpenDialog() const { return m_open; }
  const CString& DefaultExtension() const { return m_defExt; }
  const CString& InitialFileName() const { return m_initialName; }
  const CString& Filter() const { return m_filter; }
  CWnd* Owner() const { return m_parent; }

 private:
  BOOL m_open;
  CString m_defExt;
  CString m_initialName;
  CString m_filter;
  CWnd* m_parent;
  CString m_path;

  long ChooseOnce();
};
