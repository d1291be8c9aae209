/*
 * Runs HotelDirectScreen against a scripted RPC and checks what it shows and what it sends. The
 * fixture scripts the request list and the page settings first; open() then builds and shows the
 * screen and waits until it is idle, so a test that needs another first reply sets it before
 * open(). Tests find widgets by object name, click or type, call settle() after an action that
 * calls the backend, and read the widgets or the recorded RPC arguments.
 */
#include "features/rates/screens/hotel_direct_screen.h"

#include "core/ui/hs_pill.h"
#include "core/ui/text.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/time_zone.h"
#include "test_support.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QJsonObject req(int n, const char *status, bool hold) {
  return {{"id", u"r%1"_s.arg(n)}, {"code", u"WB-%1"_s.arg(n)}, {"type", u"جناح"_s},
          {"name", u"ضيف %1"_s.arg(n)}, {"phone", "0910000000"}, {"status", status},
          {"from", "2025-03-01"}, {"to", "2025-03-04"}, {"created_at", "2025-02-20T10:00:00Z"},
          {"total", 250.5}, {"hold", hold}};
}

class DirectScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Two pending requests with a hold and one without, then r100 to r144 already decided: 45 of
    // them, enough to go past the thirty that the list shows.
    QJsonArray list{req(1, "pending", true), req(2, "pending", true), req(3, "pending", false)};
    for (int i = 0; i < 45; ++i)
      list.append(req(100 + i, i % 2 ? "confirmed" : "rejected", false));
    rpc.reply(u"hotel_direct_list"_s, list);
    rpc.reply(u"hotel_direct_get"_s, QJsonObject{{"on", false}, {"slug", ""}});
  }
  void open(bool canEdit) {
    screen = std::make_unique<HotelDirectScreen>(u"p1"_s, canEdit, true, nullptr);
    screen->resize(900, 1400);
    screen->show();
    settle();
  }
  // Waits up to 30 seconds for loading and sending to end, then runs the deferred deletions, so
  // that widgets dropped by a reload are no longer found by name.
  void settle() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !screen->loading() && !screen->busy(); }, 30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  template <typename T> T *named(const QString &name) {
    return screen->findChild<T *>(name);
  }
  // isVisibleTo(screen) is false for a card hidden inside the screen, so such a card is not
  // counted.
  int cards(const QString &prefix) {
    int n = 0;
    for (QWidget *w : screen->findChildren<QWidget *>())
      n += w->objectName().startsWith(prefix) && w->isVisibleTo(screen.get());
    return n;
  }
  QString textOf(const QString &name) {
    auto *t = named<Text>(name);
    return t ? t->data() : QString();
  }

  // Declared before screen and so destroyed after it: the scripted backend outlives the widget
  // that calls it.
  test::ScriptedRpc rpc;
  std::unique_ptr<HotelDirectScreen> screen;
};

TEST_F(DirectScreenTest, ListsPendingRequestsThenTheLastThirtyDecided) {
  open(true);
  // r3 is pending too but has no hold, so the pill says 2 while three pending cards are listed.
  EXPECT_EQ(named<HsPill>(u"pill_req"_s)->label(), u"الطلبات (2)"_s);
  EXPECT_EQ(cards(u"request_r"_s), 3 + 30);
  EXPECT_TRUE(named<QWidget>(u"request_r1"_s));
  EXPECT_FALSE(named<QWidget>(u"request_r130"_s)); // the 31st decided
  EXPECT_EQ(screen->findChildren<QPushButton *>(u"confirm"_s).size(), 3);
  EXPECT_EQ(textOf(u"pageState"_s), u"الصفحة غير مفعّلة بعد (من تبويب «الصفحة»)."_s);
}

// A request's arrival is stored in UTC and read on the hotel's clock (UTC+2) with the device in
// UTC: WB-5201, made at 07:57 at the hotel, says 07:57; its stay's dates stay as they are.
TEST_F(DirectScreenTest, ARequestsArrivalReadsOnTheHotelsClock) {
  // With the device at UTC, a screen that used the device's zone would print 05:57 for the first
  // case and fail.
  const test::TimeZone device("UTC");
  struct Case {
    const char *createdAt;
    const char *shown;
  };
  // The second case crosses midnight, 23:10 plus two hours being 01:10 on the 17th, and carries
  // milliseconds. The third has its own +02:00 offset, so 07:57 stays 07:57 and is not shifted
  // again.
  const Case cases[] = {{"2026-12-16T05:57:00Z", "2026-12-16 07:57"},
                        {"2026-12-16T23:10:00.000Z", "2026-12-17 01:10"},
                        {"2026-12-16T07:57:00+02:00", "2026-12-16 07:57"}};
  QJsonArray list;
  for (int i = 0; i < 3; ++i) {
    QJsonObject r = req(5201 + i, "pending", false);
    r.insert("created_at", cases[i].createdAt);
    list.append(r);
  }
  rpc.reply(u"hotel_direct_list"_s, list);
  open(true);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].createdAt);
    QStringList lines;
    for (Text *t : named<QWidget>(u"request_r%1"_s.arg(5201 + i))->findChildren<Text *>())
      lines << t->data();
    const QString code = u"WB-%1 · "_s.arg(5201 + i);
    // The arrival has to stand on the same line as the request's code, so that line is looked up
    // first.
    const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                   [&](const QString &l) { return l.contains(code); });
    // Must stop here when no line matches, because the checks below dereference the iterator.
    ASSERT_NE(line, lines.cend()) << lines.join(u" | "_s).toStdString();
    EXPECT_TRUE(line->contains(QLatin1String(cases[i].shown))) << line->toStdString();
    EXPECT_TRUE(lines.join(u' ').contains(u"2025-03-01"_s)); // the stay's first night
  }
}

TEST_F(DirectScreenTest, WithoutTheEditRightThePageIsReadOnlyButRequestsAreAnswered) {
  open(false);
  rpc.reply(u"hotel_direct_confirm"_s, {});
  QTest::mouseClick(screen->findChildren<QPushButton *>(u"confirm"_s).first(), Qt::LeftButton);
  settle();
  EXPECT_EQ(rpc.last(u"hotel_direct_confirm"_s), (QJsonObject{{"p_req", "r1"}}));
  EXPECT_EQ(rpc.count(u"hotel_direct_list"_s), 2); // reloaded after the answer

  screen->setTab(u"page"_s);
  // Clears what the tab change left for deletion, so the lookups below see the page tab's own
  // widgets.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(named<QLineEdit>(u"slug"_s)->isEnabled());
  EXPECT_FALSE(named<QCheckBox>(u"pageSwitch"_s)->isEnabled());
  // The save button is absent altogether, while the fields above exist but are disabled.
  EXPECT_FALSE(named<QPushButton>(u"save"_s));
  EXPECT_TRUE(named<QWidget>(u"readOnlyNote"_s)->isVisible());
}

TEST_F(DirectScreenTest, SavingAsksForContactOnceASlugIsTypedAndSendsItTrimmedInLowerCase) {
  open(true);
  screen->setTab(u"page"_s);
  rpc.reply(u"hotel_direct_save2"_s, {});
  named<QLineEdit>(u"slug"_s)->setText(u"  Grand-Hotel "_s);
  named<QLineEdit>(u"phone"_s)->setText(u"091-23 4-5"_s); // 7 digits
  named<QLineEdit>(u"address"_s)->setText(u"طرابلس، الظهرة"_s);
  // The link preview is already trimmed and in lower case before anything is saved.
  EXPECT_TRUE(named<QLabel>(u"link"_s)->text().endsWith(u"/h/grand-hotel"_s));
  QTest::mouseClick(named<QPushButton>(u"save"_s), Qt::LeftButton);
  settle();
  // Seven digits are too few for a phone once the slug is filled, so the click sends nothing.
  EXPECT_EQ(rpc.count(u"hotel_direct_save2"_s), 0);

  named<QLineEdit>(u"phone"_s)->setText(u"٠٩١٢٣٤٥٦٧"_s); // nine Arabic-Indic digits
  // Text that is no number and an empty field fall back to defaults when sent: 2 for the notice,
  // 180 for the days ahead.
  named<QLineEdit>(u"notice"_s)->setText(u"abc"_s);
  named<QLineEdit>(u"ahead"_s)->clear();
  QTest::mouseClick(named<QPushButton>(u"save"_s), Qt::LeftButton);
  settle();
  const QJsonObject sent = rpc.last(u"hotel_direct_save2"_s);
  EXPECT_EQ(sent.value("p_slug"), u"grand-hotel"_s);
  // Arabic-Indic digits count as digits for the check but are sent as typed.
  EXPECT_EQ(sent.value("p_phone"), u"٠٩١٢٣٤٥٦٧"_s);
  EXPECT_EQ(sent.value("p_notice"), 2);
  EXPECT_EQ(sent.value("p_ahead"), 180);
  // The reload puts back what the backend holds.
  EXPECT_EQ(named<QLineEdit>(u"slug"_s)->text(), u""_s);
}

TEST_F(DirectScreenTest, AFailedSettingsReadKeepsTheRequestsAndShowsTheSentence) {
  // The settings read alone fails; the list still answers, so the 3 + 30 cards stay and the page
  // state reads as not switched on.
  rpc.refuse(u"hotel_direct_get"_s, u"الخدمة متوقفة مؤقتًا"_s);
  open(true);
  EXPECT_EQ(textOf(u"loadError"_s), u"الخدمة متوقفة مؤقتًا"_s);
  EXPECT_EQ(cards(u"request_r"_s), 33);
  EXPECT_EQ(textOf(u"pageState"_s), u"الصفحة غير مفعّلة بعد (من تبويب «الصفحة»)."_s);
}

} // namespace
