// The group box on QGroupBox: a frame with its caption on the line, transparent to
// the mouse.
#include <QGroupBox>

#include "platform/qt/controls.h"
#include "platform/qt/text.h"

bool AfxIsGroupBoxStyle(DWORD style) { return (style & BS_TYPEMASK) == BS_GROUPBOX; }

QWidget* AfxCreateGroupBox(AfxWindowState* st, const char* text, QWidget* parent, UINT) {
  auto* box = new QGroupBox(AfxToQt(text), parent);
  const bool centred = (st->style & BS_CENTER) == BS_CENTER;
  if (centred) box->setAlignment(Qt::AlignHCenter);
  // Windows draws the caption on the frame line, the frame filling the whole box.
  box->setStyleSheet(QString("QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
                             "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top %1;"
                             " left: %2px; padding: 0px 2px; }")
                         .arg(centred ? "center" : "left")
                         .arg(centred ? 0 : 6));
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->setFocusPolicy(Qt::NoFocus);
  return box;
}
