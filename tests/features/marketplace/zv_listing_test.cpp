// What the listing pages read and compute: the location from a pasted link
// or pair, short links followed over HTTP within their limits (against a
// loopback server), the discount percent and the price line, the photo checks
// of a pick and the availability colours.
#include "features/marketplace/zv_listing.h"

#include "core/ui/hs_style.h"
#include "support/loopback_http.h"
#include "support/qstring_print.h"
#include "test_support.h"


#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using LL = std::optional<zvl::LatLng>;
// Latitude comes first, then longitude, in the pair and in the links below.
const LL kTripoli = zvl::LatLng{32.8872, 13.1913};

TEST(ZvListing, LocationPatterns) {
  // Four decimals are read and two are not, which keeps ordinary number pairs from passing as
  // places. The query forms also show that an encoded comma and a plus sign standing for a space
  // are understood. A latitude of 95.1234 is beyond 90, so that match is passed over.
  const QList<std::pair<QString, LL>> cases = {
      {u"32.8872, 13.1913"_s, kTripoli},
      {u"32.8872،13.1913"_s, kTripoli},                                       // the Arabic comma
      {u"32.88, 13.19"_s, std::nullopt},                                      // too few decimals
      {u"https://www.google.com/maps/place/x/@32.8872,13.1913,17z"_s, kTripoli}, // a page's centre
      {u"https://www.google.com/maps/place/x/data=!3d32.8872!4d13.1913"_s, kTripoli},
      {u"https://maps.google.com/?q=32.8872%2C13.1913"_s, kTripoli},
      {u"https://maps.google.com/?ll=32.8872,+13.1913"_s, kTripoli},
      // Out of range at the first pattern: the next one is tried on the same text.
      {u"https://x/@95.1234,13.1913/?q=32.8872,13.1913"_s, kTripoli},
      {u"@95.1,13.1"_s, std::nullopt},
      {u"no place here"_s, std::nullopt},
  };
  for (const auto &[text, want] : cases) {
    const LL got = zvl::extractLatLng(text);
    // Stops the test on a mismatch, so got holds a value wherever want does and can be
    // dereferenced below.
    ASSERT_EQ(got.has_value(), want.has_value()) << text.toStdString();
    if (want) {
      EXPECT_DOUBLE_EQ(got->first, want->first) << text.toStdString();
      EXPECT_DOUBLE_EQ(got->second, want->second) << text.toStdString();
    }
  }
}

using test::Loopback;

TEST(ZvListing, ShortLinksFollowedWithinLimits) {
  // Small limits keep the test quick: the late answer waits 1500 ms against 400 ms, and the
  // oversized body puts 5000 spaces before the pair against a cap of 4000.
  zvl::ResolveLimits quick;
  quick.head = std::chrono::milliseconds(400);
  quick.body = std::chrono::milliseconds(400);
  quick.maxBody = 4000;
  const QByteArray page = "<html>... @32.8872,13.1913,17z ...</html>";
  struct Case {
    const char *name;
    // Fills the server's routes for one case; a route gives the status, the redirect target, the
    // body and, where needed, a delay in milliseconds.
    std::function<void(Loopback &)> script;
    LL want;
    int requests;
  };
  // The refused bodies all contain a readable pair, so a result of nothing comes from the size,
  // encoding or time limit and not from a page without a place. The lambdas hold page by
  // reference, which is sound as they run inside this test.
  const QList<Case> cases = {
      {"one redirect to a link with the pair: found without reading a body",
       [](Loopback &l) { l.routes["/s"] = {302, "/maps/place/@32.8872,13.1913,17z"}; }, kTripoli, 1},
      {"the pair in the last page's body",
       [&](Loopback &l) {
         l.routes["/s"] = {301, "/p"};
         l.routes["/p"] = {200, {}, page};
       },
       kTripoli, 2},
      {"five redirects then the page: the sixth request is the last",
       [&](Loopback &l) {
         // /r1 leads to /r2 and so on to /r6: five redirects and the page make six requests, the
         // most that are sent.
         for (int i = 1; i <= 5; ++i) l.routes[u"/r%1"_s.arg(i)] = {302, "/r" + QByteArray::number(i + 1)};
         l.routes["/r6"] = {200, {}, page};
       },
       kTripoli, 6},
      {"six redirects: the sixth location is not examined",
       [](Loopback &l) {
         for (int i = 1; i <= 5; ++i) l.routes[u"/r%1"_s.arg(i)] = {302, "/r" + QByteArray::number(i + 1)};
         // The pair stands in the redirect target itself, which the first case would accept; here
         // it arrives with the sixth answer, when the limit is used up.
         l.routes["/r6"] = {302, "/maps/@32.8872,13.1913,17z"};
       },
       std::nullopt, 6},
      {"a redirect to a file link is not followed",
       [](Loopback &l) { l.routes["/s"] = {302, "file:///etc/hosts"}; }, std::nullopt, 1},
      {"a redirect to another scheme is not followed",
       [](Loopback &l) { l.routes["/s"] = {302, "ftp://127.0.0.1/x"}; }, std::nullopt, 1},
      {"a body above the cap is dropped",
       [&](Loopback &l) { l.routes["/s"] = {200, {}, QByteArray(5000, ' ') + page}; }, std::nullopt, 1},
      {"a body that is not UTF-8",
       [&](Loopback &l) { l.routes["/s"] = {200, {}, page + "\xff\xfe"}; }, std::nullopt, 1},
      {"an answer later than its limit",
       [&](Loopback &l) { l.routes["/s"] = {200, {}, page, 1500}; }, std::nullopt, 1},
  };
  for (const Case &c : cases) {
    // A new server for each case, so routes and the count of served requests start empty.
    Loopback server;
    c.script(server);
    // Chains of numbered routes have no "/s" and start at "/r1".
    const QString first = server.routes.contains("/s") ? server.url("/s") : server.url("/r1");
    const LL got = test::await(zvl::resolveLatLng(first, quick));
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (c.want) {
      EXPECT_DOUBLE_EQ(got->first, c.want->first) << c.name;
    }
    // The count shows what the result alone cannot: that a pair found in a redirect target is not
    // fetched, and that a refused redirect ends the search after one request.
    EXPECT_EQ(server.served.size(), c.requests) << c.name;
  }
  // A link that is not http(s) is never fetched.
  EXPECT_FALSE(test::await(zvl::resolveLatLng(u"file:///etc/hosts"_s, quick)).has_value());
}

TEST(ZvListing, DiscountReadingAndPriceLine) {
  // Empty text means no discount and gives 0, while unreadable text gives no value. Both decimal
  // commas and Arabic digits are accepted. -1 and 90.5 come back as typed, so percentOf does not
  // check the range and its caller has to.
  const QList<std::pair<QString, std::optional<double>>> reads = {
      {u""_s, 0},      {u" 10 "_s, 10},    {u"12.5"_s, 12.5}, {u"10,5"_s, 10.5},
      {u"١٥"_s, 15},   {u"١٢٫٥"_s, 12.5}, {u"-1"_s, -1},     {u"90.5"_s, 90.5},
      {u"abc"_s, std::nullopt}, {u"10%"_s, std::nullopt}, {u"-"_s, std::nullopt}};
  for (const auto &[typed, want] : reads) EXPECT_EQ(zvl::percentOf(typed), want) << typed.toStdString();

  struct Line {
    double price, pct;
    const char *was, *now;
  };
  // Whole amounts drop their decimals and others show two: 150 less 10% is 135, 100 less 12.5% is
  // 87.50, and 99.99 less 15% is 84.9915, shown as 84.99. Without a discount the old price is
  // empty and the new one carries the note.
  const QList<Line> lines = {
      {150, 10, "150 د.ل", "135 د.ل"},
      {100, 12.5, "100 د.ل", "87.50 د.ل"},
      {99.99, 15, "99.99 د.ل", "84.99 د.ل"},
      {1.01, 50, "1.01 د.ل", "0.51 د.ل"}, // 0.505: the half goes away from zero
      {0.99, 50, "0.99 د.ل", "0.50 د.ل"}, // 0.495
      {150, 0, "", "150 د.ل — بلا خصم"},
      {127.5, 0, "", "127.50 د.ل — بلا خصم"},
  };
  for (const Line &l : lines) {
    const zvl::PriceLine pl = zvl::priceLine(l.price, l.pct);
    EXPECT_EQ(pl.was, QString::fromUtf8(l.was)) << l.price << " " << l.pct;
    EXPECT_EQ(pl.now, QString::fromUtf8(l.now)) << l.price << " " << l.pct;
  }
  // The policy's days: Latin digits only.
  EXPECT_EQ(zvl::policyDays(u" 3 "_s), 3);
  EXPECT_EQ(zvl::policyDays(u"٣"_s), std::nullopt);
  // Empty text is no value here, unlike percentOf, where it is 0.
  EXPECT_EQ(zvl::policyDays(u""_s), std::nullopt);
}

TEST(ZvListing, PickedPhotosCheckedByBytesAndSize) {
  const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(100, 'j');
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(100, 'p');
  // With room for two photos, the list is walked in order. The empty file is passed over without a
  // message, big.jpg is 110 bytes over the limit, and edge.jpg goes up first. fake.png is refused
  // for its content, b.PNG takes the second place, and c.jpg finds none left.
  const QList<PickedFile> files = {
      {u"empty.jpg"_s, {}},
      {u"big.jpg"_s, jpeg + QByteArray(8 * 1024 * 1024, 'x')},
      {u"edge.jpg"_s, jpeg + QByteArray(8 * 1024 * 1024 - jpeg.size(), 'x')}, // exactly 8 MiB
      {u"fake.png"_s, QByteArray("GIF89a") + QByteArray(50, 'g')},
      {u"b.PNG"_s, png},
      {u"c.jpg"_s, jpeg},
  };
  QList<std::pair<QByteArray, int>> sent;
  // Stands in for the upload: it keeps the first four bytes and the index, and makes the link from
  // the index. The coroutine uses the lambda's capture, so the uploader has to live until the
  // await is over.
  zvl::Uploader up = [&sent](QByteArray bytes, int index) -> QCoro::Task<QString> {
    sent.append({bytes.left(4), index});
    co_return u"link%1"_s.arg(index);
  };
  const zvl::PickResult r = test::await(zvl::uploadPicked(files, 2, up));
  EXPECT_EQ(r.links, (QStringList{u"link0"_s, u"link1"_s}));
  ASSERT_EQ(sent.size(), 2);
  // The index counts uploads, not positions in the pick: edge.jpg is third in the list and gets 0.
  EXPECT_EQ(sent[0].second, 0);
  EXPECT_EQ(sent[1].first, png.left(4)); // the PNG goes up; the GIF named .png does not
  // One message for each refused file and one for the limit, in the order of the pick.
  ASSERT_EQ(r.messages.size(), 3);
  EXPECT_TRUE(r.messages[0].contains(u"«big.jpg»"_s) && r.messages[0].contains(u"8 ميغابايت"_s));
  EXPECT_TRUE(r.messages[1].contains(u"«fake.png»"_s));
  EXPECT_EQ(r.messages[2], u"وصلت للحد الأقصى من الصور."_s);
}

TEST(ZvListing, AvailabilityColours) {
  struct Cell {
    int free;
    bool accepting;
    const char *text;
    QColor tone;
  };
  // None free is red, one or two amber, three or more green. When the hotel is not accepting, the
  // count is ignored: 0 and 5 both give a muted dash.
  const QList<Cell> cells = {{0, true, "0", HsC::red},      {1, true, "1", HsC::amber}, {2, true, "2", HsC::amber},
                             {3, true, "3", HsC::green},    {9, true, "9", HsC::green}, {0, false, "—", HsC::muted},
                             {5, false, "—", HsC::muted}};
  for (const Cell &c : cells) {
    const zvl::AvailCell got = zvl::availCell(c.free, c.accepting);
    EXPECT_EQ(got.text, QString::fromUtf8(c.text)) << c.free << c.accepting;
    EXPECT_EQ(got.status, c.tone) << c.free << c.accepting;
  }
  EXPECT_EQ(zvl::windowLabel(45), u"45 دقيقة"_s);
  // Arabic needs its own form for two hours, the plural for 3 and the singular noun again for 12,
  // so one pattern with a number is not enough.
  EXPECT_EQ(zvl::windowLabel(120), u"ساعتان"_s);
  EXPECT_EQ(zvl::windowLabel(180), u"3 ساعات"_s);
  EXPECT_EQ(zvl::windowLabel(720), u"12 ساعة"_s);
}

TEST(ZvListing, OnlyWebLinksOpen) {
  // The scheme decides: https opens, while file and javascript links are refused.
  EXPECT_TRUE(zvl::openableLink(QUrl(u"https://www.google.com/maps?q=1,2"_s)));
  EXPECT_FALSE(zvl::openableLink(QUrl(u"file:///etc/passwd"_s)));
  EXPECT_FALSE(zvl::openableLink(QUrl(u"javascript:alert(1)"_s)));
  // With the last two arguments empty, the link is built from the coordinates, latitude first.
  EXPECT_EQ(zvl::mapLink(32.8872, 13.1913, {}, {}).toString(), u"https://www.google.com/maps?q=32.8872,13.1913"_s);
}

} // namespace
