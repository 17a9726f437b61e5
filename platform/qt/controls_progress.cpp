// The progress bar on QProgressBar: range and position (16-bit ends through
// PBM_SETRANGE, 32-bit ones through PBM_SETRANGE32), and CProgressCtrl.
#include <QAccessible>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/controls.h"
#include "platform/qt/controls.h"

namespace {

// The columns a horizontal bar of the Fusion style (Qt's own on Linux) has for its
// fill; nothing for another style or shape.
std::optional<std::int64_t> FusionFillWidth(const QProgressBar* bar) {
  if (bar->orientation() != Qt::Horizontal || bar->invertedAppearance() ||
      std::strcmp(bar->style()->metaObject()->className(), "QFusionStyle") != 0)
    return std::nullopt;
  // The contents rectangle follows from the bar's own; the palette and font play no part.
  QStyleOptionProgressBar option;
  option.rect = bar->rect();
  option.direction = bar->layoutDirection();
  option.state = QStyle::State_Horizontal;
  option.textVisible = bar->isTextVisible();
  return bar->style()->subElementRect(QStyle::SE_ProgressBarContents, &option, bar).width();
}

// What such a bar shows of a position: the columns its fill takes, whether it has
// begun and whether it is complete. Two positions alike in these paint alike, pixel
// for pixel. Nothing for an empty range, or a position below it.
std::optional<std::int64_t> ShownPosition(std::int64_t width, int lo, int hi, int pos) {
  if (hi <= lo || pos < lo) return std::nullopt;
  const std::int64_t filled = (std::int64_t{pos} - lo) * width / (std::int64_t{hi} - lo);
  return filled * 4 + (pos > lo ? 2 : 0) + (pos == hi ? 1 : 0);
}

void ApplyProgress(AfxWindowState* st) {
  auto* bar = qobject_cast<QProgressBar*>(st->widget.data());
  if (!bar) return;
  const int lo = std::min(st->progressLower, st->progressUpper);
  const int hi = std::max(st->progressLower, st->progressUpper);
  const int pos = st->progressPos;
  if (bar->minimum() == lo && bar->maximum() == hi && bar->value() == pos) return;
  // A download moves the bar many times for each column of its fill. A step that
  // changes no pixel is not painted; it does not even reach the widget, for which Qt
  // works its look out anew at every value, unless assistive technology listens (the
  // layer answers PBM_GETPOS from its own state).
  bool sameLook = false;
  if (const auto width = FusionFillWidth(bar)) {
    const auto before = ShownPosition(*width, bar->minimum(), bar->maximum(), bar->value());
    const auto after = ShownPosition(*width, lo, hi, pos);
    sameLook = before && after && *before == *after;
  }
  if (sameLook && bar->minimum() == lo && bar->maximum() == hi && !QAccessible::isActive()) return;
  bar->setRange(lo, hi);
  bar->setValue(pos);
  // Qt leaves steps narrower than its chunk unpainted; the control shows every position.
  if (!sameLook) bar->update();
}

int ClampProgress(const AfxWindowState* st, int pos) {
  const int lo = std::min(st->progressLower, st->progressUpper);
  const int hi = std::max(st->progressLower, st->progressUpper);
  return std::clamp(pos, lo, hi);
}

// Answers both range messages: the previous ends as two 16-bit words.
LRESULT SetProgressRange(AfxWindowState* st, int lower, int upper) {
  const LRESULT previous =
      MAKELPARAM(static_cast<unsigned>(st->progressLower), static_cast<unsigned>(st->progressUpper));
  st->progressLower = lower;
  st->progressUpper = upper;
  st->progressPos = ClampProgress(st, st->progressPos);
  ApplyProgress(st);
  return previous;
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
    case PBM_SETRANGE:
      // Both ends travel as unsigned 16-bit words.
      *result = SetProgressRange(st, LOWORD(static_cast<std::uintptr_t>(lParam)),
                                 HIWORD(static_cast<std::uintptr_t>(lParam)));
      return true;
    case PBM_SETRANGE32:
      *result = SetProgressRange(st, static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
      return true;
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
void CProgressCtrl::SetRange32(int lower, int upper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(static_cast<std::intptr_t>(lower)), upper);
}
int CProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
int CProgressCtrl::GetPos() const {
  return static_cast<int>(const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS));
}
void CProgressCtrl::GetRange(int& lower, int& upper) const {
  auto* self = const_cast<CProgressCtrl*>(this);
  lower = static_cast<int>(self->SendMessage(PBM_GETRANGE, TRUE));
  upper = static_cast<int>(self->SendMessage(PBM_GETRANGE, FALSE));
}
