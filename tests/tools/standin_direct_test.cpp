// The stand-in's direct-booking page and channel manager driven by the
// program's own service over HTTP: the export calendar of a feed is a valid
// iCalendar file of the nights its room type is full, and a sync reads import
// feeds from a local file or a loopback address only, logging conflicts.
#include "platform/backend/standin_fixture.h"

#include "features/rates/hotel_direct_service.h"
#include "features/rates/screens/hotel_channels_screen.h"
#include "features/rates/screens/hotel_direct_screen.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "standin_direct.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Both fixtures seed their hotel under this one id, and the tests pass it to the service calls
// that take a hotel.
const QString kPid = u"5b0c3d6e-1f7a-4e55-9a31-2d8c0e4b7f10"_s;

// The program's procedures and the process's client are this signed-in client's.
void programAs(std::unique_ptr<BackendClient> client) {
  // Ownership passes from the unique_ptr to the process-wide instance. A caller that moved its
  // client in holds an empty pointer afterwards and has to reach the client through
  // BackendClient::instance().
  BackendClient::setInstance(client.release());
  OfflineClient::resetForTests();
  OfflineClient::setOnline([] { return true; });
  // The instance is looked up at each call, not captured, so a later sign-in on the same client
  // changes who the procedures run as. The hook needs an instance for as long as it can be called.
  OfflineClient::setRemoteRpc([](QString name, QJsonObject params) {
    return BackendClient::instance()->rpc(name, params);
  });
}

class DirectStandInTest : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    // The date at UTC+2, whatever zone the machine is in: at 22:30 UTC on the 1st this already
    // gives the 2nd. Every seeded date is an offset from it.
    const QDate today = QDateTime::currentDateTimeUtc().addSecs(2 * 3600).date();
    const auto day = [&today](int offset) { return today.addDays(offset).toString(Qt::ISODate); };
    const QJsonObject tables{
        {"providers", QJsonArray{QJsonObject{{"id", kPid},
                                             {"account_id", ownerId},
                                             {"name", u"فندق الواحة الكبير للإقامة, طرابلس"_s}}}},
        {"room_types",
         QJsonArray{QJsonObject{{"id", "t-suite"}, {"provider_id", kPid}, {"name", u"جناح"_s},
                                {"is_active", true}},
                    QJsonObject{{"id", "t-double"}, {"provider_id", kPid},
                                {"name", u"غرفة مزدوجة"_s}, {"is_active", true}}}},
        {"hotel_rooms",
         QJsonArray{QJsonObject{{"id", "r-1"}, {"provider_id", kPid}, {"room_type_id", "t-suite"}},
                    QJsonObject{{"id", "r-2"}, {"provider_id", kPid}, {"room_type_id", "t-double"}},
                    QJsonObject{{"id", "r-3"}, {"provider_id", kPid}, {"room_type_id", "t-double"}}}},
        // The only suite is taken for three nights; one double of two is taken too.
        {"hotel_stays",
         QJsonArray{QJsonObject{{"id", "s-1"}, {"provider_id", kPid}, {"room_id", "r-1"},
                                {"room_type_id", "t-suite"}, {"status", "confirmed"},
                                {"check_in", day(2)}, {"check_out", day(5)}},
                    QJsonObject{{"id", "s-2"}, {"provider_id", kPid}, {"room_id", "r-2"},
                                {"room_type_id", "t-double"}, {"status", "confirmed"},
                                {"check_in", day(2)}, {"check_out", day(5)}},
                    QJsonObject{{"id", "s-3"}, {"provider_id", kPid}, {"room_id", "r-1"},
                                {"room_type_id", "t-suite"}, {"status", "cancelled"},
                                {"check_in", day(8)}, {"check_out", day(9)}}}},
    };
    // The reception role holds this single right, which is what lets the clerk in the last test of
    // this fixture read requests and be refused the rest.
    const QJsonObject presets{{"reception", QJsonArray{"res"}}};
    // A failed seed is fatal here, and GoogleTest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(standIn->seed({{"tables", tables}, {"role_presets", presets}}).isEmpty());
    // The sign-in has to come before the move on the next line, which leaves the fixture's own
    // client empty.
    signInOwner();
    programAs(std::move(client));
    // The tests count from the very day the rows were seeded with, even if midnight passes while
    // they run.
    this->today = today;
  }
  void TearDown() override {
    OfflineClient::resetForTests();
    BackendClient::setInstance(nullptr);
    StandInFixture::TearDown();
  }

  // A GET without the key, as a channel fetches a calendar.
  QByteArray fetch(const QString &url, int *status) {
    // No key or session is attached to this manager, so the token in the address is all that tells
    // the server which feed is meant.
    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(QNetworkRequest(QUrl(url)));
    // Waiting runs the event loop, which the transfer needs in order to progress. An HTTP error
    // such as 404 also counts as finished, so callers judge the result by the status; without a
    // response the status is 0.
    EXPECT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000));
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body has to be taken before the reply is deleted, as the reply owns the unread data.
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
  }
  // Asks the service for the feeds on every call, so the result shows the state after the latest
  // sync or change. With no match it records a failure and returns a feed with an empty id, and
  // the test goes on.
  IcalFeed feedOf(const QString &code, const QString &typeId) {
    for (const IcalFeed &f : test::run(HotelDirectService::feeds(kPid)))
      if (f.code == code && f.typeId == typeId) return f;
    ADD_FAILURE() << "no feed " << code.toStdString();
    return {};
  }

  QDate today;
};

TEST_F(DirectStandInTest, AFeedsExportIsAValidCalendarOfTheNightsItsTypeIsFull) {
  const QList<IcalFeed> feeds = test::run(HotelDirectService::feeds(kPid));
  ASSERT_EQ(feeds.size(), 8); // four channels, two room types
  EXPECT_EQ(feeds.first().code, u"booking"_s);
  const IcalFeed suite = feedOf(u"booking"_s, u"t-suite"_s);
  const QString link = HotelDirectService::exportLink(suite);
  ASSERT_EQ(link, standIn->url() + u"/functions/v1/hotel-ical/"_s + suite.token + u".ics"_s);

  int status = 0;
  const QByteArray ics = fetch(link, &status);
  ASSERT_EQ(status, 200) << ics.toStdString();
  EXPECT_TRUE(ics.endsWith("END:VCALENDAR\r\n"));
  EXPECT_FALSE(ics.contains("\r\n\r\n"));
  // Splitting at LF leaves the CR at the end of each piece, which is how a bare LF is noticed. The
  // text ends in CRLF, so the last piece is empty and is skipped.
  for (const QByteArray &line : ics.split('\n')) {
    if (line.isEmpty()) continue;
    EXPECT_TRUE(line.endsWith('\r')) << "a line ends in LF alone";
    // The CR is taken off the count. The limit is in bytes, not letters: an Arabic letter is two
    // bytes in UTF-8, so the hotel's name reaches it after about half as many letters.
    EXPECT_LE(line.size() - 1, 75) << "a line longer than 75 octets";
  }
  // The hotel's name carries a comma, escaped in the calendar's name.
  EXPECT_TRUE(QString::fromUtf8(ics).remove(u"\r\n "_s).contains(u"X-WR-CALNAME:فندق الواحة الكبير للإقامة\\, طرابلس\\, جناح"_s));
  EXPECT_TRUE(ics.contains("\r\n ")); // that long line is folded

  const auto events = standin::readIcal(ics);
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 1); // the cancelled stay closes nothing
  // The end date is the day of departure and is not a closed night: a stay from day 2 to day 5
  // closes nights 2, 3 and 4.
  EXPECT_EQ(events->first().start, today.addDays(2));
  EXPECT_EQ(events->first().end, today.addDays(5));
  // The raw text is checked as well, so that a wrong date form which the reader happens to accept
  // would still show.
  EXPECT_TRUE(ics.contains("DTSTART;VALUE=DATE:" + today.addDays(2).toString(u"yyyyMMdd"_s).toLatin1()));

  // A double is still free on those nights: nothing to close.
  const auto doubles = standin::readIcal(fetch(HotelDirectService::exportLink(
                                                   feedOf(u"booking"_s, u"t-double"_s)),
                                               &status));
  ASSERT_TRUE(doubles);
  EXPECT_TRUE(doubles->isEmpty());
  fetch(standIn->url() + u"/functions/v1/hotel-ical/unknown.ics"_s, &status);
  EXPECT_EQ(status, 404);
}

TEST_F(DirectStandInTest, SyncReadsLocalFeedsOnlyAndLogsConflictsWithStays) {
  // These copies are taken before the sync and serve for their ids, types and tokens. The outcome
  // is read again through feedById below.
  const IcalFeed bookingSuite = feedOf(u"booking"_s, u"t-suite"_s);
  const IcalFeed airbnbSuite = feedOf(u"airbnb"_s, u"t-suite"_s);
  const IcalFeed airbnbDouble = feedOf(u"airbnb"_s, u"t-double"_s);
  const IcalFeed vrboDouble = feedOf(u"vrbo"_s, u"t-double"_s);

  // Airbnb's suite calendar is the stand-in's own export (loopback): it sold
  // the nights the suite is already full.
  test::run(HotelDirectService::setUrl(airbnbSuite.id, HotelDirectService::exportLink(bookingSuite)));
  // Vrbo's double calendar is a file written here, folded and with LF endings.
  const QString file = folder.file(u"vrbo.ics"_s);
  {
    // The inner scope closes the file, and so flushes it, before the sync reads it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One night, from day 3 to day 4. The summary is broken in the middle of a word by LF and a
    // space, and holds an escaped comma, so the reader must both unfold and accept bare LF.
    f.write("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:" +
            today.addDays(3).toString(u"yyyyMMdd"_s).toLatin1() + "\nDTEND;VALUE=DATE:" +
            today.addDays(4).toString(u"yyyyMMdd"_s).toLatin1() +
            "\nSUMMARY:Reserved\\, Vr\n bo\nEND:VEVENT\nEND:VCALENDAR\n");
  }
  // The file address goes straight into the table, not through setUrl. The whole list is read,
  // changed and written back so that the other feeds keep their rows, including the link set just
  // above.
  QList<QJsonObject> rows = standIn->rows(u"hotel_ical_feeds"_s);
  for (QJsonObject &r : rows)
    if (r.value("id").toString() == vrboDouble.id) r.insert("url", u"file://"_s + file);
  standIn->putRows(u"hotel_ical_feeds"_s, rows);
  // An address on the internet is never fetched.
  test::run(HotelDirectService::setUrl(airbnbDouble.id, u" https://www.airbnb.com/cal/1.ics "_s));

  // One call handles all three linked feeds, and the refused one must not keep the other two from
  // being imported.
  test::run(HotelDirectService::syncNow(kPid));

  // Unlike feedOf, a missing id is no failure by itself: the empty feed returned then fails the
  // status checks below.
  const auto feedById = [this](const QString &id) {
    for (const IcalFeed &f : test::run(HotelDirectService::feeds(kPid)))
      if (f.id == id) return f;
    return IcalFeed{};
  };
  const IcalFeed suite = feedById(airbnbSuite.id);
  EXPECT_EQ(suite.status, u"ok"_s);
  // Blocks count periods, not nights: the suite's three nights arrive as one event and make one
  // block.
  EXPECT_EQ(suite.blocks, 1);
  EXPECT_TRUE(suite.lastSyncAt);
  const IcalFeed vrbo = feedById(vrboDouble.id);
  EXPECT_EQ(vrbo.status, u"ok"_s);
  EXPECT_EQ(vrbo.blocks, 1);
  const IcalFeed refused = feedById(airbnbDouble.id);
  // The address was given with a space at each end and is stored trimmed. It stays on the feed
  // although the sync refused it.
  EXPECT_EQ(refused.url, u"https://www.airbnb.com/cal/1.ics"_s);
  EXPECT_EQ(refused.status, u"error"_s);
  EXPECT_FALSE(refused.error.value_or(QString()).isEmpty());

  const QList<IcalLog> log = test::run(HotelDirectService::log(kPid));
  int conflicts = 0, errors = 0;
  for (const IcalLog &e : log) {
    // The comparison is a bool, so each matching entry adds one.
    conflicts += e.kind == u"conflict"_s;
    errors += e.kind == u"error"_s;
  }
  // On night 3 the doubles have one stay and one imported booking, two for two rooms, which still
  // fits. The suite has a stay and an import for its single room.
  EXPECT_EQ(conflicts, 1); // the suite sold on full nights; the free double is no conflict
  EXPECT_EQ(errors, 1);

  // What Vrbo sold of the doubles now closes them at the other channels where
  // the stay takes the other double: the one night both meet.
  const auto doubles = standin::readIcal([&] {
    int status = 0;
    return fetch(HotelDirectService::exportLink(feedOf(u"booking"_s, u"t-double"_s)), &status);
  }());
  ASSERT_TRUE(doubles);
  // Doubles out per night: one on night 2 (the stay), two on night 3 (stay and import), one on
  // night 4. Only night 3 reaches the two rooms there are, so the export holds one event from day
  // 3 to day 4.
  ASSERT_EQ(doubles->size(), 1);
  EXPECT_EQ(doubles->first().start, today.addDays(3));
  EXPECT_EQ(doubles->first().end, today.addDays(4));
}

// A web server on loopback that answers every request with the same reply
// and counts the requests it was sent.
class CannedServer {
public:
  // The server lives on the test's own thread and answers only while the test's event loop runs.
  // No port is given, so the system picks a free one, and url() is valid only once listening has
  // begun.
  explicit CannedServer(QByteArray reply) : reply_(std::move(reply)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket *s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // A request is answered and counted once the blank line that ends its headers has been
          // read.
          if (!s->readAll().contains("\r\n\r\n")) return;
          ++requests;
          s->write(reply_);
          // Closing this way still sends the bytes already written before the connection ends.
          s->disconnectFromHost();
        });
        // Sockets belong to the server and would otherwise pile up until it is destroyed.
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const char *path) const {
    return u"http://127.0.0.1:%1%2"_s.arg(server_.serverPort()).arg(QLatin1String(path));
  }
  int requests = 0;

private:
  QByteArray reply_;
  QTcpServer server_;
};

// The length is counted in bytes from the body itself, and the close header matches CannedServer,
// which hangs up after each reply.
QByteArray okReply(const QByteArray &body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/calendar\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A valid calendar of one night, padded out to `size` bytes.
QByteArray calendarOf(const QDate &night, qsizetype size = 0) {
  QByteArray ics = "BEGIN:VCALENDAR\r\n";
  // Each padding line is 74 bytes with its CRLF, below the folding limit. The loop stops at the
  // first length that reaches `size`, and the event is added after that, so the result is always
  // longer than `size`. With 0 there is no padding.
  while (ics.size() < size)
    ics += "X-PAD:" + QByteArray(66, 'x') + "\r\n";
  return ics + "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:" + night.toString(u"yyyyMMdd"_s).toLatin1() +
         "\r\nDTEND;VALUE=DATE:" + night.addDays(1).toString(u"yyyyMMdd"_s).toLatin1() +
         "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST_F(DirectStandInTest, ASyncFollowsNoRedirectAndReadsNoFeedBeyondItsSize) {
  const QByteArray good = calendarOf(today.addDays(1));
  // The target has to be listening before the redirect is built, since the redirect's reply
  // contains its port.
  CannedServer target(okReply(good));
  CannedServer redirect("HTTP/1.1 302 Found\r\nLocation: " + target.url("/cal.ics").toLatin1() +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // The padding alone passes the limit and the event comes after it. The calendar is otherwise
  // well formed, so its size is the only reason to refuse it.
  const QByteArray huge = calendarOf(today.addDays(1), standin::kMaxIcalBytes + 1);
  CannedServer big(okReply(huge));
  const QString file = folder.file(u"big.ics"_s);
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(huge);
  }
  // Three channels of the same room type, each with one way to fail: a redirect, too large a
  // reply, and too large a file. The feeds are copies from before the sync, kept for their codes
  // and ids.
  const QList<std::pair<IcalFeed, QString>> links{
      {feedOf(u"airbnb"_s, u"t-suite"_s), redirect.url("/feed.ics")},
      {feedOf(u"vrbo"_s, u"t-suite"_s), big.url("/feed.ics")},
      {feedOf(u"expedia"_s, u"t-suite"_s), u"file://"_s + file}};
  for (const auto &[feed, url] : links.first(2))
    test::run(HotelDirectService::setUrl(feed.id, url));
  QList<QJsonObject> rows = standIn->rows(u"hotel_ical_feeds"_s);
  for (QJsonObject &r : rows)
    if (r.value("id").toString() == links.last().first.id) r.insert("url", links.last().second);
  standIn->putRows(u"hotel_ical_feeds"_s, rows);

  test::run(HotelDirectService::syncNow(kPid));

  // The target would have served a valid calendar, so a followed redirect would show both here and
  // as an imported block.
  EXPECT_EQ(target.requests, 0);
  // The one request shows that the server was reached, so the error comes from its reply and not
  // from a failed connection.
  EXPECT_EQ(big.requests, 1);
  for (const auto &[feed, url] : links) {
    const IcalFeed now = feedOf(feed.code, u"t-suite"_s);
    EXPECT_EQ(now.status, u"error"_s) << url.toStdString();
    EXPECT_EQ(now.blocks, 0) << url.toStdString();
  }
  // Nothing may be imported in part either: no row is left from any of the three.
  EXPECT_TRUE(standIn->rows(u"hotel_ical_blocks"_s).isEmpty());
}

TEST_F(DirectStandInTest, AFeedsLinkIsSetByItsProcedureOnly) {
  const IcalFeed feed = feedOf(u"airbnb"_s, u"t-suite"_s);
  BackendQuery write = BackendClient::instance()->from(u"hotel_ical_feeds"_s);
  // The owner is signed in, so the refusal is not for want of a role at the hotel: the table
  // itself takes no such write. A file address accepted here would be read by the next sync.
  write.update({{"url", u"file:///etc/passwd"_s}}).eq(u"id"_s, feed.id);
  EXPECT_EQ(test::errorOf<BackendError>(write.execute()).code, u"42501"_s);
  // The refusal alone is not enough; the row is read again to see that it kept its old link.
  EXPECT_FALSE(feedOf(u"airbnb"_s, u"t-suite"_s).url.value_or(QString()).startsWith(u"file"_s));
}

TEST_F(DirectStandInTest, AnImportedPeriodOfCenturiesIsReadForTheCalendarsYear) {
  // Another channel sold the suite for ever; this one sells it for ever too.
  const IcalFeed other = feedOf(u"booking"_s, u"t-suite"_s);
  // This block is put in the table as if an earlier sync had stored it, so the suite's only room
  // is already sold on every night the new import asks for.
  standIn->putRows(u"hotel_ical_blocks"_s, {QJsonObject{{"id", "b-1"},
                                                        {"provider_id", kPid},
                                                        {"feed_id", other.id},
                                                        {"start", "0001-01-01"},
                                                        {"end", "9999-12-31"}}});
  const QString file = folder.file(u"ages.ics"_s);
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:00010101\r\n"
            "DTEND;VALUE=DATE:99991231\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  }
  const IcalFeed feed = feedOf(u"vrbo"_s, u"t-suite"_s);
  QList<QJsonObject> rows = standIn->rows(u"hotel_ical_feeds"_s);
  for (QJsonObject &r : rows)
    if (r.value("id").toString() == feed.id) r.insert("url", u"file://"_s + file);
  standIn->putRows(u"hotel_ical_feeds"_s, rows);

  test::run(HotelDirectService::syncNow(kPid));

  // The period counts as one block however many nights it spans.
  EXPECT_EQ(feedOf(u"vrbo"_s, u"t-suite"_s).blocks, 1);
  QStringList conflicts;
  for (const IcalLog &e : test::run(HotelDirectService::log(kPid)))
    if (e.kind == u"conflict"_s) conflicts << e.message;
  ASSERT_EQ(conflicts.size(), 1);
  // Only the nights of the calendar's window are counted, 366 of them, and they make one log
  // entry, not one per night. The space before the number matters: without it a longer count
  // ending in 366 would match too.
  EXPECT_TRUE(conflicts.first().contains(u" 366 ليلة"_s)) << conflicts.first().toStdString();
}

TEST_F(DirectStandInTest, ClosedRoomsCloseTheirNightsAndNoControlCharacterIsWritten) {
  QList<QJsonObject> hotels = standIn->rows(u"providers"_s);
  // A bell and an escape character are put into the name. A hex escape runs on while hex digits
  // follow; the space and the bracket end these two.
  hotels[0].insert("name", u"فندق\x07 الواحة\x1b[2J"_s);
  standIn->putRows(u"providers"_s, hotels);
  const auto day = [this](int offset) { return today.addDays(offset).toString(Qt::ISODate); };
  // A null `to` leaves the closure without an end. The last date is itself closed, so equal dates
  // close one night.
  const auto closure = [](const char *id, const char *room, const QString &from,
                          const QJsonValue &to) {
    return QJsonObject{{"id", id},          {"provider_id", kPid}, {"room_id", room},
                       {"kind", "maintenance"}, {"from_date", from}, {"to_date", to}};
  };
  standIn->putRows(u"hotel_room_closures"_s,
                   {// the other double, for its last night: both doubles are out on the 3rd
                    closure("c-1", "r-3", day(3), day(3)),
                    // the stay's own room, closed as well, is out once
                    closure("c-2", "r-2", day(2), day(2)),
                    // the only suite, from the 10th for good
                    closure("c-3", "r-1", day(10), QJsonValue())});
  // A calendar that cannot be read becomes an empty list, which the checks on the number of events
  // then catch.
  const auto calendar = [&](const char *type, QByteArray *raw = nullptr) {
    int status = 0;
    const QByteArray ics = fetch(HotelDirectService::exportLink(feedOf(u"booking"_s, QLatin1String(type))), &status);
    if (raw) *raw = ics;
    return standin::readIcal(ics).value_or(QList<standin::IcalEvent>());
  };
  QByteArray raw;
  const auto doubles = calendar("t-double", &raw);
  // Night 2 has only r-2 out, though both a stay and a closure name it; counting them separately
  // would give two and close the night wrongly. Night 3 has r-2 and r-3 out, night 4 only r-2
  // again.
  ASSERT_EQ(doubles.size(), 1);
  EXPECT_EQ(doubles.first().start, today.addDays(3));
  EXPECT_EQ(doubles.first().end, today.addDays(4));
  const auto suites = calendar("t-suite");
  // The stay on days 2 to 5 and the open closure from day 10; the cancelled stay on day 8 adds
  // nothing between them.
  ASSERT_EQ(suites.size(), 2);
  EXPECT_EQ(suites.last().start, today.addDays(10));
  // A closure without an end is written up to the calendar's horizon, 366 days from today.
  EXPECT_EQ(suites.last().end, today.addDays(366));

  // Only whole CRLF pairs are taken out, so a CR or LF standing alone is still caught by the loop.
  const QByteArray text = QByteArray(raw).replace("\r\n", "");
  for (const char c : text)
    EXPECT_FALSE((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7F) << int(c);
  // Only the control characters go. The printable "[2J" that followed the escape stays in the
  // name.
  EXPECT_TRUE(QString::fromUtf8(raw).remove(u"\r\n "_s).contains(u"X-WR-CALNAME:فندق الواحة[2J"_s));
}

TEST_F(DirectStandInTest, PageRequestsAndRightsAsTheScreensUseThem) {
  // The values are passed as the form's text. The checks below show the page's name trimmed and
  // put in lower case, and the two numbers parsed.
  DirectSettings s = DirectSettings::typed(true, u" Al-Waha "_s, u"4"_s, u"90"_s, u"شكرًا"_s,
                                           u"0912345678"_s, u"طرابلس، الظهرة"_s);
  test::run(HotelDirectService::saveSettings(kPid, s));
  const DirectSettings saved = test::run(HotelDirectService::settings(kPid));
  EXPECT_TRUE(saved.on);
  EXPECT_EQ(saved.slug, u"al-waha"_s);
  EXPECT_EQ(saved.notice, 4);
  EXPECT_EQ(saved.ahead, 90);

  // The request is put in the table directly, since the service calls used here only read and
  // answer requests.
  standIn->putRows(u"hotel_direct_requests"_s,
                   {QJsonObject{{"id", "q1"}, {"provider_id", kPid}, {"code", "WB-1"},
                                {"room_type_id", "t-suite"}, {"name", u"سارة"_s},
                                {"phone", "0910000000"}, {"status", "pending"},
                                {"check_in", today.addDays(10).toString(Qt::ISODate)},
                                {"check_out", today.addDays(12).toString(Qt::ISODate)},
                                {"total", 1300.5},
                                {"hold_until", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate)},
                                {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}}});
  QList<DirectRequest> requests = test::run(HotelDirectService::requests(kPid));
  ASSERT_EQ(requests.size(), 1);
  // The row holds only the type's id; the name comes from the hotel's room types.
  EXPECT_EQ(requests.first().type, u"جناح"_s);
  EXPECT_TRUE(requests.first().hold);
  EXPECT_EQ(requests.first().nights(), 2);
  // Money is compared in thousandths: 1300.5 is 1300500.
  EXPECT_EQ(requests.first().total.millis(), 1300500);
  test::run(HotelDirectService::confirm(u"q1"_s));
  EXPECT_EQ(test::run(HotelDirectService::requests(kPid)).first().status, u"confirmed"_s);
  // The request was confirmed just above, and an answered request cannot then be rejected.
  EXPECT_THROW(test::run(HotelDirectService::reject(u"q1"_s)), BackendError);

  test::run(HotelDirectService::saveChannel(kPid, u"booking"_s, u"H-77"_s, {}));
  test::run(HotelDirectService::mapRoom(kPid, u"booking"_s, u"t-suite"_s, u"R-1"_s, u"BB"_s));
  const ChannelsData data = test::run(HotelDirectService::channelsData(kPid));
  EXPECT_EQ(data.info(u"booking"_s)->hotelId, u"H-77"_s);
  EXPECT_EQ(data.map(u"booking"_s, u"t-suite"_s)->rateId, u"BB"_s);

  // A receptionist answers requests but may not touch the page or the channels.
  const QString clerk = standIn->createUser(u"clerk@example.test"_s, {}, u"Clerk-pass-1"_s);
  // The clerk needs both rows: one as an active employee of the hotel, and one that gives the role
  // whose rights SetUp seeded.
  standIn->putRows(u"provider_employees"_s,
                   {QJsonObject{{"id", clerk}, {"provider_id", kPid}, {"full_name", u"موظف"_s},
                                {"is_active", true}}});
  standIn->putRows(u"hotel_staff_roles"_s, {QJsonObject{{"id", "sr1"}, {"provider_id", kPid},
                                                        {"employee_id", clerk}, {"role", "reception"}}});
  // This signs in on the process's own client, so from here on every service call runs as the
  // clerk and no longer as the owner.
  test::run(BackendClient::instance()->signInWithEmail(u"clerk@example.test"_s, u"Clerk-pass-1"_s));
  EXPECT_EQ(test::run(HotelDirectService::requests(kPid)).size(), 1);
  // These are the same settings the owner saved without trouble, so only the caller's rights can
  // be the reason for the refusal.
  const auto refusal = test::errorOf<BackendError>(HotelDirectService::saveSettings(kPid, s));
  EXPECT_EQ(refusal.code, u"42501"_s);
  EXPECT_THROW(test::run(HotelDirectService::feeds(kPid)), BackendError);
  EXPECT_THROW(test::run(HotelDirectService::syncNow(kPid)), BackendError);
}

// The demo's import links are calendars the stand-in serves itself on loopback: "sync now"
// reads every one of them on a machine without the internet, and Airbnb's booking lands on
// nights a stay of the hotel holds.
class DemoChannelSyncTest : public test::StandInFixture {
protected:
  // The demo hotel, its owner signed in on the program's road to the backend.
  void openDemo() {
    // Tests call this themselves instead of it running in SetUp, so a test that skips first seeds
    // nothing.
    ASSERT_TRUE(standIn->seed({{"demo_hotel", QJsonObject{{"seed", 5}, {"provider_id", kPid},
                                                            {"owner_id", ownerId}}}})
                    .isEmpty());
    signInOwner();
    programAs(std::move(client));
  }
  // This also runs after a test that was skipped before openDemo.
  void TearDown() override {
    OfflineClient::resetForTests();
    BackendClient::setInstance(nullptr);
    StandInFixture::TearDown();
  }
};

TEST_F(DemoChannelSyncTest, TheDemosChannelFeedsSyncFromLoopback) {
  openDemo();
  test::run(HotelDirectService::syncNow(kPid));
  int imports = 0;
  IcalFeed airbnb;
  for (const IcalFeed &f : test::run(HotelDirectService::feeds(kPid))) {
    // Feeds without an import link have nothing to sync and are left out of the count.
    if (!f.hasImport()) continue;
    ++imports;
    EXPECT_TRUE(f.url->startsWith(standIn->url())) << f.url->toStdString();
    EXPECT_EQ(f.status, u"ok"_s) << f.error.value_or(QString()).toStdString();
    EXPECT_GT(f.blocks, 0);
    if (f.code == u"airbnb"_s) airbnb = f;
  }
  EXPECT_EQ(imports, 3);
  // Without this check an empty id would go on into the searches below, which would then fail with
  // a less telling message.
  ASSERT_FALSE(airbnb.id.isEmpty());
  // A block names only its feed, and the feed a room type, while a stay names a room. The set of
  // the type's rooms joins the two.
  QSet<QString> rooms;
  for (const QJsonObject &r : standIn->rows(u"hotel_rooms"_s))
    if (r.value("room_type_id").toString() == airbnb.typeId) rooms.insert(r.value("id").toString());
  bool clash = false;
  for (const QJsonObject &b : standIn->rows(u"hotel_ical_blocks"_s)) {
    if (b.value("feed_id").toString() != airbnb.id) continue;
    const QDate from = QDate::fromString(b.value("start").toString(), Qt::ISODate);
    const QDate to = QDate::fromString(b.value("end").toString(), Qt::ISODate);
    for (const QJsonObject &st : standIn->rows(u"hotel_stays"_s)) {
      const QString status = st.value("status").toString();
      // Both periods leave out their last day, so they meet only if each starts before the other
      // ends. A block on days 5 to 8 meets a stay on 7 to 10 (7 < 8 and 5 < 10) but not one on 8
      // to 10. The dates are cut to ten characters in case a time follows.
      clash = clash || (rooms.contains(st.value("room_id").toString()) && status != u"cancelled"_s &&
                        status != u"checked_out"_s &&
                        QDate::fromString(st.value("check_in").toString().left(10), Qt::ISODate) < to &&
                        from < QDate::fromString(st.value("check_out").toString().left(10), Qt::ISODate));
    }
  }
  EXPECT_TRUE(clash);
}

// VEL_SHOTS names a folder: both screens are grabbed there on the demo
// hotel, for a person to look at.
class DemoDirectShots : public DemoChannelSyncTest {};

TEST_F(DemoDirectShots, BothScreensOnTheDemoHotel) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // The skip comes before openDemo, so an ordinary run does not pay for the demo hotel.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  openDemo();
  const auto shoot = [&folder](QWidget *w, const QString &name) {
    // Widgets given to deleteLater are destroyed only by the event loop. They are flushed here so
    // that replaced ones are gone from the picture, and the short wait lets layout and painting
    // catch up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(50);
    w->grab().save(folder + u'/' + name + u".png"_s);
  };
  {
    // Each screen has its own scope, so it is destroyed before the next one opens and before the
    // client is cleared at the end.
    HotelDirectScreen direct(kPid, true, true, [] {});
    direct.resize(1000, 1250);
    direct.show();
    // The grab waits for the load to finish, or it would show the screen before its data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !direct.loading(); }, 30000));
    shoot(&direct, u"direct_requests"_s);
    direct.setTab(u"page"_s);
    shoot(&direct, u"direct_page"_s);
  }
  {
    HotelChannelsScreen channels(kPid, true, true, {});
    channels.resize(1000, 1250);
    channels.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !channels.loading(); }, 30000));
    shoot(&channels, u"channels"_s);
    channels.setTab(u"rooms"_s);
    shoot(&channels, u"channels_rooms"_s);
    channels.setTab(u"log"_s);
    shoot(&channels, u"channels_log"_s);
  }
  {
    // The one screen opened with false as its second argument; it is grabbed without waiting for a
    // load.
    HotelChannelsScreen denied(kPid, false, true, {});
    denied.resize(1000, 400);
    denied.show();
    shoot(&denied, u"channels_denied"_s);
  }
  OfflineClient::resetForTests();
  BackendClient::setInstance(nullptr);
}

} // namespace
