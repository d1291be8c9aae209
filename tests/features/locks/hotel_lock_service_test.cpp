// The lock settings and the key-card service: the stored form and its
// sealing, the owner-only save, the expiry, issuing with the old cards
// cancelled first, the room map's fallbacks and the log kept while offline.
#include "features/locks/hotel_lock_service.h"

#include "features/hotel_common/business_clock.h"
#include "lock_test_kit.h"
#include "offline/desktop_auth.h"
#include "offline/offline_client.h"
#include "offline/secure_store.h"
#include "platform/system/preferences.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/time_zone.h"
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The map and the pending log are stored per provider, so this id is also part of their preference
// keys.
const QString kPid = u"pid-1"_s;

// Puts settings in place without save(), so a test can store forms that a save would not write.
// The result of seal() is used unchecked, so sealing has to work on the machine that runs the
// tests.
void storeSealed(const QString &json) {
  Preferences::setValue(HotelLockService::kCfgKey, *SecureStore::seal(json));
}

LocalUser user(bool owner) {
  LocalUser u;
  u.uid = owner ? u"owner"_s : u"clerk"_s;
  u.isOwner = owner;
  u.providerId = kPid;
  return u;
}

// The settings, the room map, the pending log and the signed-in user live outside the fixture and
// outlast a test. They are therefore cleared both before and after each one, whatever the last
// test left behind.
class LockServiceTest : public ::testing::Test {
protected:
  void SetUp() override { clean(); }
  void TearDown() override {
    clean();
    DesktopAuth::setCurrentUser(std::nullopt);
  }
  // Removes the three stored values and resets the service as well, so the next load() starts from
  // empty preferences. The map and the pending log are removed for kPid only; a test that used
  // another provider id would leave its values behind.
  static void clean() {
    for (const QString &k : {HotelLockService::kCfgKey, HotelLockService::kMapKey + kPid,
                             HotelLockService::kPendingKey + kPid})
      Preferences::remove(k);
    HotelLockService::resetForTests();
  }
  // Settings in place as the owner saved them.
  void use(const LockCfg &cfg) {
    // The reply must be set before the save, because a save writes a row to the log. The calls are
    // dropped afterwards, so that row is not counted among those the test itself causes.
    rpc.reply(u"hotel_lock_log_add"_s, QJsonValue());
    locktest::saveAsOwner(cfg, kPid);
    rpc.calls.clear();
  }
  // An encoder script that records each run and answers as told.
  LockCfg encoder(const QString &issueMode, const QString &cancelMode) {
    // The script appends its arguments to runs.txt beside itself, one line a run, for example
    // "issue ok D-205 1". Its second argument decides the outcome: "fail" prints a text and exits
    // with 4, and other words exit with 0.
    const QString script = locktest::script(folder, u"enc.sh"_s,
                                            "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/runs.txt\"\n"
                                            "[ \"$2\" = fail ] && { echo 'no card on encoder'; exit 4; }\nexit 0\n");
    LockCfg cfg;
    cfg.type = u"cmd"_s;
    cfg.p.insert(u"issue"_s, script + u" issue "_s + issueMode + u" {lock} {key}"_s);
    // An empty cancelMode leaves the "cancel" entry out altogether, which is the case of a
    // cancellation that was not configured.
    if (!cancelMode.isEmpty()) cfg.p.insert(u"cancel"_s, script + u" cancel "_s + cancelMode + u" {lock}"_s);
    return cfg;
  }
  QStringList runs() const { return locktest::lines(folder, u"runs.txt"_s); }
  // Gives each log call as "room|operation|ok or failed|note", in the order sent, so a test can
  // compare the whole log at once.
  QStringList logged() const {
    QStringList out;
    for (const QJsonObject &p : rpc.callsOf(u"hotel_lock_log_add"_s))
      out << p.value("p_room").toString() + u"|"_s + p.value("p_op").toString() + u"|"_s +
                 (p.value("p_ok").toBool() ? u"ok"_s : u"failed"_s) + u"|"_s + p.value("p_note").toString();
    return out;
  }

  test::ScriptedRpc rpc;
  test::TempFolder folder;
};

} // namespace

TEST_F(LockServiceTest, StoredSettingsAreReadOrFallBackToTheDefaults) {
  // An unknown type becomes "none" but the rest is still read: a count of 3.9 is cut to 3. A port
  // given as a number is read as the text "5010". A count or "p" of the wrong kind discards even a
  // valid type, so "net" with "3" gives "none" and 2.
  const struct {
    QString json;
    QString type;
    QString port;
    int count;
  } cases[] = {
      {u"{}"_s, u"none"_s, {}, 2},
      {u"{\"type\":\"xyz\",\"count\":3.9}"_s, u"none"_s, {}, 3},
      {u"{\"type\":\"net\",\"p\":{\"port\":5010}}"_s, u"net"_s, u"5010"_s, 2},
      {u"{\"type\":\"net\",\"count\":\"3\"}"_s, u"none"_s, {}, 2}, // wrong kind: all defaults
      {u"{\"type\":\"man\",\"p\":[1]}"_s, u"none"_s, {}, 2},
  };
  for (const auto &c : cases) {
    // Without the reset before each case, settings held from the case before could be returned in
    // place of the stored ones.
    HotelLockService::resetForTests();
    storeSealed(c.json);
    const LockCfg cfg = HotelLockService::load();
    EXPECT_EQ(cfg.type, c.type) << c.json.toStdString();
    EXPECT_EQ(cfg.p.value(u"port"_s), c.port) << c.json.toStdString();
    EXPECT_EQ(cfg.count, c.count) << c.json.toStdString();
  }
  HotelLockService::resetForTests();
  Preferences::remove(HotelLockService::kCfgKey);
  const LockCfg none = HotelLockService::load();
  EXPECT_EQ(none, LockCfg{});
  EXPECT_FALSE(none.active());
  // Settings written in the clear are not this device's sealed settings.
  HotelLockService::resetForTests();
  Preferences::setValue(HotelLockService::kCfgKey, u"{\"type\":\"dll\"}"_s);
  EXPECT_EQ(HotelLockService::load().type, u"none"_s);
}

TEST_F(LockServiceTest, OnlyTheOwnerSavesAndTheSaveIsSealedAndLogged) {
  LockCfg cfg;
  cfg.type = u"net"_s;
  cfg.p.insert(u"headers"_s, u"Authorization: Bearer s3cret"_s);
  DesktopAuth::setCurrentUser(user(false));
  // The refusal must come before anything is written: load() still gives "none" and the stored
  // text is empty.
  EXPECT_THROW(test::await(HotelLockService::save(cfg, kPid)), LockRefusal);
  EXPECT_EQ(HotelLockService::load().type, u"none"_s);
  EXPECT_TRUE(Preferences::value(HotelLockService::kCfgKey).toString().isEmpty());

  DesktopAuth::setCurrentUser(user(true));
  rpc.reply(u"hotel_lock_log_add"_s, QJsonValue());
  test::await(HotelLockService::save(cfg, kPid));
  const QString stored = Preferences::value(HotelLockService::kCfgKey).toString();
  EXPECT_TRUE(SecureStore::isSealed(stored));
  // The header's secret must not be readable in the stored text, and the log row may name the
  // changed parameter, "headers", but not show its value.
  EXPECT_FALSE(stored.contains(u"s3cret"_s));
  // After the reset, the equal settings can only come from the sealed text, which proves that
  // sealing and reading back lose nothing.
  HotelLockService::resetForTests();
  EXPECT_EQ(HotelLockService::load(), cfg);
  ASSERT_EQ(rpc.count(u"hotel_lock_log_add"_s), 1);
  const QJsonObject row = rpc.last(u"hotel_lock_log_add"_s);
  EXPECT_EQ(row.value("p_op").toString(), u"تعديل إعدادات الأقفال"_s);
  EXPECT_TRUE(row.value("p_note").toString().contains(u"headers"_s));
  EXPECT_FALSE(row.value("p_note").toString().contains(u"s3cret"_s));
}

TEST_F(LockServiceTest, TheTimeLimitIsSavedOnlyWithinItsBound) {
  const QString bound = u"مهلة الانتظار يجب أن تكون عددًا صحيحًا من الثواني بين 1 و300."_s;
  // Both ends of the range 1 to 300 count: 300 is saved and 301 refused. Zero, a negative number,
  // a word and a number far too large give the same message, while spaces around a number are
  // accepted.
  const struct {
    QString type;
    QString timeout;
    bool saved;
  } cases[] = {
      {u"cmd"_s, u"9223372036854775807"_s, false},
      {u"net"_s, u"301"_s, false},
      {u"cmd"_s, u"0"_s, false},
      {u"cmd"_s, u"-5"_s, false},
      {u"net"_s, u"abc"_s, false},
      {u"cmd"_s, u"300"_s, true},
      {u"net"_s, u" 20 "_s, true},
      {u"cmd"_s, {}, true}, // empty: the default
  };
  for (const auto &c : cases) {
    clean();
    LockCfg cfg;
    cfg.type = c.type;
    cfg.p.insert(u"timeout"_s, c.timeout);
    DesktopAuth::setCurrentUser(user(true));
    rpc.reply(u"hotel_lock_log_add"_s, QJsonValue());
    QString refused;
    // An empty text means that the save went through. Only LockRefusal is caught, so another kind
    // of error is not mistaken for a refused limit.
    try {
      test::await(HotelLockService::save(cfg, kPid));
    } catch (const LockRefusal &r) {
      refused = r.text();
    }
    EXPECT_EQ(refused, c.saved ? QString() : bound) << c.timeout.toStdString();
    HotelLockService::resetForTests();
    // A refused limit must leave the whole save undone, so the type reads "none" and not the type
    // that came with it.
    EXPECT_EQ(HotelLockService::load().type, c.saved ? c.type : u"none"_s)
        << c.timeout.toStdString();
  }
}

TEST_F(LockServiceTest, CardsExpireOnTheCheckOutDayAtTheHourPlusGrace) {
  LockCfg cfg;
  cfg.graceHours = 2;
  // The time of day given here is ignored and only the date counts. With the default check-out
  // hour and a grace of 2, 09:30 on the 10th becomes 14:00 on the 10th.
  const QDateTime day(QDate(2025, 3, 10), QTime(9, 30));
  EXPECT_EQ(HotelLockService::validTo(cfg, day), QDateTime(QDate(2025, 3, 10), QTime(14, 0)));
  // Hour 0 with no grace is the start of the check-out day itself, not the midnight that ends it.
  cfg.outHour = 0;
  cfg.graceHours = 0;
  EXPECT_EQ(HotelLockService::validTo(cfg, day), QDateTime(QDate(2025, 3, 10), QTime(0, 0)));
}

TEST_F(LockServiceTest, IssueCancelsOldCardsFirstAndWarnsWhenThatFails) {
  // The issue command succeeds and the cancel command fails, so the two outcomes can be told apart
  // in one run. Room 206 is in the map with an empty lock id.
  use(encoder(u"ok"_s, u"fail"_s));
  rpc.reply(u"hotel_lock_map_get"_s, QJsonObject{{"205", "D-205"}, {"206", ""}});
  const QDateTime from(QDate(2025, 3, 7), QTime(14, 0)), to(QDate(2025, 3, 10), QTime(12, 0));

  // The last argument is the card's number in the set; the default count of 2 makes this card 1 of
  // 2.
  const LockResult first = test::await(HotelLockService::issue(kPid, u"205"_s, u"سالم"_s, from, to, 1));
  EXPECT_TRUE(first.ok) << first.message.toStdString();
  // A failed cancellation does not stop the card from being issued. The result stays ok, and the
  // reason, with exit code 4 and what the script printed, goes into the warning.
  EXPECT_EQ(first.warning, u"تعذّر إلغاء الكروت القديمة: فشل الأمر (رمز 4) no card on encoder"_s);
  const LockResult second = test::await(HotelLockService::issue(kPid, u"206"_s, u"سالم"_s, from, to, 2));
  EXPECT_TRUE(second.ok);
  EXPECT_TRUE(second.warning.isEmpty());
  // Card 2 sends no cancel; an empty lock id is sent as the room number.
  EXPECT_EQ(runs(), (QStringList{u"cancel fail D-205"_s, u"issue ok D-205 1"_s, u"issue ok 206 2"_s}));
  EXPECT_EQ(logged(), (QStringList{u"205|إلغاء القديم قبل الإصدار|failed|فشل الأمر (رمز 4) no card on encoder"_s,
                                   u"205|إصدار كارت 1 من 2|ok|نجح"_s, u"206|إصدار كارت 2 من 2|ok|نجح"_s}));
}

// A check-out's cancellation gives the lock the hotel's wall time (UTC+2), as an issue's
// validity is given, not the device's (UTC+9 here).
TEST_F(LockServiceTest, ACancelGivesTheLockTheHotelsTime) {
  // In this form of time zone name the sign is reversed, so "XST-9" is nine hours ahead of UTC. At
  // 23:48 UTC on the 16th the hotel reads 01:48 on the 17th and the device 08:48, so a mix-up of
  // the two shows.
  const test::TimeZone device("XST-9");
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2026, 12, 16), QTime(23, 48), Qt::UTC); });
  // Puts the real clock back on every way out of the test, as the replaced one is shared by the
  // tests that follow.
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  LockCfg cfg = encoder(u"ok"_s, u"ok"_s);
  // cancel() is given no times, so what {from} receives here has to come from the business clock.
  cfg.p[u"cancel"_s] += u" {from}"_s;
  use(cfg);
  rpc.reply(u"hotel_lock_map_get"_s, QJsonObject{});
  EXPECT_TRUE(
      test::await(HotelLockService::cancel(kPid, u"101"_s, HotelLockService::kCheckOut)).ok);
  EXPECT_EQ(runs(), QStringList{u"cancel ok 101 2026-12-17 01:48"_s});
}

TEST_F(LockServiceTest, ACancelThatIsNotConfiguredIsLoggedAsSkipped) {
  // With no cancel command a check-out must still go through: the result is ok and skipped, the
  // log row carries the skipped note, and the script is not run.
  use(encoder(u"ok"_s, {}));
  rpc.reply(u"hotel_lock_map_get"_s, QJsonObject{});
  const LockResult r = test::await(HotelLockService::cancel(kPid, u"101"_s, HotelLockService::kCheckOut));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.skipped);
  EXPECT_EQ(logged(), (QStringList{u"101|إلغاء (مغادرة)|ok|تخطّي"_s}));
  EXPECT_TRUE(runs().isEmpty());
}

TEST_F(LockServiceTest, ManualAndOffTypesCallNoAdapter) {
  LockCfg man;
  man.type = u"man"_s;
  use(man);
  const QDateTime from(QDate(2025, 3, 7), QTime(14, 5)), to(QDate(2025, 3, 10), QTime(12, 0));
  // Without a card number the issue counts as card 1. The message gives the staff what they need
  // to make the cards by hand: room, both times and the default count of 2.
  const LockResult r = test::await(HotelLockService::issue(kPid, u"101"_s, u"x"_s, from, to));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.manual);
  EXPECT_EQ(r.message, u"اصدر الكارت من برنامج الأقفال: الغرفة 101 · من 2025-03-07 14:05 · إلى 2025-03-10 12:00 · 2 كارت"_s);
  EXPECT_EQ(logged(), (QStringList{u"101|إصدار يدوي (كارت 1)|ok|يدوي"_s}));
  // A manual lock has no use for a lock id, so the room map is not asked for.
  EXPECT_EQ(rpc.count(u"hotel_lock_map_get"_s), 0);

  // The second use() also clears the recorded calls, so the empty list below shows that a link
  // that is off writes no log row either.
  use(LockCfg{});
  const LockResult off = test::await(HotelLockService::cancel(kPid, u"101"_s, HotelLockService::kCheckOut));
  EXPECT_TRUE(off.manual);
  EXPECT_EQ(off.message, u"الربط غير مفعّل"_s);
  EXPECT_TRUE(rpc.calls.isEmpty());
}

TEST_F(LockServiceTest, RoomMapFallsBackToTheDeviceCopyThenEmpty) {
  // There is no device copy yet, so the failure gives an empty map and not an error.
  rpc.refuse(u"hotel_lock_map_get"_s, u"down"_s);
  EXPECT_TRUE(test::await(HotelLockService::roomMap(kPid)).isEmpty());
  // A successful read also renews the device copy that the later steps rely on. The number 7 is
  // taken as the text "7".
  rpc.reply(u"hotel_lock_map_get"_s, QJsonObject{{"101", "A1"}, {"102", 7}});
  EXPECT_EQ(test::await(HotelLockService::roomMap(kPid)), (LockMap{{u"101"_s, u"A1"_s}, {u"102"_s, u"7"_s}}));
  // A reply that is not an object counts as a failure: the device copy serves.
  rpc.reply(u"hotel_lock_map_get"_s, QJsonArray{1});
  EXPECT_EQ(test::await(HotelLockService::roomMap(kPid)), (LockMap{{u"101"_s, u"A1"_s}, {u"102"_s, u"7"_s}}));
  OfflineClient::setOnline([] { return false; });
  EXPECT_EQ(test::await(HotelLockService::roomMap(kPid)).value(u"101"_s), u"A1"_s);
}

TEST_F(LockServiceTest, SavingTheMapDropsEmptyIdsAndKeepsTheDeviceCopyOffline) {
  OfflineClient::setOnline([] { return false; });
  const LockMap typed{{u"101"_s, u" D1 "_s}, {u"102"_s, u""_s}};
  // The save reports its failure while offline, but the device copy has been written by then: " D1
  // " is trimmed to "D1" and room 102, with an empty id, is dropped.
  EXPECT_ANY_THROW(test::await(HotelLockService::saveMap(kPid, typed)));
  const LockMap kept = test::await(HotelLockService::roomMap(kPid));
  EXPECT_EQ(kept, (LockMap{{u"101"_s, u"D1"_s}}));

  // Makes calls reach the scripted server again, which shows that the map sent is cleaned in the
  // same way as the copy that was kept.
  rpc.install();
  rpc.reply(u"hotel_lock_map_set"_s, QJsonValue());
  rpc.reply(u"hotel_lock_log_add"_s, QJsonValue());
  test::await(HotelLockService::saveMap(kPid, typed));
  EXPECT_EQ(rpc.last(u"hotel_lock_map_set"_s).value("p_map").toObject(), (QJsonObject{{"101", "D1"}}));
}

TEST_F(LockServiceTest, LogRowsMadeOfflineAreKeptAndSentLaterInOrder) {
  OfflineClient::setOnline([] { return false; });
  // Adding a row while offline must not throw, since the card has been handled by then; the row
  // waits under the pending key.
  test::await(HotelLockService::addLog(kPid, u"101"_s, u"إصدار كارت 1 من 2"_s, true, u"نجح"_s));
  test::await(HotelLockService::addLog(kPid, u"102"_s, u"إلغاء (مغادرة)"_s, false, u"x"_s));
  EXPECT_EQ(rpc.count(u"hotel_lock_log_add"_s), 0);

  rpc.install();
  rpc.reply(u"hotel_lock_log_add"_s, QJsonValue());
  rpc.reply(u"hotel_lock_log_list"_s,
            QJsonArray{QJsonObject{{"at", "2025-03-07T12:05:00Z"}, {"room", "101"}, {"op", "x"},
                                   {"ok", false}, {"note", "n"}, {"who", "سالم"}},
                       QJsonObject{{"at", "bad"}, {"room", 102}}});
  // Reading the log first sends the rows that were kept, which is why two adds are recorded though
  // this test calls no addLog() after going online.
  const QList<LockEvent> events = test::await(HotelLockService::log(kPid));
  EXPECT_EQ(logged(), (QStringList{u"101|إصدار كارت 1 من 2|ok|نجح"_s, u"102|إلغاء (مغادرة)|failed|x"_s}));
  // A kept row is sent later than it was made, so it has to bring its own time along.
  for (const QJsonObject &p : rpc.callsOf(u"hotel_lock_log_add"_s)) EXPECT_TRUE(p.contains("p_at"));
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0].at, QDateTime(QDate(2025, 3, 7), QTime(12, 5), Qt::UTC).toLocalTime());
  EXPECT_FALSE(events[0].ok);
  EXPECT_EQ(events[0].who, u"سالم"_s);
  // A time that cannot be read leaves the event without one but keeps the row. A numeric room
  // becomes text, and a missing "ok" is read as true.
  EXPECT_EQ(events[1].at, std::nullopt);
  EXPECT_EQ(events[1].room, u"102"_s);
  EXPECT_TRUE(events[1].ok);
  // Once sent, the rows must be gone from the device, or the next read would send them again.
  EXPECT_TRUE(Preferences::value(HotelLockService::kPendingKey + kPid).toString().isEmpty());
}
