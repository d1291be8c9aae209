/*
 * Checks how the marketplace listing and wallet services read replies, build calls and word their
 * errors. The parser tests feed JSON straight into the data types, while the call tests script a
 * reply, await the service and compare the parameters it sent. Photo upload and wallet loading
 * also need a fake backend, installed before the calls and taken out at the end of the test. Much
 * of the checking concerns fallbacks: numbers sent as text, missing or null fields, and values out
 * of range.
 */
#include "features/marketplace/hotel_zv_service.h"
#include "features/marketplace/hotel_zv_wallet_service.h"

#include "platform/backend/backend_client.h"
#include "platform/backend/backend_error.h"
#include "support/fake_backend.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Text that is not a JSON object gives an empty object without an error, so a typo in a case shows
// up as missing fields.
QJsonObject obj(const char *json) {
  return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(HotelZvService, WindowMinutesTakesFifteenOrMore) {
  // Numbers may come as text and lose their fraction, so "30" and 30.9 both give 30. Anything
  // under 15 or unreadable gives 180: 14 falls back, 15 is kept.
  const QList<std::pair<QJsonValue, std::optional<int>>> cases = {
      {14, 180}, {15, 15}, {"30", 30}, {30.9, 30}, {QJsonValue(), 180}, {-5, 180}, {"abc", 180}};
  for (const auto &[reply, want] : cases) {
    // A new script for each case, so last() can only find the call of that case.
    test::ScriptedRpc rpc;
    rpc.reply("hotel_zv_window_get", reply);
    EXPECT_EQ(test::await(HotelZvService::windowMinutes("h1")), want) << reply.toVariant().toString().toStdString();
    EXPECT_EQ(rpc.last("hotel_zv_window_get"), (QJsonObject{{"p_pid", "h1"}}));
  }
  test::ScriptedRpc rpc;
  // A refused call gives no value at all, which keeps "could not ask" apart from the default of
  // 180.
  rpc.refuse("hotel_zv_window_get", "OFFLINE", "OFFLINE");
  EXPECT_EQ(test::await(HotelZvService::windowMinutes("h1")), std::nullopt);
}

TEST(HotelZvService, ListingParser) {
  struct Case {
    const char *name;
    const char *json;
    std::function<void(const ZvData &)> check;
  };
  const QList<Case> cases = {
      {"no property", R"({"provider":{"city":"طرابلس","status":"active"}})",
       [](const ZvData &d) {
         // Three stars is the value for a listing with no property object. A property that merely
         // lacks its stars gets 1, as the next case shows.
         EXPECT_EQ(d.stars, 3);
         EXPECT_FALSE(d.lat);
         EXPECT_FALSE(d.lng);
         EXPECT_EQ(d.approval, "pending");
         EXPECT_FALSE(d.propertyPresent);
         EXPECT_EQ(d.city, "طرابلس");
         EXPECT_EQ(d.window, 180);
         EXPECT_TRUE(d.accepting);
       }},
      {"property without stars", R"({"property":{"city":"بنغازي","lat":"32.1"},"window":0})",
       [](const ZvData &d) {
         EXPECT_EQ(d.stars, 1);
         EXPECT_TRUE(d.propertyPresent);
         EXPECT_EQ(d.city, "بنغازي");
         // A coordinate sent as text is still read, while a missing one stays empty and does not
         // become 0.
         EXPECT_DOUBLE_EQ(d.lat.value_or(0), 32.1);
         EXPECT_FALSE(d.lng);
         EXPECT_EQ(d.window, 180);
       }},
      {"stars 9, window 45, visible text", R"({"property":{"stars":9},"window":45,"visible":"true","provider":{"accepting":null}})",
       [](const ZvData &d) {
         // Stars are capped at 5, so 9 comes down to 5.
         EXPECT_EQ(d.stars, 5);
         EXPECT_EQ(d.window, 45);
         // The text "true" is not taken as true here; the next case sends a real boolean and is
         // visible.
         EXPECT_FALSE(d.visible);
         // A null, like a missing field, leaves accepting on; an explicit false turns it off.
         EXPECT_TRUE(d.accepting);
       }},
      {"accepting false, visible true", R"({"provider":{"accepting":false,"reason":"x"},"visible":true})",
       [](const ZvData &d) {
         EXPECT_FALSE(d.accepting);
         EXPECT_TRUE(d.visible);
         // The provider's reason and the property's are kept apart, so one does not fill in for
         // the other.
         EXPECT_EQ(d.providerReason, "x");
         EXPECT_FALSE(d.propertyReason);
       }},
      {"types", R"({"types":[{"id":7,"name":"مزدوجة","price":"120.5","rooms":3,"active":false},{"id":"b","total":0}]})",
       [](const ZvData &d) {
         ASSERT_EQ(d.types.size(), 2);
         const ZvType &a = d.types[0];
         // Ids may arrive as numbers and are kept as text.
         EXPECT_EQ(a.id, "7");
         EXPECT_DOUBLE_EQ(a.price, 120.5);
         EXPECT_EQ(a.rooms, 3);
         // A missing total stays empty, whereas the second type's total of 0 is kept as a real 0.
         // Missing rooms, by contrast, become 0.
         EXPECT_FALSE(a.total);
         EXPECT_EQ(a.approval, "pending");
         EXPECT_FALSE(a.active);
         EXPECT_FALSE(a.ready());
         EXPECT_EQ(d.types[1].total, 0);
         EXPECT_EQ(d.types[1].rooms, 0);
         EXPECT_FALSE(d.types[1].ready());
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.check(ZvData::from(obj(c.json)));
  }
}

TEST(HotelZvService, ExtraAndAvailabilityParsers) {
  const ZvExtra x = ZvExtra::from(obj(
      R"({"days":0,"types":[{"id":"a","discount":"12.5","bedrooms":null},{"id":"b","discount":"abc","bathrooms":"2"},{"id":"a","discount":5}]})"));
  EXPECT_EQ(x.policy, "no_refund");
  // Zero days is a real value and must not be confused with null, which leaves the days empty.
  EXPECT_EQ(x.days, 0);
  EXPECT_DOUBLE_EQ(x.types.value("a").discount, 5); // a later item replaces an earlier one
  // An unreadable discount becomes 0 and the rest of the item is still used, here the bathrooms
  // sent as text.
  EXPECT_DOUBLE_EQ(x.types.value("b").discount, 0);
  EXPECT_EQ(x.types.value("b").bathrooms, 2);
  // The later item for "a" has no bedrooms field, and nothing is carried over from the one it
  // replaced.
  EXPECT_FALSE(x.types.value("a").bedrooms);
  EXPECT_FALSE(ZvExtra::from(obj(R"({"days":null})")).days);
  EXPECT_DOUBLE_EQ(ZvTypeExtra::from(obj(R"({"discount":"12.5"})")).discount, 12.5);

  test::ScriptedRpc rpc;
  rpc.reply("hotel_zv_availability",
            QJsonArray{obj(R"({"id":1,"name":"مفردة","total":"4","free":[4,"3",2.7]})")});
  const auto rows = test::await(HotelZvService::availability("h1", QDate(2026, 3, 7)));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].total, 4);
  // Each entry is read by itself, as number or text, and cut to a whole number: 2.7 gives 2.
  EXPECT_EQ(rows[0].free, (QList<int>{4, 3, 2}));
  EXPECT_TRUE(rows[0].accepting);
  // The date goes out as year-month-day, and 14 days are asked for when the caller names no
  // length.
  EXPECT_EQ(rpc.last("hotel_zv_availability"),
            (QJsonObject{{"p_pid", "h1"}, {"p_from", "2026-03-07"}, {"p_days", 14}}));

  // An array where the listing object belongs makes load throw; it does not return a listing made
  // of defaults.
  rpc.reply("hotel_zv_get", QJsonArray{});
  EXPECT_THROW(test::await(HotelZvService::load("h1")), std::exception);
}

TEST(HotelZvService, WritesSendTheirParameters) {
  test::ScriptedRpc rpc;
  for (const char *n : {"hotel_zv_type_flags", "hotel_zv_set_accepting", "hotel_zv_set_cancellation"})
    rpc.reply(n, QJsonValue());
  // A flag left unset is sent as an explicit null. The comparison covers the whole object, so
  // leaving the key out would fail the test.
  test::await(HotelZvService::typeFlags("h1", "t1", std::nullopt, true));
  EXPECT_EQ(rpc.last("hotel_zv_type_flags"),
            (QJsonObject{{"p_pid", "h1"}, {"p_id", "t1"}, {"p_active", QJsonValue()}, {"p_accepting", true}}));
  test::await(HotelZvService::setAccepting("h1", false));
  EXPECT_EQ(rpc.last("hotel_zv_set_accepting"), (QJsonObject{{"p_pid", "h1"}, {"p_on", false}}));
  test::await(HotelZvService::setCancellation("h1", "flexible", std::nullopt));
  EXPECT_EQ(rpc.last("hotel_zv_set_cancellation"),
            (QJsonObject{{"p_pid", "h1"}, {"p_policy", "flexible"}, {"p_days", QJsonValue()}}));
}

TEST(HotelZvService, PhotosGoUpWithTheirRealType) {
  auto *backend = new test::FakeBackend;
  BackendClient::setInstance(backend);
  // The type is told from the leading bytes, since the caller passes no name or type. It decides
  // the ending of the key, and the last argument becomes the number before it.
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + "rest";
  const QByteArray jpg = QByteArray::fromHex("ffd8ffe0") + "rest";
  test::await(HotelZvService::uploadPhoto(HotelZvService::kRoomPhotos, "h1", png, 0));
  test::await(HotelZvService::uploadPhoto(HotelZvService::kRoomPhotos, "h1", jpg, 1));
  ASSERT_EQ(backend->files.size(), 2);
  QStringList keys = backend->files.keys();
  // The checks below take the first upload to be the first key in sorted order.
  keys.sort();
  EXPECT_TRUE(keys[0].startsWith("room-photos/h1/") && keys[0].endsWith("_0.png")) << keys[0].toStdString();
  EXPECT_TRUE(keys[1].endsWith("_1.jpg")) << keys[1].toStdString();
  // Anything else, or too large, is refused before it is sent.
  for (const QByteArray &bad : {QByteArray("GIF89a..."), png + QByteArray(8 * 1024 * 1024, 'x')}) {
    // The second input starts as a valid PNG but is 12 bytes over 8 MiB, so it is its size that
    // gets it refused.
    try {
      test::await(HotelZvService::uploadPhoto(HotelZvService::kRoomPhotos, "h1", bad, 2));
      ADD_FAILURE() << "not refused";
    } catch (...) {
      const QString why = HotelZvService::zvErr(std::current_exception());
      EXPECT_TRUE(why.contains("JPEG") || why.contains("8")) << why.toStdString();
    }
  }
  EXPECT_EQ(backend->files.size(), 2);
  // A full address is returned unchanged, while a path inside the bucket is turned into something
  // else.
  EXPECT_EQ(HotelZvService::photoUrl("room-photos", "https://x/y.jpg"), "https://x/y.jpg");
  EXPECT_NE(HotelZvService::photoUrl("room-photos", "h1/a.jpg"), "h1/a.jpg");
  BackendClient::setInstance(nullptr);
}

TEST(HotelZvService, ErrorSentences) {
  // Taking the error by its own type keeps that type inside the exception pointer, and zvErr picks
  // its sentence by it.
  const auto err = [](auto e) { return HotelZvService::zvErr(std::make_exception_ptr(e)); };
  EXPECT_EQ(err(BackendError("x", "OFFLINE")), "هذا القسم يحتاج اتصالًا بالإنترنت.");
  // A server message is shown as it stands; an empty one gives the general sentence.
  EXPECT_EQ(err(BackendError("", "P0001")), "تعذّر تنفيذ العملية");
  EXPECT_EQ(err(BackendError("مرفوض", "P0001")), "مرفوض");
  EXPECT_EQ(err(BackendStorageError("x", "413")), "تعذّر رفع الصورة، تحقق من الاتصال وحجمها.");
  EXPECT_EQ(err(BackendNetworkError("x")), "تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت");
}

TEST(HotelZvWallet, WithdrawalAndAccountChecks) {
  struct Case {
    const char *typed;
    double balance;
    std::optional<QString> error;
  };
  const QString tooMuch = "المبلغ أكبر من رصيدك القابل للسحب";
  const QString bad = "اكتب مبلغًا صحيحًا";
  // The minimum is 100 and a comma works as the decimal point, so "150,5" passes. With a balance
  // of 200, 200.003 is let through but 200.01 is too much. Zero counts as an invalid amount, not
  // as one below the minimum.
  const QList<Case> cases = {
      {"150,5", 200, std::nullopt}, {"100", 200, std::nullopt}, {"99.99", 200, "الحد الأدنى للسحب 100.00 د.ل"},
      {"200.003", 200, std::nullopt}, {"200.01", 200, tooMuch}, {"150", 0, tooMuch},
      {"", 200, bad}, {"abc", 200, bad}, {"0", 200, bad}, {" 120 ", 200, std::nullopt}};
  for (const Case &c : cases)
    EXPECT_EQ(HotelZvWalletService::amountError(c.typed, c.balance, 100), c.error) << c.typed;
  EXPECT_EQ(HotelZvWalletService::accountsError("", "1", "", ""), "اسم المصرف ورقم الحساب مطلوبان");
  // The second account must be given whole or left out. Spaces count as empty, so a name with a
  // blank number is refused, while two blanks are accepted.
  EXPECT_EQ(HotelZvWalletService::accountsError("ج", "1", "ت", " "),
            "أكمل بيانات الحساب البديل أو اتركها فارغة");
  EXPECT_EQ(HotelZvWalletService::accountsError("ج", "1", " ", ""), std::nullopt);
}

TEST(HotelZvWallet, LoadReadsTheTablesAndFallsBack) {
  auto *backend = new test::FakeBackend;
  BackendClient::setInstance(backend);
  test::ScriptedRpc rpc;
  rpc.reply("get_provider_held_funds", obj(R"({"net":"450.5","count":3.7})"));
  // A negative minimum is not used, and 100 takes its place.
  backend->tables["platform_settings"] = {obj(R"({"provider_min_withdrawal":-3})")};
  // The primary account stands second in the table but must come first in the result, and the row
  // of h2 must not appear.
  backend->tables["provider_bank_accounts"] = {
      obj(R"({"provider_id":"h1","bank_name":"التجارة","account_number":"2","is_primary":false})"),
      obj(R"({"provider_id":"h1","bank_name":"الجمهورية","account_number":"1","is_primary":true})"),
      obj(R"({"provider_id":"h2","bank_name":"غيره","account_number":"9","is_primary":true})")};
  backend->tables["withdrawal_requests"] = {
      obj(R"({"provider_id":"h1","sequence_number":4,"amount":"300","status":"approved","requested_at":"2026-01-02T10:00:00Z","receipt_path":"h1/r.png"})")};
  const ZvWallet w = test::await(HotelZvWalletService::load("h1"));
  EXPECT_DOUBLE_EQ(w.balance, 0); // no balance row
  EXPECT_DOUBLE_EQ(w.heldNet, 450.5);
  EXPECT_EQ(w.heldCount, 3);
  EXPECT_DOUBLE_EQ(w.minimum, 100);
  ASSERT_EQ(w.accounts.size(), 2);
  EXPECT_TRUE(w.accounts[0].primary);
  EXPECT_FALSE(w.pendingChange);
  ASSERT_EQ(w.withdrawals.size(), 1);
  EXPECT_EQ(w.withdrawals[0].seq, 4);
  EXPECT_EQ(w.withdrawals[0].receipt, "h1/r.png");
  EXPECT_TRUE(w.withdrawals[0].at);

  // Unlike a missing balance row, which reads as 0, a refusal here fails the whole load, and the
  // caller gets the backend's error.
  rpc.refuse("get_provider_held_funds", "ليس المالك", "42501");
  EXPECT_THROW(test::await(HotelZvWalletService::load("h1")), BackendError);
  BackendClient::setInstance(nullptr);
}

} // namespace
