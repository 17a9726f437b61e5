// Modal message boxes on QMessageBox (a nested event loop: timers and notifications go
// on while one is open), unless a stand-in answers instead of the user.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/qt/window_state.h"
#include "platform/wnd.h"
#include "platform/qt/msgbox.h"
#include "platform/qt/dialog.h"
#include "platform/qt/text.h"

namespace {

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

std::function<int(const AfxMessageBoxCall&)>& AfxMessageBoxStandIn() {
  static auto* handler = new std::function<int(const AfxMessageBoxCall&)>;
  return *handler;
}

int AfxRunMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (AfxMessageBoxStandIn()) {
    AfxMessageBoxCall call{CString(text ? text : ""), CString(caption ? caption : ""), type, owner};
    return AfxMessageBoxStandIn()(call);
  }
  if (!AfxHaveGuiApplication()) return IDCANCEL;
  QWidget* parent = AfxWidgetOf(AfxTopLevelOf(owner));
  QMessageBox box(IconOf(type), AfxToQt(caption), AfxToQt(text), QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Choice> choices;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case MB_RETRYCANCEL:
      choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    default:
      choices = {{QMessageBox::Ok, IDOK}};
      break;
  }
  for (const Choice& c : choices) box.addButton(c.button);
  const std::size_t defaultChoice = (type & MB_DEFMASK) >> 8;
  box.setDefaultButton(choices[defaultChoice < choices.size() ? defaultChoice : 0].button);
  box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  const int answer = box.exec();
  for (const Choice& c : choices)
    if (answer == c.button) return c.id;
  // Closed without a button: Cancel where there is one, else the only button.
  for (const Choice& c : choices)
    if (c.id == IDCANCEL || c.id == IDNO) return c.id;
  return choices.front().id;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  return AfxRunMessageBox(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT) {
  // Boxes of the class library carry the warning icon when the caller named none.
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  HWND owner = nullptr;
  if (CDialog* d = AfxActiveModalDialog())
    owner = d->m_hWnd;
  else if (m_pMainWnd)
    owner = m_pMainWnd->m_hWnd;
  return AfxRunMessageBox(owner, prompt, AfxGetAppName(), type);
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
  if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  HWND owner = nullptr;
  if (CDialog* d = AfxActiveModalDialog()) owner = d->m_hWnd;
  return AfxRunMessageBox(owner, text, AfxGetAppName(), type);
}
