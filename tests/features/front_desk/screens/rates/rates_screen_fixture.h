/*
 * Prepares and restores the state shared by the pricing and contracts tests, and drives their
 * pages as a user would. The clock, the hour the day starts and the HsData caches are static, so a
 * test that changes them relies on TearDown to put them back. Tests fix the clock before building
 * a page, then use type() and press() and read the messages through toasts().
 */
#pragma once

#include "features/stays/desk_fixture.h"

#include "core/ui/hs_snack_bar.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/service_values.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QWidget>

namespace desk {

// The small hotel's replica, a fixed hotel clock, and the floating messages
// a page shows.
class RatesScreenTest : public DeskTest {
protected:
  void SetUp() override {
    DeskTest::SetUp();
    HsData::resetForTests();
    savedDayStart_ = BusinessClock::dayStartHour();
  }
  void TearDown() override {
    // Queries are drained before the clock and the caches are reset, so that none is still running
    // while they change.
    drainQueries();
    BusinessClock::setDayStartHour(savedDayStart_);
    BusinessClock::setNowForTests(nullptr);
    HsData::resetForTests();
    DeskTest::TearDown();
  }
  // Fixes the hotel clock (UTC+2) at the given time.
  static void hotelNow(const QDateTime &hotelTime) {
    // Takes the date and time as they read at the hotel, whatever the device's zone: 00:30 on 11
    // June becomes 22:30 UTC on 10 June.
    const QDateTime utc = QDateTime(hotelTime.date(), hotelTime.time(), Qt::UTC).addSecs(-2 * 3600);
    BusinessClock::setNowForTests([utc] { return utc; });
  }
  static QStringList toasts(QWidget *page) {
    QStringList out;
    for (HsSnackBar *b : page->window()->findChildren<HsSnackBar *>())
      out << b->text();
    return out;
  }
  static void type(QWidget *in, const QString &name, const QString &text) {
    auto *edit = in->findChild<QLineEdit *>(name);
    ASSERT_TRUE(edit) << name.toStdString();
    edit->setText(text);
    // setText() does not send textEdited, which Qt keeps for typing by the user, so it is sent by
    // hand.
    emit edit->textEdited(text);
  }
  static void press(QWidget *in, const QString &name) {
    auto *b = in->findChild<QPushButton *>(name);
    // An ASSERT here leaves this helper only; the calling test goes on.
    ASSERT_TRUE(b) << name.toStdString();
    ASSERT_TRUE(b->isEnabled()) << name.toStdString();
    b->click();
  }

  int savedDayStart_ = 6;
};

} // namespace desk
