// The activity log against a fake backend: pages, the drop of stale answers,
// the search delay, the filters as sent and the messages.
#include "support/fake_backend.h"
#include "support/time_zone.h"
#include "test_support.h"

#include "features/folio/activity_log_screen.h"
#include "features/hotel_common/business_clock.h"
#include "platform/backend/backend_error.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace {

// Answers the list after a delay chosen by the kind asked for, so answers can
// arrive in another order than the calls.
class SlowBackend : public test::FakeBackend {
public:
  QHash<QString, int> delayByKind;
  QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params,
                              int timeoutMs) override {
    const int ms = delayByKind.value(params.value("p_kind").toString(), 0);
    if (ms > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return co_await FakeBackend::rpc(name, params, timeoutMs);
  }
};

QJsonArray page(qint64 firstId, int count, const QString &action = "حجز") {
  QJsonArray out;
  for (int i = 0; i < count; ++i)
    out.append(QJsonObject{{"id", firstId - i}, {"kind", "res"}, {"action", action}});
  return out;
}

class ActivityLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    backend = new SlowBackend;
    BackendClient::setInstance(backend);
    backend->procedures["hotel_activity_summary"] = [](const QJsonValue &) {
      return QJsonObject{{"total", 7.0},
                         {"people", QJsonArray{QJsonObject{
                                        {"id", "u9"}, {"name", "منى"}, {"role", "reception"}}}}};
    };
    backend->procedures["hotel_activity_list"] = [this](const QJsonValue &p) {
      lists << p.toObject();
      return answer(p.toObject());
    };
  }
  void TearDown() override { BackendClient::setInstance(nullptr); }

  SlowBackend *backend = nullptr;
  QList<QJsonObject> lists;
  std::function<QJsonValue(const QJsonObject &)> answer = [](const QJsonObject &) {
    return page(1000, 50);
  };
};

TEST_F(ActivityLogTest, PagesOfFiftyContinueAfterTheLastId) {
  answer = [](const QJsonObject &p) {
    if (p.value("p_before").isNull()) return page(1000, 50);
    return p.value("p_before").toInteger() == 951 ? page(950, 50) : page(900, 0);
  };
  HotelActivityScreen screen("h1", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_TRUE(screen.hasMore());
  ASSERT_NE(screen.findChild<QPushButton *>("moreButton"), nullptr);
  const QJsonObject first = lists.first();
  EXPECT_EQ(first.value("p_kind"), QJsonValue(""));
  EXPECT_TRUE(first.value("p_actor").isNull());
  EXPECT_TRUE(first.value("p_before").isNull());
  EXPECT_EQ(first.value("p_limit").toInt(), 50);

  test::await(screen.loadMore());
  EXPECT_EQ(lists.last().value("p_before").toInteger(), 951);
  EXPECT_EQ(screen.entries().size(), 100);
  EXPECT_TRUE(screen.hasMore());
  test::await(screen.loadMore());
  EXPECT_EQ(lists.last().value("p_before").toInteger(), 901);
  EXPECT_EQ(screen.entries().size(), 100);
  EXPECT_FALSE(screen.hasMore());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(screen.findChild<QPushButton *>("moreButton"), nullptr);
}

TEST_F(ActivityLogTest, AReferenceKeepsItsMarkInFront) {
  answer = [](const QJsonObject &) {
    return QJsonArray{QJsonObject{{"id", 1}, {"kind", "res"}, {"action", "حجز"}, {"ref", "A300"}}};
  };
  HotelActivityScreen screen("h1", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  const auto *meta = screen.findChild<QLabel *>("entryMeta");
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->text().contains(QChar(0x2066) + QString("#A300") + QChar(0x2069)));
}

// A staff role reads in words, in the entries and in the choice of staff; a
// role the backend already wrote in words stays as it came.
TEST_F(ActivityLogTest, RolesReadInWords) {
  answer = [](const QJsonObject &) {
    return QJsonArray{QJsonObject{{"id", 2},
                                  {"kind", "res"},
                                  {"action", "حجز"},
                                  {"actor_name", "منى"},
                                  {"actor_role", "reception"}},
                      QJsonObject{{"id", 1},
                                  {"kind", "res"},
                                  {"action", "حجز"},
                                  {"actor_name", "سالم"},
                                  {"actor_role", "المالك"}}};
  };
  HotelActivityScreen screen("h1", true);
  while (screen.loading())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  QStringList metas;
  for (const QLabel *l : screen.findChildren<QLabel *>("entryMeta"))
    metas << l->text();
  EXPECT_EQ(metas, (QStringList{"👤 منى · الاستقبال", "👤 سالم · المالك"}));
  auto *actors = screen.findChild<QComboBox *>("actorChoice");
  ASSERT_TRUE(actors);
  EXPECT_GE(actors->findText("منى (الاستقبال)"), 0);
}

// A payment method the backend names by its key reads by its name, as on the
// other screens; an action already in words stays as it came.
TEST_F(ActivityLogTest, PaymentMethodsReadByTheirNames) {
  answer = [](const QJsonObject &) {
    QJsonArray out;
    qint64 id = 10;
    for (const char *action : {"دفعة cash", "دفعة edfali", "دفعة pos", "خصم على الإقامة"})
      out.append(QJsonObject{{"id", id--}, {"kind", "money"}, {"action", action}});
    return out;
  };
  HotelActivityScreen screen("h1", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  QStringList titles;
  for (const QLabel *l : screen.findChildren<QLabel *>("entryTitle"))
    titles << l->text();
  EXPECT_EQ(titles, (QStringList{"دفعة نقداً", "دفعة ادفعلي", "دفعة بطاقة مصرفية (POS)",
                                 "خصم على الإقامة"}));
}

TEST_F(ActivityLogTest, FortyNineEntriesHaveNoMore) {
  answer = [](const QJsonObject &) { return page(49, 49); };
  HotelActivityScreen screen("h1", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_FALSE(screen.hasMore());
}

TEST_F(ActivityLogTest, AnOlderAnswerNeverReplacesTheCurrentFilter) {
  answer = [](const QJsonObject &p) {
    return page(100, 50,
                p.value("p_kind").toString().isEmpty() ? "all" : p.value("p_kind").toString());
  };
  backend->delayByKind = {{"res", 300}, {"money", 10}};
  HotelActivityScreen screen("h1", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  screen.setKind("res");   // slow answer
  screen.setKind("money"); // fast answer, asked last
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_EQ(screen.entries().first().value("action").toString(), "money");
  // The slow answer arrives afterwards and is dropped.
  QTest::qWait(450);
  EXPECT_EQ(screen.entries().first().value("action").toString(), "money");
  EXPECT_EQ(screen.entries().size(), 50);

  // A next page of an old filter is not appended to the new list.
  auto more = screen.loadMore(); // asks with kind "money"
  screen.setKind("res");         // a new, slow load
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_EQ(screen.entries().size(), 50);
  EXPECT_EQ(screen.entries().first().value("action").toString(), "res");
}

TEST_F(ActivityLogTest, SearchLoadsOnceHalfASecondAfterTheLastKey) {
  HotelActivityScreen screen("h1", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  lists.clear();
  screen.setSearch("1");
  screen.setSearch("10");
  screen.setSearch(" 101 ");
  // Every key starts the search's wait again; nothing is asked before it ends.
  QTimer *wait = nullptr;
  for (QTimer *t : screen.findChildren<QTimer *>())
    if (t->isActive() && t->isSingleShot() && t->interval() == HotelActivityScreen::kSearchDelayMs)
      wait = t;
  ASSERT_TRUE(wait);
  EXPECT_TRUE(lists.isEmpty());
  wait->stop(); // it ends now, as the event loop would end it
  QMetaObject::invokeMethod(wait, "timeout");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lists.isEmpty() && !screen.loading(); }, 30000));
  ASSERT_EQ(lists.size(), 1);
  EXPECT_EQ(lists[0].value("p_q").toString(), "101");
}

TEST_F(ActivityLogTest, FailuresShowTheirSentence) {
  struct Case {
    const char *name;
    std::function<void()> fail;
    QString text;
  };
  const Case cases[] = {
      {"refused by the backend", [] { throw BackendError("denied", "42501"); },
       "ليست لديك صلاحية سجل النشاط."},
      {"another backend error", [] { throw BackendError("boom", "XX000"); },
       "تعذّر تحميل السجل: يلزم اتصال بالإنترنت."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    backend->before = [&c](const test::FakeBackend::Request &r) {
      if (r.table.contains("hotel_activity_list")) c.fail();
    };
    HotelActivityScreen screen("h1", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
    ASSERT_TRUE(screen.error().has_value());
    EXPECT_EQ(*screen.error(), c.text);
  }
  backend->before = {};
  BackendClient::setInstance(nullptr);
  backend = nullptr;
  HotelActivityScreen screen("h1", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  EXPECT_EQ(screen.error().value_or(""), "تعذّر تحميل السجل: يلزم اتصال بالإنترنت.");
}

// A chosen kind shows in bold, and its chip is wide enough for the bold text: before, a chip
// sized for the regular weight cut the first letter of "المدفوعات والخصومات".
TEST_F(ActivityLogTest, AChosenKindChipFitsItsBoldText) {
  HotelActivityScreen screen("h1", true);
  screen.setLayoutDirection(Qt::RightToLeft);
  screen.resize(1100, 800);
  screen.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  const QList<QPushButton *> chips = screen.findChildren<QPushButton *>();
  int seen = 0;
  for (QPushButton *chip : chips) {
    if (!chip->objectName().startsWith("kind_")) continue;
    SCOPED_TRACE(chip->text().toStdString());
    ++seen;
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(chip->isChecked());
    QFont bold = chip->font();
    bold.setWeight(QFont::Bold);
    // The text in bold, 12 pixels of padding and a 1-pixel line on each side.
    EXPECT_GE(chip->width(), QFontMetrics(bold).horizontalAdvance(chip->text()) + 2 * 13);
  }
  EXPECT_EQ(seen, 7);
}

// Stored in UTC, an entry's time, "today" and "yesterday" read on the hotel's clock (UTC+2)
// with the device in UTC: at 12:00 at the hotel, 00:30 after its midnight is still today.
TEST_F(ActivityLogTest, EntryTimesAndDayWordsReadOnTheHotelsClock) {
  const test::TimeZone device("UTC");
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC); });
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  struct Case {
    const char *name;
    const char *createdAt;
    QString text;
  };
  const Case cases[] = {
      {"this morning", "2026-03-10T07:54:00Z", "اليوم 09:54"},
      {"after the hotel's midnight", "2026-03-09T22:30:00.000Z", "اليوم 00:30"},
      {"yesterday", "2026-03-09T21:10:00Z", "أمس 23:10"},
      {"two days ago", "2026-03-08T05:05:00+00:00", "2026-03-08 07:05"},
  };
  answer = [&](const QJsonObject &) {
    QJsonArray out;
    for (const Case &c : cases)
      out.append(QJsonObject{
          {"id", out.size() + 1}, {"kind", "res"}, {"action", "حجز"}, {"created_at", c.createdAt}});
    return out;
  };
  HotelActivityScreen screen("h1", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 30000));
  const auto times = screen.findChildren<QLabel *>("entryTime");
  ASSERT_EQ(times.size(), std::size(cases));
  for (qsizetype i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(times[i]->text(), cases[i].text);
  }
}

// The periods are the hotel's days with the device in UTC: at 01:00 at the hotel (23:00 UTC)
// "today" has begun at the hotel's midnight, 22:00 UTC the evening before.
TEST(ActivityLogText, TimeAndPeriod) {
  const test::TimeZone device("UTC");
  const QDateTime now(QDate(2026, 3, 10), QTime(23, 0), Qt::UTC);
  EXPECT_EQ(HotelActivityService::when(QJsonValue(), now), "");
  EXPECT_EQ(HotelActivityService::when("not a date", now), "");
  const auto utc = [](int month, int day) {
    return QDateTime(QDate(2026, month, day), QTime(22, 0), Qt::UTC);
  };
  struct Case {
    const char *period;
    QDateTime from, to;
  };
  const Case cases[] = {
      {"اليوم", utc(3, 10), utc(3, 11)},
      {"أمس", utc(3, 9), utc(3, 10)},
      {"آخر 7 أيام", utc(3, 4), utc(3, 11)},
      {"هذا الشهر", utc(2, 28), utc(3, 11)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.period);
    const auto [from, to] = HotelActivityService::range(QString::fromUtf8(c.period), now);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
  }
}

} // namespace
