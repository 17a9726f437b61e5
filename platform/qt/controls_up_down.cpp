// The horizontal up-down control without buddy: two arrow buttons that ask the parent
// through UDN_DELTAPOS, with Windows' accelerators while an arrow is held.
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "platform/qt/controls.h"
#include "platform/wnd.h"

namespace {

// Pairs two auto-repeating tool buttons whose clicks become UDN_DELTAPOS requests to the parent
// window. A press starts a timer shared by that button's handlers, each click turns the elapsed
// time into a step size, and the position changes only if the parent does not refuse. Position and
// bounds live in the AfxWindowState, not in the widget.
class AfxUpDownWidget : public QWidget {
 public:
  explicit AfxUpDownWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    left = MakeArrow(Qt::LeftArrow, +1);
    right = MakeArrow(Qt::RightArrow, -1);
    layout->addWidget(left);
    layout->addWidget(right);
  }

  QToolButton* left = nullptr;
  QToolButton* right = nullptr;

 private:
  QToolButton* MakeArrow(Qt::ArrowType arrow, int direction) {
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Owned jointly by the three lambdas below, so it lives as long as their connections.
    auto held = std::make_shared<QElapsedTimer>();
    QObject::connect(button, &QToolButton::pressed, button, [held]() {
      // Auto-repeat emits pressed again at each repeat; restarting the timer then would keep the
      // step at 1.
      if (!held->isValid()) held->start();
    });
    QObject::connect(button, &QToolButton::released, button, [button, held]() {
      // During a repeat isDown() is still true and the timer runs on. A real release clears it
      // before this signal, so the click that follows counts from 0 ms and steps by 1.
      if (!button->isDown()) held->invalidate();
    });
    QObject::connect(button, &QToolButton::clicked, button, [this, held, direction]() {
      const qint64 ms = held->isValid() ? held->elapsed() : 0;
      Step(direction * AfxUpDownStep(ms));
    });
    return button;
  }

  void Step(int delta) {
    // Looked up at each step: the handle exists only once the control is registered.
    HWND m_handle = AfxHandleOf(this);
    AfxWindowState* st = AfxStateOf(m_handle);
    if (!st) return;
    HWND parent = AfxParentOf(m_handle);
    NMUPDOWN nm;
    nm.hdr.hwndFrom = m_handle;
    nm.hdr.idFrom = st->id;
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = st->upDownPos;
    nm.iDelta = delta;
    LRESULT refused = 0;
    if (parent) refused = CWnd::FromHandle(parent)->WindowProc(WM_NOTIFY, st->id, reinterpret_cast<LPARAM>(&nm));
    // The parent's handler may have destroyed the control, so the state is looked up again. It may
    // also have changed nm.iDelta, which is why the sum below does not use delta.
    st = AfxStateOf(m_handle);
    if (!st || refused) return;
    // The bounds may be stored in either order, but std::clamp needs lo <= hi. With bounds 100 and
    // 0, position 98 and a delta of 5, the result is 100.
    const int lo = std::min(st->upDownLower, st->upDownUpper);
    const int hi = std::max(st->upDownLower, st->upDownUpper);
    st->upDownPos = std::clamp(st->upDownPos + nm.iDelta, lo, hi);  // no wrap
  }
};

}  // namespace

// ±1 for the first 2 seconds an arrow is held, then ±5, after 5 seconds ±20.
int AfxUpDownStep(qint64 heldMs) {
  if (heldMs >= 5000) return 20;
  if (heldMs >= 2000) return 5;
  return 1;
}

QWidget* AfxCreateUpDown(AfxWindowState* st, const char* text, QWidget* parent, UINT) {
  st->text = text ? text : "";
  auto* w = new AfxUpDownWidget(parent);
  w->setFocusPolicy(Qt::NoFocus);
  return w;
}

QWidget* AfxUpDownArrow(HWND upDown, bool leftArrow) {
  AfxWindowState* st = AfxStateOf(upDown);
  // static_cast checks nothing itself, so the kind has to be tested before the widget is cast.
  if (!st || st->kind != AfxWindowKind::UpDown) return nullptr;
  auto* w = static_cast<AfxUpDownWidget*>(st->widget.data());
  return leftArrow ? static_cast<QWidget*>(w->left) : static_cast<QWidget*>(w->right);
}
