// Message tables: each class lists the messages and notifications it handles and
// the member that handles each; lookups walk from the class to its bases.
#pragma once

#include "platform/types.h"

class CCmdTarget;
class CWnd;

enum AfxSig : int {
  AfxSig_end = 0,
  AfxSig_vv,        // void ()            commands, clicks, changes, WM_PAINT
  AfxSig_vwl,       // void (UINT, LPARAM) WM_SYSCOMMAND
  AfxSig_vw,        // void (UINT_PTR)     WM_TIMER
  AfxSig_hv,        // HCURSOR ()          WM_QUERYDRAGICON
  AfxSig_vNMHDRpl,  // void (NMHDR*, LRESULT*) WM_NOTIFY
};

using AFX_PMSG = void (CCmdTarget::*)();

struct AFX_MSGMAP_ENTRY {
  UINT nMessage = 0;  // WM_… ; WM_COMMAND for commands and control notifications
  UINT nCode = 0;     // notification code (BN_CLICKED, EN_CHANGE, LBN_SELCHANGE, UDN_DELTAPOS)
  UINT nID = 0;       // control or command id; 0 for window messages
  int nSig = AfxSig_end;
  AFX_PMSG pfn_vv = nullptr;
  void (CCmdTarget::*pfn_vwl)(UINT, LPARAM) = nullptr;
  void (CCmdTarget::*pfn_vw)(UINT_PTR) = nullptr;
  HCURSOR (CCmdTarget::*pfn_hv)() = nullptr;
  void (CCmdTarget::*pfn_notify)(NMHDR*, LRESULT*) = nullptr;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Finds the entry for (message, code, id) in the map chain, or null.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);

#define DECLARE_MESSAGE_MAP()                       \
 protected:                                         \
  static const AFX_MSGMAP* GetThisMessageMap();     \
  const AFX_MSGMAP* GetMessageMap() const override; \
                                                    \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass; /* unused by an empty table */     \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  AFX_MSGMAP_ENTRY {}                                                                           \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

#define AFX_CMD_ENTRY(code, id, memberFxn)       \
  AFX_MSGMAP_ENTRY{.nMessage = WM_COMMAND,       \
                   .nCode = (code),              \
                   .nID = static_cast<UINT>(id), \
                   .nSig = AfxSig_vv,            \
                   .pfn_vv = static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(memberFxn))},

#define ON_COMMAND(id, memberFxn) AFX_CMD_ENTRY(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) AFX_CMD_ENTRY(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) AFX_CMD_ENTRY(EN_CHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) AFX_CMD_ENTRY(LBN_SELCHANGE, id, memberFxn)

#define ON_NOTIFY(code, id, memberFxn)                                                \
  AFX_MSGMAP_ENTRY{.nMessage = WM_NOTIFY,                                             \
                   .nCode = (code),                                                   \
                   .nID = static_cast<UINT>(id),                                      \
                   .nSig = AfxSig_vNMHDRpl,                                           \
                   .pfn_notify = static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>( \
                       static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(memberFxn))},

#define ON_WM_PAINT()                    \
  AFX_MSGMAP_ENTRY{.nMessage = WM_PAINT, \
                   .nSig = AfxSig_vv,    \
                   .pfn_vv = static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(&ThisClass::OnPaint))},
#define ON_WM_SYSCOMMAND()                                                     \
  AFX_MSGMAP_ENTRY{.nMessage = WM_SYSCOMMAND,                                  \
                   .nSig = AfxSig_vwl,                                         \
                   .pfn_vwl = static_cast<void (CCmdTarget::*)(UINT, LPARAM)>( \
                       static_cast<void (ThisClass::*)(UINT, LPARAM)>(&ThisClass::OnSysCommand))},
#define ON_WM_TIMER()                                                     \
  AFX_MSGMAP_ENTRY{.nMessage = WM_TIMER,                                  \
                   .nSig = AfxSig_vw,                                     \
                   .pfn_vw = static_cast<void (CCmdTarget::*)(UINT_PTR)>( \
                       static_cast<void (ThisClass::*)(UINT_PTR)>(&ThisClass::OnTimer))},
#define ON_WM_QUERYDRAGICON()                                        \
  AFX_MSGMAP_ENTRY{.nMessage = WM_QUERYDRAGICON,                     \
                   .nSig = AfxSig_hv,                                \
                   .pfn_hv = static_cast<HCURSOR (CCmdTarget::*)()>( \
                       static_cast<HCURSOR (ThisClass::*)()>(&ThisClass::OnQueryDragIcon))},

// The root of every class that has a message table.
class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Runs the handler for command id with notification code, if this object's table
  // (or a base's) has one. Returns TRUE when a handler ran.
  virtual BOOL OnCmdMsg(UINT id, int code);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};
