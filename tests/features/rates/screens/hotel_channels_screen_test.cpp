/*
 * Checks the screen that ties a hotel's rooms to outside booking channels, from its status texts
 * up to clicks on its buttons. The first tests call the static text functions with hand-made feeds
 * and a fixed time. The others open the real screen over scripted replies, wait until it is idle,
 * and read the visible widgets. Replies have to be in place before the screen opens or reloads,
 * since it shows whatever they hold at that moment.
 */
#include "features/rates/screens/hotel_channels_screen.h"

#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/rates/screens/direct_kit.h"
#include "platform/backend/backend_client.h"
#include "support/fake_backend.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Builds one feed as the backend would send it. A null url means that no import link is set, and
// the token is made from the id so that export links can be predicted.
QJsonObject feed(const char *id, const char *code, const char *type, QJsonValue url,
                 QJsonValue status = {}) {
  return {{"id", id}, {"type", type}, {"token", u"tk-%1"_s.arg(id)}, {"code", code},
          {"type_id", type}, {"url", url}, {"status", status}, {"blocks", 2}};
}

TEST(HotelChannelsState, TheChannelTagFollowsItsSetUpFeeds) {
  const QDateTime now(QDate(2025, 5, 1), QTime(12, 0));
  // A feed with a link whose last sync lies the given number of minutes before the fixed time, so
  // the age in the text is exact.
  const auto synced = [&now](const char *id, const char *status, int minutesAgo) {
    IcalFeed f = IcalFeed::from(feed(id, "booking", "t", "https://x.test/a.ics", status));
    f.lastSyncAt = now.addSecs(-60 * minutesAgo);
    return f;
  };
  // One feed has an error but no link, the other a link but no sync yet. They show that the link
  // decides whether a feed counts at all.
  IcalFeed bare = IcalFeed::from(feed("b", "booking", "t", {}, "error"));
  IcalFeed waiting = IcalFeed::from(feed("w", "booking", "t", "https://x.test/w.ics"));
  struct Case {
    const char *what;
    QList<IcalFeed> feeds;
    QString text;
    QColor colour;
  };
  // The states are tried in this order: no linked feed is amber, a failed one red, none synced yet
  // blue, and otherwise green with the age of the latest sync. The last case has syncs 90 and 3
  // minutes old and one feed still waiting, and shows 3 minutes.
  const Case cases[] = {
      {"no import link: an error without one does not count", {bare}, "iCal غير مُعدّ", HsC::amber},
      {"one failed of two", {synced("a", "ok", 3), synced("e", "error", 3)}, "iCal: فشل في بعض الأنواع", HsC::red},
      {"set up, never synced", {waiting}, "iCal مُعدّ، بانتظار أول مزامنة", HsC::blue},
      {"the latest sync", {synced("a", "ok", 90), synced("c", "ok", 3), waiting}, "iCal يعمل · منذ 3 د", HsC::green},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto [text, colour] = HotelChannelsScreen::icalState(c.feeds, u"booking"_s, now);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(colour, c.colour);
  }
  // Ages are cut, not rounded: 1439 minutes is still 23 hours, and 1440 is the first full day. A
  // time slightly in the future reads as now instead of giving a negative age.
  const std::pair<int, const char *> ages[] = {{-5, "الآن"},       {0, "الآن"},        {59, "منذ 59 د"},
                                               {60, "منذ 1 س"},    {1439, "منذ 23 س"}, {1440, "منذ 1 يوم"}};
  for (const auto &[minutes, text] : ages)
    EXPECT_EQ(direct::ago(now.addSecs(-60 * minutes), now), QString::fromUtf8(text)) << minutes;
}

// What "مزامنة الآن" says once the feeds are read again: only set-up feeds
// count, and each failed import is named by channel and room type.
TEST(HotelChannelsState, SyncNowNamesTheImportsThatFailed) {
  // The flag decides whether the feed has a link; without one its status must be ignored.
  const auto f = [](const char *id, const char *code, const char *type, bool link,
                    const char *status) {
    return IcalFeed::from(feed(id, code, type, link ? QJsonValue("https://x.test/a.ics") : QJsonValue(),
                               status));
  };
  struct Case {
    const char *what;
    QList<IcalFeed> feeds;
    QString said;
  };
  // The wording depends on whether none, some or all of the linked imports failed. An error on a
  // feed without a link changes nothing: the first case still reports success, and the third
  // leaves the vrbo feed unnamed.
  const Case cases[] = {
      {"every import worked", {f("a", "booking", "مزدوجة", true, "ok"), f("b", "airbnb", "جناح", false, "error")},
       "تمت المزامنة"},
      {"one of two failed",
       {f("a", "booking", "مزدوجة", true, "ok"), f("b", "airbnb", "جناح", true, "error")},
       "تمت المزامنة، وتعذّر الاستيراد من Airbnb · جناح"},
      {"every import failed",
       {f("a", "booking", "مزدوجة", true, "error"), f("b", "airbnb", "جناح", true, "error"),
        f("c", "vrbo", "جناح", false, "error")},
       "فشلت المزامنة: تعذّر الاستيراد من Booking.com · مزدوجة، Airbnb · جناح"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HotelChannelsScreen::syncOutcome(c.feeds), c.said);
  }
}

// Holds the scripted backend and the screen under test. A test calls open once, then settle after
// each action that may start a load or rebuild the widgets.
class ChannelsScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Booking has three room types, two of them with a link, which gives the "2 of 3" count
    // checked later. Airbnb has a single one without a link.
    rpc.reply(u"hotel_ical_ensure"_s,
              QJsonArray{feed("f1", "booking", "t1", "https://ota.test/1.ics", "ok"),
                         feed("f2", "booking", "t2", "https://ota.test/2.ics"),
                         feed("f3", "booking", "t3", {}),
                         feed("f4", "airbnb", "t1", {})});
    // Seven conflicts and one plain entry: enough to go past the five conflicts shown at once, and
    // to tell the conflict count from the full log of eight.
    QJsonArray log;
    for (int i = 0; i < 7; ++i)
      log.append(QJsonObject{{"kind", "conflict"}, {"message", u"تعارض %1"_s.arg(i)},
                             {"at", "2025-05-01T10:00:00Z"}});
    log.append(QJsonObject{{"kind", "info"}, {"message", "ok"}, {"at", "2025-05-01T09:00:00Z"}});
    rpc.reply(u"hotel_ical_log_list"_s, log);
    rpc.reply(u"hotel_channels_get"_s,
              QJsonObject{{"channels", QJsonArray{QJsonObject{{"code", "booking"}, {"hotel_id", "H1"},
                                                              {"notes", "n"}}}},
                          {"rooms", QJsonArray{QJsonObject{{"code", "booking"}, {"type_id", "t1"},
                                                           {"room_id", "R1"}, {"rate_id", "B1"}}}}});
  }
  void open(bool canEdit) {
    screen = std::make_unique<HotelChannelsScreen>(u"p1"_s, canEdit, true, nullptr);
    screen->resize(1000, 1400);
    screen->show();
    settle();
  }
  // Waits for loading and for running actions, then carries out pending deletions. Otherwise
  // widgets already replaced could still turn up in the next search.
  void settle() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !screen->loading() && !screen->busy(); }, 30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Returns only widgets that are not hidden inside the screen, in the order findChildren gives
  // them. Tests pick rows by that order, so the third "url" field belongs to the third feed.
  template <typename T> QList<T *> shown(const QString &name) {
    QList<T *> out;
    for (T *w : screen->findChildren<T *>(name))
      if (w->isVisibleTo(screen.get())) out << w;
    return out;
  }

  // Declared before the screen so that it is destroyed after it; members go in reverse order.
  test::ScriptedRpc rpc;
  std::unique_ptr<HotelChannelsScreen> screen;
};

TEST_F(ChannelsScreenTest, WithoutTheRightOnlyANoticeShowsAndNothingIsAsked) {
  open(false);
  EXPECT_EQ(shown<Text>(u"noRight"_s).size(), 1);
  // The right is checked before loading, so not a single request may go out.
  EXPECT_TRUE(rpc.calls.isEmpty());
}

TEST_F(ChannelsScreenTest, ChannelsRoomLinksAndTheLogAsLoaded) {
  open(true);
  EXPECT_EQ(shown<Text>(u"enabledCount"_s).first()->data(), u"2 من 3 أنواع غرف مفعّلة"_s);
  EXPECT_EQ(shown<QLineEdit>(u"hotelId"_s).first()->text(), u"H1"_s);
  // The pill counts the seven conflicts, not the eight log entries.
  EXPECT_EQ(screen->findChild<HsPill *>(u"pill_log"_s)->label(), u"السجل والتنبيهات (7)"_s);

  screen->setTab(u"log"_s);
  settle();
  // The conflict list stops at five, while the full log below still holds the other two.
  EXPECT_EQ(shown<QWidget>(u"conflict"_s).size(), 5);
  EXPECT_EQ(shown<QWidget>(u"logEntry"_s).size(), 8);

  screen->setTab(u"rooms"_s);
  settle();
  EXPECT_EQ(shown<QLineEdit>(u"roomId"_s).size(), 3);
  EXPECT_EQ(shown<QLineEdit>(u"roomId"_s).first()->text(), u"R1"_s);
  screen->setChannel(u"airbnb"_s);
  settle();
  // Airbnb offers no room id fields, yet its export link is still shown, built from the token of
  // feed f4.
  EXPECT_TRUE(shown<QLineEdit>(u"roomId"_s).isEmpty());
  EXPECT_FALSE(shown<Text>(u"roomsHint"_s).first()->data().contains(u'\n'));
  EXPECT_TRUE(shown<QLabel>(u"link"_s).first()->text().endsWith(u"/functions/v1/hotel-ical/tk-f4.ics"_s));
}

// The backend answers the sync once it has tried every feed: when all of them
// failed, the screen says so and names them instead of "تمت المزامنة".
TEST_F(ChannelsScreenTest, SyncNowSaysWhichImportsFailed) {
  // Answers only the sync request. The hook runs before the reply is returned, so the feeds can
  // change while the sync is under way.
  struct SyncBackend : test::FakeBackend {
    std::function<void()> onSync;
    QCoro::Task<QJsonValue> invokeFunctionGet(const QString &, const QUrlQuery &, int) override {
      onSync();
      co_return QJsonObject{{"ok", true}};
    }
  };
  auto *backend = new SyncBackend;
  // The screen opens with the feeds from SetUp, which hold no error. The failures appear only in
  // the reading that follows the sync.
  backend->onSync = [this] {
    rpc.reply(u"hotel_ical_ensure"_s,
              QJsonArray{feed("f1", "booking", "t1", "https://ota.test/1.ics", "error"),
                         feed("f2", "booking", "t2", "https://ota.test/2.ics", "error"),
                         feed("f3", "booking", "t3", {})});
  };
  BackendClient::setInstance(backend);
  // Takes the backend out again at the end of the scope, including when an ASSERT leaves the test
  // early, so later tests do not find it installed.
  struct Reset {
    ~Reset() { BackendClient::setInstance(nullptr); }
  } reset;
  open(true);
  QTest::mouseClick(shown<QPushButton>(u"syncNow"_s).first(), Qt::LeftButton);
  settle();
  HsSnackBar *bar = hs::currentSnackBar(screen.get());
  ASSERT_TRUE(bar);
  // Both linked feeds failed, so the message reports a failed sync rather than a partial one. The
  // third feed has no link and is not named.
  EXPECT_EQ(bar->text(), u"فشلت المزامنة: تعذّر الاستيراد من Booking.com · t1، Booking.com · t2"_s);
}

TEST_F(ChannelsScreenTest, AnImportLinkIsSavedTrimmedAndABadOneIsRefusedKeepingWhatWasTyped) {
  open(true);
  screen->setTab(u"rooms"_s);
  settle();
  rpc.reply(u"hotel_ical_set_url"_s, {});
  QLineEdit *url = shown<QLineEdit>(u"url"_s).at(2); // f3, without a link
  url->setText(u"  ftp://ota.test/3.ics "_s);
  QTest::mouseClick(shown<QPushButton>(u"saveUrl"_s).at(2), Qt::LeftButton);
  settle();
  // The refusal comes before any request, and since nothing reloads, the field keeps the typed
  // text with its spaces.
  EXPECT_EQ(rpc.count(u"hotel_ical_set_url"_s), 0);
  EXPECT_EQ(url->text(), u"  ftp://ota.test/3.ics "_s);

  url->setText(u"  https://ota.test/3.ics "_s);
  // Text in another field that is not saved, put there to show what the reload does to it.
  shown<QLineEdit>(u"roomId"_s).first()->setText(u"typed, not saved"_s);
  QTest::mouseClick(shown<QPushButton>(u"saveUrl"_s).at(2), Qt::LeftButton);
  settle();
  EXPECT_EQ(rpc.last(u"hotel_ical_set_url"_s),
            (QJsonObject{{"p_feed", "f3"}, {"p_url", "https://ota.test/3.ics"}, {"p_channel", ""}}));
  // The reload refills every field from what the backend holds.
  EXPECT_EQ(shown<QLineEdit>(u"roomId"_s).first()->text(), u"R1"_s);
  // One reading came from opening the screen and one from the successful save; the refused link
  // caused none.
  EXPECT_EQ(rpc.count(u"hotel_ical_ensure"_s), 2);
}

} // namespace
