// The stand-in numbers stays as the backend does: each hotel's stays one
// after the other from 1, as they are stored; the number is the contract's
// and the invoice's.
#include "platform/backend/standin_fixture.h"

#include "features/folio/folio_model.h"

#include <QJsonArray>
#include <QSet>

using StayNumbersStandInTest = test::StandInFixture;
using test::run;

namespace {

QJsonObject stay(const QString &pid, const QString &guest) {
  return {{"provider_id", pid},
          {"guest_name", guest},
          {"check_in", "2026-03-01"},
          {"check_out", "2026-03-03"},
          {"status", "confirmed"}};
}

} // namespace

TEST_F(StayNumbersStandInTest, EachHotelsStaysAreNumberedInTheOrderTheyAreStored) {
  // One owner of both hotels.
  standIn->putRows("providers", {QJsonObject{{"id", "A"}, {"account_id", ownerId}},
                                 QJsonObject{{"id", "B"}, {"account_id", ownerId}}});
  signInOwner();
  // Returns the stored rows in the reply's order. The select names contract_no so that the
  // assigned number comes back with the insert.
  const auto insert = [&](const QJsonValue &rows) {
    BackendQuery q = client->from("hotel_stays");
    q.insert(rows).select("guest_name, contract_no");
    return run(q.execute()).toArray();
  };
  const struct {
    const char *name;
    QJsonValue rows;
    QList<qint64> numbers;
  } cases[] = {
      {"first stay of a hotel", stay("A", "a1"), {1}},
      {"two in one request", QJsonArray{stay("A", "a2"), stay("A", "a3")}, {2, 3}},
      {"another hotel counts on its own", stay("B", "b1"), {1}},
      {"a number given stands",
       [] {
         QJsonObject s = stay("A", "a10");
         // Leaves a gap after 3. Hotel A then holds four stays, so counting rows would give the
         // next one 5, not the expected 11.
         s.insert("contract_no", 10);
         return s;
       }(),
       {10}},
      {"the next follows it", stay("A", "a11"), {11}},
      {"a number that is not whole is replaced",
       [] {
         QJsonObject s = stay("B", "b2");
         s.insert("contract_no", "2026/7");
         return s;
       }(),
       {2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonArray stored = insert(c.rows);
    // Must stop the test on a mismatch, because the loop below indexes c.numbers by the position
    // in stored.
    ASSERT_EQ(stored.size(), c.numbers.size());
    // toInteger gives 0 for a value that is not a whole JSON number, so a number returned as text
    // fails here too.
    for (qsizetype i = 0; i < stored.size(); ++i)
      EXPECT_EQ(stored[i].toObject().value("contract_no").toInteger(), c.numbers[i]);
  }
  // What a pull reads carries the number, and the invoice prints it.
  BackendQuery read = client->from("hotel_stays");
  read.select("id, contract_no").eq("guest_name", QString("a11")).maybeSingle();
  const QJsonObject pulled = run(read.execute()).toObject();
  EXPECT_EQ(Folio::contractText(pulled), "ZV-0011");
}

TEST_F(StayNumbersStandInTest, EveryStayOfTheDemoHotelHasItsOwnNumber) {
  const QString pid = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  ASSERT_TRUE(standIn
                  ->seed({{"demo_hotel",
                           QJsonObject{{"seed", 3}, {"provider_id", pid}, {"owner_id", ownerId}}}})
                  .isEmpty());
  const QList<QJsonObject> stays = standIn->rows("hotel_stays");
  ASSERT_FALSE(stays.isEmpty());
  QSet<QString> numbers;
  for (const QJsonObject &s : stays) {
    const QString printed = Folio::contractText(s);
    // A stay without a number would print the pending text, which the count below could miss if
    // just one stay had it.
    EXPECT_NE(printed, Folio::kPendingNumber) << s.value("id").toString().toStdString();
    numbers.insert(printed);
  }
  // The set drops repeats, so two stays printing the same number would leave it one short. This
  // holds for the stays of one hotel; two hotels may share numbers.
  EXPECT_EQ(numbers.size(), stays.size());
}
