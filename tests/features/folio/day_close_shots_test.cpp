// Pictures of the day close for a person to look at: written only when
// VEL_SHOTS names a folder.
#include "features/stays/desk_fixture.h"

#include "features/folio/day_close_screen.h"
#include "features/hotel_common/business_clock.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace desk;

// Seeds a day of mixed receipts, then walks the screen through a bad count, a difference, the
// question and the closed state, saving a picture at each stage.
TEST_F(DeskTest, DayCloseShots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // Skips before the clock is replaced or a row is written, so an ordinary run leaves nothing
  // behind.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2024, 3, 9), QTime(20, 0), Qt::UTC); });
  const std::pair<const char *, double> paid[] = {
      {"cash", 1250}, {"cash", 340.5}, {"pos", 600},          {"card_online", 220},
      {"edfali", 95}, {"bank", 400},   {"agency_credit", 900}};
  // Spaces the payments an hour apart, from 09:00 to 15:00 UTC, so they share one business day.
  int n = 0;
  for (const auto &[method, amount] : paid)
    put("hotel_payments",
        {{"id", newId()},
         {"provider_id", kHotel},
         {"stay_id", "s1"},
         {"method", method},
         {"amount", amount},
         {"created_at", iso(QDateTime(QDate(2024, 3, 9), QTime(9 + n++, 0), Qt::UTC))}});
  put("hotel_folio_charges",
      {{"id", newId()},
       {"provider_id", kHotel},
       {"stay_id", "s1"},
       {"amount", 185.0},
       {"created_at", iso(QDateTime(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC))}});
  // The wide pass goes through the whole close; the narrow one stops after a single picture.
  for (const int width : {1000, 560}) {
    DayCloseScreen s(kHotel, 1450, 6);
    s.resize(width, width > 600 ? 820 : 1000);
    s.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.loading(); }, 30000));
    // Expected cash is 1250 + 340.5 = 1590.5, so this count is 10.50 short.
    s.entry("cash")->setText("1,580");
    s.entry("wallet")->setText("abc");
    QTest::qWait(100);
    s.grab().save(folder + (width > 600 ? "/day_close_open_bad.png" : "/day_close_narrow.png"));
    if (width < 600) break;
    // An empty count reads as zero, which clears the bad mark and lets the close go ahead.
    s.entry("wallet")->setText("");
    QTest::qWait(50);
    s.grab().save(folder + "/day_close_open.png");
    s.closeDay();
    QTest::qWait(100);
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == "dayCloseConfirm" && w->isVisible()) {
        // The picture is taken before the click, which ends the dialog.
        w->grab().save(folder + "/day_close_confirm.png");
        QTest::mouseClick(w->findChild<QPushButton *>("confirmClose"), Qt::LeftButton);
      }
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.isClosed() && !s.busy(); }, 30000));
    QTest::qWait(200);
    s.grab().save(folder + "/day_close_closed.png");
  }
  BusinessClock::setNowForTests(nullptr);
}
