// The stand-in's treasuries and custody driven by the program's own services
// over HTTP: money moves between treasuries, counts and hand-overs book their
// differences, advances and items go out and come back, and what a caller has
// no right to, or a rule forbids, is refused without touching the books.
#include "standin_rpc_fixture.h"

#include "features/treasury/custody/custody_service.h"
#include "features/treasury/hotel_treasury_service.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QDate>
#include <QJsonArray>
#include <QUuid>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"72ad09ef-f41b-4f34-ae6c-a14d22d140cf"_s;

// Builds one hotel_treasuries row. Two flags follow from the kind: a bank is closed to reception,
// and only a custom treasury is not a system one. The sort value is the code read as a number, so
// "1010" sorts at 1010. The opening is in whole units: 10000 for the safe covers the 1005000
// thousandths that the deposit test takes from it.
QJsonObject treasury(const char *id, const char *name, const char *kind, const char *code,
                     double opening) {
  return QJsonObject{{"id", id},
                     {"provider_id", kPid},
                     {"name", QString::fromUtf8(name)},
                     {"kind", kind},
                     {"code", code},
                     {"color", "#1E4FD8"},
                     {"reception_ok", QLatin1String(kind) != QLatin1String("bank")},
                     {"active", true},
                     {"system", QLatin1String(kind) != QLatin1String("custom")},
                     {"sort", QString::fromLatin1(code).toInt()},
                     {"opening", opening}};
}

// A hotel of four treasuries and one cook; the demo hotel when asked for.
class TreasuryStandInTest : public test::StandInRpcFixture {
protected:
  // Owns the member's client, while as() is handed only the raw pointer. Keep the Person alive for
  // as long as the services speak for that client.
  struct Person {
    QString id;
    std::unique_ptr<BackendClient> client;
  };

  // Virtual so that a derived fixture can seed another hotel while SetUp stays the same. The cook
  // has an employee row but no role and no account: someone who can hold an advance but does not
  // sign in here. The codes matter too, since a later test expects new treasuries to continue from
  // 1013 and 1020.
  virtual QJsonObject hotel() const {
    return {{"tables",
             QJsonObject{
                 {"providers",
                  QJsonArray{QJsonObject{{"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}},
                 {"hotel_treasuries",
                  QJsonArray{treasury("t-rec", "خزينة الاستقبال", "reception", "1010", 2000),
                             treasury("t-adm", "الخزينة الرئيسية", "admin", "1011", 10000),
                             treasury("t-bnk", "حساب المصرف", "bank", "1020", 40000),
                             treasury("t-cus", "درج المطعم", "custom", "1013", 300)}},
                 {"provider_employees", QJsonArray{QJsonObject{{"id", "e-cook"},
                                                               {"provider_id", kPid},
                                                               {"full_name", "طاهي المطعم"},
                                                               {"is_active", true}}}}}}};
  }

  // The base set-up comes first because the seeding below already needs standIn. The owner signs
  // in only once the hotel exists.
  void SetUp() override {
    StandInRpcFixture::SetUp();
    QJsonObject seed = hotel();
    // The role presets are added here rather than in hotel(), so the demo hotel gets the same
    // ones. The refusal tests depend on them: widening the reception or housekeeping list can turn
    // an expected 42501 into a success.
    seed.insert("role_presets", QJsonObject{{"manager", QJsonArray{"*"}},
                                            {"reception", QJsonArray{"res", "ci", "trer"}},
                                            {"accountant", QJsonArray{"acct", "tre", "trer"}},
                                            {"housekeeping", QJsonArray{"rooms", "wo"}}});
    // A non-empty answer stops the set-up here, and the framework then skips the test body instead
    // of running it on a half-seeded hotel.
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
    routeAsOwner();
  }
  void TearDown() override {
    StandInRpcFixture::TearDown();
  }

  // The services speak for this client from now on.

  // A signed-in member of the hotel with that role.
  Person staff(const QString &role) {
    const int n = ++staffCount_;
    const QString email = u"staff%1@example.test"_s.arg(n);
    const QString password = u"Staff-pass-%1"_s.arg(n);
    Person p{standIn->createUser(email, u"+21892000000%1"_s.arg(n), password, u"staff%1"_s.arg(n)),
             makeClient()};
    // The employee row takes the id of the user account, and the role row below points to the same
    // id. That shared id is what ties the signed-in user to a role in this hotel.
    append("provider_employees", {{"id", p.id},
                                  {"provider_id", kPid},
                                  {"full_name", u"موظف %1"_s.arg(n)},
                                  {"is_active", true}});
    append("hotel_staff_roles", {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {"provider_id", kPid},
                                 {"employee_id", p.id},
                                 {"role", role}});
    // Signs in the new client only. The services go on speaking for the earlier one until the test
    // calls as().
    test::run(p.client->signInWithEmail(email, password));
    return p;
  }
  void append(const char *table, const QJsonObject &row) {
    // Reads the table and puts it back whole with the new row at the end, so the rows seeded
    // earlier stay in the list handed to putRows.
    QList<QJsonObject> rows = standIn->rows(QLatin1String(table));
    rows.append(row);
    standIn->putRows(QLatin1String(table), rows);
  }

  static HTreSummary summary() { return test::await(HotelTreasuryService::summary(kPid)); }
  // Returns a reference into the given summary. With a temporary, as in byKind(summary(),
  // "admin"), copy the treasury or read a field within the same statement, or the reference
  // dangles. When two treasuries share a kind, the first one listed wins; when none has it, the
  // exception fails the test.
  static const HTre &byKind(const HTreSummary &s, const char *kind) {
    for (const HTre &t : s.treasuries)
      if (t.kind == QLatin1String(kind)) return t;
    throw std::runtime_error(std::string("no treasury of kind ") + kind);
  }
  // Asks the backend again on every call, so the figure is the one after the latest change, as the
  // current client sees it.
  static qint64 balanceOf(const char *kind) { return byKind(summary(), kind).balance; }
  // Reaches from two days back to tomorrow, because the backend's business day need not be the
  // machine's date. Callers take the last row as the movement they have just made, so nothing else
  // should be booked in between.
  static HTreLedger todays(const QString &tid) {
    const QDate today = QDate::currentDate();
    return test::await(HotelTreasuryService::ledger(tid, today.addDays(-2), today.addDays(1)));
  }
  // The error a call ends with; an empty one when it succeeded.
  template <typename T> static BackendError failure(QCoro::Task<T> &&task) {
    try {
      test::await(std::move(task));
    } catch (const BackendError &e) {
      return e;
    }
    return BackendError({}, {});
  }

private:
  // Starts at zero in every test, since the framework builds a new fixture object for each one.
  int staffCount_ = 0;
};

class DemoTreasuryStandInTest : public TreasuryStandInTest {
  QJsonObject hotel() const override {
    return {{"demo_hotel", QJsonObject{{"seed", 5}, {"provider_id", kPid}, {"owner_id", ownerId}}}};
  }
};

TEST_F(DemoTreasuryStandInTest, TheDemoHotelHasHistoryAdvancesAndItems) {
  const HTreSummary s = summary();
  EXPECT_TRUE(s.accounting && s.enabled && s.isManager && s.canBank);
  QStringList kinds;
  for (const HTre &t : s.treasuries)
    kinds << t.kind;
  EXPECT_EQ(kinds, (QStringList{"reception", "admin", "bank", "custom"}));
  // A fatal check, since the element at index 0 is read below.
  ASSERT_EQ(s.pending.size(), 1);
  EXPECT_EQ(s.transit, 450000);
  EXPECT_TRUE(s.pending.at(0).canRespond && s.pending.at(0).mine);

  const QDate today = QDate::currentDate();
  const HTre &safe = byKind(s, "admin");
  const HTreLedger month =
      test::await(HotelTreasuryService::ledger(safe.id, today.addDays(-40), today.addDays(1)));
  EXPECT_FALSE(month.rows.isEmpty());
  // The range ends tomorrow, so the statement's closing has to meet the balance the summary gives
  // now.
  EXPECT_EQ(month.closing, safe.balance);
  const HTreReport report =
      test::await(HotelTreasuryService::report(kPid, today.addDays(-40), today.addDays(1)));
  EXPECT_GT(report.transfers.size(), 10);
  EXPECT_GT(report.counts.size(), 3);
  // Adds up the closing of each report row and holds it against the summary's total, so two
  // separate calls have to agree on the hotel's money.
  qint64 closings = 0;
  for (const HTreRepRow &r : report.rows)
    closings += r.closing;
  EXPECT_EQ(closings, s.total());

  const QJsonObject advances = test::await(CustodyService::advances(kPid));
  const QJsonArray open = advances.value("custodies").toArray();
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open.at(0)["status"].toString(), "open");
  EXPECT_FALSE(open.at(0)["employee"].toString().isEmpty());
  const QJsonObject items = test::await(CustodyService::assets(kPid));
  int assigned = 0;
  for (const QJsonValue &i : items.value("assets").toArray())
    assigned += i["status"].toString() == "assigned"_L1;
  EXPECT_EQ(assigned, 2);
  EXPECT_EQ(items.value("history").toArray().size(), 1);
}

// The deposit case by numbers: the safe loses 1005000, the bank gains 1000000, and the hotel's
// total falls by the fee of 5000. In the cash case the fee is 0, so the total stays as it was.
TEST_F(TreasuryStandInTest, ATransferMovesBothBalancesAndTheFeeLeavesTheBooks) {
  struct Case {
    const char *name, *from, *to, *method;
    qint64 amount, fee;
  };
  const QList<Case> cases = {
      {"cash from the desk to the safe", "reception", "admin", "cash", 250500, 0},
      {"bank deposit with a fee", "admin", "bank", "bank", 1000000, 5000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case: the second one starts with the safe already 250500 up from the
    // first. The two references below point into this summary, so it must live to the end of the
    // pass.
    const HTreSummary before = summary();
    const HTre &from = byKind(before, c.from), &to = byKind(before, c.to);
    HotelTreasuryService::TransferAsk ask;
    ask.from = from.id;
    ask.to = to.id;
    ask.amount = c.amount;
    ask.fee = c.fee;
    ask.method = QLatin1String(c.method);
    // The bank is named only when there is a fee; the plain cash move leaves it unset.
    ask.bank = c.fee > 0 ? std::optional(to.id) : std::nullopt;
    ask.note = u"توريد"_s;
    // The owner's transfer is booked at once, which the answer "direct" tells. A desk's transfer
    // to the safe answers "pending" instead.
    EXPECT_EQ(test::await(HotelTreasuryService::transfer(ask)), "direct");
    const HTreSummary after = summary();
    EXPECT_EQ(byKind(after, c.from).balance, from.balance - c.amount - c.fee);
    EXPECT_EQ(byKind(after, c.to).balance, to.balance + c.amount);
    EXPECT_EQ(after.total(), before.total() - c.fee);
    const HTreRow last = todays(to.id).rows.last();
    EXPECT_TRUE(last.isTransfer);
    // Money coming into a treasury stands in the debit column of its statement.
    EXPECT_EQ(last.debit, c.amount);
  }
}

// Sending takes the amount out of the drawer at once, before anyone answers. Accepting then puts
// it in the safe, while refusing or cancelling returns it to the drawer, which is why those two
// cases end with a change of 0 on both sides.
TEST_F(TreasuryStandInTest, ADesksTransferWaitsForTheSafeToAcceptOrRefuse) {
  const Person desk = staff(u"reception"_s);
  struct Case {
    const char *name;
    bool byOwner, accept;
    qint64 deskChange, safeChange;
  };
  const qint64 amount = 100000;
  const QList<Case> cases = {{"the safe accepts", true, true, -amount, amount},
                             {"the safe refuses", true, false, 0, 0},
                             {"the desk cancels", false, false, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Read as the owner, because the desk's own summary lists only its drawer and could not give
    // the safe's id or balance.
    const HTreSummary owners = summary();
    const QString safeId = byKind(owners, "admin").id;
    as(desk.client.get());
    const HTreSummary desks = summary();
    ASSERT_EQ(desks.treasuries.size(), 1);
    const HTre drawer = desks.treasuries.at(0);
    HotelTreasuryService::TransferAsk ask;
    ask.from = drawer.id;
    ask.to = safeId;
    ask.amount = amount;
    ASSERT_EQ(test::await(HotelTreasuryService::transfer(ask)), "pending");
    const HTreSummary waiting = summary();
    // While the transfer waits, the 100000 is in neither treasury; it counts as in transit.
    EXPECT_EQ(waiting.treasuries.at(0).balance, drawer.balance - amount);
    const HTrPending &mine = waiting.pending.last();
    EXPECT_TRUE(mine.mine);
    EXPECT_FALSE(mine.canRespond);
    // The sender may not accept its own transfer, or the safe's consent would mean nothing. The
    // refused try leaves the transfer open for the real answer below.
    EXPECT_EQ(failure(HotelTreasuryService::respond(mine.id, true)).code, "42501");
    // In the cancel case the services keep speaking for the desk, so the sender's own respond()
    // with false is the cancellation.
    if (c.byOwner) as(client.get());
    test::await(HotelTreasuryService::respond(mine.id, c.accept));
    as(client.get());
    const HTreSummary done = summary();
    EXPECT_EQ(byKind(done, "reception").balance, drawer.balance + c.deskChange);
    EXPECT_EQ(byKind(done, "admin").balance, byKind(owners, "admin").balance + c.safeChange);
    // Whatever the answer, the amount has left transit, so the figure is back to the one read
    // before sending.
    EXPECT_EQ(done.transit, owners.transit);
    // A transfer is answered once. The owner has the right to respond, so the second try breaks a
    // rule (P0001) and not a permission (42501).
    EXPECT_EQ(failure(HotelTreasuryService::respond(mine.id, true)).code, "P0001");
  }
}

// The result of a count is the counted sum minus the booked balance: a drawer counted 12500 short
// gives -12500. The balance then moves to what was counted, so the next case starts from there.
TEST_F(TreasuryStandInTest, ACountBooksItsShortageOrSurplus) {
  struct Case {
    const char *name;
    qint64 diff;
    const char *desc;
  };
  const QList<Case> cases = {{"shortage", -12500, "عجز في الجرد"},
                             {"surplus", 3000, "زيادة في الجرد"},
                             {"match", 0, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const HTre drawer = byKind(summary(), "reception");
    const qint64 counted = drawer.balance + c.diff;
    EXPECT_EQ(test::await(HotelTreasuryService::count(drawer.id, counted, u"جرد الليل"_s)), c.diff);
    EXPECT_EQ(balanceOf("reception"), counted);
    const HTreLedger ledger = todays(drawer.id);
    // A matching count has no description to look for, so the ledger check is passed over. The
    // report below must still list that count, with a difference of 0.
    if (c.desc) {
      EXPECT_EQ(ledger.rows.last().desc, QString::fromUtf8(c.desc) + u" — جرد الليل"_s);
      // Debit minus credit gives the signed effect of the row, so one check serves both a shortage
      // and a surplus.
      EXPECT_EQ(ledger.rows.last().debit - ledger.rows.last().credit, c.diff);
    }
    // Around the machine's date: the backend dates the count on the hotel's business day.
    const QDate today = QDate::currentDate();
    const HTreReport report =
        test::await(HotelTreasuryService::report(kPid, today.addDays(-1), today.addDays(1)));
    ASSERT_FALSE(report.counts.isEmpty());
    const QJsonObject last = report.counts.last();
    EXPECT_EQ(last.value("treasury").toString(), drawer.name);
    // The report gives the difference in whole units as a double, -12.5 for the shortage. Rounding
    // after the scaling keeps a tiny floating-point error from cutting a thousandth off.
    EXPECT_EQ(qRound64(last.value("diff").toDouble() * 1000), c.diff);
  }
}

TEST_F(TreasuryStandInTest, TheDrawerHandOverEmptiesTheDrawerIntoTheSafe) {
  test::await(
      HotelTreasuryService::deposit(byKind(summary(), "custom").id, 500000, u"إيرادات أخرى"_s, {}));
  // Taken after the deposit, so that the drawer's balance already includes the 500000.
  const HTreSummary before = summary();
  const HTre &drawer = byKind(before, "custom");
  const qint64 safe = byKind(before, "admin").balance;
  // Counted 2000 short on purpose. The safe receives the counted cash, not the booked balance, and
  // the drawer still ends at 0, so the missing 2000 has to be booked as a difference.
  const qint64 counted = drawer.balance - 2000;
  EXPECT_EQ(test::await(HotelTreasuryService::handover(drawer.id, counted, {})), -2000);
  EXPECT_EQ(balanceOf("custom"), 0);
  EXPECT_EQ(balanceOf("admin"), safe + counted);
}

// Of the 500000 handed out, 320500 is spent and 179500 comes back. These add up to the whole
// advance, so the shortage is 0 and the drawer ends 320500 below its start.
TEST_F(TreasuryStandInTest, AnAdvanceIssuedAndSettledLeavesTheDrawerBalanced) {
  const HTre drawer = byKind(summary(), "reception");
  const QList<QJsonObject> offered = test::await(CustodyService::treasuries(kPid));
  EXPECT_TRUE(std::any_of(offered.begin(), offered.end(),
                          [&](const QJsonObject &t) { return t["id"].toString() == drawer.id; }));
  // The seeded cook is the hotel's only employee here, so the first entry is enough.
  const QString employee =
      test::await(CustodyService::advances(kPid)).value("employees")[0]["id"].toString();
  test::await(CustodyService::issue(kPid, employee, drawer.id, 500000, u"مشتريات المطبخ"_s));
  EXPECT_EQ(balanceOf("reception"), drawer.balance - 500000);

  // The new hotel has no other advance, so the first one is the one just issued.
  const QJsonObject issued =
      test::await(CustodyService::advances(kPid)).value("custodies")[0].toObject();
  EXPECT_EQ(issued["purpose"].toString(), u"مشتريات المطبخ"_s);
  EXPECT_EQ(issued["held"].toDouble(), 500.0);
  CustodyService::Settlement s;
  s.spent = 320500;
  s.actual = 179500;
  s.category = u"purchase"_s;
  // The unspent cash goes back to the drawer it came from; the balance check below counts on that.
  s.returnTreasury = drawer.id;
  test::await(CustodyService::settle(issued["id"], s));

  const QJsonArray advances =
      test::await(CustodyService::advances(kPid)).value("custodies").toArray();
  // Looked up by id rather than by place, so the check does not depend on how settled advances are
  // ordered.
  const auto settled = std::find_if(advances.begin(), advances.end(),
                                    [&](const QJsonValue &a) { return a["id"] == issued["id"]; });
  ASSERT_NE(settled, advances.end());
  const QJsonObject closed = settled->toObject();
  EXPECT_EQ(closed["status"].toString(), "settled");
  EXPECT_EQ(closed["shortage"].toDouble(), 0.0);
  EXPECT_EQ(closed["held"].toDouble(), 0.0);
  EXPECT_EQ(balanceOf("reception"), drawer.balance - 320500);
  // Counting exactly the expected cash must give no difference, which shows that the advance left
  // nothing unbooked in the drawer.
  EXPECT_EQ(test::await(HotelTreasuryService::count(drawer.id, drawer.balance - 320500, {})), 0);
}

TEST_F(TreasuryStandInTest, AnItemGoesOutIsAcknowledgedAndComesBack) {
  const Person holder = staff(u"housekeeping"_s);
  // The null id asks for a new item rather than a change to an existing one. Its condition "new"
  // comes back at the end as cond_out.
  test::await(CustodyService::saveAsset(
      kPid, QJsonValue(), {u"مكنسة بخارية"_s, u"معدات"_s, u"SV-1"_s, u"VEL-0100"_s, u"new"_s, {}}));
  // An item that is not found gives an empty object, whose status reads as an empty string, so the
  // status checks fail instead of crashing.
  const auto find = [](const QJsonObject &reply, const QString &name) {
    for (const QJsonValue &i : reply.value("assets").toArray())
      if (i["name"].toString() == name) return i.toObject();
    return QJsonObject();
  };
  QJsonObject item = find(test::await(CustodyService::assets(kPid)), u"مكنسة بخارية"_s);
  ASSERT_EQ(item["status"].toString(), "store");
  test::await(CustodyService::assign(item["id"], holder.id, u"تنظيف الأجنحة"_s));

  // The holder sees the item and signs for it.
  as(holder.client.get());
  // Read again after each step, because the copy held here does not change by itself. This reading
  // also brings the assign_id, which names the hand-out and is what acknowledge() and takeBack()
  // take in place of the item's id.
  item = find(test::await(CustodyService::assets(kPid)), u"مكنسة بخارية"_s);
  ASSERT_EQ(item["status"].toString(), "assigned");
  EXPECT_TRUE(item["ack_at"].isNull());
  test::await(CustodyService::acknowledge(item["assign_id"]));
  item = find(test::await(CustodyService::assets(kPid)), u"مكنسة بخارية"_s);
  EXPECT_EQ(item["ack_kind"].toString(), "self");
  // Holding an item gives the right to sign for it, not to book its return. The same call succeeds
  // for the owner below, so the hand-out must still be open after this refusal.
  EXPECT_EQ(failure(CustodyService::takeBack(item["assign_id"], u"used"_s, {}, std::nullopt)).code,
            "42501");

  as(client.get());
  test::await(CustodyService::takeBack(item["assign_id"], u"used"_s, u"سليمة"_s, std::nullopt));
  const QJsonObject after = test::await(CustodyService::assets(kPid));
  item = find(after, u"مكنسة بخارية"_s);
  EXPECT_EQ(item["status"].toString(), "store");
  EXPECT_EQ(item["cond"].toString(), "used");
  // The finished hand-out moves to the history with the condition at both ends: "new" when it
  // left, "used" when it came back. The item itself keeps the later one.
  const QJsonObject record = after.value("history")[0].toObject();
  EXPECT_EQ(record["asset"].toString(), u"مكنسة بخارية"_s);
  EXPECT_EQ(record["cond_out"].toString(), "new");
  EXPECT_EQ(record["cond_in"].toString(), "used");
}

TEST_F(TreasuryStandInTest, ManagersAddTreasuriesAndAssignThemToStaff) {
  test::await(HotelTreasuryService::create(kPid, u"#7C3AED"_s, u"خزينة الصيانة"_s, 200000,
                                           std::nullopt, true));
  HotelTreasuryService::BankEdit bank;
  bank.bankName = u"مصرف الوحدة"_s;
  bank.accountNo = u"77-1"_s;
  bank.opening = 5000000;
  test::await(HotelTreasuryService::bankSave(kPid, bank));
  // Must outlive upkeep, which points into its list and is still used for the withdrawal further
  // down.
  const HTreSummary s = summary();
  const HTre *upkeep = nullptr;
  for (const HTre &t : s.treasuries)
    if (t.name == u"خزينة الصيانة"_s) upkeep = &t;
  ASSERT_TRUE(upkeep);
  EXPECT_EQ(upkeep->balance, 200000);
  // New codes continue their own series: 1014 follows the custom drawer's 1013, and 1021 follows
  // the bank's 1020. The new bank is therefore expected last in the list.
  EXPECT_EQ(upkeep->code, "1014");
  EXPECT_EQ(s.treasuries.last().kind, "bank");
  EXPECT_EQ(s.treasuries.last().balance, 5000000);
  EXPECT_EQ(s.treasuries.last().code, "1021");

  const Person worker = staff(u"housekeeping"_s);
  // A housekeeper's role alone gives no treasury rights; the cleaner in the next test is refused a
  // count. Only this assignment at level 1 lets the worker see this one treasury and write to it.
  test::await(HotelTreasuryService::staffSet(kPid, worker.id, {{upkeep->id, 1}}));
  EXPECT_EQ(test::await(HotelTreasuryService::staffGet(kPid)).byEmp.value(worker.id).size(), 1);
  as(worker.client.get());
  const HTreSummary theirs = summary();
  ASSERT_EQ(theirs.treasuries.size(), 1);
  EXPECT_EQ(theirs.treasuries.at(0).level, 1);
  EXPECT_TRUE(theirs.treasuries.at(0).canWrite);
  test::await(HotelTreasuryService::withdraw(upkeep->id, 50000, u"صيانة"_s, {}));
  // The opening 200000 less the 50000 withdrawn, read as the worker.
  EXPECT_EQ(summary().treasuries.at(0).balance, 150000);

  // A hotel without treasuries gets its four basic ones.
  as(client.get());
  // The second hotel has a provider row but no treasuries, so it reads as not enabled until
  // enable() creates them.
  append("providers", {{"id", "h2"}, {"account_id", ownerId}, {"name", "فندق ثانٍ"}});
  EXPECT_FALSE(test::await(HotelTreasuryService::summary(u"h2"_s)).enabled);
  test::await(HotelTreasuryService::enable(u"h2"_s));
  EXPECT_EQ(test::await(HotelTreasuryService::summary(u"h2"_s)).treasuries.size(), 4);
}

TEST_F(TreasuryStandInTest, CallersWithoutTheRightGet42501) {
  const Person desk = staff(u"reception"_s);
  const Person cleaner = staff(u"housekeeping"_s);
  // The stranger has a valid account and session but no employee or role row in this hotel, so the
  // refusal comes from the missing membership and not from a failed sign-in.
  const std::unique_ptr<BackendClient> stranger = makeClient();
  standIn->createUser(u"stranger@example.test"_s, u"+218930000001"_s, u"Stranger-pass-1"_s);
  test::run(stranger->signInWithEmail(u"stranger@example.test"_s, u"Stranger-pass-1"_s));
  const HTreSummary s = summary();
  const QString safe = byKind(s, "admin").id, drawer = byKind(s, "reception").id;
  struct Case {
    const char *name;
    BackendClient *who;
    // The call is stored rather than made, since building the table would otherwise run every call
    // as the owner. It runs in the loop, after as() has switched to the right client.
    std::function<BackendError()> call;
  };
  const QList<Case> cases = {
      {"a stranger reads the summary", stranger.get(),
       [] { return failure(HotelTreasuryService::summary(kPid)); }},
      {"the desk takes from the safe", desk.client.get(),
       [&] { return failure(HotelTreasuryService::withdraw(safe, 1000, u"أخرى"_s, {})); }},
      {"the desk reads the safe's statement", desk.client.get(),
       [&] {
         return failure(
             HotelTreasuryService::ledger(safe, QDate::currentDate(), QDate::currentDate()));
       }},
      {"the desk adds a treasury", desk.client.get(),
       [] {
         // Valid arguments, so that the missing right is the only reason left to refuse.
         return failure(
             HotelTreasuryService::create(kPid, u"#1E4FD8"_s, u"س"_s, 0, std::nullopt, false));
       }},
      {"a cleaner counts the drawer", cleaner.client.get(),
       [&] { return failure(HotelTreasuryService::count(drawer, 0, {})); }},
      {"a cleaner issues an advance", cleaner.client.get(),
       [&] { return failure(CustodyService::issue(kPid, cleaner.id, drawer, 1000, u"شراء"_s)); }},
      {"the desk records an item", desk.client.get(),
       [] {
         return failure(
             CustodyService::saveAsset(kPid, QJsonValue(), {u"مفتاح"_s, {}, {}, {}, u"new"_s, {}}));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    as(c.who);
    EXPECT_EQ(c.call().code, "42501");
  }
  // The total is read as the owner again, since the last caller was the desk, which sees only its
  // own drawer.
  as(client.get());
  EXPECT_EQ(summary().total(), s.total());
}

// The owner makes these calls and has the rights for them, so each refusal comes from a rule and
// carries P0001 with a message for the user. The messages are compared whole, so a change of
// wording has to be made here too.
TEST_F(TreasuryStandInTest, WhatTheRulesRefuseLeavesTheBooksAsTheyWere) {
  const HTre drawer = byKind(summary(), "reception"), safe = byKind(summary(), "admin");
  // Gives the settlement case something to overspend: the cook holds 600000, and the case claims
  // 600001.
  test::await(CustodyService::issue(kPid, u"e-cook"_s, safe.id, 600000, u"مشتريات"_s));
  const QString advance =
      test::await(CustodyService::advances(kPid)).value("custodies")[0]["id"].toString();
  // Taken after the advance was issued, so the books compared at the end already include it.
  const HTreSummary s = summary();
  struct Case {
    const char *name;
    std::function<BackendError()> call;
    const char *message;
  };
  const QList<Case> cases = {
      {"a withdrawal above the balance",
       [&] {
         // One thousandth above the balance, the smallest sum that must be refused.
         return failure(
             HotelTreasuryService::withdraw(drawer.id, drawer.balance + 1, u"أخرى"_s, {}));
       },
       "المبلغ أكبر من رصيد خزينة الاستقبال."},
      {"a transfer above the balance",
       [&] {
         HotelTreasuryService::TransferAsk ask;
         ask.from = drawer.id;
         ask.to = safe.id;
         ask.amount = drawer.balance + 1;
         return failure(HotelTreasuryService::transfer(ask));
       },
       "المبلغ أكبر من رصيد خزينة الاستقبال."},
      {"suspending the main safe",
       [&] {
         // Passes the safe's present values back and changes only the active flag, so the refusal
         // can only be about suspending it. The colour is dereferenced without a check, which
         // holds because the seed gives one to each treasury.
         return failure(HotelTreasuryService::update(safe.id, false, *safe.color, safe.name,
                                                     safe.owner, safe.receptionOk));
       },
       "الخزائن الأساسية لا تُوقَف."},
      {"a count below zero",
       [&] { return failure(HotelTreasuryService::count(drawer.id, -1000, {})); },
       "المبلغ المعدود لا يكون سالبًا."},
      {"a settlement spending more than was held",
       [&] {
         // No returned cash and no treasury are given: the spent sum alone is already too much.
         CustodyService::Settlement st;
         st.spent = 600001;
         st.category = u"other"_s;
         return failure(CustodyService::settle(advance, st));
       },
       "المصروف أكبر من رصيد العهدة."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const BackendError e = c.call();
    EXPECT_EQ(e.code, "P0001");
    EXPECT_EQ(e.message, QString::fromUtf8(c.message));
  }
  const HTreSummary after = summary();
  // Compares by position, which relies on both summaries listing the same treasuries in the same
  // order. None was added or removed in between.
  for (qsizetype i = 0; i < s.treasuries.size(); ++i)
    EXPECT_EQ(after.treasuries.at(i).balance, s.treasuries.at(i).balance);
  // The refused settlement must not have closed the advance either; the balances alone would not
  // show that.
  EXPECT_EQ(test::await(CustodyService::advances(kPid)).value("custodies")[0]["status"].toString(),
            "open");
}

} // namespace
