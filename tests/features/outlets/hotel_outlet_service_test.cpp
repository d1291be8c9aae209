/*
 * Reads outlet records from hand-made JSON and runs the outlet service's operations without a
 * server. Record readers such as HOutlet::from get their JSON directly, while each service call
 * goes to a test::ScriptedRpc that gives back a prepared answer and records the procedure name and
 * parameters. Most checks sit in tables of lambdas that a loop runs under SCOPED_TRACE, so a
 * failure names its case. A reply of the wrong shape has to surface as reply::FormatError, and the
 * last test follows failures through HotelOutletService::err to the sentence the user sees.
 */
#include "features/outlets/hotel_outlet_service.h"

#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The records, read from one reply each: defaults, kinds, and a wrong kind
// anywhere failing the whole read.
TEST(OutletRecords, ReadingRules) {
  // Each check is a void lambda, so an ASSERT inside it leaves just that lambda; the loop below
  // still goes on to the remaining cases.
  struct Case {
    const char *name;
    std::function<void()> check;
  };
  const QList<Case> cases = {
      {"outlet defaults",
       [] {
         // A numeric id is turned into text, 12 into "12". A missing name reads as the four
         // letters "null", not as an empty string, and a missing level falls back to "view", which
         // allows neither selling nor managing.
         const HOutlet o = HOutlet::from(QJsonObject{{"id", 12}});
         EXPECT_EQ(o.id, u"12"_s);
         EXPECT_EQ(o.name, u"null"_s);
         EXPECT_EQ(o.level, u"view"_s);
         EXPECT_EQ(o.icon, u"🏷️"_s);
         EXPECT_FALSE(o.canSell() || o.canManage());
         EXPECT_TRUE(o.active);
         EXPECT_TRUE(o.mods.isEmpty());
         EXPECT_FALSE(o.color || o.treasuryId);
       }},
      {"outlet levels and active",
       [] {
         // Levels include the lower ones: "manage" may also sell, but "sell" may not manage.
         EXPECT_TRUE(HOutlet::from(QJsonObject{{"level", "sell"}}).canSell());
         EXPECT_FALSE(HOutlet::from(QJsonObject{{"level", "sell"}}).canManage());
         EXPECT_TRUE(HOutlet::from(QJsonObject{{"level", "manage"}}).canSell());
         // Only a JSON false switches an outlet off. Null and the text "false" leave it active, so
         // a loosely typed reply doesn't hide an outlet.
         EXPECT_TRUE(HOutlet::from(QJsonObject{{"active", QJsonValue()}}).active);
         EXPECT_TRUE(HOutlet::from(QJsonObject{{"active", "false"}}).active);
         EXPECT_FALSE(HOutlet::from(QJsonObject{{"active", false}}).active);
         // Entries that aren't text are kept and converted, so the number 3 becomes "3" beside the
         // Arabic word.
         EXPECT_EQ(HOutlet::from(QJsonObject{{"mods", QJsonArray{"حار", 3}}}).mods,
                   (QStringList{u"حار"_s, u"3"_s}));
       }},
      {"list flags and svc_off",
       [] {
         // These flags work the other way round from active: they need a JSON true, and the text
         // "true" counts as false, so a right isn't granted by a value of the wrong kind. The
         // switched-off services form a set, in which the number 5 is kept as "5".
         const HOutletList l = HOutletList::from(QJsonObject{
             {"can_manage_all", "true"}, {"accounting", true}, {"svc_off", QJsonArray{"gpay", 5}}});
         EXPECT_FALSE(l.canManageAll);
         EXPECT_TRUE(l.accounting);
         EXPECT_EQ(l.svcOff, (QSet<QString>{u"gpay"_s, u"5"_s}));
         EXPECT_TRUE(l.outlets.isEmpty());
       }},
      {"money forms",
       [] {
         // Money is held as whole thousandths, so 12.5 becomes 12500 whether it arrives as text or
         // as a number.
         EXPECT_EQ(HOItem::from(QJsonObject{{"price", "12.5"}}).price, 12500);
         EXPECT_EQ(HOItem::from(QJsonObject{{"price", 12.5}}).price, 12500);
         // Half a thousandth rounds up: 0.0005 × 1000 is 0.5, which gives 1 rather than 0.
         EXPECT_EQ(HOItem::from(QJsonObject{{"price", "0.0005"}}).price, 1);
         EXPECT_EQ(HOItem::from(QJsonObject{}).price, 0);
       }},
      {"item deletion marker",
       [] {
         EXPECT_TRUE(HOItem::from(QJsonObject{{"name", "شاي ⟨محذوف⟩"}}).removed());
         // The opening bracket followed by the word is enough to mark an item as deleted; the
         // closing bracket may be missing. The word without the bracket is an ordinary part of a
         // name, as the next check shows.
         EXPECT_TRUE(HOItem::from(QJsonObject{{"name", "شاي ⟨محذوف"}}).removed());
         EXPECT_FALSE(HOItem::from(QJsonObject{{"name", "شاي محذوف"}}).removed());
       }},
      {"sale defaults",
       [] {
         // The single empty line object is there to show a line's own default: a quantity of 1,
         // not 0.
         const HOSale s = HOSale::from(QJsonObject{{"lines", QJsonArray{QJsonObject{}}}});
         EXPECT_FALSE(s.received.has_value());
         EXPECT_EQ(s.total, 0);
         EXPECT_EQ(s.lines.at(0).qty, 1);
         EXPECT_FALSE(s.hotelName || s.hotelPhone || s.hotelAddress);
         EXPECT_FALSE(s.createdAt.has_value());
         EXPECT_FALSE(s.isVoid());
         // An amount received of 0 is a real value and differs from a missing one, which leaves
         // the optional empty.
         EXPECT_EQ(HOSale::from(QJsonObject{{"received", 0}}).received, 0);
         EXPECT_TRUE(HOSale::from(QJsonObject{{"status", "void"}}).isVoid());
       }},
      {"sale hotel and time",
       [] {
         const HOSale s = HOSale::from(
             QJsonObject{{"hotel", QJsonObject{{"name", "فندق"}, {"phone", "091"}}},
                         {"created_at", "2026-03-01T08:05:00.123456+00:00"}});
         EXPECT_EQ(s.hotelName, u"فندق"_s);
         EXPECT_EQ(s.hotelPhone, u"091"_s);
         EXPECT_FALSE(s.hotelAddress.has_value());
         ASSERT_TRUE(s.createdAt.has_value());
         // The six decimals are cut to milliseconds, .123456 to 123. Comparing in UTC keeps the
         // result the same whatever time zone the device runs in.
         EXPECT_EQ(s.createdAt->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(8, 5, 0, 123), Qt::UTC));
       }},
      {"appointment duration",
       [] {
         EXPECT_EQ(HOAppt::from(QJsonObject{}).duration, 30);
         // Fractions of a minute are dropped, not rounded: 45.9 gives 45, where rounding would
         // give 46.
         EXPECT_EQ(HOAppt::from(QJsonObject{{"duration", 45.9}}).duration, 45);
       }},
      {"shift times and day count",
       [] {
         // A shift without an opening time takes the moment of reading. The lower bound is
         // therefore taken before the read, with one second of slack.
         const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
         const HOShift open = HOShift::from(QJsonObject{{"shift_count", 4}});
         EXPECT_FALSE(open.closedAt.has_value());
         EXPECT_GE(open.openedAt, before);
         // The reply did carry shift_count 4, but it is ignored without "day": true; the same
         // number counts in the day statement two checks below.
         EXPECT_EQ(open.shiftCount, 0);
         EXPECT_EQ(open.outlet, u""_s);
         EXPECT_EQ(HOShift::from(QJsonObject{{"day", true}, {"shift_count", 4}}).shiftCount, 4);
         // A time that can't be parsed doesn't fail the read, unlike the wrong kinds listed
         // further down.
         EXPECT_EQ(HOShift::from(QJsonObject{{"first_sale", "not a time"}}).count, 0);
       }},
      {"report lists",
       [] {
         const HOReport r = HOReport::from(QJsonObject{
             {"top_items", QJsonArray{QJsonObject{{"name", "شاي"}, {"amount", 3.5}}}}});
         // Report rows stay plain JSON maps, so their amounts are still in the reply's units: 3.5
         // here, not 3500.
         EXPECT_EQ(r.topItems.at(0).value("amount").toDouble(), 3.5);
         EXPECT_TRUE(r.byOutlet.isEmpty());
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }

  // Wrong kinds fail the whole read.
  const QList<std::pair<const char *, std::function<void()>>> bad = {
      {"money text", [] { HOItem::from(QJsonObject{{"price", "abc"}}); }},
      {"money in a line", [] { HOSale::from(QJsonObject{{"lines", QJsonArray{QJsonObject{{"amount", true}}}}}); }},
      {"text or null given a number", [] { HOutlet::from(QJsonObject{{"color", 5}}); }},
      {"count given text", [] { HOShift::from(QJsonObject{{"count", "3"}}); }},
      {"map list with a number", [] { HOShift::from(QJsonObject{{"parts", QJsonArray{1}}}); }},
      {"text list given a map", [] { HOutlet::from(QJsonObject{{"mods", QJsonObject{}}}); }},
      {"hotel not a map", [] { HOSale::from(QJsonObject{{"hotel", "x"}}); }},
      {"outlet in a list not a map",
       [] { HOutletList::from(QJsonObject{{"outlets", QJsonArray{QJsonObject{}, 3}}}); }},
      {"report money", [] { HOReport::from(QJsonObject{{"cash", QJsonArray{}}}); }},
  };
  // What counts as a wrong kind depends on the field. The count refuses the text "3" although a
  // price accepts "12.5", and the colour refuses the number 5 although an id accepts 12. A bad
  // entry deep in a list, such as one line's amount, throws for the whole record instead of being
  // skipped.
  for (const auto &[name, read] : bad) {
    SCOPED_TRACE(name);
    EXPECT_THROW(read(), reply::FormatError);
  }
}

// Every operation against a recording fake: its procedure and its parameters.
TEST(OutletService, ParametersPerOperation) {
  // One operation per case: the fake gives answer when procedure is called, run makes the call,
  // and params is the complete set of parameters expected to have been sent.
  struct Case {
    const char *procedure;
    QJsonValue answer;
    std::function<void()> run;
    QJsonObject params;
  };
  using S = HotelOutletService;
  // A default QJsonValue is JSON null. Among the expected parameters it means that the key is sent
  // with null, which isn't equal to leaving the key out.
  const QJsonValue nul;
  const QJsonObject sale{{"id", "s1"}};
  const QList<Case> outlets = {
      {"hotel_outlet_list", QJsonObject{}, [] { test::await(S::list(u"h1"_s)); },
       {{"p_pid", "h1"}}},
      {"hotel_outlet_save2", QJsonObject{{"id", "o9"}},
       [] {
         // The first empty optional is the id, which marks a new outlet; the other two are the
         // cash box and the footer. All three go out as null.
         S::OutletEdit e{std::nullopt, u"مطعم"_s, u"REST"_s, u"items"_s, u"🍽️"_s, u"#D97706"_s,
                         std::nullopt, std::nullopt, true, true};
         EXPECT_EQ(test::await(S::saveOutlet(u"h1"_s, e)).id, u"o9"_s);
       },
       {{"p_pid", "h1"}, {"p_id", nul}, {"p_name", "مطعم"}, {"p_code", "REST"},
        {"p_kind", "items"}, {"p_icon", "🍽️"}, {"p_color", "#D97706"}, {"p_treasury", nul},
        {"p_footer", nul}, {"p_active", true}, {"p_auto", true}}},
      {"hotel_outlet_set_svc", nul,
       [] { test::await(S::setSvc(u"h1"_s, {u"gpay"_s, u"sadad"_s})); },
       {{"p_pid", "h1"}, {"p_off", QJsonArray{"gpay", "sadad"}}}},
      {"hotel_outlet_staff_list", QJsonObject{}, [] { test::await(S::staffList(u"h1"_s)); },
       {{"p_pid", "h1"}}},
      {"hotel_outlet_staff_set", nul,
       [] { test::await(S::staffSet(u"o1"_s, u"e1"_s, std::nullopt)); },
       {{"p_outlet", "o1"}, {"p_employee", "e1"}, {"p_role", nul}}},
      {"hotel_outlet_mods_set", nul, [] { test::await(S::setMods(u"o1"_s, {u"حار"_s})); },
       {{"p_outlet", "o1"}, {"p_mods", QJsonArray{"حار"}}}},
  };
  const QList<Case> catalogue = {
      {"hotel_outlet_items", QJsonArray{}, [] { test::await(S::items(u"o1"_s)); },
       {{"p_outlet", "o1"}}},
      {"hotel_outlet_item_save", nul,
       [] {
         // The price leaves in the reply's units again: 12500 thousandths are sent as 12.5. The
         // empty description goes out as "", while the empty optionals for id and duration go out
         // as null.
         test::await(S::saveItem(u"o1"_s, {std::nullopt, u"مشروبات"_s, u"شاي"_s, u"🍵"_s, u""_s,
                                           12500, std::nullopt, true}));
       },
       {{"p_outlet", "o1"}, {"p_id", nul}, {"p_category", "مشروبات"}, {"p_name", "شاي"},
        {"p_emoji", "🍵"}, {"p_desc", ""}, {"p_price", 12.5}, {"p_duration", nul},
        {"p_active", true}}},
      {"hotel_outlet_item_delete", nul, [] { test::await(S::deleteItem(u"i1"_s)); },
       {{"p_id", "i1"}}},
      {"hotel_outlet_category_delete", nul,
       [] { EXPECT_EQ(test::await(S::deleteCategory(u"o1"_s, u"حلويات"_s)), 0); },
       {{"p_outlet", "o1"}, {"p_category", "حلويات"}}},
      {"hotel_outlet_import", 2.9,
       [] {
         // The answer 2.9 is cut to a whole count of 2.
         EXPECT_EQ(test::await(S::importMenu(u"o1"_s, {{u"مشروبات"_s, {{u"شاي"_s, u"🍵"_s, u""_s}}}})), 2);
       },
       {{"p_outlet", "o1"},
        {"p_cats", QJsonArray{QJsonObject{
                       {"category", "مشروبات"},
                       {"items", QJsonArray{QJsonObject{
                                     {"name", "شاي"}, {"emoji", "🍵"}, {"description", ""}}}}}}}}},
  };
  const QList<Case> selling = {
      {"hotel_outlet_inhouse", QJsonArray{}, [] { test::await(S::inhouse(u"h1"_s)); },
       {{"p_pid", "h1"}}},
      {"hotel_outlet_sale", sale,
       [] {
         // Apart from received, the request keeps its defaults, which the expected parameters
         // spell out: payment "cash", empty table and note, not outside, the rest null. Setting
         // received to 0 shows that zero is sent as 0 and not mistaken for "not given".
         S::SaleAsk a;
         a.received = 0;
         // A line without modifiers sends no "mods" key at all, whereas the second line sends its
         // list.
         test::await(S::sale(u"o1"_s, {{u"i1"_s, {}, 2}, {u"i2"_s, {u"حار"_s}, 1}}, a));
       },
       {{"p_outlet", "o1"},
        {"p_items", QJsonArray{QJsonObject{{"id", "i1"}, {"qty", 2}},
                               QJsonObject{{"id", "i2"}, {"qty", 1}, {"mods", QJsonArray{"حار"}}}}},
        {"p_pay", "cash"}, {"p_svc", nul}, {"p_ref", nul}, {"p_stay", nul}, {"p_table", ""},
        {"p_note", ""}, {"p_received", 0}, {"p_outside", false}, {"p_guest", nul}}},
      {"hotel_outlet_sale_get", sale, [] { test::await(S::saleGet(u"s1"_s)); }, {{"p_sale", "s1"}}},
      {"hotel_outlet_sales_list", QJsonArray{},
       [] { test::await(S::salesList(u"o1"_s, QDate(2026, 3, 7))); },
       {{"p_outlet", "o1"}, {"p_date", "2026-03-07"}}},
      {"hotel_outlet_void", nul, [] { test::await(S::voidSale(u"s1"_s, u"خطأ"_s)); },
       {{"p_sale", "s1"}, {"p_reason", "خطأ"}}},
  };
  // A null answer is valid for two of these: for the current shift it means that none is open, and
  // the shift list reads it as an empty list.
  const QList<Case> shifts = {
      {"hotel_outlet_shift_current", nul,
       [] { EXPECT_FALSE(test::await(S::shiftCurrent(u"o1"_s)).has_value()); },
       {{"p_outlet", "o1"}}},
      {"hotel_outlet_shift_open", QJsonObject{}, [] { test::await(S::shiftOpen(u"o1"_s)); },
       {{"p_outlet", "o1"}}},
      {"hotel_outlet_shift_close", QJsonObject{}, [] { test::await(S::shiftClose(u"o1"_s)); },
       {{"p_outlet", "o1"}}},
      {"hotel_outlet_shift_day", QJsonObject{}, [] { test::await(S::shiftDay(u"o1"_s)); },
       {{"p_outlet", "o1"}}},
      {"hotel_outlet_shift_list", nul,
       [] { EXPECT_TRUE(test::await(S::shiftList(u"o1"_s)).isEmpty()); }, {{"p_outlet", "o1"}}},
  };
  // Dates are sent as year-month-day text without a time, and a report asked for without an outlet
  // sends null for it. The braces given to apptFinish fill payment, amount received, reference and
  // service in that order, so the empty optional there ends up as p_received.
  const QList<Case> reportAndAppts = {
      {"hotel_outlet_report", QJsonObject{},
       [] { test::await(S::report(u"h1"_s, QDate(2026, 3, 1), QDate(2026, 3, 31))); },
       {{"p_pid", "h1"}, {"p_from", "2026-03-01"}, {"p_to", "2026-03-31"}, {"p_outlet", nul}}},
      {"hotel_outlet_appts", QJsonArray{},
       [] { test::await(S::appts(u"o2"_s, QDate(2026, 3, 7))); },
       {{"p_outlet", "o2"}, {"p_date", "2026-03-07"}}},
      {"hotel_outlet_appt_save", nul,
       [] {
         // The deposit is converted like a price, 5000 thousandths to 5, and the missing stay is
         // sent as null.
         test::await(S::apptSave(u"o2"_s, {QDate(2026, 3, 7), 5000, u"علي"_s, u"i9"_s, u""_s,
                                           std::nullopt, u"10:30"_s}));
       },
       {{"p_outlet", "o2"}, {"p_item", "i9"}, {"p_date", "2026-03-07"}, {"p_time", "10:30"},
        {"p_guest", "علي"}, {"p_stay", nul}, {"p_deposit", 5}, {"p_note", ""}}},
      {"hotel_outlet_appt_finish", sale,
       [] { test::await(S::apptFinish(u"a1"_s, {u"svc"_s, std::nullopt, u"R-1"_s, u"sadad"_s})); },
       {{"p_id", "a1"}, {"p_pay", "svc"}, {"p_svc", "sadad"}, {"p_ref", "R-1"},
        {"p_received", nul}}},
      {"hotel_outlet_appt_cancel", nul, [] { test::await(S::apptCancel(u"a1"_s, true)); },
       {{"p_id", "a1"}, {"p_refund", true}}},
  };
  for (const QList<Case> *group : {&outlets, &catalogue, &selling, &shifts, &reportAndAppts})
    for (const Case &c : *group) {
      SCOPED_TRACE(c.procedure);
      // A new fake for each case starts with no recorded calls, so the count below belongs to this
      // operation alone.
      test::ScriptedRpc rpc;
      rpc.reply(QString::fromLatin1(c.procedure), c.answer);
      c.run();
      // Exactly one request is allowed, so a repeated or additional call fails the case. It has to
      // be an ASSERT because the next lines read entry 0, which must exist.
      ASSERT_EQ(rpc.calls.size(), 1);
      EXPECT_EQ(rpc.calls.at(0).first, QString::fromLatin1(c.procedure));
      // The whole object is compared, so a missing, extra or misspelt parameter fails as well as a
      // wrong value.
      EXPECT_EQ(rpc.calls.at(0).second, c.params);
    }
}

// Deleted items still arrive from the server and are dropped by the service, even when more text
// stands between the marker's brackets. The rest covers replies whose outer shape is wrong.
TEST(OutletService, ItemsDropDeletedAndShapesAreChecked) {
  test::ScriptedRpc rpc;
  rpc.reply(u"hotel_outlet_items"_s,
            QJsonArray{QJsonObject{{"id", "a"}, {"name", "شاي"}},
                       QJsonObject{{"id", "b"}, {"name", "قهوة ⟨محذوف 2026⟩"}}});
  const QList<HOItem> items = test::await(HotelOutletService::items(u"o1"_s));
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items.at(0).id, u"a"_s);

  // A null count is refused here, although deleteCategory reads the same null as 0.
  rpc.reply(u"hotel_outlet_import"_s, QJsonValue());
  EXPECT_THROW(test::await(HotelOutletService::importMenu(u"o1"_s, {})), reply::FormatError);
  // An object in place of the list throws too; it isn't taken for an empty menu.
  rpc.reply(u"hotel_outlet_items"_s, QJsonObject{});
  EXPECT_THROW(test::await(HotelOutletService::items(u"o1"_s)), reply::FormatError);
}

TEST(OutletService, ErrSentences) {
  // err takes a std::exception_ptr, so it has to be called inside the catch block, where
  // current_exception still holds the failure. If nothing is thrown, the empty string returned
  // matches none of the expected sentences and the check fails.
  const auto errOf = [](auto &&fail) {
    try {
      fail();
    } catch (...) {
      return HotelOutletService::err(std::current_exception());
    }
    return QString();
  };
  test::ScriptedRpc rpc;
  rpc.refuse(u"hotel_outlet_list"_s, u"لا تملك صلاحية على هذه النقطة."_s, u"42501"_s);
  EXPECT_EQ(errOf([] { test::await(HotelOutletService::list(u"h"_s)); }),
            u"لا تملك صلاحية على هذه النقطة."_s);
  // A refusal with text is shown word for word, as above; one without text gets the general
  // sentence, so the user doesn't see an empty message.
  rpc.refuse(u"hotel_outlet_list"_s, u""_s, u"P0001"_s);
  EXPECT_EQ(errOf([] { test::await(HotelOutletService::list(u"h"_s)); }), u"تعذّر تنفيذ العملية"_s);
  // The list operation wants an object, so this array makes it throw a format error. That isn't a
  // refusal by the server, and it gets the sentence that mentions the connection.
  rpc.reply(u"hotel_outlet_list"_s, QJsonArray{});
  EXPECT_EQ(errOf([] { test::await(HotelOutletService::list(u"h"_s)); }),
            u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s);
  OfflineClient::setOnline([] { return false; });
  EXPECT_EQ(errOf([] { test::await(HotelOutletService::items(u"o"_s)); }),
            u"نقاط الخدمة تحتاج اتصالًا بالإنترنت ليبقى الحساب صحيحًا بين الأجهزة."_s);
  // Being offline stops the operation before any request is made, so nothing reached the fake.
  EXPECT_EQ(rpc.count(u"hotel_outlet_items"_s), 0);
}

} // namespace
