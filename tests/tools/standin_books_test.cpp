// The stand-in keeps the books: the program's own services enable them, write
// to them and read them back through the synchroniser, over loopback HTTP.
#include "platform/backend/standin_fixture.h"

#include "demo_hotel.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/hotel_accounting_service.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/hotel_system_service.h"
#include "features/treasury/custody/hotel_custody_screen.h"
#include "features/treasury/hotel_treasuries_screen.h"
#include "features/treasury/hotel_treasury_service.h"
#include "offline/desktop_auth.h"
#include "offline/fault_proxy.h"
#include "offline/outbox.h"
#include "offline/sync_center_service.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "platform/backend/backend_error.h"
#include "support/builders.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

namespace {

using test::errorOf;
using test::run;

// The tests share these ids with the seeded rows, so an expectation can name a row without looking
// it up. The two treasuries matter most: kCashBox is seeded with account code 1010 and kBank with
// 1020, the codes the money assertions read.
const QString kHotel = QStringLiteral("5b0d3d36-6c8f-4b0e-9a55-4a3c0f2b7d11");
const QString kStay = QStringLiteral("0c1e8a52-3b7c-4d5e-8f60-7a8b9c0d1e2f");
const QString kAgency = QStringLiteral("9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a");
const QString kCashBox = QStringLiteral("c0ffee00-0000-4000-8000-000000000001");
const QString kBank = QStringLiteral("c0ffee00-0000-4000-8000-000000000002");

// The id must be the one createUser returned for the person, because the employee row and the role
// row reach the sign-in account only through it.
QJsonObject staffRow(const QString &id, const char *name) {
  return {{"id", id}, {"provider_id", kHotel}, {"full_name", name}, {"is_active", true}};
}

class BooksStandInTest : public test::StandInFixture {
protected:
  // The base goes first because standIn is used straight after it. The two accounts are made here,
  // before seedHotel, which writes their ids into the employee and role tables.
  void SetUp() override {
    StandInFixture::SetUp();
    accountant = standIn->createUser("noura@example.test", {}, "Accountant-pass-1");
    receptionist = standIn->createUser("fatima@example.test", {}, "Reception-pass-1");
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    BackendClient::setInstance(nullptr);
    DesktopAuth::resetForTests();
    OfflineClient::resetForTests();
    HotelAccountingService::resetForTests();
    StandInFixture::TearDown();
  }

  // A small hotel: one guest in house, a cash box with money in it and a
  // bank account, an accountant and a receptionist.
  void seedHotel() {
    // The 6 must equal the day_start_hour seeded below and the 6 in today(). With different hours,
    // the seeded stay and the dates the tests expect could fall on different business days in the
    // early morning.
    const QDate today = standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6);
    // Money in these rows is in whole units, while the books count thousandths: the cash box's
    // opening of 1000 is read back as 1000000 on account 1010.
    const QJsonObject tables{
        {"providers",
         QJsonArray{QJsonObject{{"id", kHotel}, {"account_id", ownerId}, {"name", "فندق الواحة"}}}},
        {"hotel_system_settings",
         QJsonArray{
             QJsonObject{{"provider_id", kHotel}, {"day_start_hour", 6}, {"enabled", true}}}},
        {"hotel_rooms", QJsonArray{QJsonObject{{"id", "r-101"},
                                               {"provider_id", kHotel},
                                               {"room_number", "101"},
                                               {"status", "occupied"}}}},
        {"hotel_stays",
         QJsonArray{QJsonObject{{"id", kStay},
                                {"provider_id", kHotel},
                                {"room_id", "r-101"},
                                {"guest_name", "سالم الورفلي"},
                                {"check_in", today.addDays(-1).toString(Qt::ISODate)},
                                {"check_out", today.addDays(2).toString(Qt::ISODate)},
                                {"status", "in_house"},
                                {"total", 600}}}},
        {"hotel_agencies",
         QJsonArray{
             QJsonObject{{"id", kAgency}, {"provider_id", kHotel}, {"name", "وكالة الصحراء"}}}},
        {"hotel_treasuries", QJsonArray{QJsonObject{{"id", kCashBox},
                                                    {"provider_id", kHotel},
                                                    {"name", "خزينة الاستقبال"},
                                                    {"kind", "reception"},
                                                    {"code", "1010"},
                                                    {"active", true},
                                                    {"sort", 1},
                                                    {"opening", 1000}},
                                        QJsonObject{{"id", kBank},
                                                    {"provider_id", kHotel},
                                                    {"name", "حساب مصرف الجمهورية"},
                                                    {"kind", "bank"},
                                                    {"code", "1020"},
                                                    {"active", true},
                                                    {"sort", 2},
                                                    {"opening", 0}},
                                        QJsonObject{{"id", "c0ffee00-0000-4000-8000-000000000003"},
                                                    {"provider_id", kHotel},
                                                    {"name", "خزينة المحاسب"},
                                                    {"kind", "accountant"},
                                                    {"code", "1012"},
                                                    {"active", true},
                                                    {"sort", 3},
                                                    {"opening", 0}}}},
        {"provider_employees",
         QJsonArray{staffRow(accountant, "نورا القماطي"), staffRow(receptionist, "فاطمة بن علي")}},
        {"hotel_staff_roles", QJsonArray{QJsonObject{{"provider_id", kHotel},
                                                     {"employee_id", accountant},
                                                     {"role", "accountant"}},
                                         QJsonObject{{"provider_id", kHotel},
                                                     {"employee_id", receptionist},
                                                     {"role", "reception"}}}},
    };
    // A role row names one of these presets, which gives its holder the rights listed. Only the
    // accountant's list has "acct"; the receptionist's lacks it, and the test of who may read the
    // books rests on that difference.
    const QJsonObject presets{{"accountant", QJsonArray{"acct", "pay", "close"}},
                              {"reception", QJsonArray{"res", "ci", "pay"}}};
    // An empty answer from seed means success. A fatal assertion needs a function returning void,
    // which is why the seeding, connecting and syncing helpers return nothing and books() builds
    // on sync().
    ASSERT_TRUE(standIn->seed({{"role_presets", presets}, {"tables", tables}}).isEmpty());
    connectOwner();
  }

  // The program signed in as the owner, its replica synchronised with the stand-in.
  void connectOwner(const QString &pid = kHotel) {
    // The order counts: the owner signs in, the signed-in client becomes the shared instance, the
    // local user is set to match, and only then are procedures routed and the hotel pulled.
    // release() hands the client over, so the fixture's own `client` no longer holds it
    // afterwards.
    signInOwner();
    BackendClient::setInstance(client.release());
    DesktopAuth::setCurrentUser(test::localUser(ownerId, pid));
    OfflineSync::resetForTests();
    route(BackendClient::instance());
    ASSERT_TRUE(test::await(OfflineSync::instance().initialPull(pid)));
    // The synchroniser's probe is what tells the local client it is online.
    OfflineClient::setOnline([] { return true; });
  }
  // Sets the one route for remote procedures, replacing the route before it. It keeps only a raw
  // pointer, so the client must live until the route is replaced or reset.
  static void route(BackendClient *c) {
    // The arguments come by value on purpose: a coroutine keeps its own copies across a
    // suspension, whereas references could outlive what they refer to.
    OfflineClient::setRemoteRpc([c](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
      co_return co_await c->rpc(name, params);
    });
  }
  // Pushes the outbox and pulls every table, as the synchroniser's cycle does.
  void sync() {
    // An empty outbox shows that nothing is still waiting, not that everything was accepted: a
    // refused write also leaves the outbox and is counted among the conflicts.
    test::await(OfflineSync::instance().syncNow());
    ASSERT_TRUE(OfflineSync::instance().online());
    ASSERT_EQ(LocalDb::outboxCount(), 0);
  }
  AcctBundle books() {
    sync();
    return test::await(HotelAccountingService::fetch(kHotel));
  }
  // While it lives, the program's procedures go to the stand-in as another
  // member of the team; then as the owner again.
  class ActingAs {
  public:
    // c_ is initialised before the body runs, so the route is set to the client now owned here and
    // not to the moved-from argument.
    explicit ActingAs(std::unique_ptr<BackendClient> c) : c_(std::move(c)) { route(c_.get()); }
    // A destructor's body runs before its members are destroyed, so the route is back on the
    // owner's client before c_ goes and never points at a dead one. The owner's client has to be
    // the shared instance by then.
    ~ActingAs() { route(BackendClient::instance()); }
    // Lets a test call a procedure directly as this member, while the services reach the same
    // client through the route.
    BackendClient *operator->() const { return c_.get(); }

  private:
    std::unique_ptr<BackendClient> c_;
  };
  // The result has to be kept in a named variable: a temporary would give the route back at the
  // end of its statement. ActingAs can't be copied or moved, so returning it relies on the object
  // being built in place, which also means its destructor runs only once.
  ActingAs as(const QString &email, const QString &password) {
    auto other = makeClient();
    run(other->signInWithEmail(email, password));
    return ActingAs(std::move(other));
  }
  void enable(const QDate &start) { test::await(HotelAccountingService::enable(kHotel, start)); }
  static QDate today() { return standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6); }

  // Per account code: debit minus credit of the trial balance.
  static QMap<QString, qint64> trial(const AcctBundle &b) {
    // Debits come out positive and credits negative, in thousandths: the seeded opening gives 1010
    // = 1000000 and 3010 = -1000000. Accounts that net to zero are expected to be absent, so
    // contains() being false means settled, while value() gives 0 for both absent and unknown
    // codes.
    QMap<QString, qint64> out;
    for (const TbRow &r : HotelAccountingService::trialBalance(b))
      out.insert(r.account.code, r.debit - r.credit);
    return out;
  }
  // One signed amount per line stands for the two columns: {"1020", 5000000} becomes a debit of
  // 5000000 and {"3010", -5000000} a credit of 5000000. The caller keeps the sum at zero. Each
  // code must exist in the bundle, since the account is dereferenced unchecked, so the bundle has
  // to be fetched after the books are enabled.
  static QList<HLine> lines(const AcctBundle &b,
                            std::initializer_list<std::pair<const char *, qint64>> l) {
    QList<HLine> out;
    for (const auto &[code, amount] : l)
      out << HLine{b.byCode(code)->id, amount > 0 ? amount : 0, amount < 0 ? -amount : 0, {}};
    return out;
  }

  // The ids createUser returned, filled in SetUp and read by seedHotel for the employee and role
  // rows.
  QString accountant, receptionist;
  // As a member it is constructed before SetUp and destroyed after TearDown, so the resets in
  // TearDown still run while it exists.
  test::FreshDb db;
};

// The whole refusal, word for word, since tests compare the full message. Its wording includes the
// lock date itself, so an entry dated on that day is refused too.
QString lockSentence(const QDate &d) {
  return QStringLiteral("الدفاتر مقفلة حتى %1: لا تُقبل قيود أو مصروفات بتاريخ قبله أو يساويه.")
      .arg(d.toString(Qt::ISODate));
}

TEST_F(BooksStandInTest, EnablingIsTheOwnersAndMakesTheDefaultChartWithTheTreasuries) {
  seedHotel();
  EXPECT_FALSE(books().start.has_value()); // the enable view

  {
    // The inner scope ends the accountant's turn before the owner enables the books below; without
    // it the second enable would be sent as the accountant and refused as well.
    const auto other = as("noura@example.test", "Accountant-pass-1");
    // The accountant holds the "acct" right and is still refused, so enabling asks for the owner
    // and not merely for the right to keep books.
    EXPECT_EQ(errorOf<BackendError>(HotelAccountingService::enable(kHotel, today())).code, "42501");
  }
  enable(today());
  const AcctBundle b = books();
  ASSERT_EQ(b.start, today());
  struct Case {
    const char *code, *type, *parent;
    bool group, contra;
  };
  // The sample covers each account type, a group with no parent, ordinary children and the contra
  // accounts 1590 and 4090. 1010 and 1012 are also the codes of seeded treasuries, which ties the
  // chart to the treasury table.
  const Case cases[] = {
      {"1000", "asset", nullptr, true, false}, {"1010", "asset", "1000", false, false},
      {"1040", "asset", "1000", false, false}, {"1590", "asset", "1000", false, true},
      {"2020", "liab", "2000", false, false},  {"3020", "equity", "3000", false, false},
      {"4010", "rev", "4000", false, false},   {"4090", "rev", "4000", false, true},
      {"5066", "exp", "5000", false, false},   {"1012", "asset", "1000", false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    const HAccount *a = b.byCode(c.code);
    // Fatal, because the lines below dereference the account.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, c.type);
    EXPECT_EQ(a->isGroup, c.group);
    EXPECT_EQ(a->isContra, c.contra);
    EXPECT_TRUE(a->isSystem && a->isActive);
    // Accounts refer to their parent by id, so the expected code is first turned into the id this
    // hotel's chart gave it. A null code in the table stands for a top-level account, whose parent
    // is empty.
    EXPECT_EQ(a->parentId,
              c.parent ? std::optional<QString>(b.byCode(c.parent)->id) : std::optional<QString>());
  }
  EXPECT_EQ(b.byCode("1012")->name, "خزينة المحاسب"); // a treasury is an account of its own
  // The cash box's opening balance is its first entry.
  EXPECT_EQ(trial(b).value("1010"), 1000000);
  // The balancing side of the cash box's opening: 1000 in the treasury row is a debit of 1000000
  // on 1010 and the same credit here. The other two treasuries open at 0 and add nothing.
  EXPECT_EQ(trial(b).value("3010"), -1000000);

  enable(today()); // once on, enabling again changes nothing
  EXPECT_EQ(books().accounts.size(), b.accounts.size());
}

TEST_F(BooksStandInTest, ReadingAndWritingTheBooksNeedsTheBooksRight) {
  seedHotel();
  enable(today().addDays(-10));
  // This account gets no employee row and no role, unlike the receptionist, who belongs to the
  // team but lacks the right. The two are refused for different reasons with the same code.
  standIn->createUser("stranger@example.test", {}, "Stranger-pass-1");
  struct Case {
    const char *who, *email, *password;
    bool reads;
  };
  const Case cases[] = {{"accountant", "noura@example.test", "Accountant-pass-1", true},
                        {"receptionist", "fatima@example.test", "Reception-pass-1", false},
                        {"stranger", "stranger@example.test", "Stranger-pass-1", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.who);
    // Lives for one pass of the loop, so both the direct calls and those the services make go out
    // as this member, and the owner's route returns before the next case.
    const auto other = as(c.email, c.password);
    const QJsonObject p{{"p_pid", kHotel}};
    if (c.reads) {
      EXPECT_TRUE(run(other->rpc("hotel_books_health", p)).isObject());
      EXPECT_TRUE(test::await(BooksExtra::settings(kHotel)).contains("years"));
    } else {
      // Asked twice, once directly and once through a service, so the refusal is shown both on the
      // bare procedure and on the path the screens' services use.
      EXPECT_EQ(errorOf<BackendError>(other->rpc("hotel_books_health", p)).code, "42501");
      EXPECT_EQ(errorOf<BackendError>(BooksExtra::inventory(kHotel)).code, "42501");
    }
    // Closing a year and opening a locked period are the owner's alone.
    EXPECT_EQ(errorOf<BackendError>(BooksExtra::closeYear(kHotel, today().year() - 1)).code,
              "42501");
  }
}

// The posting table, as the front desk's own writes reach the stand-in.
TEST_F(BooksStandInTest, TheDesksMoneyIsPostedAsItIsPushedAndShowsInTheTrialBalance) {
  seedHotel();
  // The books start a few days back so that money written today falls inside them.
  enable(today().addDays(-5));
  // `write` is a function and not a started task, so building the table writes nothing. Amounts
  // are in thousandths of what most services take: a card payment of 80.5 is expected as 80500.
  // The treasury withdrawal takes thousandths already, so 60000 stays 60000.
  struct Case {
    const char *what;
    std::function<QCoro::Task<void>()> write;
    const char *refType, *debit, *credit;
    qint64 amount;
  };
  const Case cases[] = {
      {"cash payment",
       [] { return HotelSystemService::addPayment(kHotel, kStay, "cash", {}, 150); }, "payment",
       "1010", "1040", 150000},
      {"card payment",
       [] { return HotelSystemService::addPayment(kHotel, kStay, "pos", {}, 80.5); }, "payment",
       "1020", "1040", 80500},
      {"agency credit",
       [] { return HotelSystemService::addPayment(kHotel, kStay, "agency_credit", kAgency, 200); },
       "payment", "1030", "1040", 200000},
      {"laundry", [] { return HotelSystemService::addCharge(kHotel, kStay, "غسيل", {}, 35); },
       "charge", "1040", "4020", 35000},
      {"discount",
       [] { return HotelReportsService::addAdjustment(kHotel, kStay, "discount", "ولاء", 20); },
       "adjustment", "4090", "1040", 20000},
      {"electricity", [] { return HotelSystemService::addExpense(kHotel, "كهرباء", {}, 400); },
       "expense", "5020", "1010", 400000},
      // Money taken out of a treasury is posted by its words.
      {"generator repair",
       [] { return HotelTreasuryService::withdraw(kCashBox, 60000, "صيانة المولد", {}); },
       "treasury", "5030", "1010", 60000},
  };
  // All the writes are made before the one books() call, so they are pushed in one go, and the
  // entries are looked up afterwards by their lines.
  for (const Case &c : cases)
    test::await(c.write());
  const AcctBundle b = books();
  // Starts from the opening entry and adds each case's two sides. Account 1010, for example, ends
  // at 1000000 + 150000 - 400000 - 60000 = 690000, and 1040 at -150000 - 80500 - 200000 + 35000 -
  // 20000 = -415500.
  QMap<QString, qint64> expected{{"1010", 1000000}, {"3010", -1000000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    expected[c.debit] += c.amount;
    expected[c.credit] -= c.amount;
    // Rows of one source pushed together are posted as one entry of that day.
    const auto entry = std::find_if(b.entries.begin(), b.entries.end(), [&](const HEntry &e) {
      // The source alone isn't enough, as three cases are payments; the debit line's account and
      // amount pick out the right one.
      return e.refType == c.refType &&
             std::any_of(e.lines.begin(), e.lines.end(), [&](const HLine &l) {
               return l.accountId == b.byCode(c.debit)->id && l.debit == c.amount;
             });
    });
    ASSERT_NE(entry, b.entries.end());
    EXPECT_EQ(entry->status, "posted");
    EXPECT_TRUE(entry->entryNo.has_value());
  }
  // The trial balance leaves out accounts that net to zero, so they have to go from the expected
  // map as well for the two to compare equal. None of the present cases nets to zero; this keeps
  // the comparison right when one is added that does.
  expected.removeIf([](const auto &it) { return it.value() == 0; });
  // Comparing whole maps also catches money posted to an account no case names, which checks code
  // by code would miss.
  EXPECT_EQ(trial(b), expected);
  // Another pull posts nothing twice.
  EXPECT_EQ(books().entries.size(), b.entries.size());
}

// A charge's entry names its category as the folio does, never by the key the desk stores.
TEST_F(BooksStandInTest, AChargesEntryNamesItsCategoryInWords) {
  seedHotel();
  enable(today().addDays(-5));
  // Four stored keys and the words expected for them. The last case is free text typed as a
  // category, which has to come through unchanged.
  const QList<std::pair<const char *, const char *>> cases{{"restaurant", "مطعم"},
                                                           {"laundry", "مغسلة"},
                                                           {"minibar", "ميني بار"},
                                                           {"other", "خدمة استثنائية"},
                                                           {"مقهى السطح", "مقهى السطح"}};
  // One at a time: charges pushed together are posted as one entry of their own words.
  QSet<QString> seen;
  for (const auto &[category, name] : cases) {
    test::await(HotelSystemService::addCharge(kHotel, kStay, category, {}, 10));
    QStringList added;
    for (const HEntry &e : books().entries)
      if (e.refType == "charge" && !seen.contains(e.id)) {
        seen.insert(e.id);
        // Only the part before the first dash is compared; what follows it in the description is
        // not this test's concern.
        added << e.description.section(QStringLiteral(" — "), 0, 0);
      }
    // Joining the list checks the number of new entries too: none gives an empty string and two
    // give a text with a bar in it, and neither equals the expected words.
    EXPECT_EQ(added.join(" | ").toStdString(), "خدمة " + std::string(name));
  }
}

// A sale point's sales reach the books on its own revenue account: cash into the drawer, a
// payment service's into the bank; voiding a posted sale writes the entry that undoes it. The
// marketplace's commission on a stay it sold and its payout to the bank are posted too.
TEST_F(BooksStandInTest, SalePointSalesTheirVoidsAndTheMarketplacesMoneyArePosted) {
  seedHotel();
  standIn->putRows("hotel_outlets", {QJsonObject{{"id", "o-cafe"},
                                                 {"provider_id", kHotel},
                                                 {"name", "مقهى السطح"},
                                                 {"code", "CAFE"},
                                                 {"kind", "items"},
                                                 {"active", true}}});
  standIn->putRows("hotel_outlet_items", {QJsonObject{{"id", "i-1"},
                                                      {"provider_id", kHotel},
                                                      {"outlet_id", "o-cafe"},
                                                      {"name", "قهوة تركية"},
                                                      {"price", 5},
                                                      {"active", true}}});
  // The table is read, changed and put back whole, so the provider row keeps its other fields,
  // such as the owner's account id. The stays below are handled the same way to keep the first
  // guest.
  QList<QJsonObject> providers = standIn->rows("providers");
  // Ten per cent of the platform stay's 400 is 40, the 40000 expected on account 5040.
  providers[0].insert("commission_rate", 10);
  standIn->putRows("providers", providers);
  QList<QJsonObject> stays = standIn->rows("hotel_stays");
  stays << QJsonObject{{"id", "st-zv"},
                       {"provider_id", kHotel},
                       {"room_id", "r-101"},
                       {"guest_name", "منى الشريف"},
                       {"source", "platform"},
                       {"status", "in_house"},
                       {"paid", 400},
                       {"total", 400},
                       {"check_in", today().toString(Qt::ISODate)},
                       {"check_out", today().addDays(2).toString(Qt::ISODate)}};
  standIn->putRows("hotel_stays", stays);
  // Only the approved request counts as a payout. The pending 90 appears in none of the expected
  // balances, so posting it by mistake would break the figures for 1020 and 1050.
  standIn->putRows(
      "withdrawal_requests",
      {QJsonObject{{"id", "w-1"},
                   {"provider_id", kHotel},
                   {"sequence_number", 1},
                   {"amount", 250},
                   {"status", "approved"},
                   {"requested_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}},
       QJsonObject{{"id", "w-2"},
                   {"provider_id", kHotel},
                   {"sequence_number", 2},
                   {"amount", 90},
                   {"status", "pending"},
                   {"requested_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}}});
  enable(today().addDays(-5));
  using S = HotelOutletService;
  // Two coffees at 5 make 10, or 10000 in the books, paid in cash into the drawer. The sale is
  // kept because its id is needed for voiding it later.
  const HOSale cash = test::await(S::sale("o-cafe", {{"i-1", {}, 2}}, {}));
  S::SaleAsk svc;
  // The same item paid through a payment service: three at 5 make 15, or 15000, which goes to the
  // bank account and leaves the drawer alone.
  svc.pay = "svc";
  svc.svc = "mobicash";
  test::await(S::sale("o-cafe", {{"i-1", {}, 3}}, svc));
  const AcctBundle b = books();
  // The outlet's account is found by name because the test doesn't fix its code. The pointer leads
  // into `b`, which is constant and lives to the end of the test, so it can still be used after
  // the later fetch.
  const HAccount *revenue = nullptr;
  for (const HAccount &a : b.accounts)
    if (a.name == QStringLiteral("إيرادات مقهى السطح")) revenue = &a;
  ASSERT_NE(revenue, nullptr);
  EXPECT_EQ(test::await(S::list(kHotel)).outlets.at(0).revenue,
            QStringLiteral("إيرادات مقهى السطح"));
  // Revenue of -25000 is both sales together, 10000 in cash and 15000 through the service. Account
  // 1050 comes to 400000 - 40000 - 250000 = 110000.
  QMap<QString, qint64> t = trial(b);
  EXPECT_EQ(t.value(revenue->code), -25000);
  EXPECT_EQ(t.value("1010"), 1000000 + 10000); // the opening and the cash sale
  EXPECT_EQ(t.value("1020"), 15000 + 250000);  // the service's sale and the payout
  EXPECT_EQ(t.value("5040"), 40000);
  EXPECT_EQ(t.value("1050"), 400000 - 40000 - 250000); // prepaid, less commission and payout
  QSet<QString> kinds;
  for (const HEntry &e : b.entries)
    kinds.insert(e.refType);
  for (const char *kind : {"outlet", "zv_commission", "zv_payout"})
    EXPECT_TRUE(kinds.contains(kind)) << kind;

  // Only the cash sale is voided, so revenue falls back to the service's 15000 and the drawer to
  // its opening.
  test::await(S::voidSale(cash.id, QStringLiteral("طلب مكرر")));
  const AcctBundle after = books();
  // One entry more, not one fewer: a void adds an opposite entry and leaves the posted one in
  // place.
  ASSERT_EQ(after.entries.size(), b.entries.size() + 1);
  const auto reversal =
      std::find_if(after.entries.begin(), after.entries.end(), [&](const HEntry &e) {
        return e.description.startsWith(QStringLiteral("إلغاء إيصال ")) && e.refType == "outlet";
      });
  ASSERT_NE(reversal, after.entries.end());
  t = trial(after);
  EXPECT_EQ(t.value(revenue->code), -15000);
  EXPECT_EQ(t.value("1010"), 1000000);
  // The drawer's own balance agrees with the books' cash.
  for (const HTre &tre : test::await(HotelTreasuryService::summary(kHotel)).treasuries) {
    if (tre.id == kCashBox) {
      EXPECT_EQ(tre.balance, t.value("1010"));
    }
  }
}

TEST_F(BooksStandInTest, ALockedPeriodRefusesBackDatedEntriesAndOnlyTheOwnerOpensIt) {
  seedHotel();
  enable(today().addDays(-30));
  AcctBundle b = books();
  const QDate lock = today().addDays(-3);
  // Builds the task without running it, so the same helper serves accepted and refused attempts;
  // the caller chooses between awaiting it and expecting an error. Bundle `b` is only needed for
  // the account ids.
  const auto entry = [&](const QDate &d, bool post) {
    return HotelAccountingService::createEntry(
        kHotel, d, "رصيد افتتاحي للمصرف", lines(b, {{"1020", 5000000}, {"3010", -5000000}}), post);
  };
  // Dated on the lock day itself, so the same draft can show that posting is checked against the
  // lock and not only creation.
  test::await(entry(lock, false)); // a draft made before the lock
  test::await(HotelAccountingService::lockBooks(kHotel, lock));
  EXPECT_EQ(test::await(HotelAccountingService::health(kHotel))->lockedUntil, lock);

  struct Case {
    int daysAfterLock;
    bool accepted;
  };
  // The lock day is included: a day before it and the day itself are refused, the day after is
  // accepted. With the lock at today - 3 the dates are today - 4, today - 3 and today - 2.
  for (const Case c : {Case{-1, false}, Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.daysAfterLock);
    const QDate d = lock.addDays(c.daysAfterLock);
    if (c.accepted) {
      test::await(entry(d, true));
    } else {
      const BackendError e = errorOf<BackendError>(entry(d, true));
      EXPECT_EQ(e.code, "P0001");
      EXPECT_EQ(e.message, lockSentence(lock));
    }
  }
  b = books();
  const auto draft = std::find_if(b.entries.begin(), b.entries.end(),
                                  [](const HEntry &e) { return e.status == "draft"; });
  ASSERT_NE(draft, b.entries.end());
  EXPECT_EQ(errorOf<BackendError>(HotelAccountingService::postEntry(draft->id)).message,
            lockSentence(lock));
  // Just the one accepted entry counts; the draft for the same amount doesn't appear in the trial
  // balance.
  EXPECT_EQ(trial(b).value("1020"), 5000000);

  {
    const auto other = as("noura@example.test", "Accountant-pass-1");
    // Passing no date opens the books, which the accountant may not do, though moving the lock
    // later is allowed. The right to lock is therefore split by direction.
    EXPECT_EQ(errorOf<BackendError>(HotelAccountingService::lockBooks(kHotel, std::nullopt)).code,
              "42501");
    test::await(HotelAccountingService::lockBooks(kHotel, lock.addDays(1))); // further is allowed
  }
  // The accountant's scope has closed, so this goes out as the owner.
  test::await(HotelAccountingService::lockBooks(kHotel, std::nullopt));
  // `draft` is an iterator into b.entries, valid because `b` hasn't been assigned since the
  // search. The next line reads a temporary bundle for the same reason.
  test::await(HotelAccountingService::postEntry(draft->id));
  // The accepted entry and the draft, posted now that the lock is gone: 5000000 + 5000000.
  EXPECT_EQ(trial(books()).value("1020"), 10000000);
}

TEST_F(BooksStandInTest, EntriesArePostedReversedAndDraftsDeleted) {
  seedHotel();
  enable(today().addDays(-5));
  AcctBundle b = books();
  // Both entries are made as drafts, one to be posted and one to be deleted. The bundle is then
  // fetched again because their ids are only known from it.
  test::await(HotelAccountingService::createEntry(
      kHotel, today(), "إيجار قاعة", lines(b, {{"1010", 250000}, {"4080", -250000}}), false));
  test::await(HotelAccountingService::createEntry(
      kHotel, today(), "مسودة للحذف", lines(b, {{"5099", 1000}, {"1010", -1000}}), false));
  b = books();
  // Captures `b` by reference, so each call searches the latest bundle, and returns a copy that
  // survives the next fetch. The result is dereferenced unchecked, so the description must belong
  // to an entry that exists.
  const auto find = [&](const char *description) {
    return *std::find_if(b.entries.begin(), b.entries.end(),
                         [&](const HEntry &e) { return e.description == description; });
  };
  const HEntry hall = find("إيجار قاعة");
  test::await(HotelAccountingService::postEntry(hall.id));
  test::await(HotelAccountingService::deleteDraft(find("مسودة للحذف").id));
  b = books();
  EXPECT_EQ(find("إيجار قاعة").status, "posted");
  EXPECT_EQ(trial(b).value("4080"), -250000);

  test::await(HotelAccountingService::reverse(kHotel, find("إيجار قاعة"), "قيد خاطئ"));
  b = books();
  EXPECT_EQ(find("إيجار قاعة").status, "reversed");
  // The mirror's description quotes the original's number. `hall` was copied while still a draft,
  // so the number it had then has to be the one it kept when posted.
  const QString reversal = QStringLiteral("عكس القيد #%1 — قيد خاطئ").arg(*hall.entryNo);
  const HEntry mirror = find(reversal.toUtf8().constData());
  EXPECT_EQ(mirror.refType, "reversal");
  EXPECT_EQ(mirror.reversesEntryId, hall.id);
  EXPECT_GT(*mirror.entryNo, *hall.entryNo);
  // The entry and its mirror cancel out, and an account at zero is left out of the trial balance.
  EXPECT_FALSE(trial(b).contains("4080"));
  // The entry is looked up again and already carries the reversed status, so this is a second
  // reversal of the same entry and is refused.
  EXPECT_EQ(
      errorOf<BackendError>(HotelAccountingService::reverse(kHotel, find("إيجار قاعة"), {})).code,
      "P0001");
  // The deleted draft and its lines are gone from the stand-in too.
  EXPECT_EQ(b.entries.size(), 3); // the opening, the entry and its reversal
  for (const QJsonObject &l : standIn->rows("hotel_journal_lines"))
    EXPECT_NE(l.value("debit").toDouble(), 1.0);
}

TEST_F(BooksStandInTest, TheAutomaticDayCloseClosesTheDaysTheDeskLeftOpen) {
  seedHotel();
  enable(today().addDays(-3));
  const auto unclosed = [] {
    return test::await(HotelAccountingService::health(kHotel))->unclosed;
  };
  // Three days have passed since the start and none was closed. Today isn't listed, as it hasn't
  // ended.
  EXPECT_EQ(unclosed(),
            (QList<QDate>{today().addDays(-3), today().addDays(-2), today().addDays(-1)}));

  test::await(BooksExtra::setAutoClose(kHotel, true, 0));
  const Row settings = test::await(BooksExtra::settings(kHotel));
  EXPECT_EQ(settings.value("auto_close"), true);
  EXPECT_EQ(BooksExtra::n(settings.value("auto_close_delay")), 0);
  // Yesterday closes 20 minutes after today began; the days before have closed.
  const QList<QDate> left = unclosed();
  // Yesterday is deliberately not asserted: whether it has closed depends on the time of day the
  // test runs. The two older days are past the wait whatever the hour.
  EXPECT_FALSE(left.contains(today().addDays(-3)));
  EXPECT_FALSE(left.contains(today().addDays(-2)));
  // A delay of 0 was accepted above; 30 is refused with a code of its own, different from the one
  // used for missing rights.
  EXPECT_EQ(errorOf<BackendError>(BooksExtra::setAutoClose(kHotel, true, 30)).code, "22023");
}

// What the program writes to the books' tables itself, as it does offline,
// reaches the stand-in under the same rules as the procedures.
TEST_F(BooksStandInTest, EntriesWrittenOfflineArriveNumberedAndAccountsKeepTheirCodesUnique) {
  seedHotel();
  enable(today().addDays(-5));
  AcctBundle b = books();
  OfflineClient::setOnline([] { return false; });
  test::await(HotelAccountingService::createEntry(
      kHotel, today(), "قيد بلا اتصال", lines(b, {{"5099", 40000}, {"1010", -40000}}), true));
  using Edit = HotelAccountingService::AccountEdit;
  // The parent is given by id and not by code, so 5000 is looked up in the chart fetched before
  // going offline.
  test::await(HotelAccountingService::saveAccount(
      kHotel,
      Edit{"5105", std::nullopt, false, false, "مصروفات الحديقة", b.byCode("5000")->id, "exp"}));
  // The cash box already has code 1010. Nothing refuses the duplicate while offline; the clash
  // shows only when the write is pushed.
  test::await(HotelAccountingService::saveAccount(
      kHotel, Edit{"1010", std::nullopt, false, false, "نقدية ثانية", std::nullopt, "asset"}));
  // Has to be set back before books(), whose sync asserts that the synchroniser is online.
  OfflineClient::setOnline([] { return true; });

  b = books();
  const auto offline = std::find_if(b.entries.begin(), b.entries.end(), [](const HEntry &e) {
    return e.description == "قيد بلا اتصال";
  });
  ASSERT_NE(offline, b.entries.end());
  EXPECT_EQ(offline->status, "posted");
  EXPECT_TRUE(offline->entryNo.has_value());
  EXPECT_EQ(trial(b).value("5099"), 40000);
  ASSERT_NE(b.byCode("5105"), nullptr);
  EXPECT_FALSE(b.byCode("5105")->isSystem);
  // The refused account must also be gone from this desk's copy; otherwise the chart would show
  // two accounts numbered 1010 after the sync.
  EXPECT_EQ(std::count_if(b.accounts.begin(), b.accounts.end(),
                          [](const HAccount &a) { return a.code == "1010"; }),
            1);
  EXPECT_EQ(LocalDb::conflictCount(), 1); // the second 1010, refused
}

// Two desks reverse one entry: this one offline, the other (another client of the backend) while
// this one is away. The backend keeps the first reversal; this desk's mark of the original is
// refused as made from a state the entry no longer holds, and its mirror and lines, which go
// after the mark, are held with it: one mirror only reaches the backend.
TEST_F(BooksStandInTest, AnEntryReversedOnTwoDesksIsReversedOnce) {
  seedHotel();
  enable(today().addDays(-5));
  AcctBundle b = books();
  test::await(HotelAccountingService::createEntry(
      kHotel, today(), "إيجار قاعة", lines(b, {{"1010", 250000}, {"4080", -250000}}), true));
  b = books();
  const auto hall = std::find_if(b.entries.begin(), b.entries.end(),
                                 [](const HEntry &e) { return e.description == "إيجار قاعة"; });
  ASSERT_NE(hall, b.entries.end());
  ASSERT_EQ(hall->status, "posted");
  // A copy of the entry as this desk last saw it, in its posted state. The reversal is built from
  // it while the other desk moves the entry on.
  const HEntry original = *hall;

  // This desk syncs only when the test says so.
  OfflineClient::setOnLocalWrite([] {});
  // The local reversal is written while offline, so it waits in the outbox. Being online again
  // doesn't send it, since the local-write hook above does nothing.
  OfflineClient::setOnline([] { return false; });
  test::await(HotelAccountingService::reverse(kHotel, original, "من هذا المكتب"));
  OfflineClient::setOnline([] { return true; });
  ASSERT_EQ(LocalDb::outbox().first().table, "hotel_journal_entries");
  ASSERT_EQ(LocalDb::outbox().first().op, "update"); // the mark goes first

  // A separate client calling the procedure directly: it touches neither this desk's route nor its
  // local database, so this desk learns of the reversal only at the next sync.
  auto other = makeClient();
  run(other->signInWithEmail(kOwnerEmail, kOwnerPassword));
  run(other->rpc("hotel_reverse_entry",
                 QJsonObject{{"p_entry", original.id}, {"p_reason", "من المكتب الآخر"}}));

  test::await(OfflineSync::instance().syncNow());
  // Refused and held writes have left the outbox and become conflicts, so nothing will be sent
  // again by itself.
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  int mirrors = 0;
  for (const QJsonObject &e : standIn->rows("hotel_journal_entries"))
    if (e.value("reverses_entry_id").toString() == original.id) {
      ++mirrors;
      // The reason in the text tells whose mirror survived, which a count alone wouldn't.
      EXPECT_TRUE(e.value("description").toString().contains("المكتب الآخر"));
    }
  EXPECT_EQ(mirrors, 1);
  QStringList codes;
  for (const Row &c : LocalDb::conflicts())
    codes << c.value("table").toString() + " " + c.value("op").toString() + " " +
                 c.value("code").toString();
  // Sorted so that the comparison doesn't depend on the order in which the conflicts were
  // recorded.
  codes.sort();
  // One stale write brings four held ones with it: the mirror's insert, a further update in the
  // entries table, and one insert for each of the entry's two lines. Had any of them gone through,
  // a partial second mirror would stand in the books.
  EXPECT_EQ(codes,
            (QStringList{"hotel_journal_entries insert HELD", "hotel_journal_entries update HELD",
                         "hotel_journal_entries update STALE", "hotel_journal_lines insert HELD",
                         "hotel_journal_lines insert HELD"}));
  // The books add up as the backend keeps them: the rent reversed once.
  EXPECT_FALSE(trial(books()).contains("4080"));
}

// This desk's reversal meets another desk's reversal of the same entry after this desk's first
// send failed: refused before it left, or sent with its answer lost after the other desk's had
// been applied. The entry is reversed once: one mirror, this desk's held.
TEST_F(BooksStandInTest, AFailedFirstSendIsNeverTakenForAnotherDesksSameReversal) {
  seedHotel();
  enable(today().addDays(-5));
  FaultProxy proxy(standIn->port());
  ASSERT_TRUE(proxy.start());
  {
    HttpBackendOptions options;
    options.url = proxy.url();
    options.anonKey = standIn->options().anonKey;
    options.storageKey.clear();
    auto *c = new HttpBackendClient(options);
    run(c->signInWithEmail(kOwnerEmail, kOwnerPassword));
    // The route holds a raw pointer to the earlier client, so it has to be moved along with the
    // shared instance; otherwise procedures would bypass the proxy.
    BackendClient::setInstance(c);
    route(c);
  }
  auto other = makeClient();
  run(other->signInWithEmail(kOwnerEmail, kOwnerPassword));
  struct Case {
    const char *name;
    bool leaves; // the first send reaches the backend (after the other desk's reversal)
  };
  for (const Case &k : {Case{"refused before it left", false}, Case{"answer lost", true}}) {
    SCOPED_TRACE(k.name);
    AcctBundle b = books();
    // Both cases run in the same hotel, so the case's name goes into the description to find the
    // right entry in the second round.
    const QString what = QStringLiteral("إيجار قاعة ") + QString::fromLatin1(k.name);
    test::await(HotelAccountingService::createEntry(
        kHotel, today(), what, lines(b, {{"1010", 250000}, {"4080", -250000}}), true));
    b = books();
    const auto it = std::find_if(b.entries.begin(), b.entries.end(),
                                 [&](const HEntry &e) { return e.description == what; });
    ASSERT_NE(it, b.entries.end());
    const HEntry original = *it;

    OfflineClient::setOnLocalWrite([] {});
    OfflineClient::setOnline([] { return false; });
    test::await(HotelAccountingService::reverse(kHotel, original, "من هذا المكتب"));
    OfflineClient::setOnline([] { return true; });
    // value(0) gives a default item when the outbox is empty, so the assertion fails cleanly where
    // first() would be invalid.
    ASSERT_EQ(LocalDb::outbox().value(0).op, "update"); // the mark goes first
    // Called at a different moment in each case: before this desk's first send when the answer is
    // to be lost, and between its two attempts when the send never left.
    const auto otherReverses = [&] {
      run(other->rpc("hotel_reverse_entry",
                     QJsonObject{{"p_entry", original.id}, {"p_reason", "من المكتب الآخر"}}));
    };
    FaultProxy::Rule rule;
    // The other desk has already reversed the entry when this desk's mark arrives, and the answer
    // to that mark is dropped. The desk can't tell a refusal from a success and must not take the
    // reversed entry it later finds for its own work.
    if (k.leaves) {
      otherReverses();
      rule.method = "PATCH";
      rule.path = "/rest/v1/hotel_journal_entries";
      rule.fault = FaultProxy::Fault::DropAnswer;
      rule.times = -1; // the client's own resend of the request too
    } else {
      // The backend answers the cycle's probe, then refuses every connection.
      rule.path = "/auth/v1/health";
      rule.fault = FaultProxy::Fault::LastAnswer;
    }
    proxy.addRule(rule);
    test::await(OfflineSync::instance().syncNow());
    // The fault is meant for the first attempt alone; the second cycle must get through.
    proxy.clearRules();
    if (!k.leaves) {
      // After its last answer the proxy refuses connections, so it is started again before the
      // second attempt.
      ASSERT_TRUE(proxy.start());
      otherReverses();
    }
    // A failed send must leave the write queued with its attempt counted, neither lost nor turned
    // into a conflict yet. The recorded try is what separates this retry from a first send.
    ASSERT_FALSE(LocalDb::outbox().isEmpty()) << LocalDb::conflictCount();
    ASSERT_GE(LocalDb::outbox().first().tries, 1);
    test::await(OfflineSync::instance().syncNow());

    EXPECT_EQ(LocalDb::outboxCount(), 0);
    int mirrors = 0;
    for (const QJsonObject &e : standIn->rows("hotel_journal_entries"))
      mirrors += e.value("reverses_entry_id").toString() == original.id;
    EXPECT_EQ(mirrors, 1);
    ASSERT_FALSE(LocalDb::conflicts().isEmpty());
    EXPECT_EQ(LocalDb::conflicts().last().value("code"), Outbox::kStaleCode);
    // Clears this round's conflicts, so the checks in the next round see only their own.
    SyncCenterService::ignoreAll();
  }
}

TEST_F(BooksStandInTest, StockReceivedWastedAndPaidForIsValuedAndPosted) {
  seedHotel();
  enable(today().addDays(-5));
  test::await(BooksExtra::saveItem(kHotel, std::nullopt, "لحم", "كغ", "مطبخ", 5, true));
  // The item's id isn't known from saving it, so it is read back from the inventory, where it is
  // the only one.
  QString lamb = BooksExtra::list(test::await(BooksExtra::inventory(kHotel)).value("items"))
                     .at(0)
                     .value("id")
                     .toString();
  // No treasury is given, so 10 at 12.5 is bought on credit and 125 is owed to the supplier. The
  // next receipt names the cash box and pays its 5 at 14 = 70 at once.
  test::await(BooksExtra::receive(kHotel, lamb, std::nullopt, "مورد اللحوم", {}, 10, 12.5));
  test::await(BooksExtra::receive(kHotel, lamb, kCashBox, {}, "فاتورة 7", 5, 14));
  test::await(BooksExtra::adjust(kHotel, lamb, "waste", "تلف", 2));
  test::await(BooksExtra::supplierPay(kHotel, kCashBox, "مورد اللحوم", 100));

  const Row inv = test::await(BooksExtra::inventory(kHotel));
  const Row item = BooksExtra::list(inv.value("items")).at(0);
  // 10 + 5 received, less 2 wasted, leaves 13. That the average cost is also 13 is chance: 195 /
  // 15.
  EXPECT_EQ(BooksExtra::n(item.value("qty")), 13);
  EXPECT_EQ(BooksExtra::n(item.value("avg_cost")), 13); // (125 + 70) / 15
  EXPECT_EQ(BooksExtra::n(item.value("value")), 169);
  // 125 owed less the 100 paid leaves 25; the receipt paid in cash never became a debt.
  EXPECT_EQ(BooksExtra::n(inv.value("payable")), 25);
  // Two receipts and the waste. The supplier's payment moves money, not stock, so it isn't among
  // them.
  EXPECT_EQ(BooksExtra::list(inv.value("moves")).size(), 3);
  const QMap<QString, qint64> tb = trial(books());
  // The same figures in thousandths: stock of 195000 less 26000 wasted is 169000, and the waste, 2
  // at the average cost of 13, is the 26000 on 5066.
  EXPECT_EQ(tb.value("1070"), 169000);
  EXPECT_EQ(tb.value("2040"), -25000);
  EXPECT_EQ(tb.value("5066"), 26000);
  EXPECT_EQ(tb.value("1010"), 1000000 - 70000 - 100000);

  // One unit more than the 25 still owed, which shows that the limit is the remaining debt.
  EXPECT_EQ(errorOf<BackendError>(BooksExtra::supplierPay(kHotel, kCashBox, {}, 26)).message,
            "المبلغ أكبر من المستحق للموردين (25.000).");
  // One more than the 13 in stock, so waste can't take the quantity below zero.
  EXPECT_EQ(errorOf<BackendError>(BooksExtra::adjust(kHotel, lamb, "waste", {}, 14)).code, "P0001");
}

TEST_F(BooksStandInTest, FixedAssetsDepreciateMonthByMonthOnceAndDisposeWithTheirGain) {
  seedHotel();
  // Far enough back for a purchase made some three months ago to fall after the books' start.
  enable(today().addDays(-200));
  // Going to the first of the month before stepping back avoids addMonths shortening a day such as
  // the 31st. For a day in June this gives 10 March, so April and May are the ended months after
  // the purchase month.
  const QDate bought = QDate(today().year(), today().month(), 1).addMonths(-3).addDays(9);
  test::await(BooksExtra::addAsset(
      kHotel, {"مكيف", "أجهزة", bought, 1200, 0, 12, "capital", std::nullopt, {}}));
  // The month after the purchase and the one after it have ended since.
  EXPECT_EQ(test::await(BooksExtra::depreciateCatchUp(kHotel)), 200);
  // A second run finds those months already charged and adds nothing.
  EXPECT_EQ(test::await(BooksExtra::depreciateCatchUp(kHotel)), 0);
  Row asset = BooksExtra::list(test::await(BooksExtra::assets(kHotel)).value("assets")).at(0);
  // 1200 with nothing left over, spread over 12 months, is 100 a month; two months bring the book
  // value to 1000.
  EXPECT_EQ(BooksExtra::n(asset.value("monthly")), 100);
  EXPECT_EQ(BooksExtra::n(asset.value("nbv")), 1000);
  EXPECT_EQ(bx::d(asset.value("last_period")).left(7),
            QDate(today().year(), today().month(), 1).addMonths(-1).toString("yyyy-MM"));

  // Selling at 1100 what is carried at 1000 leaves a gain of 100, the credit of 100000 on 5075.
  // The money goes into the cash box.
  test::await(BooksExtra::dispose(asset.value("id").toString(), today(), 1100, kCashBox, "بيع"));
  asset = BooksExtra::list(test::await(BooksExtra::assets(kHotel)).value("assets")).at(0);
  EXPECT_EQ(asset.value("status"), "disposed");
  const QMap<QString, qint64> tb = trial(books());
  // Disposal takes out both the cost and the depreciation gathered against it, so both accounts
  // net to zero and drop out. The depreciation already charged stays as an expense on 5070.
  EXPECT_FALSE(tb.contains("1500"));
  EXPECT_FALSE(tb.contains("1590"));
  EXPECT_EQ(tb.value("5070"), 200000);
  EXPECT_EQ(tb.value("5075"), -100000);
  EXPECT_EQ(tb.value("1010"), 1000000 + 1100000);
}

TEST_F(BooksStandInTest, ABankStatementIsImportedPairedAndItsFeeBooked) {
  seedHotel();
  enable(today().addDays(-5));
  const AcctBundle b = books();
  // Dated a day before the statement line that will be paired with it, so pairing has to allow for
  // a difference in dates.
  test::await(HotelAccountingService::createEntry(kHotel, today().addDays(-1), "تحويل من شركة",
                                                  lines(b, {{"1020", 300000}, {"4080", -300000}}),
                                                  true));
  const QList<Row> accounts = test::await(BooksExtra::bankAccounts(kHotel));
  ASSERT_EQ(accounts.size(), 1);
  EXPECT_EQ(accounts.at(0).value("code"), "1020");
  const QString bank = accounts.at(0).value("id").toString();

  const QString day = today().toString(Qt::ISODate);
  const auto parsed =
      BooksExtra::parseStatement(day + ", تحويل شركة الخليج, 300\n" + day + ", رسوم تحويل, -2.5");
  EXPECT_EQ(test::await(BooksExtra::importLines(kHotel, bank, parsed.rows)), 2);
  EXPECT_EQ(test::await(BooksExtra::importLines(kHotel, bank, parsed.rows)), 0); // already in
  // Only the 300 has a counterpart in the books; the fee has none and stays open.
  EXPECT_EQ(test::await(BooksExtra::autoMatch(kHotel, bank)), 1);

  Row recon = test::await(BooksExtra::recon(kHotel, bank, today()));
  EXPECT_EQ(BooksExtra::n(recon.value("book_balance")), 300);
  // The books' 300 adjusted by the unpaired fee: 300 - 2.5 = 297.5 is what the bank's own balance
  // should show.
  EXPECT_EQ(BooksExtra::n(recon.value("expected_stmt_balance")), 297.5);
  EXPECT_TRUE(BooksExtra::list(recon.value("unmatched_book")).isEmpty());
  const QList<Row> open = BooksExtra::list(recon.value("unmatched_stmt"));
  ASSERT_EQ(open.size(), 1);
  // Books the fee from the statement line itself, which also settles that line. The account is
  // given by its code here, not by its id.
  test::await(BooksExtra::postLine(open.at(0).value("id").toString(), "5095", {}));

  recon = test::await(BooksExtra::recon(kHotel, bank, today()));
  // With the fee posted, the books and the expected statement balance meet at 297.5 and nothing is
  // left to explain.
  EXPECT_EQ(BooksExtra::n(recon.value("book_balance")), 297.5);
  EXPECT_EQ(BooksExtra::n(recon.value("expected_stmt_balance")), 297.5);
  EXPECT_TRUE(BooksExtra::list(recon.value("unmatched_stmt")).isEmpty());
  EXPECT_EQ(trial(books()).value("5095"), 2500);
}

TEST_F(BooksStandInTest, ClosingLastYearCarriesItsResultToRetainedEarningsAndLocksIt) {
  seedHotel();
  const int year = today().year() - 1;
  // Starting on 1 January puts both of the year's entries inside the books.
  enable(QDate(year, 1, 1));
  AcctBundle b = books();
  test::await(HotelAccountingService::createEntry(kHotel, QDate(year, 6, 1), "إيراد قاعة",
                                                  lines(b, {{"1010", 1000000}, {"4080", -1000000}}),
                                                  true));
  test::await(HotelAccountingService::createEntry(kHotel, QDate(year, 7, 1), "صيانة المولد",
                                                  lines(b, {{"5030", 300000}, {"1010", -300000}}),
                                                  true));

  // Income of 1000 less 300 of repairs. The treasury's opening isn't income and has no part in it.
  EXPECT_EQ(BooksExtra::n(test::await(BooksExtra::closeYear(kHotel, year)).value("net_profit")),
            700);
  const QList<Row> years =
      BooksExtra::list(test::await(BooksExtra::settings(kHotel)).value("years"));
  ASSERT_EQ(years.size(), 1);
  EXPECT_EQ(BooksExtra::n(years.at(0).value("net")), 700);
  // Closing the year sets the lock to its last day by itself; no separate call to lock the books
  // is made.
  EXPECT_EQ(test::await(HotelAccountingService::health(kHotel))->lockedUntil, QDate(year, 12, 31));
  EXPECT_EQ(errorOf<BackendError>(BooksExtra::closeYear(kHotel, year)).message,
            QStringLiteral("سنة %1 مقفلة بالفعل.").arg(year));
  EXPECT_EQ(errorOf<BackendError>(HotelAccountingService::createEntry(
                                      kHotel, QDate(year, 12, 30), "متأخر",
                                      lines(b, {{"1010", 1000}, {"4080", -1000}}), true))
                .message,
            lockSentence(QDate(year, 12, 31)));

  b = books();
  const QMap<QString, qint64> tb = trial(b);
  // The closing entry empties the year's income and expense accounts into 3020, where the profit
  // of 700000 stands as a credit.
  EXPECT_FALSE(tb.contains("4080"));
  EXPECT_FALSE(tb.contains("5030"));
  EXPECT_EQ(tb.value("3020"), -700000);
  // The closing entry stays out of the year's income statement.
  EXPECT_EQ(HotelAccountingService::incomeStatement(b, QDate(year, 1, 1), QDate(year, 12, 31)).net,
            700000);
}

TEST_F(BooksStandInTest, TheDemoHotelKeepsAYearOfBooksFromItsOwnMoney) {
  const QString pid = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  ASSERT_TRUE(standIn
                  ->seed({{"demo_hotel",
                           QJsonObject{{"seed", 11}, {"provider_id", pid}, {"owner_id", ownerId}}}})
                  .isEmpty());
  // This hotel has an id of its own, so both the pull and the local user have to be given it in
  // place of the default.
  connectOwner(pid);
  // Fetched without a sync first, as nothing has been written locally since the first pull.
  const AcctBundle b = test::await(HotelAccountingService::fetch(pid));

  ASSERT_EQ(b.start, today().addDays(-365));
  EXPECT_GT(b.entries.size(), 1000);
  QSet<QString> sources;
  qint64 debits = 0, credits = 0;
  for (const HEntry &e : b.entries) {
    sources.insert(e.refType);
    qint64 d = 0, c = 0;
    for (const HLine &l : e.lines) {
      d += l.debit;
      c += l.credit;
    }
    // Checked entry by entry, because two unbalanced entries could cancel each other out in the
    // totals below.
    ASSERT_EQ(d, c) << e.description.toStdString();
    debits += d;
    credits += c;
  }
  EXPECT_EQ(debits, credits);
  // Each listed source must have left at least one entry, so a kind of money that stopped being
  // posted is noticed even though the totals still balance.
  for (const char *kind : {"payment", "charge", "adjustment", "expense", "day_close", "treasury",
                           "opening", "platform_prepaid", "outlet", "zv_commission", "zv_payout"})
    EXPECT_TRUE(sources.contains(kind)) << kind;
  const IncomeStatement year = HotelAccountingService::incomeStatement(b, *b.start, today());
  EXPECT_GT(year.revTotal, 0);
  EXPECT_GT(year.expTotal, 0);
  const auto health = test::await(HotelAccountingService::health(pid));
  ASSERT_TRUE(health.has_value());
  EXPECT_TRUE(health->ok());

  // The accounting section opens on the books, not on the view that switches them on.
  HotelAccountingScreen screen(pid, true, false, 0);
  // The screen loads asynchronously, so the wait runs the event loop until loading ends and the
  // books' view exists, for at most 30 seconds. Its result is ignored because the checks after it
  // report a timeout more precisely.
  screen.show();
  (void)QTest::qWaitFor(
      [&] { return !screen.loading() && screen.findChild<QWidget *>("booksBody"); }, 30000);
  EXPECT_NE(screen.findChild<QWidget *>("booksBody"), nullptr);
  EXPECT_EQ(screen.findChild<QWidget *>("enableView"), nullptr);
  EXPECT_EQ(screen.findChild<QWidget *>("healthBanner"), nullptr);
}

// The demo hotel's money sections as the owner opens them, drawn into the
// folder VEL_SHOTS names.
TEST_F(BooksStandInTest, DemoShots) {
  // Runs only on request: without the variable the test counts as skipped, so an ordinary run
  // neither waits for the screens nor writes files.
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  const QString pid = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  ASSERT_TRUE(standIn
                  ->seed({{"demo_hotel",
                           QJsonObject{{"seed", 11}, {"provider_id", pid}, {"owner_id", ownerId}}}})
                  .isEmpty());
  connectOwner(pid);
  // Every picture gets the same size and direction, so they can be compared. The wait is a fixed
  // time and not a condition: a section that takes longer is drawn unfinished. A picture that
  // can't be saved fails the test but doesn't stop the rest.
  const auto shoot = [&](QWidget &w, const QString &name) {
    w.setLayoutDirection(Qt::RightToLeft);
    w.resize(1366, 800);
    w.show();
    QTest::qWait(6000); // the sections read from the stand-in
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/demo_") + name + QStringLiteral(".png")));
  };
  // This local hides the fixture's books() for the rest of the test. The same screen is used for
  // the second picture after switching its section.
  HotelAccountingScreen books(pid, true, false, 0);
  shoot(books, QStringLiteral("books"));
  books.setSection(3);
  shoot(books, QStringLiteral("books_3"));
  HotelTreasuriesScreen treasuries(pid, QStringLiteral("فندق فيلمورا التجريبي"), true);
  shoot(treasuries, QStringLiteral("treasuries"));
  HotelCustodyScreen custody(pid, QStringLiteral("فندق فيلمورا التجريبي"));
  shoot(custody, QStringLiteral("custody"));
}

} // namespace
