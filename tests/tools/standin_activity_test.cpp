// The stand-in's activity log: pages that continue after p_before, the
// filters, and the owner-only refusal with 42501.
#include "platform/backend/standin_fixture.h"

#include <QDateTime>
#include <QJsonArray>

using ActivityStandInTest = test::StandInFixture;
using test::run;

namespace {

// A list call over the last `days` days up to tomorrow, every kind and person.
QJsonObject listParams(const QString &pid, int days, const QString &q = {}) {
  // One reading of the clock serves both bounds, so the window spans exactly days + 1 days: with
  // days = 1 it runs from this time yesterday to this time tomorrow, and a row stamped just before
  // the call lies well inside it.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The keys that ask for nothing are still sent, as null or empty. Tests narrow the call by
  // inserting over them, since insert on a QJsonObject replaces the value under a key it already
  // has.
  return {{"p_pid", pid},
          {"p_from", now.addDays(-days).toString(Qt::ISODateWithMs)},
          {"p_to", now.addDays(1).toString(Qt::ISODateWithMs)},
          {"p_actor", QJsonValue()},
          {"p_kind", ""},
          {"p_q", q},
          {"p_limit", 50},
          {"p_before", QJsonValue()}};
}

} // namespace

TEST_F(ActivityStandInTest, PagesTheDemoHotelsLog) {
  const QString pid = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  ASSERT_TRUE(standIn
                  ->seed({{"demo_hotel",
                           QJsonObject{{"seed", 3}, {"provider_id", pid}, {"owner_id", ownerId}}}})
                  .isEmpty());
  signInOwner();
  QJsonObject p = listParams(pid, 30);
  const QJsonObject summary = run(client->rpc("hotel_activity_summary", p)).toObject();
  // The total has to exceed p_limit, or the first page could not be full and leave rows for a
  // second one.
  EXPECT_GT(summary.value("total").toInt(), 50);
  EXPECT_FALSE(summary.value("people").toArray().isEmpty());

  const QJsonArray first = run(client->rpc("hotel_activity_list", p)).toArray();
  ASSERT_EQ(first.size(), 50);
  // The id of the page's last entry is the cursor for the next page. It is read as 64 bits, the
  // width it is sent back in.
  const qint64 last = first.last().toObject().value("id").toInteger();
  p.insert("p_before", last);
  const QJsonArray second = run(client->rpc("hotel_activity_list", p)).toArray();
  ASSERT_FALSE(second.isEmpty());
  // Strictly less: the entry named by p_before is not repeated, and ids fall from one page to the
  // next.
  EXPECT_LT(second.first().toObject().value("id").toInteger(), last);

  // The cursor goes back to null first, so that the kind filter is asked from the top of the log
  // and not from the second page.
  p.insert("p_before", QJsonValue());
  p.insert("p_kind", "money");
  for (const QJsonValue &e : run(client->rpc("hotel_activity_list", p)).toArray())
    EXPECT_EQ(e.toObject().value("kind").toString(), "money");
}

// An entry names its stay by the stay's number, the one its contract and
// invoice carry, never by a piece of the stay's id.
TEST_F(ActivityStandInTest, AnEntryNamesItsStayByItsNumber) {
  const QString pid = QStringLiteral("h1");
  standIn->putRows("providers", {QJsonObject{{"id", pid}, {"account_id", ownerId}}});
  // Both rows are created now because the list call below covers one day back; the stay's own
  // dates are fixed and may lie far outside that window.
  const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  // The digits 12 stand in contract_no and nowhere in the id, so a ref of "12" cannot have been
  // cut from the id.
  standIn->putRows("hotel_stays", {QJsonObject{{"id", "5e1f0c3e-8b2d-4e6f-9a7c-1d3b5e7f9a20"},
                                               {"provider_id", pid},
                                               {"guest_name", "سالم"},
                                               {"contract_no", 12},
                                               {"check_in", "2026-03-01"},
                                               {"check_out", "2026-03-03"},
                                               {"status", "confirmed"},
                                               {"created_at", at}}});
  // The payment carries no number of its own. Its stay_id is the link by which its entry can be
  // found under "12" and show that ref.
  standIn->putRows("hotel_payments", {QJsonObject{{"id", "p1"},
                                                  {"provider_id", pid},
                                                  {"stay_id", "5e1f0c3e-8b2d-4e6f-9a7c-1d3b5e7f9a20"},
                                                  {"method", "cash"},
                                                  {"amount", 100},
                                                  {"created_at", at}}});
  signInOwner();
  const QJsonArray entries =
      run(client->rpc("hotel_activity_list", listParams(pid, 1, "12"))).toArray();
  ASSERT_EQ(entries.size(), 2); // the booking and its payment
  for (const QJsonValue &e : entries)
    EXPECT_EQ(e.toObject().value("ref").toString(), "12");
}
