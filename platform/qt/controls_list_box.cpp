// The list box on QListWidget: LBN_SELCHANGE for the user's choices, the LB_
// messages, and CListBox.
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <cstring>
#include <string>

#include "platform/controls.h"
#include "platform/qt/controls.h"
#include "platform/qt/text.h"
#include "platform/qt/event_routing.h"

namespace {

// A list box whose click on the highlighted line notifies as a click on any other
// line does; Qt sees no selection change there and says nothing.
class AfxListWidget : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QListWidgetItem* hit = itemAt(event->position().toPoint());
    const int row = hit && hit->isSelected() && hit == currentItem() ? this->row(hit) : -1;
    QListWidget::mousePressEvent(event);
    const bool unchanged = row >= 0 && currentRow() == row && item(row)->isSelected();
    if (unchanged && event->button() == Qt::LeftButton)
      if (HWND h = AfxHandleOf(this); h && (h->style & LBS_NOTIFY)) AfxNotifyParent(h, LBN_SELCHANGE);
  }
};

}  // namespace

QWidget* AfxCreateListBox(AfxWindowState* st, const char*, QWidget* parent, UINT) {
  const DWORD style = st->style;
  auto* list = new AfxListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSortingEnabled(false);
  list->setFrameShape((style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
  list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  list->viewport()->setMouseTracking(true);
  if (style & LBS_NOTIFY) {
    // The layer's own changes run with the list's signals blocked, so this is the user.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                     [list]() { AfxNotifyParent(AfxHandleOf(list), LBN_SELCHANGE); });
  }
  return list;
}

bool AfxListBoxMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* list = static_cast<QListWidget*>(st->widget.data());
  const QSignalBlocker block(list);
  const int count = list->count();
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  switch (message) {
    case LB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (!text) text = "";
      int at = count;
      if (st->style & LBS_SORT) {
        // A sorted list keeps its lines in case-insensitive order.
        at = 0;
        while (at < count && lstrcmpiA(AfxBytesOf(list->item(at)->text()).constData(), text) <= 0) ++at;
      }
      list->insertItem(at, AfxToQt(text));
      *result = at;
      return true;
    }
    case LB_RESETCONTENT:
      list->clear();
      *result = 0;
      return true;
    case LB_GETCOUNT:
      *result = count;
      return true;
    case LB_GETCURSEL: {
      const int row = list->currentRow();
      *result = (row >= 0 && row < count && list->item(row)->isSelected()) ? row : LB_ERR;
      return true;
    }
    case LB_SETCURSEL:
      if (index < 0 || index >= count) {
        list->clearSelection();
        list->setCurrentRow(-1);
        *result = LB_ERR;
      } else {
        list->setCurrentRow(index);
        list->scrollToItem(list->item(index));
        *result = index;
      }
      return true;
    case LB_GETTEXTLEN:
      *result =
          (index < 0 || index >= count) ? LB_ERR : static_cast<LRESULT>(AfxBytesOf(list->item(index)->text()).size());
      return true;
    case LB_GETTEXT: {
      if (index < 0 || index >= count) {
        *result = LB_ERR;
        return true;
      }
      const QByteArray bytes = AfxBytesOf(list->item(index)->text());
      if (char* buffer = reinterpret_cast<char*>(lParam)) {
        std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
        buffer[bytes.size()] = '\0';
      }
      *result = bytes.size();
      return true;
    }
    default:
      return false;
  }
}

int CListBox::AddString(LPCSTR text) {
  if (!m_hWnd) return LB_ERR;
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetCount() const {
  return m_hWnd ? static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETCOUNT)) : 0;
}
int CListBox::GetCurSel() const {
  return m_hWnd ? static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETCURSEL)) : LB_ERR;
}
int CListBox::SetCurSel(int index) {
  return m_hWnd ? static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(index))))
                : LB_ERR;
}
void CListBox::GetText(int index, CString& text) const {
  text.Empty();
  auto* self = const_cast<CListBox*>(this);
  const int length = GetTextLen(index);
  if (length < 0) return;
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  self->SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  buffer.resize(static_cast<size_t>(length));
  text = CString(buffer);
}
int CListBox::GetTextLen(int index) const {
  return m_hWnd ? static_cast<int>(const_cast<CListBox*>(this)->SendMessage(
                      LB_GETTEXTLEN, static_cast<WPARAM>(static_cast<std::intptr_t>(index))))
                : LB_ERR;
}
