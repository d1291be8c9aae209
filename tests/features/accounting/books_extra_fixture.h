#pragma once

#include "core/ui/hs_snack_bar.h"
#include "features/accounting/screens/books_sections.h"
#include "features/hotel_common/business_clock.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/scripted_rpc.h"
#include "support/time_zone.h"

#include <QApplication>
#include <QDialog>
#include <QJsonObject>
#include <QJsonValue>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <utility>

namespace test {

// The hotel's clock at 04:00 on 1 January 2025, its business day still 31 December 2024,
// while the device (UTC+9) reads 11:00 on the 1st: a day or a year the books take from the
// device's date shows here.
struct HotelNewYear {
  static inline const QDate kDay{2024, 12, 31};
  TimeZone device{"XST-9"};
  HotelNewYear() {
    BusinessClock::setDayStartHour(6);
    BusinessClock::setNowForTests(
        [] { return QDateTime(QDate(2025, 1, 1), QTime(2, 0), Qt::UTC); });
  }
  ~HotelNewYear() { BusinessClock::setNowForTests(nullptr); }
  HotelNewYear(const HotelNewYear &) = delete;
  HotelNewYear &operator=(const HotelNewYear &) = delete;
};

// A books screen that records the changes asked of it.
class FakeBooksHost : public BooksScreenHost {
public:
  QString pid() const override { return QStringLiteral("h1"); }
  bool isOwner() const override { return owner; }
  const AcctBundle &bundle() const override { return books; }
  const std::optional<BooksHealth> &health() const override { return booksHealth; }
  BooksView &view() override { return choices; }
  bool busy() const override { return running; }
  QCoro::Task<void> run(std::function<QCoro::Task<void>()>, QString message) override {
    runs << message;
    co_return;
  }
  void rebuild() override {}
  void toast(const QString &) override {}

  bool owner = false;
  bool running = false;
  AcctBundle books;
  std::optional<BooksHealth> booksHealth;
  BooksView choices;
  QStringList runs;
};

// The open dialog with that object name, or null.
inline QDialog *openDialog(const QString &name = QStringLiteral("bxForm")) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == name)
      return d;
  for (QWidget *w : QApplication::allWidgets())
    if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == name)
      return d;
  return nullptr;
}

inline void type(QDialog *dialog, const QString &key, const QString &text) {
  auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("field_") + key);
  if (edit) edit->setText(text);
}

inline void press(QWidget *in, const QString &name) {
  if (auto *b = in->findChild<QPushButton *>(name)) b->click();
}

// The text of the floating message over the widget's window, or empty.
inline QString snack(QWidget *w) {
  HsSnackBar *bar = hs::currentSnackBar(w);
  return bar ? bar->text() : QString();
}

inline bool settle(const std::function<bool()> &until, int ms = 30000) {
  return QTest::qWaitFor(until, ms);
}

} // namespace test
