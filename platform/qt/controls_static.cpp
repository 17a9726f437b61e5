// The static control on QLabel: plain text (left or centred) or an icon.
#include <QLabel>
#include <QPixmap>

#include "platform/qt/controls.h"
#include "platform/qt/resources.h"
#include "platform/qt/text.h"

// Builds a QLabel whose form follows the SS_TYPEMASK bits of the style: SS_ICON gives a pixmap,
// SS_CENTER centred text, and every other type left-aligned text. The raw text is kept in the
// window state even when an icon is shown.
QWidget* AfxCreateStatic(AfxWindowState* st, const char* text, QWidget* parent, UINT iconId) {
  auto* label = new QLabel(parent);
  const DWORD type = st->style & SS_TYPEMASK;
  if (type == SS_ICON) {
    const QImage image = AfxIconImage(AfxLoadIcon(iconId), GetSystemMetrics(SM_CXICON));
    // A null image leaves the label empty; the control is still returned.
    if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  } else {
    label->setText(AfxToQt(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  }
  st->text = text ? text : "";
  return label;
}
