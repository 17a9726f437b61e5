// The progress bar on QProgressBar: range and position as the 16-bit values Windows
// keeps, and CProgressCtrl.
#include <QProgressBar>

#include <algorithm>

#include "platform/controls.h"
#include "platform/qt/controls.h"

namespace {

void ApplyProgress(AfxWindowState* st) {
  auto* bar = qobject_cast<QProgressBar*>(st->widget.data());
  if (!bar) return;
  const int lo = std::min(st->progressLower, st->progressUpper);
  const int hi = std::max(st->progressLower, st->progressUpper);
  bar->setRange(lo, hi);
  bar->setValue(st->progressPos);
}

int ClampProgress(const AfxWindowState* st, int pos) {
  const int lo = std::min(st->progressLower, st->progressUpper);
  const int hi = std::max(st->progressLower, st->progressUpper);
  return std::clamp(pos, lo, hi);
}

}  // namespace

QWidget* AfxCreateProgress(AfxWindowState* st, const char* text, QWidget* parent, UINT) {
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  bar->setFocusPolicy(Qt::NoFocus);
  st->text = text ? text : "";
  st->widget = bar;
  ApplyProgress(st);
  return bar;
}

bool AfxProgressMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case PBM_SETRANGE: {
      const LRESULT previous = MAKELPARAM(static_cast<unsigned>(st->progressLower), static_cast<unsigned>(st->progressUpper));
      // Both ends travel as unsigned 16-bit words.
      st->progressLower = LOWORD(static_cast<std::uintptr_t>(lParam));
      st->progressUpper = HIWORD(static_cast<std::uintptr_t>(lParam));
      st->progressPos = ClampProgress(st, st->progressPos);
      ApplyProgress(st);
      *result = previous;
      return true;
    }
    case PBM_SETPOS: {
      const int previous = st->progressPos;
      st->progressPos = ClampProgress(st, static_cast<int>(static_cast<std::intptr_t>(wParam)));
      ApplyProgress(st);
      *result = previous;
      return true;
    }
    case PBM_GETRANGE:
      *result = wParam ? st->progressLower : st->progressUpper;
      return true;
    case PBM_GETPOS:
      *result = st->progressPos;
      return true;
    default:
      return false;
  }
}

void CProgressCtrl::SetRange(short lower, short upper) {
  SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<unsigned short>(lower), static_cast<unsigned short>(upper)));
}
int CProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
int CProgressCtrl::GetPos() const { return static_cast<int>(const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS)); }
void CProgressCtrl::GetRange(int& lower, int& upper) const {
  auto* self = const_cast<CProgressCtrl*>(this);
  lower = static_cast<int>(self->SendMessage(PBM_GETRANGE, TRUE));
  upper = static_cast<int>(self->SendMessage(PBM_GETRANGE, FALSE));
}
