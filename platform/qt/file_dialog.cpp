// CFileDialog on QFileDialog (the desktop's dialog where it offers one, else Qt's own;
// a nested event loop), unless a stand-in answers instead of the user.
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

#include <functional>

#include "platform/app.h"
#include "platform/file.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/window_state.h"
#include "platform/wnd.h"
#include "platform/qt/text.h"

namespace {

// "Name|pattern;pattern|…||" → Qt's "Name (pattern pattern);;…". Windows' "*.*"
// matches every name, so it becomes "*".
QString QtFilter(const CString& filter) {
  const QStringList parts = AfxToQt(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i].trimmed();
    if (name.isEmpty()) break;
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";
    }
    // A name that shows its patterns in parentheses already would confuse Qt's parser.
    const int paren = name.lastIndexOf('(');
    if (paren > 0 && name.endsWith(')')) name = name.left(paren).trimmed();
    out << QString("%1 (%2)").arg(name, patterns.join(' '));
  }
  return out.join(";;");
}

// The default extension goes onto a chosen name that has none, unless the name as
// chosen exists: choosing the file "notes" opens "notes", not "notes.txt".
CString WithDefaultExtension(const CString& path, const CString& defExt) {
  if (defExt.IsEmpty() || path.IsEmpty()) return path;
  struct stat st;
  if (::stat(path.GetString(), &st) == 0) return path;
  const int slash = path.ReverseFind('/');
  const CString name = path.Mid(slash + 1);
  if (name.Find('.') >= 0) return path;
  CString ext = defExt;
  if (ext.GetLength() && ext[0] == '.') ext = ext.Mid(1);
  return path + "." + ext;
}

}  // namespace

std::function<std::optional<CString>(const AfxFileDialogCall&)>& AfxFileDialogStandIn() {
  static auto* handler = new std::function<std::optional<CString>(const AfxFileDialogCall&)>;
  return *handler;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* parent)
    : m_open(openFileDialog),
      m_defExt(defExt ? defExt : ""),
      m_initialName(fileName ? fileName : ""),
      m_filter(filter ? filter : ""),
      m_parent(parent) {
  m_ofn.Flags = flags;
}

long CFileDialog::DoModal() {
  for (;;) {
    const long result = ChooseOnce();
    if (result != IDOK || m_open || !(m_ofn.Flags & OFN_OVERWRITEPROMPT)) return result;
    // Replacing an existing file is asked about, No by default; No chooses again.
    struct stat st;
    if (::stat(m_path.GetString(), &st) != 0) return IDOK;
    const CString question = m_path + " already exists.\nDo you want to replace it?";
    if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES) return IDOK;
    m_initialName = m_path;
  }
}

long CFileDialog::ChooseOnce() {
  HWND owner = m_parent ? m_parent->m_hWnd : nullptr;
  if (AfxFileDialogStandIn()) {
    AfxFileDialogCall call{
        m_open, CString(m_ofn.lpstrTitle ? m_ofn.lpstrTitle : ""), m_defExt, m_initialName, m_filter, m_ofn.Flags,
        owner};
    std::optional<CString> answer = AfxFileDialogStandIn()(call);
    if (!answer || answer->IsEmpty()) return IDCANCEL;
    m_path = WithDefaultExtension(*answer, m_defExt);
    return IDOK;
  }
  if (!AfxHaveGuiApplication()) return IDCANCEL;
  // The desktop's own dialog (its platform theme's, or the portal's) where it offers
  // one; Qt's own otherwise, as on a bare X server and on the offscreen platform.
  QFileDialog dialog(AfxWidgetOf(AfxTopLevelOf(owner)));
  if (m_ofn.lpstrTitle) dialog.setWindowTitle(AfxToQt(m_ofn.lpstrTitle));
  const QString filter = QtFilter(m_filter);
  if (!filter.isEmpty()) dialog.setNameFilter(filter);
  if (m_open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name is taken, so that a typed name without its extension can still get the
    // default one; a file that must exist is checked below, once the extension is on.
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // DoModal asks before replacing, once the default extension is on the name.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  }
  // No default suffix for Qt: it would go onto an existing file's name too.
  if (!m_initialName.IsEmpty()) dialog.selectFile(AfxToQt(m_initialName));
  dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    m_path = WithDefaultExtension(AfxFromQt(dialog.selectedFiles().front()), m_defExt);
    struct stat st;
    if (!m_open || !(m_ofn.Flags & OFN_FILEMUSTEXIST) || ::stat(m_path.GetString(), &st) == 0) return IDOK;
    AfxMessageBox(m_path + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONEXCLAMATION);
  }
}

CString CFileDialog::GetPathName() const { return m_path; }

CString CFileDialog::GetFileName() const {
  const int slash = m_path.ReverseFind('/');
  return m_path.Mid(slash + 1);
}
