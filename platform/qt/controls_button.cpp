// The button kinds on Qt buttons: push buttons (BN_CLICKED) and automatic radio
// buttons (BN_CLICKED, the check messages), and CButton.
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

}  // namespace

bool AfxIsRadioButtonStyle(DWORD style) {
  const DWORD type = style & BS_TYPEMASK;
  return type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON;
}

QWidget* AfxCreateRadioButton(AfxWindowState* st, const char* text, QWidget* parent, UINT) {
  auto* radio = new QRadioButton(AfxToQt(text), parent);
  radio->setAutoExclusive((st->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON);
  // clicked: also when the button was already checked, as BN_CLICKED is.
  QObject::connect(radio, &QRadioButton::clicked, radio, [radio]() { AfxNotifyParent(AfxHandleOf(radio), BN_CLICKED); });
  return radio;
}

QWidget* AfxCreatePushButton(AfxWindowState*, const char* text, QWidget* parent, UINT) {
  auto* button = new QPushButton(AfxToQt(text), parent);
  // Enter is the dialog keyboard handling's business, not Qt's.
  button->setAutoDefault(false);
  button->setDefault(false);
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
