// Modal message boxes on QMessageBox (a nested event loop: timers and notifications go
// on while one is open), and the test seam that takes the user's place.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/testing.h"
#include "platform/window_state.h"
#include "platform/wnd.h"

namespace {

std::function<int(const AfxMessageBoxCall&)>& Handler() {
  static auto* handler = new std::function<int(const AfxMessageBoxCall&)>;
  return *handler;
}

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

void AfxTestSetMessageBoxHandler(std::function<int(const AfxMessageBoxCall&)> handler) {
  Handler() = std::move(handler);
}

int AfxRunMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (Handler()) {
    AfxMessageBoxCall call{CString(text ? text : ""), CString(caption ? caption : ""), type, owner};
    return Handler()(call);
  }
  if (!AfxHaveGuiApplication()) return IDCANCEL;
  QWidget* parent = AfxWidgetOf(AfxTopLevelOf(owner));
  QMessageBox box(IconOf(type), QString::fromUtf8(caption ? caption : ""), QString::fromUtf8(text ? text : ""),
                  QMessageBox::NoButton, parent);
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
    case 2:  // MB_ABORTRETRYIGNORE
      choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case 3:  // MB_YESNOCANCEL
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case 5:  // MB_RETRYCANCEL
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
  if (CDialog* d = AfxActiveModalDialog()) owner = d->m_hWnd;
  else if (m_pMainWnd) owner = m_pMainWnd->m_hWnd;
  return AfxRunMessageBox(owner, prompt, AfxGetAppName(), type);
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
  if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  HWND owner = nullptr;
  if (CDialog* d = AfxActiveModalDialog()) owner = d->m_hWnd;
  return AfxRunMessageBox(owner, text, AfxGetAppName(), type);
}

bool AfxTestDismissMessageBox() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box || !box->isVisible()) continue;
    // Enter, as the user would press it: the key passes the event routing, which must
    // leave a box of Qt's own alone.
    QPointer<QMessageBox> guard(box);
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(target, &press);
    if (guard && guard->isVisible()) {
      QKeyEvent direct(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
      QCoreApplication::sendEvent(guard.data(), &direct);
    }
    return true;
  }
  return false;
}
