/*
 * Turns the end of a dialog into an awaitable result. confirm builds a two-button dialog and hands
 * it to await, which opens it, suspends until a DialogEnd reports, and returns the code. Closing
 * and destruction both lead to that one signal, so the waiting coroutine resumes either way.
 */
#include "core/ui/dialogs.h"

#include "core/ui/hs_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include <qcoro/qcorosignal.h>

namespace Dialogs {
QCoro::Task<int> await(QDialog *dialog) {
  // The end comes back through a queued call, after a dialog that deletes itself on close
  // would be gone: such a dialog is kept until the awaiting code has read its answer.
  QPointer<QDialog> kept(dialog);
  const bool deletes = dialog->testAttribute(Qt::WA_DeleteOnClose);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  // Shared between the lambda and this coroutine. It starts at 0, which equals QDialog::Rejected,
  // so a dialog destroyed before finishing reads as declined.
  auto result = std::make_shared<int>(0);
  // Has no parent because it must outlive the dialog to report its destruction; it is released
  // after the await.
  auto *end = new DialogEnd;
  QObject::connect(dialog, &QDialog::finished, end, [result, end](int r) {
    *result = r;
    // The result is written before this call, since the awaiting code reads it once done arrives.
    // If destroyed follows later, DialogEnd ignores the second finish.
    end->finish();
  });
  QObject::connect(dialog, &QObject::destroyed, end, [end] { end->finish(); });
  dialog->open();
  co_await qCoro(end, &DialogEnd::done);
  end->deleteLater();
  // kept is null if the dialog was destroyed meanwhile. A dialog that came without the attribute
  // is left to its owner.
  if (deletes && kept) kept->deleteLater();
  co_return *result;
}

QCoro::Task<bool> confirm(QWidget *parent, QString title, QString text, QString okText, bool danger,
                          QString cancelText) {
  auto *dlg = new QDialog(parent);
  // await turns this into a deletion after the answer has been read.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(title);
  dlg->setLayoutDirection(Qt::RightToLeft);
  HsStyle::sheet(dlg, QStringLiteral("QDialog{background:white;}"));
  auto *col = new QVBoxLayout(dlg);
  col->setContentsMargins(22, 20, 22, 16);
  col->setSpacing(12);
  auto *head = new QLabel(title, dlg);
  head->setObjectName(QStringLiteral("dialogTitle"));
  HsStyle::sheet(head,
                 QStringLiteral("font-size:15pt;font-weight:700;color:%1;").arg(HsC::ink.name()));
  head->setWordWrap(true);
  auto *body = new QLabel(text, dlg);
  body->setObjectName(QStringLiteral("dialogText"));
  body->setWordWrap(true);
  body->setMinimumWidth(360);
  col->addWidget(head);
  col->addWidget(body);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = HsStyle::button(cancelText, HsStyle::Button::Text, dlg);
  auto *ok =
      HsStyle::button(okText, danger ? HsStyle::Button::Danger : HsStyle::Button::Primary, dlg);
  row->addWidget(cancel);
  row->addWidget(ok);
  col->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
  // Cancel, Escape and destruction along with the parent all give 0, so only the confirming button
  // yields true.
  co_return co_await await(dlg) == QDialog::Accepted;
}
} // namespace Dialogs
