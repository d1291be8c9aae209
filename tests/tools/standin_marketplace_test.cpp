// The stand-in's marketplace driven by the program's own services over HTTP:
// the listing and its accepting switch, held funds, withdrawals and payout
// account changes, with what a caller has no right to refused.
#include "platform/backend/standin_fixture.h"

#include "features/marketplace/hotel_zv_service.h"
#include "features/marketplace/hotel_zv_wallet_service.h"
#include "features/marketplace/provider_booking_service.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// The seeded rows and the service calls share this id, so a row added by a test must carry it to
// count as the same hotel's.
const QString kPid = u"5b7c1d52-3f0e-4a7e-9d5e-1f2a3b4c5d6e"_s;

// Each test starts with one pending hotel, one room type, one paid booking and the owner speaking.
// The services are static and take no client, so a test changes who is asking by calling as(), and
// every service call after that goes out under the new user.
class MarketStandInTest : public test::StandInFixture {
protected:
  // The base SetUp has to run first, because the seed uses its standIn and ownerId. The tables are
  // seeded before anyone signs in, and the owner's client is installed last, once the offline
  // hooks have been reset.
  void SetUp() override {
    StandInFixture::SetUp();
    // The booking's dates move with the current day, so it begins three days from now and covers
    // two nights. The availability test relies on that distance.
    const QString today = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    const QString later = QDate::currentDate().addDays(5).toString(Qt::ISODate);
    const QString paid = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // Later tests work their figures out from these rows: 3 rooms with one booked, 400 paid at a
    // 10% commission, a balance of 500 and a minimum withdrawal of 150. Changing a number here
    // changes what they must expect. The employee table starts empty, and receptionist() adds to
    // it.
    QJsonObject tables{
        {"providers", QJsonArray{QJsonObject{{"id", kPid}, {"account_id", ownerId}, {"name", "فندق النخيل"},
                                             {"status", "pending"}, {"accepting_bookings", true},
                                             {"commission_rate", 10}, {"answer_window", 45}}}},
        {"room_types", QJsonArray{QJsonObject{{"id", "t1"}, {"provider_id", kPid}, {"name", "مزدوجة"},
                                              {"price_per_night", 200}, {"total_rooms", 3},
                                              {"capacity", 2}, {"is_active", true}}}},
        {"bookings", QJsonArray{QJsonObject{{"id", "b1"}, {"provider_id", kPid}, {"room_type_id", "t1"},
                                            {"status", "confirmed"}, {"amount", 400}, {"paid_at", paid},
                                            {"check_in", today}, {"check_out", later}}}},
        {"provider_balances", QJsonArray{QJsonObject{{"id", "pb"}, {"provider_id", kPid}, {"balance", 500}}}},
        {"platform_settings", QJsonArray{QJsonObject{{"id", "ps"}, {"provider_min_withdrawal", 150}}}},
        {"provider_bank_accounts",
         QJsonArray{QJsonObject{{"id", "a1"}, {"provider_id", kPid}, {"bank_name", "الجمهورية"},
                                {"account_number", "11"}, {"is_primary", true}}}},
        {"provider_employees", QJsonArray{}}};
    // An empty result from seed() means success. A fatal failure here leaves SetUp at once and
    // GoogleTest skips the test body, so no test runs on half a seed. The preset gives reception
    // the single right "res", which is why the receptionist can read but is refused the owner's
    // actions.
    ASSERT_TRUE(standIn->seed(QJsonObject{{"tables", tables},
                                          {"role_presets", QJsonObject{{"reception", QJsonArray{"res"}}}}})
                    .isEmpty());
    signInOwner();
    // The reset comes before the online check and the remote hook are set, so that it clears what
    // an earlier test left and not what this one installs.
    OfflineClient::resetForTests();
    OfflineClient::setOnline([] { return true; });
    // The owner signs in on a client made for this call, because as() gives its client away to the
    // process-wide slot.
    as(signedIn(kOwnerEmail, kOwnerPassword));
  }
  void TearDown() override {
    // The remote hook set by as() holds a bare pointer to the process-wide client. The two are
    // therefore taken down together, with no service call in between, before the base fixture
    // ends.
    BackendClient::setInstance(nullptr);
    OfflineClient::resetForTests();
    StandInFixture::TearDown();
  }
  // The services speak for this client from now on (the process-wide client
  // owns it).
  static void as(std::unique_ptr<BackendClient> who) {
    // The raw pointer is kept because ownership moves on the next line while the hook still needs
    // the client. Both routes must change together: if only one did, direct backend calls and
    // remote procedure calls would speak for different users, and the hook could be left pointing
    // at the client just replaced.
    BackendClient *raw = who.release();
    BackendClient::setInstance(raw);
    OfflineClient::setRemoteRpc(
        [raw](QString name, QJsonObject params) { return raw->rpc(name, params); });
  }
  // Each call makes a new client and waits for the sign-in to finish, so the caller gets one that
  // already speaks for the user and shares no session with another.
  std::unique_ptr<BackendClient> signedIn(const QString &email, const QString &password) {
    auto c = makeClient();
    test::run(c->signInWithEmail(email, password));
    return c;
  }
  // Makes a desk worker in three steps that share one id: the login, the employee row under the
  // same id, and the role row that points to it through employee_id. The caller still has to pass
  // the result to as() before the services speak for this user.
  std::unique_ptr<BackendClient> receptionist() {
    const QString email = u"desk@example.test"_s, password = u"Desk-pass-1"_s;
    const QString id = standIn->createUser(email, u"+218920000009"_s, password, u"desk"_s);
    // The rows already there are read and written back together with the new one, so the table
    // keeps its earlier employees.
    QList<QJsonObject> emp = standIn->rows("provider_employees");
    emp << QJsonObject{{"id", id}, {"provider_id", kPid}, {"full_name", "موظف"}, {"is_active", true}};
    standIn->putRows("provider_employees", emp);
    // The role name has to match the "reception" key seeded in role_presets, since that is where
    // its rights are listed.
    standIn->putRows("hotel_staff_roles", {QJsonObject{{"id", "r1"}, {"provider_id", kPid},
                                                       {"employee_id", id}, {"role", "reception"}}});
    return signedIn(email, password);
  }
};

// Follows the accepting switch from the seeded value to off, then checks room counts by day and
// the limits of a receptionist's rights.
TEST_F(MarketStandInTest, ListingAndAcceptingSwitch) {
  ZvData d = test::await(HotelZvService::load(kPid));
  EXPECT_EQ(d.providerStatus, "pending");
  EXPECT_TRUE(d.accepting);
  // The seed has a provider but no property record, so the listing loads with its room types and
  // reports the property as absent.
  EXPECT_FALSE(d.propertyPresent);
  ASSERT_EQ(d.types.size(), 1);
  EXPECT_EQ(d.types[0].total, 3);

  test::run(HotelZvService::setAccepting(kPid, false));
  // The switch is read back by two routes, the full listing and the short provider state, so that
  // neither can keep showing the old value.
  d = test::await(HotelZvService::load(kPid));
  EXPECT_FALSE(d.accepting);
  EXPECT_FALSE(test::await(HotelZvService::providerState(kPid)).accepting);

  const auto avail = test::await(HotelZvService::availability(kPid, QDate::currentDate()));
  ASSERT_EQ(avail.size(), 1);
  // Entries count days from the date asked for. Today lies before the check-in, so all 3 rooms are
  // free. value() gives a default when an entry is missing, so a short answer fails the check
  // instead of stopping the program.
  EXPECT_EQ(avail[0].free.value(0), 3);
  EXPECT_EQ(avail[0].free.value(3), 2); // the confirmed booking holds a room from day 3

  // A receptionist reads the listing but may not switch it.
  as(receptionist());
  EXPECT_EQ(test::await(HotelZvService::load(kPid)).providerName, "فندق النخيل");
  // 42501 is PostgreSQL's code for insufficient privilege, so this checks that the refusal is
  // about rights and not about the value sent.
  EXPECT_EQ(test::errorOf<BackendError>(HotelZvService::setAccepting(kPid, true)).code, "42501");
}

// The desk's answer window is the listing's; the hotel's cancellation gives back what the
// customer paid through the marketplace, and says how much.
TEST_F(MarketStandInTest, AnswerWindowAndCancellationRefund) {
  // The short query and the full listing must agree on the seeded 45 minutes.
  EXPECT_EQ(test::await(HotelZvService::windowMinutes(kPid)), 45);
  EXPECT_EQ(test::await(HotelZvService::load(kPid)).window, 45);

  QList<QJsonObject> bookings = standIn->rows("bookings");
  // This booking has a paid_at like b1, but its payment_method says the money is paid at the
  // hotel. It shows that a payment time alone does not lead to a refund. It is added after b1, so
  // b1 stays the first row for the checks below.
  bookings << QJsonObject{{"id", "b2"}, {"provider_id", kPid}, {"room_type_id", "t1"},
                          {"status", "confirmed"}, {"amount", 200}, {"payment_method", "pay_at_property"},
                          {"paid_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
  standIn->putRows("bookings", bookings);
  // Reception reads the bookings but may not cancel them.
  as(receptionist());
  EXPECT_EQ(test::errorOf<BackendError>(ProviderBookingService::cancelByProvider("b1", "عطل")).code,
            "42501");
  // The row itself is read after the refusal, to show that the booking was left as it was.
  EXPECT_EQ(standIn->rows("bookings").at(0).value("status").toString(), "confirmed");

  as(signedIn(kOwnerEmail, kOwnerPassword));
  const QJsonValue paid = test::await(ProviderBookingService::cancelByProvider("b1", "عطل في التكييف"));
  // The customer gets the full 400 back, not the 360 that would remain after the 10% commission.
  EXPECT_DOUBLE_EQ(paid.toObject().value("refunded").toDouble(), 400);
  const QJsonValue atHotel = test::await(ProviderBookingService::cancelByProvider("b2", "عطل"));
  EXPECT_DOUBLE_EQ(atHotel.toObject().value("refunded").toDouble(), 0);
  const QJsonObject b1 = standIn->rows("bookings").at(0);
  EXPECT_EQ(b1.value("status").toString(), "cancelled");
  EXPECT_EQ(b1.value("cancelled_by").toString(), "provider");
  // A cancelled booking cannot be cancelled a second time. P0001 is the code PostgreSQL gives to
  // an exception raised by a procedure, which sets this refusal apart from the missing right
  // above.
  EXPECT_EQ(test::errorOf<BackendError>(ProviderBookingService::cancelByProvider("b1", "عطل")).code,
            "P0001");
}

// The hotel accepts a request as its outbox sends it, by writing the status on the table; the
// backend stamps when, as the service does. A write it refuses, and a booking no longer waiting
// for the answer, get no stamp.
TEST_F(MarketStandInTest, AnAcceptedRequestIsStampedWithItsTime) {
  QList<QJsonObject> bookings = standIn->rows("bookings");
  // The two requests are alike except for their id, so a different outcome can come only from what
  // is written to them. The seeded b1, already confirmed, serves as the third case.
  for (const char *id : {"r1", "r2"})
    bookings << QJsonObject{{"id", id},
                            {"provider_id", kPid},
                            {"room_type_id", "t1"},
                            {"status", "pending"},
                            {"amount", 200}};
  standIn->putRows("bookings", bookings);
  // One second of slack keeps the lower bound true even if the stamp is stored without its
  // fraction of a second.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  // The reference stays good because this test never calls as(), which would replace the
  // process-wide client.
  BackendClient &owner = *BackendClient::instance();
  const QJsonObject accepted{{"status", "confirmed"}};
  const QJsonObject withAmount{{"status", "confirmed"}, {"amount", 1}};
  test::run(owner.from("bookings").update(accepted).eq("id", "r1").execute());
  // The extra amount makes this write one the backend refuses. The error's code is not compared
  // here; the row is examined below instead.
  test::errorOf<BackendError>(owner.from("bookings").update(withAmount).eq("id", "r2").execute());
  // This write must succeed, since run() would pass an error on, yet it changes no status and so
  // must leave no stamp.
  test::run(owner.from("bookings").update(accepted).eq("id", "b1").execute()); // confirmed already
  // Rows are looked up by id, so the checks do not depend on the order in which the table returns
  // them.
  QHash<QString, QJsonObject> byId;
  for (const QJsonObject &b : standIn->rows("bookings"))
    byId.insert(b.value("id").toString(), b);
  EXPECT_EQ(byId["r1"].value("status").toString(), "confirmed");
  const QDateTime at =
      QDateTime::fromString(byId["r1"].value("accepted_at").toString(), Qt::ISODateWithMs);
  // The check is fatal because comparing an invalid time with the two bounds below would say
  // nothing. The raw text is printed to show what failed to parse.
  ASSERT_TRUE(at.isValid()) << byId["r1"].value("accepted_at").toString().toStdString();
  EXPECT_GE(at, before);
  EXPECT_LE(at, QDateTime::currentDateTimeUtc());
  EXPECT_EQ(byId["r2"].value("status").toString(), "pending");
  // Undefined means that the key is absent from the row, which is stricter than finding a null
  // there.
  EXPECT_TRUE(byId["r2"].value("accepted_at").isUndefined());
  EXPECT_TRUE(byId["b1"].value("accepted_at").isUndefined());
}

// Takes the wallet from 500 to 300 with one accepted withdrawal between refused ones, then checks
// that staff cannot reach it and that their attempt left the balance alone.
TEST_F(MarketStandInTest, WalletWithdrawalsAndAccounts) {
  ZvWallet w = test::await(HotelZvWalletService::load(kPid));
  EXPECT_DOUBLE_EQ(w.balance, 500);
  EXPECT_DOUBLE_EQ(w.minimum, 150);
  EXPECT_DOUBLE_EQ(w.heldNet, 360); // 400 less 10%
  EXPECT_EQ(w.heldCount, 1);
  // Fatal, because accounts[0] is used in the calls below.
  ASSERT_EQ(w.accounts.size(), 1);

  // Too much, below the minimum, or to an account not approved: refused, nothing moves.
  EXPECT_EQ(test::errorOf<BackendError>(HotelZvWalletService::withdraw(kPid, 600, w.accounts[0])).code, "P0001");
  EXPECT_EQ(test::errorOf<BackendError>(HotelZvWalletService::withdraw(kPid, 100, w.accounts[0])).code, "P0001");
  // 200 lies between the minimum of 150 and the balance of 500, so the account is the only
  // possible ground for this refusal.
  EXPECT_EQ(test::errorOf<BackendError>(
                HotelZvWalletService::withdraw(kPid, 200, ZvAccount{"غيره", "99", false})).code,
            "P0001");
  test::run(HotelZvWalletService::withdraw(kPid, 200, w.accounts[0]));
  // Asking for other payout accounts only files a request. It comes back below as a pending change
  // with both accounts in it.
  test::run(HotelZvWalletService::requestAccounts(
      kPid, {ZvAccount{"الجمهورية", "11", true}, ZvAccount{"التجارة", "22", false}}));
  w = test::await(HotelZvWalletService::load(kPid));
  EXPECT_DOUBLE_EQ(w.balance, 300);
  // One row numbered 1 shows that the three refused attempts neither left a withdrawal behind nor
  // used up a number.
  ASSERT_EQ(w.withdrawals.size(), 1);
  EXPECT_EQ(w.withdrawals[0].seq, 1);
  EXPECT_EQ(w.withdrawals[0].status, "pending");
  // Fatal, because the next line reads through pendingChange.
  ASSERT_TRUE(w.pendingChange);
  EXPECT_EQ(w.pendingChange->size(), 2);

  // The wallet is the owner's: staff can neither read it nor ask for money.
  as(receptionist());
  EXPECT_THROW(test::await(HotelZvWalletService::load(kPid)), BackendError);
  // The account comes from the owner's earlier load and was accepted for the same amount before,
  // so what is refused here is the user and not the request.
  EXPECT_EQ(test::errorOf<BackendError>(HotelZvWalletService::withdraw(kPid, 200, w.accounts[0])).code,
            "42501");
  as(signedIn(kOwnerEmail, kOwnerPassword));
  EXPECT_DOUBLE_EQ(test::await(HotelZvWalletService::load(kPid)).balance, 300);
}

} // namespace

// Saves a property and a room type as the owner, reads both back through the listing, then repeats
// the calls with one thing wrong in each.
TEST_F(MarketStandInTest, PropertyAndRoomTypeSavedForReview) {
  // A photo goes up to storage and its link comes back in the listing.
  const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(64, 'j');
  // The returned link goes into the property form below and must come back unchanged, which ties
  // the upload to the saved listing.
  const QString link = test::await(HotelZvService::uploadPhoto(HotelZvService::kPropertyPhotos, kPid, jpeg, 0));
  HotelZvService::PropertyForm p;
  p.desc = u"فندق هادئ قرب البحر"_s;
  p.city = u"طرابلس"_s;
  p.stars = 4;
  p.lat = 32.8872;
  p.lng = 13.1913;
  p.amenities = {u"مسبح"_s, u"خدمة خاصة"_s};
  p.photos = {link};
  test::run(HotelZvService::saveProperty(kPid, p));

  HotelZvService::TypeForm t;
  t.name = u"جناح"_s;
  // A price with a fraction shows that saving does not round to whole units.
  t.price = 350.5;
  t.cap = 3;
  t.children = 1;
  t.in = u"14:00"_s;
  t.photos = {u"%1/a.jpg"_s.arg(kPid)};
  test::run(HotelZvService::saveType(kPid, t));

  const ZvData d = test::await(HotelZvService::load(kPid));
  EXPECT_TRUE(d.propertyPresent);
  EXPECT_EQ(d.approval, u"pending"_s); // sent for review
  EXPECT_EQ(d.description, p.desc);
  EXPECT_EQ(d.stars, 4);
  // Compared exactly, so the latitude must survive saving and loading without being rounded.
  EXPECT_EQ(d.lat, 32.8872);
  EXPECT_EQ(d.amenities, p.amenities); // a label outside the list survives
  EXPECT_EQ(d.photos, QStringList{link});
  // The seeded type stays and the new one follows it. The check is fatal because the next line
  // takes a reference to the second entry.
  ASSERT_EQ(d.types.size(), 2);
  const ZvType &suite = d.types[1];
  EXPECT_EQ(suite.name, u"جناح"_s);
  EXPECT_DOUBLE_EQ(suite.price, 350.5);
  EXPECT_EQ(suite.approval, u"pending"_s);
  EXPECT_EQ(suite.photos, t.photos);

  // Without a location, or from a user without the settings right: refused.
  p.lat.reset();
  // Only the latitude was cleared from a form that was accepted before, so half a location is
  // enough to be refused. 22023 is PostgreSQL's code for an invalid parameter value.
  EXPECT_EQ(test::errorOf<BackendError>(HotelZvService::saveProperty(kPid, p)).code, "22023");
  as(receptionist());
  // The same form was accepted from the owner, so only the caller's rights can explain the
  // refusal.
  EXPECT_EQ(test::errorOf<BackendError>(HotelZvService::saveType(kPid, t)).code, "42501");
}
