// CWnd icons and the system menu (CMenu).
#include "platform/qt/window_state.h"
#include "platform/wnd.h"

struct CMenu::Impl {
  std::vector<CMenu::Item> items;
};

AfxWindowState::~AfxWindowState() {
  if (systemMenu) {
    delete systemMenu->m_impl;
    systemMenu->m_impl = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Icons and the system menu

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st) return nullptr;
  return bigIcon ? st->iconBig : st->iconSmall;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
  AfxWindowState* st = AfxStateOf(m_hWnd);
  if (!st || !(st->style & WS_SYSMENU)) return nullptr;
  return st->SystemMenu(revert != FALSE);
}

CMenu* AfxWindowState::SystemMenu(bool revert) {
  if (!systemMenu || revert) {
    if (systemMenu) delete systemMenu->m_impl;
    systemMenu = std::make_unique<CMenu>();
    systemMenu->m_impl = new CMenu::Impl;
    systemMenu->m_impl->items.push_back(CMenu::Item{MF_STRING, SC_CLOSE, CString("&Close")});
  }
  return systemMenu.get();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR text) {
  // A menu object made by the caller keeps its items for the life of the process
  // (the class has no destructor of its own); the system menu's items are freed with
  // its window.
  if (!m_impl) m_impl = new Impl;
  m_impl->items.push_back(Item{flags, id, CString(text ? text : "")});
  return TRUE;
}

int CMenu::GetMenuItemCount() const { return m_impl ? static_cast<int>(m_impl->items.size()) : 0; }

const CMenu::Item* CMenu::GetItem(int index) const {
  if (!m_impl || index < 0 || index >= static_cast<int>(m_impl->items.size())) return nullptr;
  return &m_impl->items[static_cast<size_t>(index)];
}
