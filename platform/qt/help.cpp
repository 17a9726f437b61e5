// The help viewer: a small non-modal window of the layer that shows a help file's
// text rendered as Markdown.
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTextBrowser>

#include "platform/app.h"
#include "platform/help.h"
#include "platform/qt/help.h"
#include "platform/qt/window_state.h"
#include "platform/qt/text.h"

namespace {

QPointer<QTextBrowser>& HelpWindow() {
  static auto* window = new QPointer<QTextBrowser>;
  return *window;
}

// The text the window shows, as read from the file.
QString& HelpSource() {
  static auto* source = new QString;
  return *source;
}

}  // namespace

BOOL AfxShowHelpFile(const char* path, DWORD) {
  QFile file(AfxToQt(path));
  if (!path || !*path || !file.open(QIODevice::ReadOnly)) {
    CString text;
    text.Format("Cannot open the help file %s.", path ? path : "");
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  const QString markdown = QString::fromUtf8(file.readAll());
  if (!AfxHaveGuiApplication()) return FALSE;
  QPointer<QTextBrowser>& window = HelpWindow();
  if (!window) {
    window = new QTextBrowser;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setOpenExternalLinks(false);
    window->resize(560, 480);
  }
  window->setWindowTitle(AfxToQt(AfxGetAppName()) + " Help");
  window->setMarkdown(markdown);
  HelpSource() = markdown;
  window->show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
  window->activateWindow();
  return TRUE;
}

bool AfxHelpWindowShown(CString* markdown) {
  QPointer<QTextBrowser>& window = HelpWindow();
  if (!window || !window->isVisible()) return false;
  if (markdown) *markdown = AfxFromQt(HelpSource());
  return true;
}
