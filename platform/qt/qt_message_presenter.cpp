#include "platform/qt/qt_message_presenter.h"

#include <QEventLoop>
#include <QMessageBox>

namespace qtui {

void QtMessagePresenter::show(const host::MessageBoxRequest& request) {
  // The texts' own spaces are kept; a CR LF is the device's line break.
  const QString text =
      QString::fromStdU16String(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdU16String(request.shownCaption()), text,
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::NonModal);
  // A box that went behind the full-screen dialog would leave the operator nothing to answer.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  box.show();
  loop.exec();
}

}  // namespace qtui
