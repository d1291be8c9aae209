// The stand-in's table road keeps each hotel's rows to that hotel, as the
// hosted service's row rules do: two hotels, whose people read and write
// only their own rows, never move or take a row of the other, never rewrite
// what the hotel procedures keep, and read pay only with the right to.
#include "platform/backend/standin_fixture.h"

#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

const QString kA = u"a1111111-1111-4111-8111-111111111111"_s;
const QString kB = u"b2222222-2222-4222-8222-222222222222"_s;

class RowRulesStandInTest : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    ownerB = standIn->createUser("ownerb@example.test", "+218910000002", "OwnerB-pass-2", "ownerb");
    managerB = standIn->createUser("manb@example.test", "+218910000003", "ManB-pass-3", "manb");
    cashierA = standIn->createUser("casha@example.test", "+218910000004", "CashA-pass-4", "casha");
    // For people who sign in, the row's id is the account's own id, which ties the session to the
    // employee. The receptionist "e-rec-a" is only a row, with no account made for her here.
    const auto person = [](const QString &id, const QString &pid, const char *name) {
      return QJsonObject{{"id", id}, {"provider_id", pid}, {"full_name", name}, {"is_active", true}};
    };
    const auto role = [](const QString &id, const QString &pid, const char *r) {
      return QJsonObject{{"id", "r-" + id}, {"provider_id", pid}, {"employee_id", id}, {"role", r}};
    };
    // An empty id makes emp serve as the employee id too: profile({}, "e-rec-a", 1500) gives row
    // "p-e-rec-a" for employee "e-rec-a". With an id, emp only names the row: profile(cashierA,
    // "cash", 1200) gives "p-cash" for the cashier's account.
    const auto profile = [](const QString &id, const char *emp, int salary) {
      return QJsonObject{{"id", "p-" + QString::fromLatin1(emp)},
                         {"provider_id", kA},
                         {"employee_id", id.isEmpty() ? QString::fromLatin1(emp) : id},
                         {"salary", salary},
                         {"base", salary},
                         {"role_label", "موظف"}};
    };
    // Both attendance rows share one work_date on purpose of the delete test below: a filter on
    // that date matches a row in each hotel. The cashier's "outlet" role is given "res" alone,
    // while the manager's "*" belongs to the other hotel.
    const QJsonObject seed{
        {"role_presets", QJsonObject{{"manager", QJsonArray{"*"}},
                                     {"reception", QJsonArray{"res", "ci"}},
                                     {"outlet", QJsonArray{"res"}}}},
        {"tables",
         QJsonObject{
             {"providers",
              QJsonArray{QJsonObject{{"id", kA}, {"account_id", ownerId}, {"name", "فندق أ"}},
                         QJsonObject{{"id", kB}, {"account_id", ownerB}, {"name", "فندق ب"}}}},
             {"provider_employees",
              QJsonArray{person("e-rec-a", kA, "سلمى"), person(cashierA, kA, "عمر"),
                         person(managerB, kB, "سالم")}},
             {"hotel_staff_roles", QJsonArray{role("e-rec-a", kA, "reception"),
                                              role(cashierA, kA, "outlet"),
                                              role(managerB, kB, "manager")}},
             {"hotel_staff_profiles",
              QJsonArray{profile({}, "e-rec-a", 1500), profile(cashierA, "cash", 1200)}},
             {"hotel_attendance", QJsonArray{QJsonObject{{"id", "att-a"},
                                                         {"provider_id", kA},
                                                         {"employee_id", "e-rec-a"},
                                                         {"work_date", "2026-11-02"},
                                                         {"check_in", "2026-11-02T05:00:00Z"}},
                                             QJsonObject{{"id", "att-b"},
                                                         {"provider_id", kB},
                                                         {"employee_id", managerB},
                                                         {"work_date", "2026-11-02"},
                                                         {"check_in", "2026-11-02T06:00:00Z"}}}},
             {"hotel_rooms", QJsonArray{QJsonObject{
                                 {"id", "room-a"}, {"provider_id", kA}, {"room_number", "101"}}}},
             {"hotel_outlet_sales", QJsonArray{QJsonObject{{"id", "sale-a"},
                                                           {"provider_id", kA},
                                                           {"no", "BAR-0001"},
                                                           {"total", 40}}}},
             {"hotel_payroll_runs", QJsonArray{QJsonObject{{"id", "run-a"},
                                                           {"provider_id", kA},
                                                           {"month", "2026-10"},
                                                           {"status", "approved"}}}}}}};
    // An empty answer means the seed was accepted. A fatal failure here leaves SetUp before the
    // sign-in, and GoogleTest then skips the test body.
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
  }

  // The caller owns the client and must keep it for as long as it sends queries as that person.
  std::unique_ptr<BackendClient> signedIn(const char *email, const char *password) {
    auto c = makeClient();
    test::run(c->signInWithEmail(QString::fromLatin1(email), QString::fromLatin1(password)));
    return c;
  }
  // Shows what is really held, whatever the signed-in person may read. An unknown id gives an
  // empty object, whose fields read as empty strings, so a row that was wrongly deleted fails the
  // comparisons below as surely as one that was changed.
  QJsonObject stored(const QString &table, const QString &id) const {
    for (const QJsonObject &r : standIn->rows(table))
      if (r.value("id").toString() == id) return r;
    return {};
  }

  // Account ids handed out by createUser, valid once SetUp has run.
  QString ownerB, managerB, cashierA;
};

// Another hotel's rows are guarded in different ways: reads leave them out, a delete on
// hotel_rooms passes without effect, and the attendance, employee and payroll writes are refused.
// Since a silent answer proves nothing by itself, the stored rows are compared as well.
TEST_F(RowRulesStandInTest, AnotherHotelNeitherReadsNorWritesTheRows) {
  auto manager = signedIn("manb@example.test", "ManB-pass-3");
  // A filter that names no hotel reaches no row of another hotel.
  EXPECT_EQ(test::idsOf(test::run(manager->from("hotel_attendance").select().execute())),
            QStringList{"att-b"});
  // The filter matches only the other hotel's employee, and the answer must still be an error
  // rather than an update of no rows. 42501 is PostgreSQL's code for insufficient privilege.
  EXPECT_EQ(test::errorOf<BackendError>(manager->from("hotel_attendance")
                                            .update({{"check_in", "2026-11-02T09:00:00Z"}})
                                            .eq("employee_id", "e-rec-a")
                                            .execute())
                .code,
            "42501");
  // The date matches the manager's own att-b as well as att-a, and the call is refused as a whole.
  // The later check that att-b still belongs to its hotel also shows that it was not deleted.
  EXPECT_EQ(test::errorOf<BackendError>(
                manager->from("hotel_attendance").delete_().eq("work_date", "2026-11-02").execute())
                .code,
            "42501");
  // Elsewhere the rows of another hotel are simply not there to delete.
  test::run(manager->from("hotel_rooms").delete_().eq("room_number", "101").execute());
  // The delete raised no error, so only the surviving row tells that it did nothing.
  EXPECT_FALSE(stored("hotel_rooms", "room-a").isEmpty());
  // One comparison covers both refused writes: the row is still there after the delete, and its
  // time is 05:00, not the 09:00 of the update.
  EXPECT_EQ(stored("hotel_attendance", "att-a").value("check_in").toString(),
            "2026-11-02T05:00:00Z");
  // Nor does a row go over to it.
  EXPECT_EQ(test::errorOf<BackendError>(manager->from("hotel_attendance")
                                            .update({{"provider_id", kA}})
                                            .eq("id", "att-b")
                                            .execute())
                .code,
            "42501");
  // Here the filter picked the manager's own row, so it is the new provider_id that has to be
  // refused.
  EXPECT_EQ(stored("hotel_attendance", "att-b").value("provider_id").toString(), kB);

  // The owner has the account that hotel B itself names, so the refusals that follow do not come
  // from a weak role.
  auto owner = signedIn("ownerb@example.test", "OwnerB-pass-2");
  // An upsert by id does not take the other hotel's receptionist.
  const QJsonObject taken{{"id", "e-rec-a"}, {"provider_id", kB}, {"full_name", "سلمى"}};
  // The row sent names the owner's own hotel, so looking at the new values alone would let it
  // through. The conflict on id lands on an existing row of hotel A, and that row decides.
  EXPECT_EQ(test::errorOf<BackendError>(
                owner->from("provider_employees").upsert(taken, "id").execute())
                .code,
            "42501");
  EXPECT_EQ(stored("provider_employees", "e-rec-a").value("provider_id").toString(), kA);
  // Nor reopens its approved payroll.
  EXPECT_EQ(test::errorOf<BackendError>(owner->from("hotel_payroll_runs")
                                            .update({{"status", "draft"}})
                                            .eq("id", "run-a")
                                            .execute())
                .code,
            "42501");
  EXPECT_EQ(stored("hotel_payroll_runs", "run-a").value("status").toString(), "approved");
  // Even when asked for by its exact id, the foreign row gives an empty list and not an error,
  // unlike the refused writes.
  EXPECT_TRUE(test::run(owner->from("provider_employees").select().eq("id", "e-rec-a").execute())
                  .toArray()
                  .isEmpty());
}

// The cashier works in the hotel that holds these rows, so what is withheld here depends on the
// person's rights and not on the border between hotels.
TEST_F(RowRulesStandInTest, ACashierNeitherRewritesASaleNorReadsThePay) {
  auto cashier = signedIn("casha@example.test", "CashA-pass-4");
  EXPECT_EQ(test::errorOf<BackendError>(cashier->from("hotel_outlet_sales")
                                            .update({{"total", 1}})
                                            .eq("id", "sale-a")
                                            .execute())
                .code,
            "42501");
  EXPECT_EQ(stored("hotel_outlet_sales", "sale-a").value("total").toDouble(), 40);

  // The salary files: each one's own pay, nobody else's.
  const QJsonArray files =
      test::run(cashier->from("hotel_staff_profiles").select().execute()).toArray();
  // Both files must arrive, the colleague's included: the row stays visible and only its pay is
  // left out. The fatal check also keeps the loop from passing over an empty list.
  ASSERT_EQ(files.size(), 2);
  for (const QJsonValue &v : files) {
    const QJsonObject f = v.toObject();
    // Tests both directions at once: in the cashier's own file both sides are true, in the
    // receptionist's both are false. It is the key's presence that counts, so a salary sent as
    // null would fail for the colleague's file.
    EXPECT_EQ(f.contains("salary"), f.value("employee_id").toString() == cashierA);
    EXPECT_EQ(f.value("role_label").toString(), "موظف");
  }
  // The owner reads all of them.
  for (const QJsonValue &v :
       test::run(client->from("hotel_staff_profiles").select().execute()).toArray())
    EXPECT_TRUE(v.toObject().contains("salary"));
}

} // namespace
