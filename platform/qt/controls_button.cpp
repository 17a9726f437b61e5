// The button kinds on Qt buttons: push buttons (BN_CLICKED) and automatic radio
// buttons (BN_CLICKED, the check messages), and CButton.
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "platform/controls.h"
#include "platform/qt/controls.h"
#include "platform/qt/text.h"
#include "platform/qt/event_routing.h"

namespace {

void SetRadioChecked(QAbstractButton* button, bool checked) {
  const QSignalBlocker block(button);
  // An automatic exclusive button refuses to be unchecked while it is the checked one.
  const bool exclusive = button->autoExclusive();
  if (!checked) button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(exclusive);
}

// The dialog manager's default-button look follows the focus: the push button that
// has it shows the look, and with the focus anywhere else the template's default
// push button does. Only the look moves; Enter is the dialog keyboard handling's.
class AfxDefaultLook : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::FocusOut) return false;
    // Another window coming to the front takes nothing from the dialog's buttons.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    HWND button = AfxHandleOf(static_cast<QWidget*>(object));
    const bool focused = type == QEvent::FocusIn;
    for (HWND sibling : AfxChildrenOf(AfxParentOf(button))) {
      if (sibling->kind != AfxWindowKind::PushButton) continue;
      if (auto* b = qobject_cast<QPushButton*>(AfxWidgetOf(sibling)))
        b->setDefault(focused ? sibling == button : (sibling->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    }
    return false;
  }
};

}  // namespace

bool AfxIsRadioButtonStyle(DWORD style) {
  const DWORD type = style & BS_TYPEMASK;
  return type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON;
}

QWidget* AfxCreateRadioButton(AfxWindowState* st, const char* text, QWidget* parent, UINT) {
  auto* radio = new QRadioButton(AfxToQt(text), parent);
  radio->setAutoExclusive((st->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON);
  // clicked: also when the button was already checked, as BN_CLICKED is.
  QObject::connect(radio, &QRadioButton::clicked, radio,
                   [radio]() { AfxNotifyParent(AfxHandleOf(radio), BN_CLICKED); });
  return radio;
}

QWidget* AfxCreatePushButton(AfxWindowState* st, const char* text, QWidget* parent, UINT) {
  auto* button = new QPushButton(AfxToQt(text), parent);
  // Enter is the dialog keyboard handling's business, not Qt's; the default push
  // button only looks it.
  button->setAutoDefault(false);
  button->setDefault((st->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
  button->installEventFilter(new AfxDefaultLook(button));
  QObject::connect(button, &QPushButton::clicked, button,
                   [button]() { AfxNotifyParent(AfxHandleOf(button), BN_CLICKED); });
  return button;
}

bool AfxButtonMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  auto* button = static_cast<QAbstractButton*>(st->widget.data());
  const bool radio = st->kind == AfxWindowKind::RadioButton;
  switch (message) {
    case BM_SETCHECK:
      if (radio) SetRadioChecked(button, wParam == BST_CHECKED);
      *result = 0;
      return true;
    case BM_GETCHECK:
      *result = (radio && button->isChecked()) ? BST_CHECKED : BST_UNCHECKED;
      return true;
    default:
      return false;
  }
}

int CButton::GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
