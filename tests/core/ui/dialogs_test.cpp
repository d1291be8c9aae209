#include "core/ui/dialogs.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A dialog that deletes itself on close is still there when the awaiting code reads what was
// typed into it, whether it ends by its button or by its window being closed; it goes after.
TEST(DialogsAwait, ASelfDeletingDialogIsReadBeforeItGoes) {
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton);
    QWidget host;
    auto *dialog = new QDialog(&host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("answer"));
    auto *ok = new QPushButton(QStringLiteral("حفظ"), dialog);
    auto *col = new QVBoxLayout(dialog);
    col->addWidget(field);
    col->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<QDialog> kept(dialog);

    std::optional<QString> read;
    int code = -1;
    bool ended = false;
    auto asking = [&]() -> QCoro::Task<void> {
      code = co_await Dialogs::await(dialog);
      read = kept ? std::optional(kept->findChild<QLineEdit *>(QStringLiteral("answer"))->text())
                  : std::nullopt;
      ended = true;
    };
    auto running = asking();
    ASSERT_TRUE(dialog->isVisible());
    field->setText(QStringLiteral("غرفة 101"));
    if (byButton)
      ok->click();
    else
      dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 30000));
    EXPECT_EQ(read, QStringLiteral("غرفة 101"));
    EXPECT_EQ(code, byButton ? QDialog::Accepted : QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
  }
}

} // namespace
