// The controls of dialog templates on Qt widgets: edit box, push and default push
// button, automatic radio button, group box, list box, static text and icon, progress
// bar, horizontal up-down control. Each answers its own messages; user actions become
// notifications to the parent window.
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cstring>

#include "platform/controls.h"
#include "platform/icon_state.h"
#include "platform/testing.h"
#include "platform/window_state.h"

namespace {

QString ToQ(const char* text) { return QString::fromUtf8(text ? text : ""); }

bool SameClass(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

// Windows' default up-down accelerators: ±1 for the first 2 seconds an arrow is
// held, then ±5, after 5 seconds ±20.
int AcceleratedStep(qint64 heldMs) {
  if (heldMs >= 5000) return 20;
  if (heldMs >= 2000) return 5;
  return 1;
}

// A horizontal up-down control without buddy: a left and a right arrow. A click (and
// each auto-repeat while held) asks the parent through UDN_DELTAPOS.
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
    auto held = std::make_shared<QElapsedTimer>();
    QObject::connect(button, &QToolButton::pressed, button, [held]() {
      if (!held->isValid()) held->start();
    });
    QObject::connect(button, &QToolButton::released, button, [button, held]() {
      if (!button->isDown()) held->invalidate();
    });
    QObject::connect(button, &QToolButton::clicked, button, [this, held, direction]() {
      const qint64 ms = held->isValid() ? held->elapsed() : 0;
      Step(direction * AcceleratedStep(ms));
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
    st = AfxStateOf(m_handle);
    if (!st || refused) return;
    const int lo = std::min(st->upDownLower, st->upDownUpper);
    const int hi = std::max(st->upDownLower, st->upDownUpper);
    st->upDownPos = std::clamp(st->upDownPos + nm.iDelta, lo, hi);  // no wrap
  }
};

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
        b->setDefault(focused ? sibling == button : (sibling->style & 0xF) == BS_DEFPUSHBUTTON);
    }
    return false;
  }
};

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

void ApplyProgress(AfxWindowState* st) {
  auto* bar = qobject_cast<QProgressBar*>(st->widget.data());
  if (!bar) return;
  const int lo = std::min(st->progressLower, st->progressUpper);
  const int hi = std::max(st->progressLower, st->progressUpper);
  const bool changed = bar->minimum() != lo || bar->maximum() != hi || bar->value() != st->progressPos;
  bar->setRange(lo, hi);
  bar->setValue(st->progressPos);
  // Qt leaves steps narrower than its chunk unpainted; the control shows every position.
  if (changed) bar->update();
}

int ClampProgress(const AfxWindowState* st, int pos) {
  const int lo = std::min(st->progressLower, st->progressUpper);
  const int hi = std::max(st->progressLower, st->progressUpper);
  return std::clamp(pos, lo, hi);
}

// Answers both range messages: the previous ends as two 16-bit words.
LRESULT SetProgressRange(AfxWindowState* st, int lower, int upper) {
  const LRESULT previous = MAKELPARAM(static_cast<unsigned>(st->progressLower), static_cast<unsigned>(st->progressUpper));
  st->progressLower = lower;
  st->progressUpper = upper;
  st->progressPos = ClampProgress(st, st->progressPos);
  ApplyProgress(st);
  return previous;
}

void SetRadioChecked(QAbstractButton* button, bool checked) {
  const QSignalBlocker block(button);
  // An automatic exclusive button refuses to be unchecked while it is the checked one.
  const bool exclusive = button->autoExclusive();
  if (!checked) button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(exclusive);
}

}  // namespace

QWidget* AfxCreateControlWidget(AfxWindowState* st, const char* className, const char* text, QWidget* parent,
                                UINT iconId) {
  if (!className) return nullptr;
  const DWORD style = st->style;
  QWidget* w = nullptr;
  if (SameClass(className, "Edit")) {
    st->kind = AfxWindowKind::Edit;
    st->className = "Edit";
    auto* edit = new QLineEdit(parent);
    edit->setText(ToQ(text));
    edit->setFrame((style & WS_BORDER) || (st->exStyle & WS_EX_CLIENTEDGE));
    // Only the user's edits notify (textEdited is never raised by setText).
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit]() {
      HWND h = AfxHandleOf(edit);
      if (h && !AfxParentNotificationsLocked(h)) AfxNotifyParent(h, EN_CHANGE);
    });
    w = edit;
  } else if (SameClass(className, "Button")) {
    const DWORD type = style & 0xF;
    st->className = "Button";
    if (type == BS_GROUPBOX) {
      st->kind = AfxWindowKind::GroupBox;
      auto* box = new QGroupBox(ToQ(text), parent);
      const bool centred = (style & BS_CENTER) == BS_CENTER;
      if (centred) box->setAlignment(Qt::AlignHCenter);
      // Windows draws the caption on the frame line, the frame filling the whole box.
      box->setStyleSheet(QString("QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
                                 "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top %1;"
                                 " left: %2px; padding: 0px 2px; }")
                             .arg(centred ? "center" : "left")
                             .arg(centred ? 0 : 6));
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      box->setFocusPolicy(Qt::NoFocus);
      w = box;
    } else if (type == BS_AUTORADIOBUTTON || type == 4 /* BS_RADIOBUTTON */) {
      st->kind = AfxWindowKind::RadioButton;
      auto* radio = new QRadioButton(ToQ(text), parent);
      radio->setAutoExclusive(type == BS_AUTORADIOBUTTON);
      // clicked: also when the button was already checked, as BN_CLICKED is.
      QObject::connect(radio, &QRadioButton::clicked, radio, [radio]() { AfxNotifyParent(AfxHandleOf(radio), BN_CLICKED); });
      w = radio;
    } else {
      st->kind = AfxWindowKind::PushButton;
      auto* button = new QPushButton(ToQ(text), parent);
      // Enter is the dialog keyboard handling's business, not Qt's; the default push
      // button only looks it.
      button->setAutoDefault(false);
      button->setDefault((style & 0xF) == BS_DEFPUSHBUTTON);
      button->installEventFilter(new AfxDefaultLook(button));
      QObject::connect(button, &QPushButton::clicked, button,
                       [button]() { AfxNotifyParent(AfxHandleOf(button), BN_CLICKED); });
      w = button;
    }
  } else if (SameClass(className, "ListBox")) {
    st->kind = AfxWindowKind::ListBox;
    st->className = "ListBox";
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
    w = list;
  } else if (SameClass(className, "Static")) {
    st->kind = AfxWindowKind::Static;
    st->className = "Static";
    auto* label = new QLabel(parent);
    const DWORD type = style & 0x1F;
    if (type == SS_ICON) {
      const QImage image = AfxIconImage(AfxLoadIcon(iconId), GetSystemMetrics(SM_CXICON));
      if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
      label->setText(ToQ(text));
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    }
    st->text = text ? text : "";
    w = label;
  } else if (SameClass(className, "msctls_progress32")) {
    st->kind = AfxWindowKind::Progress;
    st->className = "msctls_progress32";
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    st->text = text ? text : "";
    w = bar;
    st->widget = w;
    ApplyProgress(st);
  } else if (SameClass(className, "msctls_updown32")) {
    st->kind = AfxWindowKind::UpDown;
    st->className = "msctls_updown32";
    st->text = text ? text : "";
    w = new AfxUpDownWidget(parent);
    w->setFocusPolicy(Qt::NoFocus);
  }
  if (!w) return nullptr;
  w->setMouseTracking(true);
  for (QWidget* child : w->findChildren<QWidget*>()) child->setMouseTracking(true);
  return w;
}

bool AfxControlMessage(AfxWindowState* st, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QWidget* w = st->widget;
  if (!w) return false;
  switch (st->kind) {
    case AfxWindowKind::ListBox: {
      auto* list = static_cast<QListWidget*>(w);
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
            while (at < count && lstrcmpiA(list->item(at)->text().toUtf8().constData(), text) <= 0) ++at;
          }
          list->insertItem(at, QString::fromUtf8(text));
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
          *result = (index < 0 || index >= count) ? LB_ERR
                                                  : static_cast<LRESULT>(list->item(index)->text().toUtf8().size());
          return true;
        case LB_GETTEXT: {
          if (index < 0 || index >= count) {
            *result = LB_ERR;
            return true;
          }
          const QByteArray bytes = list->item(index)->text().toUtf8();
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
    case AfxWindowKind::Progress:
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
    case AfxWindowKind::RadioButton:
    case AfxWindowKind::PushButton:
      switch (message) {
        case BM_SETCHECK:
          if (st->kind == AfxWindowKind::RadioButton)
            SetRadioChecked(static_cast<QAbstractButton*>(w), wParam == BST_CHECKED);
          *result = 0;
          return true;
        case BM_GETCHECK:
          *result = (st->kind == AfxWindowKind::RadioButton && static_cast<QAbstractButton*>(w)->isChecked())
                        ? BST_CHECKED
                        : BST_UNCHECKED;
          return true;
        default:
          return false;
      }
    case AfxWindowKind::Edit: {
      auto* edit = static_cast<QLineEdit*>(w);
      switch (message) {
        case EM_SETSEL: {
          int start = static_cast<int>(static_cast<std::intptr_t>(wParam));
          int end = static_cast<int>(lParam);
          const int length = static_cast<int>(edit->text().size());
          if (start < 0) {
            edit->deselect();
          } else {
            if (end < 0 || end > length) end = length;
            if (start > length) start = length;
            if (start > end) std::swap(start, end);
            edit->setSelection(start, end - start);
          }
          *result = 0;
          return true;
        }
        case EM_SCROLLCARET:
          *result = 1;  // a single-line edit keeps its caret in view by itself
          return true;
        default:
          return false;
      }
    }
    default:
      return false;
  }
}

// ---- control objects ----

int CButton::GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }

void CEdit::SetSel(int start, int end, BOOL) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(start)), end);
}

void CEdit::GetSel(int& start, int& end) const {
  start = end = 0;
  auto* edit = qobject_cast<QLineEdit*>(AfxWidgetOf(m_hWnd));
  if (!edit) return;
  if (edit->hasSelectedText()) {
    start = edit->selectionStart();
    end = start + static_cast<int>(edit->selectedText().size());
  } else {
    start = end = edit->cursorPosition();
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

void CProgressCtrl::SetRange(short lower, short upper) {
  SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<unsigned short>(lower), static_cast<unsigned short>(upper)));
}
void CProgressCtrl::SetRange32(int lower, int upper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(static_cast<std::intptr_t>(lower)), upper);
}
int CProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
int CProgressCtrl::GetPos() const { return static_cast<int>(const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS)); }
void CProgressCtrl::GetRange(int& lower, int& upper) const {
  auto* self = const_cast<CProgressCtrl*>(this);
  lower = static_cast<int>(self->SendMessage(PBM_GETRANGE, TRUE));
  upper = static_cast<int>(self->SendMessage(PBM_GETRANGE, FALSE));
}

// ---- testing helpers that need the control widgets ----

QWidget* AfxUpDownArrow(HWND upDown, bool leftArrow) {
  AfxWindowState* st = AfxStateOf(upDown);
  if (!st || st->kind != AfxWindowKind::UpDown) return nullptr;
  auto* w = static_cast<AfxUpDownWidget*>(st->widget.data());
  return leftArrow ? static_cast<QWidget*>(w->left) : static_cast<QWidget*>(w->right);
}

int AfxTestUpDownStep(int heldMs) { return AcceleratedStep(heldMs); }
