/*
 * Checks how direct-booking settings, booking requests, calendar feeds and channel data are read
 * from JSON, and how the service sends and validates them. Record tests parse small literals,
 * changing one valid request per case. Service tests register a scripted reply by procedure name,
 * await the call, then look at the recorded parameters or the thrown error. The link, contact,
 * import and edit rules are plain functions and are tested without a scripted backend.
 */
#include "features/rates/hotel_direct_service.h"

#include "offline/reply.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Text that does not parse gives an empty object instead of an error, so a typo in a literal would
// show up as default values in the record under test.
QJsonObject json(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A request that reads without failure. Cases alter one field of it, so a failure can be traced to
// that field.
const char *kRequest = R"({"id": 7, "code": "D-7", "type": "Double", "name": "Sara",
  "phone": "0910000000", "status": "pending", "from": "2025-03-01", "to": "2025-03-04",
  "created_at": "2025-02-20T10:00:00Z", "total": 250, "hold": true})";

// Parses the base text anew on each call, so one case's change cannot leak into the next.
QJsonObject request(std::function<void(QJsonObject &)> change) {
  QJsonObject o = json(kRequest);
  change(o);
  return o;
}

TEST(HotelDirectRecords, ReadEachFieldByItsRule) {
  // An empty object is valid input and yields the defaults: off, empty texts, notice 2 and ahead
  // 180.
  const DirectSettings empty = DirectSettings::from({});
  EXPECT_FALSE(empty.on);
  EXPECT_EQ(empty.slug, u""_s);
  EXPECT_EQ(empty.phone, u""_s);
  EXPECT_EQ(empty.notice, 2);
  EXPECT_EQ(empty.ahead, 180);
  // Three kinds of leniency: the text "true" does not switch the setting on, 3.9 is cut to 3
  // rather than rounded to 4, and the number 5 becomes the text "5".
  const DirectSettings odd = DirectSettings::from(json(R"({"on": "true", "notice": 3.9, "slug": 5})"));
  EXPECT_FALSE(odd.on);
  EXPECT_EQ(odd.notice, 3);
  EXPECT_EQ(odd.slug, u"5"_s);

  struct Case {
    const char *what;
    QJsonValue total;
    QJsonValue hold;
    QString to;
    double units;
    bool held;
    qint64 nights;
  };
  // Nights are the days between the two dates: 1 to 4 March gives 3, and equal dates give 0. A
  // total may be a number or numeric text, while anything else counts as 0. Only a real boolean
  // sets hold.
  const Case cases[] = {
      {"number, held", 250, true, "2025-03-04", 250, true, 3},
      {"decimal text", "250.5", true, "2025-03-04", 250.5, true, 3},
      {"text not a number", "abc", true, "2025-03-04", 0, true, 3},
      {"no total, hold as text", QJsonValue::Undefined, "true", "2025-03-01", 0, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const DirectRequest r = DirectRequest::fromJson(request([&](QJsonObject &o) {
      // Undefined marks a case whose key must be absent, which is not the same as a key holding
      // null.
      if (c.total.isUndefined()) o.remove("total");
      else o["total"] = c.total;
      o["hold"] = c.hold;
      o["to"] = c.to;
    }));
    EXPECT_DOUBLE_EQ(r.total.units(), c.units);
    EXPECT_EQ(r.hold, c.held);
    EXPECT_EQ(r.nights(), c.nights);
    // The id arrives as the number 7 and is kept as text.
    EXPECT_EQ(r.id, u"7"_s);
  }
  // A missing code does not fail the reading; it comes out as the text "null".
  EXPECT_EQ(DirectRequest::fromJson(request([](QJsonObject &o) { o.remove("code"); })).code, u"null"_s);

  // A feed without a code falls back to booking, without blocks to 0, and a null sync time stays
  // unset. With no url there is nothing to import.
  const IcalFeed feed = IcalFeed::from(json(R"({"id": "f1", "type": "Double", "token": "tk",
    "last_sync_at": null})"));
  EXPECT_EQ(feed.code, u"booking"_s);
  EXPECT_EQ(feed.blocks, 0);
  EXPECT_FALSE(feed.lastSyncAt);
  EXPECT_FALSE(feed.hasImport());

  // A missing rooms list reads as empty, so looking up a room link finds nothing, while the
  // channel is still found by its code.
  const ChannelsData data = ChannelsData::from(json(R"({"channels": [{"code": "booking",
    "hotel_id": "H1"}]})"));
  EXPECT_TRUE(data.rooms.isEmpty());
  EXPECT_FALSE(data.map(u"booking"_s, u"t1"_s));
  EXPECT_EQ(data.info(u"booking"_s)->hotelId, u"H1"_s);
  EXPECT_EQ(data.info(u"booking"_s)->notes, u""_s);
  // When two rows share a channel and room type, the lookup returns the first one in the list.
  const ChannelsData twice = ChannelsData::from(json(R"({"rooms": [
    {"code": "booking", "type_id": "t1", "room_id": "R1"},
    {"code": "booking", "type_id": "t1", "room_id": "R2"}]})"));
  EXPECT_EQ(twice.map(u"booking"_s, u"t1"_s)->roomId, u"R1"_s);
}

// The counterpart of the lenient cases above: here a wrong type or an unreadable date throws
// instead of falling back. Notice may be missing or fractional, for example, but not text.
TEST(HotelDirectRecords, AValueOfTheWrongTypeFailsTheReading) {
  // Each reading is wrapped in a function so that it runs, and throws, inside EXPECT_THROW and not
  // while the table is being built.
  const std::pair<const char *, std::function<void()>> cases[] = {
      {"notice as text", [] { DirectSettings::from(json(R"({"notice": "3"})")); }},
      {"unparsable date", [] { DirectRequest::fromJson(request([](QJsonObject &o) { o["from"] = "soon"; })); }},
      {"date not text", [] { DirectRequest::fromJson(request([](QJsonObject &o) { o["to"] = 5; })); }},
      {"url not text", [] { IcalFeed::from(json(R"({"url": 5})")); }},
      {"blocks as text", [] { IcalFeed::from(json(R"({"blocks": "2"})")); }},
      {"rooms not a list", [] { ChannelsData::from(json(R"({"rooms": {}})")); }},
      {"log without time", [] { IcalLog::from(json(R"({"kind": "conflict", "message": "m"})")); }},
  };
  for (const auto &[what, read] : cases) {
    SCOPED_TRACE(what);
    EXPECT_THROW(read(), reply::FormatError);
  }
}

TEST(HotelDirectService, SendsItsParametersAndFailsWholeOnOneBadElement) {
  test::ScriptedRpc rpc;
  // The first request is good and the second has an unreadable creation time. The call must throw
  // for the whole list, not return the good one alone.
  rpc.reply(u"hotel_direct_list"_s,
            QJsonArray{json(kRequest), request([](QJsonObject &o) { o["created_at"] = "?"; })});
  EXPECT_THROW(test::await(HotelDirectService::requests(u"p1"_s)), reply::FormatError);
  // The parameters are recorded when the call goes out, so they can be checked although reading
  // the reply failed.
  EXPECT_EQ(rpc.last(u"hotel_direct_list"_s), (QJsonObject{{"p_pid", "p1"}}));

  // Replies of the wrong shape fail too: a list where the settings object belongs, then a number
  // where a feed belongs.
  rpc.reply(u"hotel_direct_get"_s, QJsonArray{});
  EXPECT_THROW(test::await(HotelDirectService::settings(u"p1"_s)), reply::FormatError);
  rpc.reply(u"hotel_ical_ensure"_s, QJsonArray{5});
  EXPECT_THROW(test::await(HotelDirectService::feeds(u"p1"_s)), reply::FormatError);

  rpc.reply(u"hotel_direct_save2"_s, {});
  // Form texts become settings here. The slug is trimmed and lower-cased, "x" and the empty text
  // fall back to 2 and 180, and the phone loses only its outer spaces, keeping the dash and inner
  // space.
  const DirectSettings typed = DirectSettings::typed(false, u"  Grand-Hotel "_s, u"x"_s, u""_s,
                                                     u" hi "_s, u" 091-234 5678 "_s, u" Tripoli "_s);
  test::await(HotelDirectService::saveSettings(u"p1"_s, typed));
  EXPECT_EQ(rpc.last(u"hotel_direct_save2"_s),
            (QJsonObject{{"p_pid", "p1"}, {"p_on", false}, {"p_slug", "grand-hotel"},
                         {"p_notice", 2}, {"p_ahead", 180}, {"p_message", "hi"},
                         {"p_phone", "091-234 5678"}, {"p_address", "Tripoli"}}));
  // The fallback is for text that is not a number. A readable "-3" is kept as it is, without being
  // raised to a minimum.
  EXPECT_EQ(DirectSettings::typed(true, {}, u" -3 "_s, u"30"_s, {}, {}, {}).notice, -3);

  rpc.reply(u"hotel_ical_set_url"_s, {});
  test::await(HotelDirectService::setUrl(u"f1"_s, u"  https://ota.test/cal.ics "_s));
  EXPECT_EQ(rpc.last(u"hotel_ical_set_url"_s),
            (QJsonObject{{"p_feed", "f1"}, {"p_url", "https://ota.test/cal.ics"}, {"p_channel", ""}}));
  // The ftp link is refused before anything is sent, so the count below still shows just the
  // earlier successful call.
  EXPECT_THROW(test::await(HotelDirectService::setUrl(u"f1"_s, u"ftp://ota.test/c.ics"_s)),
               BackendError);
  EXPECT_EQ(rpc.count(u"hotel_ical_set_url"_s), 1);
}

TEST(HotelDirectService, LinksContactAndImportRules) {
  IcalFeed feed;
  feed.token = u"abc"_s;
  EXPECT_TRUE(HotelDirectService::exportLink(feed).endsWith(u"/functions/v1/hotel-ical/abc.ics"_s));
  const QString page = HotelDirectService::directLink(u" Grand "_s);
  EXPECT_TRUE(page.startsWith(u"https://"_s) && page.endsWith(u"/h/grand"_s)) << page.toStdString();

  struct Contact {
    const char *what;
    bool on;
    QString slug, phone, address;
    bool phoneBad, addrBad;
  };
  // Contact details are needed when the page is on or the slug is more than spaces. Only digits
  // count in a phone number: "091-23 4-5" has seven and is refused, while the numbers with nine
  // and ten pass. The address is measured after trimming, so four letters in spaces are too short.
  const Contact contacts[] = {
      {"off, no slug: nothing needed", false, "", "", "", false, false},
      {"a slug alone needs contact", false, " x ", "", "", true, true},
      {"7 digits with dashes and spaces", true, "", "091-23 4-5", "Tripoli", true, false},
      {"8 digits", true, "", "0912-345 678", "Tripoli", false, false},
      {"Arabic-Indic digits count", true, "", u"٠٩١٢٣٤٥٦٧"_s, "Tripoli", false, false},
      {"address of 4 after trimming", true, "", "0912345678", "  abcd  ", false, true},
  };
  for (const Contact &c : contacts) {
    SCOPED_TRACE(c.what);
    // The need is worked out once and passed to both checks; when it is false, even empty fields
    // give no error.
    const bool need = HotelDirectService::needContact(c.on, c.slug);
    EXPECT_EQ(HotelDirectService::phoneErr(need, c.phone).has_value(), c.phoneBad);
    EXPECT_EQ(HotelDirectService::addrErr(need, c.address).has_value(), c.addrBad);
  }

  // Empty text is accepted because it means no import link. Otherwise the link needs an http or
  // https scheme and a host, and may hold no inner space; outer spaces are tolerated.
  const std::pair<QString, bool> urls[] = {
      {"", true},
      {"  https://admin.booking.test/export.ics  ", true},
      {"http://127.0.0.1:8080/cal.ics", true},
      {"ftp://host/cal.ics", false},
      {"admin.booking.test/cal.ics", false},
      {"https://", false},
      {"https://host/a b.ics", false},
      {"javascript:alert(1)", false},
  };
  for (const auto &[url, ok] : urls) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_EQ(!HotelDirectService::importUrlError(url), ok);
  }
}

TEST(HotelDirectService, OnlyTheOwnerOrTheSettingsRightMayEdit) {
  HotelAccess owner;
  owner.isOwner = true;
  HotelAccess settings;
  settings.perms.insert(u"set"_s, true);
  HotelAccess reception;
  reception.perms.insert(u"res"_s, true);
  // An entry that is present but false must count the same as a missing one.
  reception.perms.insert(u"set"_s, false);
  EXPECT_TRUE(HotelDirectService::canEdit(owner));
  EXPECT_TRUE(HotelDirectService::canEdit(settings));
  EXPECT_FALSE(HotelDirectService::canEdit(reception));
  EXPECT_FALSE(HotelDirectService::canEdit(HotelAccess{})); // empty or unread map
}

} // namespace
