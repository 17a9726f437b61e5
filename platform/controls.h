// Control objects bound to the controls of a dialog (DDX_Control). Each call sends
// the control's own message; a control object without a window does nothing.
#pragma once

#include "platform/wnd.h"

class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);
};

class CEdit : public CWnd {
 public:
  // Selects characters start … end-1; end -1 selects to the end.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
};

class CListBox : public CWnd {
 public:
  int AddString(LPCSTR text);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
};

// SetRange's ends travel as 16-bit values, as PBM_SETRANGE does; SetRange32 gives the
// full 32-bit range.
class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  int SetPos(int pos);
  int GetPos() const;
  void GetRange(int& lower, int& upper) const;
};

class CStatic : public CWnd {};
