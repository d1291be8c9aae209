// The reports screen over figures a test builds: the report of the period chosen last, the
// note about figures the device does not hold, the custom range, the writes, and (with
// VEL_SHOTS naming a folder) every tab saved as a picture to look at.
#include "core/ui/hs_pill.h"
#include "features/hotel_common/business_clock.h"
#include "features/reports_screen/screens/hotel_reports_screen.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/outbox.h"
#include "support/machine_fonts.h"
#include "test_support.h"

#include "../stays/desk_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {


// Figures of a small month, with `tag` as the room revenue so a test can tell builds apart.
HotelReport figures(QDate from, QDate to) {
  HotelReport r;
  r.from = from;
  r.to = to;
  r.days = int(from.daysTo(to)) + 1;
  r.metrics.current.soldRoomNights = 124;
  r.metrics.current.availableRoomNights = 186;
  r.metrics.current.occupancy = 0.6667;
  r.metrics.current.roomRevenue = 18'600'000;
  r.metrics.current.adr = 150'000;
  r.metrics.current.revpar = 100'000;
  r.metrics.roomRevenueGross = 19'500'000;
  TypeMetrics single{u"مفردة"_s, {}};
  single.totals.soldRoomNights = 40;
  single.totals.availableRoomNights = 62;
  single.totals.occupancy = 0.645;
  TypeMetrics twin{u"مزدوجة"_s, {}};
  twin.totals.soldRoomNights = 84;
  twin.totals.availableRoomNights = 124;
  twin.totals.occupancy = 0.677;
  r.metrics.byType = {single, twin};
  SourceMetrics platform{u"platform"_s, 30, 4'500'000, 5'000'000};
  SourceMetrics internal{u"internal"_s, 94, 14'100'000, 14'500'000};
  r.metrics.bySource = {platform, internal};
  r.commissionRate = 10;
  r.extras = {{u"restaurant"_s, 2400}, {u"laundry"_s, 350}, {u"spa"_s, 600}};
  r.receipts = {{u"cash"_s, 12000}, {u"card"_s, 5200}, {u"agency_credit"_s, 1800}};
  r.dayCloses = {Row{{u"business_date"_s, u"2024-05-01"_s},
                     {u"receipts_total"_s, 640},
                     {u"difference"_s, 0.005}},
                 Row{{u"business_date"_s, u"2024-05-02"_s},
                     {u"receipts_total"_s, 410},
                     {u"difference"_s, -2}}};
  r.adjustments = {Row{{u"kind"_s, u"discount"_s}, {u"amount"_s, 50}, {u"reason"_s, u"ضيف دائم"_s}},
                   Row{{u"kind"_s, u"refund"_s}, {u"amount"_s, 120}, {u"reason"_s, u"مغادرة مبكرة"_s}}};
  r.cancellations = 3;
  r.feePercent = 5;
  r.feePerNight = 2;
  r.feeBase = u"rooms_services"_s;
  r.ledger = {{{u"ag1"_s, u"سفريات النور"_s}, 900, 300, 0},
              {{u"ag2"_s, u"رحلات الواحة"_s}, 0, 0, 600}};
  return r;
}

// The small hotel of the desk's tests: its replica answers the day start hour.
class HotelReportsScreenTest : public desk::DeskTest {
protected:
  void TearDown() override {
    HotelReportsScreen::setBuilderForTests({});
    BusinessClock::setNowForTests(nullptr);
    DeskTest::TearDown();
  }
  // Shows the screen at a desk's size; true once its first figures are in.
  static bool showLoaded(HotelReportsScreen &screen) {
    screen.resize(1100, 820);
    screen.show();
    return QTest::qWaitFor([&] { return !screen.loading(); }, 30000);
  }
  // Builds of the figures of any period, each answering after the delay its first day asks for.
  static void buildsAfter(std::function<int(QDate)> delayMs, int *ended = nullptr,
                          int *started = nullptr) {
    HotelReportsScreen::setBuilderForTests(
        [delayMs, ended, started](QString, QDate from, QDate to) -> QCoro::Task<HotelReport> {
          if (started) ++*started;
          const int ms = delayMs(from);
          if (ms > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
          if (ended) ++*ended;
          co_return figures(from, to);
        });
  }
};

TEST_F(HotelReportsScreenTest, ALoadEndingAfterANewerChoiceIsDropped) {
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2024, 6, 5), QTime(10, 0), Qt::UTC); });
  int ended = 0, started = 0;
  // The month (the first load) takes long; the day answers at once.
  buildsAfter([](QDate from) { return from.day() == 1 ? 300 : 0; }, &ended, &started);
  HotelReportsScreen screen(desk::kHotel, u"فندق"_s, true, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return started == 1; }, 30000));
  screen.choosePeriod(u"day"_s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 2; }, 30000));
  ASSERT_TRUE(screen.report().has_value());
  EXPECT_EQ(screen.report()->from, QDate(2024, 6, 5));
  EXPECT_EQ(screen.report()->to, QDate(2024, 6, 5));
  EXPECT_FALSE(screen.loading());
  // Every build started has ended before the screen goes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended == started; }, 30000)) << started << " " << ended;
}

TEST_F(HotelReportsScreenTest, PeriodsAndTheCustomRange) {
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2024, 6, 5), QTime(10, 0), Qt::UTC); });
  buildsAfter([](QDate) { return 0; });
  HotelReportsScreen screen(desk::kHotel, u"فندق"_s, true, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  const struct {
    QString key;
    QDate from, to;
  } cases[] = {{u"week"_s, QDate(2024, 6, 1), QDate(2024, 6, 7)},
               {u"last"_s, QDate(2024, 5, 1), QDate(2024, 5, 31)},
               {u"year"_s, QDate(2024, 1, 1), QDate(2024, 12, 31)}};
  for (const auto &c : cases) {
    screen.choosePeriod(c.key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
    EXPECT_EQ(screen.report()->from, c.from) << c.key.toStdString();
    EXPECT_EQ(screen.report()->to, c.to) << c.key.toStdString();
  }
  // "مخصص" takes the loaded report's days and loads nothing until asked.
  screen.choosePeriod(u"custom"_s);
  EXPECT_EQ(screen.range(), std::make_pair(QDate(2024, 1, 1), QDate(2024, 12, 31)));
  EXPECT_FALSE(screen.loading());
  screen.setCustomDays(QDate(2024, 1, 1), QDate(2025, 2, 5)); // 401 days apart
  screen.runCustom();
  EXPECT_FALSE(screen.loading());
  screen.setCustomDays(QDate(2024, 1, 1), QDate(2025, 2, 4));
  screen.runCustom();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_EQ(screen.report()->to, QDate(2025, 2, 4));
}

TEST_F(HotelReportsScreenTest, SaysWhenThePeriodReachesBeforeWhatTheDeviceHolds) {
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2026, 6, 30), QTime(10, 0), Qt::UTC); });
  buildsAfter([](QDate) { return 0; });
  HotelReportsScreen screen(desk::kHotel, u"فندق"_s, true, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_TRUE(screen.replicaNote().isEmpty()) << "this month is on the device";
  screen.choosePeriod(u"custom"_s);
  screen.setCustomDays(QDate(2025, 3, 1), QDate(2025, 3, 31));
  screen.runCustom();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_TRUE(screen.replicaNote().contains(u"ما قبل \u200E2026-01-31"_s))
      << screen.replicaNote().toStdString();
  EXPECT_TRUE(screen.replicaNote().contains(u"ليست على هذا الجهاز"_s));
}

// A label shown on the screen with this text, or null.
QLabel *shownLabel(QWidget &screen, const QString &text) {
  for (QLabel *l : screen.findChildren<QLabel *>())
    if (l->text() == text && l->isVisibleTo(&screen)) return l;
  return nullptr;
}

TEST_F(HotelReportsScreenTest, TabPillsShowTheirPageAndKeepItWhenThePeriodChanges) {
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2024, 6, 5), QTime(10, 0), Qt::UTC); });
  buildsAfter([](QDate) { return 0; });
  HotelReportsScreen screen(desk::kHotel, u"فندق"_s, true, {});
  ASSERT_TRUE(showLoaded(screen));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownLabel(screen, u"مفردة"_s) != nullptr; }, 30000));
  auto *cash = screen.findChild<HsPill *>(u"tab_cash"_s);
  ASSERT_NE(cash, nullptr);
  QTest::mouseClick(cash, Qt::LeftButton);
  EXPECT_EQ(screen.tab(), u"cash"_s);
  EXPECT_TRUE(cash->selected());
  EXPECT_FALSE(screen.findChild<HsPill *>(u"tab_kpis"_s)->selected());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return shownLabel(screen, u"المقبوض فعلياً (بدون الآجل)"_s) != nullptr; }, 30000));
  EXPECT_EQ(shownLabel(screen, u"مفردة"_s), nullptr);
  screen.choosePeriod(u"week"_s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_EQ(screen.tab(), u"cash"_s);
  EXPECT_TRUE(screen.findChild<HsPill *>(u"tab_cash"_s)->selected());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return shownLabel(screen, u"المقبوض فعلياً (بدون الآجل)"_s) != nullptr; }, 30000));
}

// Only the tab in sight is made, the others when first shown; a new period makes again only the
// tab in sight, and the ready reports keep their page and show the new days.
TEST_F(HotelReportsScreenTest, MakesATabWhenItIsShownAndTheReadyReportsFollowThePeriod) {
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2024, 6, 5), QTime(10, 0), Qt::UTC); });
  buildsAfter([](QDate) { return 0; });
  HotelReportsScreen screen(desk::kHotel, u"فندق"_s, true, {});
  ASSERT_TRUE(showLoaded(screen));
  const auto made = [&](const QString &name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return screen.findChild<QWidget *>(name) != nullptr;
  };
  EXPECT_FALSE(made(u"feePercent"_s)) << "the fees tab is not in sight";
  EXPECT_FALSE(made(u"readyInfo"_s));
  screen.chooseTab(u"fees"_s);
  EXPECT_TRUE(made(u"feePercent"_s));
  screen.chooseTab(u"ready"_s);
  QPointer<QLabel> info = screen.findChild<QLabel *>(u"readyInfo"_s);
  ASSERT_NE(info, nullptr);
  // The banner marks each date left to right; its words are read without the marks.
  const auto words = [&] {
    QString text = info->text();
    text.remove(QChar(0x200E)).remove(QChar(0x200F));
    return text;
  };
  EXPECT_TRUE(words().contains(u"2024-06-01 ← 2024-06-30"_s)) << words().toStdString();

  screen.choosePeriod(u"year"_s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_FALSE(made(u"feePercent"_s)) << "the fees tab waits until it is shown again";
  ASSERT_FALSE(info.isNull()) << "the ready reports keep their page";
  EXPECT_TRUE(words().contains(u"2024-01-01 ← 2024-12-31"_s)) << words().toStdString();
  screen.chooseTab(u"fees"_s);
  EXPECT_TRUE(made(u"feePercent"_s));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return shownLabel(screen, u"المستحق للجهة الحكومية"_s) != nullptr; }, 30000));
}

// The columns a label's text is painted in: {first, last}, or {-1, -1} when it shows nothing.
std::pair<int, int> inkColumns(QLabel *label) {
  const QImage img = label->grab().toImage();
  const QRgb paper = img.pixel(img.width() - 1, 0);
  int first = -1, last = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (std::abs(qGray(img.pixel(x, y)) - qGray(paper)) > 60) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// The revenue tab reads right to left: a service named in Latin letters starts at the right of
// its row like the Arabic ones, and the period line at the right of the header.
TEST_F(HotelReportsScreenTest, ALabelInLatinLettersStartsAtTheRightLikeTheArabicOnes) {
  test::machineFontsOnly();
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2024, 6, 5), QTime(10, 0), Qt::UTC); });
  buildsAfter([](QDate) { return 0; });
  HotelReportsScreen screen(desk::kHotel, u"فندق"_s, true, {});
  ASSERT_TRUE(showLoaded(screen));
  screen.chooseTab(u"revenue"_s);
  QTest::qWait(20);
  for (const QString &name : {u"spa"_s, u"مغسلة"_s}) {
    SCOPED_TRACE(name.toStdString());
    QLabel *label = shownLabel(screen, name);
    ASSERT_NE(label, nullptr);
    const auto [first, last] = inkColumns(label);
    ASSERT_GE(first, 0);
    EXPECT_GT(last, label->width() - 12) << "ink from " << first << " to " << last << " of "
                                         << label->width();
  }
  // So does the period line, made of dates only.
  auto *period = screen.findChild<QLabel *>(u"periodLine"_s);
  ASSERT_NE(period, nullptr);
  const auto [first, last] = inkColumns(period);
  EXPECT_GT(last, period->width() - 12) << "ink from " << first << " to " << last;
}

// Where the ink of the digits [at, at + size) of the label's text lies as drawn: the mean
// column of the pixels that change when those digits are written as others.
int inkOf(QLabel *label, qsizetype at, qsizetype size) {
  const QString text = label->text();
  const QImage shown = label->grab().toImage();
  QString other = text;
  for (qsizetype i = at; i < at + size; ++i)
    other[i] = other[i] == u'8' ? u'3' : u'8';
  label->setText(other);
  const QImage changed = label->grab().toImage();
  label->setText(text);
  qint64 sum = 0, count = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != changed.pixel(x, y)) sum += x, ++count;
  return count ? int(sum / count) : -1;
}

// A date inside the Arabic notes reads year, month, day from left to right, as drawn.
TEST_F(HotelReportsScreenTest, ADateInsideANoteReadsYearFirstFromTheLeft) {
  test::machineFontsOnly();
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2024, 6, 5), QTime(10, 0), Qt::UTC); });
  buildsAfter([](QDate) { return 0; });
  HotelReportsScreen screen(desk::kHotel, u"فندق"_s, true, {});
  screen.resize(1100, 820);
  screen.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  screen.choosePeriod(u"custom"_s);
  screen.setCustomDays(QDate(2023, 1, 1), QDate(2023, 1, 31));
  screen.runCustom();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  screen.chooseTab(u"agencies"_s);
  QTest::qWait(20);
  for (const QString &name : {u"replicaNote"_s}) {
    SCOPED_TRACE(name.toStdString());
    auto *note = screen.findChild<QLabel *>(name);
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisibleTo(&screen));
    const QRegularExpressionMatch date =
        QRegularExpression(u"(\\d{4})-(\\d{2})-(\\d{2})"_s).match(note->text());
    ASSERT_TRUE(date.hasMatch()) << note->text().toStdString();
    const int year = inkOf(note, date.capturedStart(1), 4);
    const int day = inkOf(note, date.capturedStart(3), 2);
    ASSERT_GE(year, 0);
    ASSERT_GE(day, 0);
    EXPECT_LT(year, day) << note->text().toStdString();
  }
}

// Every tab, saved as a picture when VEL_SHOTS names a folder.
TEST_F(HotelReportsScreenTest, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS not set";
  test::machineFontsOnly();
  QDir().mkpath(folder);
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2024, 5, 20), QTime(10, 0), Qt::UTC); });
  buildsAfter([](QDate) { return 0; });
  HotelReportsScreen screen(desk::kHotel, u"فندق الواحة"_s, true, [] {});
  screen.resize(1100, 820);
  screen.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  const QList<HsPill *> tabs = screen.findChild<QWidget *>(u"reportTabs"_s)->findChildren<HsPill *>();
  ASSERT_FALSE(tabs.isEmpty());
  for (int i = 0; i < tabs.size(); ++i) {
    QTest::mouseClick(tabs[i], Qt::LeftButton);
    QTest::qWait(500); // the outlets tab loads on its own
    screen.grab().save(folder + u"/reports_tab%1.png"_s.arg(i + 1));
  }
  screen.choosePeriod(u"custom"_s);
  QTest::qWait(50);
  screen.grab().save(folder + u"/reports_custom.png"_s);
}

} // namespace
