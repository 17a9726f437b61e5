// The table of control kinds that dialog templates make, and the two lookups through
// it: which widget a class and style make, and which kind answers a message. Each
// kind's Qt widget and messages are in controls_<kind>.cpp; user actions become
// notifications to the parent window.
#include "platform/qt/controls.h"

#include "platform/controls.h"

namespace {

// First match wins: the "Button" class is a group box, a radio button or, for every
// other style, a push button.
constexpr AfxControlKind kKinds[] = {
    {"Edit", nullptr, AfxWindowKind::Edit, AfxCreateEdit, AfxEditMessage},
    {"Button", AfxIsGroupBoxStyle, AfxWindowKind::GroupBox, AfxCreateGroupBox, nullptr},
    {"Button", AfxIsRadioButtonStyle, AfxWindowKind::RadioButton, AfxCreateRadioButton, AfxButtonMessage},
    {"Button", nullptr, AfxWindowKind::PushButton, AfxCreatePushButton, AfxButtonMessage},
    {"ListBox", nullptr, AfxWindowKind::ListBox, AfxCreateListBox, AfxListBoxMessage},
    {"Static", nullptr, AfxWindowKind::Static, AfxCreateStatic, nullptr},
    {"msctls_progress32", nullptr, AfxWindowKind::Progress, AfxCreateProgress, AfxProgressMessage},
    {"msctls_updown32", nullptr, AfxWindowKind::UpDown, AfxCreateUpDown, nullptr},
};

const AfxControlKind* KindOf(AfxWindowKind kind) {
  for (const AfxControlKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

QWidget* AfxCreateControlWidget(AfxWindowState* st, const char* className, const char* text, QWidget* parent,
                                UINT iconId) {
  if (!className) return nullptr;
  for (const AfxControlKind& k : kKinds) {
    if (lstrcmpiA(className, k.className) != 0 || (k.matches && !k.matches(st->style))) continue;
    st->kind = k.kind;
    st->className = k.className;
    QWidget* w = k.create(st, text, parent, iconId);
    w->setMouseTracking(true);
    for (QWidget* child : w->findChildren<QWidget*>()) child->setMouseTracking(true);
    return w;
  }
  return nullptr;
}

bool AfxControlMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (!st->widget) return false;
  const AfxControlKind* k = KindOf(st->kind);
  return k && k->message && k->message(st, message, wParam, lParam, result);
}
