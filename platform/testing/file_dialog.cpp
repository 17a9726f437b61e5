// Test seam: the user's answer at Qt's own file dialog, for a dialog shown without a
// handler (inside its nested loop).
#include <QApplication>
#include <QFileDialog>

#include "platform/testing.h"

bool AfxTestAnswerFileDialog(const std::optional<CString>& path, CString* title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (!dialog || !dialog->isVisible()) continue;
    if (title) *title = CString(dialog->windowTitle().toUtf8().toStdString());
    if (path) {
      dialog->selectFile(QString::fromUtf8(path->str().c_str()));
      static_cast<QDialog*>(dialog)->accept();  // public in QDialog, dispatched to the file dialog
    } else {
      dialog->reject();
    }
    return true;
  }
  return false;
}
