// The help viewer: a small non-modal window of the layer that shows a help file's
// text rendered as Markdown.
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>

#include "platform/app.h"
#include "platform/help.h"
#include "platform/qt/help.h"
#include "platform/qt/window_state.h"
#include "platform/qt/text.h"

namespace {

// Closes with Esc and Ctrl+W (the desktop's Close key), as a viewer window does.
class HelpBrowser : public QTextBrowser {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const bool ctrlW = event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier;
    if (escape || ctrlW || event->matches(QKeySequence::Close)) {
      close();
      return;
    }
    QTextBrowser::keyPressEvent(event);
  }
};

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
    window = new HelpBrowser;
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

QWidget* AfxHelpWindowWidget() {
  QPointer<QTextBrowser>& window = HelpWindow();
  return window && window->isVisible() ? window.data() : nullptr;
}
