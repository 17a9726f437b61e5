// COM set-up, the out-of-process server module, the registrar that runs REGISTRY
// scripts, and type-library registration.
#pragma once

#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Whether CoInitialize is in effect on this thread (for tests).
BOOL AfxComIsInitialized();

enum : DWORD { CLSCTX_LOCAL_SERVER = 0x4, REGCLS_MULTIPLEUSE = 1 };

// One class the server offers; the program's table is empty.
struct AfxObjectMapEntry {
  const char* clsid;
  HRESULT (*updateRegistry)(BOOL doRegister);
};

// A replacement handed to the registrar: %key% in the script becomes data.
struct AfxRegMapEntry {
  const char* key;
  const char* data;
};

class CComModule {
 public:
  // map: the class table, ended by an entry whose clsid is null.
  HRESULT Init(const AfxObjectMapEntry* map, HINSTANCE instance);
  void Term();
  HRESULT RegisterClassObjects(DWORD classContext, DWORD flags);
  HRESULT RevokeClassObjects();
  // The classes' own registration, then the type library's.
  HRESULT RegisterServer(BOOL registerTypeLib);
  HRESULT UnregisterServer(BOOL unregisterTypeLib);
  // Runs the "REGISTRY" script resource id in register or unregister mode.
  HRESULT UpdateRegistryFromResource(UINT resourceId, BOOL doRegister, const AfxRegMapEntry* replacements = nullptr);

  DWORD dwThreadID = 0;
  HINSTANCE m_hInst = nullptr;
  const AfxObjectMapEntry* m_pObjMap = nullptr;
  int m_nLockCnt = 0;
  BOOL m_bInitialized = FALSE;
  int m_classObjectsRegistered = 0;
};

// The registrar's script grammar: nested "name { … }" keys under a root ("HKCR"),
// "NoRemove" / "ForceRemove" / "Delete" markers, "= s 'text'" default values and
// "val name = s 'text'" named values, names quoted with ' or bare; %key% replaced.
// Register writes every key and value; unregister removes keys not marked NoRemove
// (with everything below them) and removes nothing of a NoRemove key but what the
// script lists below it.
HRESULT AfxRegistrarRun(const char* script, BOOL doRegister, const AfxRegMapEntry* replacements);

// Type libraries: a library is found only in a file that exists.
HRESULT LoadTypeLib(const char* path, void** typeLib);
HRESULT RegisterTypeLib(void* typeLib, const char* fullPath, const char* helpDir);
HRESULT UnRegisterTypeLib(const char* fullPath);
void AfxReleaseTypeLib(void* typeLib);

// The short (8.3) form of a path; on Linux the path itself.
CString AfxGetShortPathName(const char* path);
