// The three lock adapters against fakes: a lock library built for the tests
// (called through the helper process), a loopback TCP server and HTTP
// responder, and an encoder script; and the placeholders they fill.
#include "features/locks/adapters/cmd_adapter.h"
#include "features/locks/adapters/dll_adapter.h"
#include "features/locks/adapters/net_adapter.h"
#include "platform/system/vendor_library.h"
#include "support/qstring_print.h"
#include "test_support.h"
#include "lock_test_kit.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace LockTemplate;

namespace {

// A process that has not ended (one that ended and waits to be reaped counts as ended).
bool running(int pid) {
  // The line reads "pid (name) state ...". The name may itself hold spaces or brackets, so the
  // last ')' is looked for and the state letter stands two characters after it. "Z" marks a
  // process that has ended but has not been reaped.
  QFile stat(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
  // A process that is gone has no such file, so failing to open it means that it is not running.
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && line.size() > close + 2 && line[close + 2] != 'Z';
}

// The request that most tests start from. The guest's name holds quotes and braces to try the
// cleaning, and the start is at 14:05 so that hours and minutes cannot be swapped unseen. Pass
// "cancel" for a cancellation.
LockReq request(const QString &op = u"issue"_s) {
  LockReq r;
  r.room = u"205"_s;
  r.lock = u"D-205"_s;
  r.guest = u"سالم \"علي\" {x}"_s;
  r.op = op;
  r.from = QDateTime(QDate(2025, 3, 7), QTime(14, 5));
  r.to = QDateTime(QDate(2025, 3, 10), QTime(12, 0));
  r.count = 2;
  r.keyNo = 1;
  return r;
}

} // namespace

// --- Placeholders ------------------------------------------------------------

TEST(LockTemplateTest, FillsTheThirteenNamesAndLeavesOthers) {
  const auto vals = values(request());
  // A name that is not known stays as written, braces included. The compact form is the same time
  // without separators, and the URL form turns the space into %20 and the colon into %3A. In
  // "{{lock}}" only the inner pair is a placeholder, so one pair of braces remains.
  const struct {
    QString in;
    LockSlot slot;
    QString out;
  } cases[] = {
      {u"{lock}|{room_floor}"_s, LockSlot::Plain, u"D-205|{room_floor}"_s},
      {u"{from}/{to}"_s, LockSlot::Plain, u"2025-03-07 14:05/2025-03-10 12:00"_s},
      {u"{from_date} {from_time} {to_date} {to_time}"_s, LockSlot::Plain,
       u"2025-03-07 14:05 2025-03-10 12:00"_s},
      {u"{from_compact}-{to_compact}"_s, LockSlot::Plain, u"202503071405-202503101200"_s},
      {u"{count}.{key}.{room}"_s, LockSlot::Plain, u"2.1.205"_s},
      // Quotes and braces of the guest name never reach a template.
      {u"{guest}"_s, LockSlot::Plain, u"سالم علي x"_s},
      {u"q={from}"_s, LockSlot::Url, u"q=2025-03-07%2014%3A05"_s},
      {u"{{lock}}"_s, LockSlot::Plain, u"{D-205}"_s},
  };
  for (const auto &c : cases) EXPECT_EQ(fill(c.in, vals, c.slot), c.out) << c.in.toStdString();
}

TEST(LockTemplateTest, ValuesAreMadeSafeForWhereTheyGo) {
  // The values are given here directly, so the control characters reach fill() and what each slot
  // does to them can be seen.
  QMap<QString, QString> vals{{u"guest"_s, u"-rf\tx\ny"_s}};
  // In JSON the tab and the line break are kept as escapes, while in a one-line message they are
  // removed, because a line break there could end the message early.
  EXPECT_EQ(fill(u"{guest}"_s, vals, LockSlot::Json), u"-rf\\tx\\ny"_s);
  EXPECT_EQ(fill(u"{guest}"_s, vals, LockSlot::Line), u"-rfxy"_s);
  // A value cannot become an option of the encoder program.
  EXPECT_EQ(fill(u"{guest}"_s, vals, LockSlot::Argument), u"rf\tx\ny"_s);
  // The leading "-" is taken from the value even behind the template's own "--name=", whose dashes
  // stay.
  EXPECT_EQ(fill(u"--name={guest}"_s, vals, LockSlot::Argument), u"--name=rf\tx\ny"_s);
}

TEST(LockTemplateTest, SplitsCommandLinesAndReadsIntegers) {
  // The line is split while the placeholders are still unfilled, so a value with spaces cannot
  // break into more arguments. Quotes are removed and backslashes are kept, as Windows paths need
  // them.
  EXPECT_EQ(splitArgs(uR"(C:\Lock\encoder.exe --issue --door {lock} --from "{from}" --to "{to}" --keys {count})"_s),
            (QStringList{uR"(C:\Lock\encoder.exe)"_s, u"--issue"_s, u"--door"_s, u"{lock}"_s,
                         u"--from"_s, u"{from}"_s, u"--to"_s, u"{to}"_s, u"--keys"_s, u"{count}"_s}));
  // A quoted nothing on its own is an argument that is empty, while inside a word it vanishes:
  // a""b is one argument, "ab".
  EXPECT_EQ(splitArgs(u"a  \"\"  a\"\"b"_s), (QStringList{u"a"_s, QString(), u"ab"_s}));
  // Spaces around a number are ignored and hexadecimal is read, so 0x1F is 31. Text that is no
  // number gives no value, which callers can tell from 0.
  EXPECT_EQ(integer(u" 0x1F "_s), 31);
  EXPECT_EQ(integer(u"-7"_s), -7);
  EXPECT_EQ(integer(u"abc"_s), std::nullopt);
  // The word has to stand by itself: the full stop after "OK" ends it, but in "NOTOK" the letters
  // before it spoil the match.
  EXPECT_TRUE(hasToken(u"status OK."_s, u"ok"_s, Qt::CaseInsensitive));
  EXPECT_FALSE(hasToken(u"NOTOK"_s, u"OK"_s, Qt::CaseInsensitive));
  EXPECT_TRUE(hasToken(u"{\"success\":true}"_s, u"\"success\":true"_s, Qt::CaseSensitive));
}

// --- The vendor library --------------------------------------------------------

class DllAdapterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The library is called in another process, so the test cannot look into it. The fake library
    // learns from the environment, which the helper inherits, where to write its calls, and the
    // test reads that file.
    VendorLibrary::setHelperPathForTests(QStringLiteral(VEL_LOCK_CALL));
    qputenv("FAKE_LOCK_LOG", folder.file(u"calls.txt"_s).toUtf8());
    qunsetenv("FAKE_LOCK_CANCEL");
  }
  void TearDown() override {
    // The helper's path and the environment belong to the whole test program, so they are undone
    // for the tests that follow.
    VendorLibrary::setHelperPathForTests({});
    qunsetenv("FAKE_LOCK_LOG");
    qunsetenv("FAKE_LOCK_CANCEL");
  }
  // Settings for one function of the fake library, with no "okValue" and no cancel function; tests
  // that need those insert them.
  LockParams params(const QString &fn, const QString &args = {}) const {
    // A hang waits out its limit; the rest are far from theirs on a busy machine.
    const QString limit = fn == u"Hang"_s ? u"2"_s : u"30"_s;
    return {{u"path"_s, QStringLiteral(VEL_FAKE_LOCK)}, {u"issueFn"_s, fn}, {u"issueArgs"_s, args},
            {u"timeout"_s, limit}};
  }
  // An empty text is taken as proof that the library was not called.
  QString calls() const { return locktest::text(folder, u"calls.txt"_s); }
  test::TempFolder folder;
};

TEST_F(DllAdapterTest, PassesTextsAndIntegersAndJudgesTheCode) {
  // The spaces around the function's name must be trimmed before it is looked up. Each argument
  // states its kind: "s:" sends text and "i:" an integer.
  DllAdapter a({{u"path"_s, QStringLiteral(VEL_FAKE_LOCK)},
                {u"issueFn"_s, u" WriteGuestCard "_s},
                {u"issueArgs"_s, u"s:{lock},s:{from_compact},s:{to_compact},i:{count}"_s}});
  const LockResult r = test::await(a.run(request()));
  EXPECT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(r.message, u"تم"_s);
  EXPECT_EQ(calls(), u"WriteGuestCard|D-205|202503071405|202503101200|2\n"_s);

  // Answer gives back its argument as the library's code, and an empty okValue expects 0. The code
  // is compared as a signed number, so -1 is not equal to 0xFFFFFFFF, which is read as 4294967295.
  // Sending 4294967295 comes back as -1 and does match "-1".
  const struct {
    QString args;
    QString okValue;
    bool ok;
    QString message;
  } cases[] = {
      {u"i:7"_s, u"7"_s, true, u"تم"_s},
      {u"i:abc"_s, {}, true, u"تم"_s}, // unreadable integer: 0
      {u"i:3"_s, {}, false, u"أعادت المكتبة الرمز 3 (المتوقع 0)"_s},
      {u"i:-1"_s, u"0xFFFFFFFF"_s, false, u"أعادت المكتبة الرمز -1 (المتوقع 4294967295)"_s},
      {u"i:4294967295"_s, u"-1"_s, true, u"تم"_s}, // low 32 bits all ones
  };
  for (const auto &c : cases) {
    LockParams p = params(u"Answer"_s, c.args);
    p.insert(u"okValue"_s, c.okValue);
    const LockResult got = test::await(DllAdapter(p).run(request()));
    EXPECT_EQ(got.ok, c.ok) << c.args.toStdString();
    EXPECT_EQ(got.message, c.message) << c.args.toStdString();
  }
  const LockResult big = test::await(DllAdapter(params(u"Big"_s)).run(request()));
  EXPECT_TRUE(big.ok) << big.message.toStdString();
}

TEST_F(DllAdapterTest, NineArgumentsAreRefusedWithoutACall) {
  // Eight arguments are the limit. The ninth has the request refused before the library is called,
  // not cut to eight.
  const LockResult r =
      test::await(DllAdapter(params(u"Answer"_s, u"i:1,i:2,i:3,i:4,i:5,i:6,i:7,i:8,i:9"_s)).run(request()));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, u"عدد معاملات الدالة أكبر من 8"_s);
  EXPECT_TRUE(calls().isEmpty());
}

TEST_F(DllAdapterTest, AHangOrACrashOfTheLibraryIsAFailedResult) {
  // Each of these ends in the helper process, so the test program lives on and receives a result
  // with the same opening words. Only Hang waits for its limit, 2 seconds.
  for (const QString fn : {u"Hang"_s, u"Crash"_s, u"Missing"_s}) {
    const LockResult r = test::await(DllAdapter(params(fn)).run(request()));
    EXPECT_FALSE(r.ok) << fn.toStdString();
    EXPECT_TRUE(r.message.startsWith(u"تعذّر استدعاء المكتبة: تأكد من المسار والاسم وأنها 64 بت ("_s))
        << r.message.toStdString();
  }
  // A function the library lacks is named.
  EXPECT_EQ(test::await(DllAdapter(params(u"Missing"_s)).run(request())).message,
            u"تعذّر استدعاء المكتبة: تأكد من المسار والاسم وأنها 64 بت (الدالة Missing غير موجودة في المكتبة)"_s);
}

// What the library prints is its own business: only the helper's answer,
// given once the call has returned, and the helper's clean exit say how the
// call went. A library that writes the answer itself and then crashes or
// exits with a failure has written no card.
TEST_F(DllAdapterTest, WhatTheLibraryPrintsIsNeverTheAnswer) {
  // What was printed must not show in the message: the three functions that end badly give this
  // same text, whether they wrote an answer first or not.
  const QString stopped =
      u"تعذّر استدعاء المكتبة: تأكد من المسار والاسم وأنها 64 بت (توقفت المكتبة بشكل غير متوقع أثناء الاستدعاء)"_s;
  const struct {
    QString fn;
    bool ok;
    QString message;
  } cases[] = {
      {u"PrintOkAndCrash"_s, false, stopped},
      {u"AnswerOkAndCrash"_s, false, stopped},
      {u"AnswerOkAndExit"_s, false, stopped},
      {u"Progress"_s, true, u"تم"_s},
  };
  for (const auto &c : cases) {
    const LockResult r = test::await(DllAdapter(params(c.fn)).run(request()));
    EXPECT_EQ(r.ok, c.ok) << c.fn.toStdString();
    EXPECT_EQ(r.message, c.message) << c.fn.toStdString();
  }
}

// A request's value never walks out of the lock's folder, alone or as filled
// in beside others, is never sent empty once cleaned, and never reaches an
// integer argument as 0 when it is not a number.
TEST_F(DllAdapterTest, UnsafeOrNonNumericValuesAreRefusedWithoutACall) {
  // Each row is tried with the lock and room shown. The message names the placeholder that is at
  // fault; where two values form ".." together, as "." and "." do, it names the first of them.
  const struct {
    QString lock;
    QString room;
    QString args;
    QString message;
  } cases[] = {
      {u"../../etc/D-205"_s, u"205"_s, u"s:C:/locks/{lock}.dat"_s,
       u"رُفض الطلب: قيمة {lock} تخرج من مجلد القفل (..)"_s},
      {u".."_s, u"205"_s, u"s:{lock}"_s, u"رُفض الطلب: قيمة {lock} تخرج من مجلد القفل (..)"_s},
      {u"D-205"_s, u"12A"_s, u"i:{room}"_s,
       u"رُفض الطلب: قيمة {room} ليست رقمًا والدالة تنتظر رقمًا"_s},
      // Values side by side, or beside the template's own dots, are checked as filled in.
      {u"."_s, u"."_s, u"s:/var/keys/{room}{lock}/x.dat"_s,
       u"رُفض الطلب: قيمة {room} تخرج من مجلد القفل (..)"_s},
      {u"."_s, u"205"_s, u"s:C:\\keys\\.{lock}\\x.dat"_s,
       u"رُفض الطلب: قيمة {lock} تخرج من مجلد القفل (..)"_s},
      // A value that cleaning leaves empty is never sent as "".
      {u"*#*"_s, u"205"_s, u"s:{lock}"_s,
       u"رُفض الطلب: قيمة {lock} فارغة بعد حذف الرموز غير المسموح بها"_s},
      {u"D-205"_s, u"()"_s, u"i:{room}"_s,
       u"رُفض الطلب: قيمة {room} فارغة بعد حذف الرموز غير المسموح بها"_s},
      {u"D-205..x"_s, u"0"_s, u"i:{room},s:{lock}"_s, u"تم"_s},
      // The template's own ".." is the owner's path.
      {u"D-205"_s, u"0"_s, u"i:{room},s:/var/keys/../{lock}.dat"_s, u"تم"_s},
  };
  for (const auto &c : cases) {
    LockReq req = request();
    req.lock = c.lock;
    req.room = c.room;
    const LockResult r = test::await(DllAdapter(params(u"Answer"_s, c.args)).run(req));
    EXPECT_EQ(r.message, c.message) << c.args.toStdString();
    // The record of calls is not emptied between the rows, so this holds only while the refused
    // rows come before the accepted ones. A refused row added at the end would fail here.
    EXPECT_EQ(calls().isEmpty(), !r.ok) << c.args.toStdString();
  }
  // The same rules for the encoder's command line. /bin/true does nothing and exits with 0, so a
  // command that passes the checks gives the success message.
  const struct {
    QString line;
    QString lock;
    QString message;
  } commands[] = {
      {u"/bin/true --file /locks/{lock}.dat"_s, u"../x"_s,
       u"رُفض الطلب: قيمة {lock} تخرج من مجلد القفل (..)"_s},
      {u"/bin/true --out=/var/keys/{room}{lock}/x.dat"_s, u"."_s,
       u"رُفض الطلب: قيمة {room} تخرج من مجلد القفل (..)"_s},
      // The value loses its leading "-" as an argument: "-." becomes ".".
      {u"/bin/true --out=/var/keys/.{lock}/x.dat"_s, u"-."_s,
       u"رُفض الطلب: قيمة {lock} تخرج من مجلد القفل (..)"_s},
      {u"/bin/true --door {lock}"_s, u"--"_s,
       u"رُفض الطلب: قيمة {lock} فارغة بعد حذف الرموز غير المسموح بها"_s},
      {u"/bin/true --door {lock} --name {guest}"_s, u"D-205"_s, u"تم"_s}, // a card without a name
  };
  for (const auto &c : commands) {
    LockReq req = request();
    req.room = u"."_s;
    req.lock = c.lock;
    // Cleaning leaves nothing of this name, and the request still goes through, unlike one with an
    // empty lock: the guest's name is the value that may be missing.
    req.guest = u"***"_s;
    EXPECT_EQ(test::await(CmdAdapter({{u"issue"_s, c.line}}).run(req)).message, c.message)
        << c.line.toStdString();
  }
  // The refusal must appear here and not the connection error, which shows that the values are
  // checked before the adapter connects.
  NetAdapter net({{u"proto"_s, u"tcp"_s},
                  {u"host"_s, u"127.0.0.1"_s},
                  {u"port"_s, u"1"_s},
                  {u"issueBody"_s, u"ISSUE|/keys/{room}{lock}"_s}});
  LockReq req = request();
  req.room = u"."_s;
  req.lock = u"."_s;
  EXPECT_EQ(test::await(net.run(req)).message, u"رُفض الطلب: قيمة {room} تخرج من مجلد القفل (..)"_s);
}

// A time limit past its bound is held at the bound before it is counted in
// milliseconds; the call runs as usual.
TEST_F(DllAdapterTest, AHugeTimeLimitIsHeldAtItsBound) {
  // Counted in milliseconds, a limit of this size would not fit into 64 bits. The adapter corrects
  // it where a save would refuse it, so a value that is already stored still works. The negative
  // one must not end the call at once either.
  for (const QString &limit :
       {u"9223372036854775807"_s, u"-9223372036854775807"_s, u"0x7fffffffffffffff"_s}) {
    LockParams p = params(u"Answer"_s, u"i:0"_s);
    p.insert(u"timeout"_s, limit);
    const LockResult r = test::await(DllAdapter(p).run(request()));
    EXPECT_EQ(r.message, u"تم"_s) << limit.toStdString();
  }
}

TEST_F(DllAdapterTest, MissingCancelIsSkippedAndTestLooksFunctionsUp) {
  // Having nothing to cancel with is not an error: the result is ok and marked as skipped, so the
  // caller can go on to issue the card.
  const LockResult cancel = test::await(DllAdapter(params(u"WriteGuestCard"_s)).run(request(u"cancel"_s)));
  EXPECT_TRUE(cancel.ok);
  EXPECT_TRUE(cancel.skipped);
  EXPECT_EQ(cancel.message, u"لا توجد دالة إلغاء مضبوطة"_s);

  LockParams p = params(u"WriteGuestCard"_s);
  p.insert(u"cancelFn"_s, u"CancelGuestCard"_s);
  // The test opens the library and looks up both functions, cancel included, and a missing one is
  // named in the message.
  const LockResult found = test::await(DllAdapter(p).test());
  EXPECT_TRUE(found.ok) << found.message.toStdString();
  EXPECT_EQ(found.message, u"فُتحت المكتبة ووُجدت الدوال"_s);
  p.insert(u"cancelFn"_s, u"NoSuchFunction"_s);
  const LockResult missing = test::await(DllAdapter(p).test());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.message, u"تعذّر فتح المكتبة أو إيجاد الدالة (الدالة NoSuchFunction غير موجودة في المكتبة)"_s);
  EXPECT_TRUE(calls().isEmpty()); // a test calls nothing
}

// --- The network adapter -------------------------------------------------------

namespace {

// A loopback server that keeps what it received and answers each connection
// with the given bytes (nothing: it stays silent).
class Loopback : public QObject {
public:
  explicit Loopback(QByteArray answer) : answer_(std::move(answer)) {
    // No port is given, so the system picks a free one; read it through port() after this.
    server.listen(QHostAddress::LocalHost);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // A message can arrive in several pieces, so they are gathered before being judged.
          received += s->readAll();
          const bool http = received.startsWith("GET") || received.startsWith("POST");
          // An HTTP answer waits for the whole request. Answering and closing after the head alone
          // could cut off the body the tests want to see.
          if (http && !complete()) return;
          // The server answers once in its life, so later pieces of a message do not bring a
          // second answer.
          if (!answer_.isEmpty() && !answered_) {
            answered_ = true;
            s->write(answer_);
            s->flush();
            // Closing matches the "Connection: close" in the answer. A plain TCP connection is
            // left open, so the adapter has to decide on the reply without waiting for its end.
            if (http) s->disconnectFromHost();
          }
        });
      }
    });
  }
  QString port() const { return QString::number(server.serverPort()); }
  // The whole HTTP request has arrived (head and Content-Length bytes of body).
  bool complete() const {
    // The blank line ends the head. Without it the request is not complete, however much has
    // arrived.
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QByteArray head = received.left(end).toLower();
    // Header names may be in any case, so the head was made lower case first. The 15 below is the
    // length of "content-length:"; a request without that header, such as a GET, has a body of 0
    // bytes.
    const qsizetype at = head.indexOf("content-length:");
    const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
    // The 4 counts the blank line's own characters, which lie between the head and the body.
    return received.size() >= end + 4 + length;
  }
  QTcpServer server;
  QByteArray received;

private:
  QByteArray answer_;
  bool answered_ = false;
};

// Builds a whole answer with the exact length of its body, so the client knows where it ends. The
// "X" fills the place of the reason text.
QByteArray http(int status, const QByteArray &body) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

TEST(NetAdapterTest, TcpSendsTheFilledMessageAndJudgesTheReply) {
  // With no word set, "ACK" passes and "ERR" does not. A word that is set must stand by itself, so
  // "NOTOK" does not pass for "OK". The unexpected reply is shown as it came, line end included,
  // and silence is reported as no reply.
  const struct {
    QByteArray answer;
    QString word;
    bool ok;
    QString message;
  } cases[] = {
      {"ACK 17\r\n", {}, true, u"تم"_s},
      {"ERR 5\r\n", {}, false, u"ردّ غير متوقع: ERR 5\r\n"_s},
      {"RESULT OK\r\n", u"OK"_s, true, u"تم"_s},
      {"RESULT NOTOK\r\n", u"OK"_s, false, u"ردّ غير متوقع: RESULT NOTOK\r\n"_s},
      {{}, {}, false, u"ردّ غير متوقع: لا رد"_s}, // silent server, after the time-out
  };
  for (const auto &c : cases) {
    Loopback server(c.answer);
    NetAdapter a({{u"proto"_s, u"tcp"_s},
                  {u"host"_s, u"127.0.0.1"_s},
                  {u"port"_s, server.port()},
                  {u"issueBody"_s, u"ISSUE|{lock}|{from_compact}|{count}|{guest}"_s},
                  {u"end"_s, u"\\r\\n"_s},
                  {u"ok"_s, c.word},
                  {u"timeout"_s, u"1"_s}});
    LockReq req = request();
    // The control character between the letters must be gone when the message is sent, which
    // leaves "ab".
    req.guest = u"a\u0007b"_s;
    const LockResult r = test::await(a.run(req));
    EXPECT_EQ(r.ok, c.ok) << c.answer.constData();
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(server.received, "ISSUE|D-205|202503071405|2|ab\r\n");
  }
}

TEST(NetAdapterTest, TcpMissingCancelAndRefusedConnection) {
  NetAdapter a({{u"proto"_s, u"tcp"_s}, {u"host"_s, u"127.0.0.1"_s}, {u"port"_s, u"1"_s}});
  // No cancel message is set, so this is skipped before any connection is tried; otherwise the
  // port would give an error.
  const LockResult cancel = test::await(a.run(request(u"cancel"_s)));
  EXPECT_TRUE(cancel.ok);
  EXPECT_TRUE(cancel.skipped);
  EXPECT_EQ(cancel.message, u"لا توجد رسالة إلغاء مضبوطة"_s);
  NetAdapter b({{u"proto"_s, u"tcp"_s}, {u"host"_s, u"127.0.0.1"_s}, {u"port"_s, u"1"_s},
                {u"issueBody"_s, u"X"_s}});
  // Here a message is set, so the adapter does connect, and the refused connection becomes a
  // failed result and not an exception.
  const LockResult refused = test::await(b.run(request()));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.message.startsWith(u"تعذّر الاتصال بنظام الأقفال ("_s)) << refused.message.toStdString();
}

TEST(NetAdapterTest, HttpFillsUrlHeadersAndJsonBodyAndJudgesTheStatus) {
  // Without a word the status alone decides, so an empty 204 passes. With a word both must agree:
  // a 500 fails although the word is there, and a 200 fails when the word runs on into "trueish".
  const struct {
    int status;
    QByteArray body;
    QString word;
    bool ok;
    QString message;
  } cases[] = {
      {204, {}, {}, true, u"تم"_s},
      {404, "no such door", {}, false, u"ردّ الخادم 404: no such door"_s},
      {200, "{\"success\":true}", u"\"success\":true"_s, true, u"تم"_s},
      {200, "{\"success\":trueish}", u"\"success\":true"_s, false, u"ردّ الخادم 200: {\"success\":trueish}"_s},
      {500, "{\"success\":true}", u"\"success\":true"_s, false, u"ردّ الخادم 500: {\"success\":true}"_s},
  };
  for (const auto &c : cases) {
    Loopback server(http(c.status, c.body));
    // No "proto" is given, and the request goes out by HTTP. Of the header lines, the one without
    // a colon is dropped and the second X-Door replaces the first, so only the room's value, 205,
    // is sent.
    NetAdapter a({{u"url"_s, u"http://127.0.0.1:"_s + server.port() + u"/card?room={room}&from={from}"_s},
                  {u"headers"_s, u"X-Door: {lock}\nbad line\nX-Door: {room}"_s},
                  {u"issueBody"_s, u"{\"guest\":\"{guest}\",\"count\":{count}}"_s},
                  {u"ok"_s, c.word},
                  {u"timeout"_s, u"3"_s}});
    LockReq req = request();
    req.guest = u"x\ty"_s;
    const LockResult r = test::await(a.run(req));
    EXPECT_EQ(r.ok, c.ok) << c.status;
    EXPECT_EQ(r.message, c.message);
    const QByteArray got = server.received;
    // A colon may stand in a query as it is or as %3A, so both are accepted; the space has to be
    // %20.
    EXPECT_TRUE(got.startsWith("POST /card?room=205&from=2025-03-07%2014:05 ") ||
                got.startsWith("POST /card?room=205&from=2025-03-07%2014%3A05 "))
        << got.constData();
    EXPECT_TRUE(got.contains("X-Door: 205\r\n")) << got.constData();
    EXPECT_FALSE(got.contains("D-205\r\n"));
    EXPECT_TRUE(got.toLower().contains("content-type: application/json; charset=utf-8"));
    // The tab in the guest's name must arrive as an escape to keep the JSON valid, while the count
    // goes in as a bare number without quotes.
    EXPECT_TRUE(got.endsWith("{\"guest\":\"x\\ty\",\"count\":2}")) << got.constData();
  }
}

TEST(NetAdapterTest, HttpTimeOutAndTheConnectionTest) {
  // This server accepts the connection and says nothing, so it is the limit of 1 second that ends
  // the request. The message differs from the one for a refused connection.
  Loopback silent({});
  NetAdapter a({{u"url"_s, u"http://127.0.0.1:"_s + silent.port() + u"/x"_s}, {u"timeout"_s, u"1"_s}});
  const LockResult r = test::await(a.run(request()));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, u"انتهت مهلة الاتصال بنظام الأقفال"_s);

  Loopback server(http(401, "who"));
  NetAdapter b({{u"url"_s, u"http://127.0.0.1:"_s + server.port() + u"/door/{lock}"_s}});
  // The test asks only whether the server answers, so even a 401 counts as success. It sends a GET
  // with 0 in place of the lock, and no real door is named.
  const LockResult t = test::await(b.test());
  EXPECT_TRUE(t.ok);
  EXPECT_EQ(t.message, u"الخادم يستجيب (رمز 401)"_s);
  EXPECT_TRUE(server.received.startsWith("GET /door/0 "));
}

// --- The encoder program ---------------------------------------------------------

class CmdAdapterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The script writes its arguments to args.txt, one a line and replacing the last run's, and
    // then acts on the first. "fail" writes to the error output. "hang" starts a second program,
    // notes both process ids and uses exec, so the noted id stays that of the program the adapter
    // started.
    script = locktest::script(folder, u"encoder.sh"_s, "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
            "case \"$1\" in\n"
            "  ok) echo 'card written: OK'; exit 0;;\n"
            "  word) echo 'RESULT: NOTOK'; exit 0;;\n"
            "  fail) echo 'encoder jammed' >&2; exit 3;;\n"
            "  hang) sleep 300 & echo $! > \"$(dirname \"$0\")/child.txt\"\n"
            "        echo $$ > \"$(dirname \"$0\")/pid.txt\"; exec sleep 30;;\n"
            "esac\n");
  }
  QStringList args() const { return locktest::lines(folder, u"args.txt"_s); }
  test::TempFolder folder;
  QString script;
};

TEST_F(CmdAdapterTest, RunsWithoutAShellAndJudgesExitCodeAndWord) {
  // The exit code and the word must both be right: the last row finds its word in the output and
  // still fails on code 3. The message carries what the program printed, on either output.
  const struct {
    QString mode;
    QString word;
    bool ok;
    QString message;
  } cases[] = {
      {u"ok"_s, {}, true, u"تم"_s},
      {u"ok"_s, u"ok"_s, true, u"تم"_s},
      {u"word"_s, u"OK"_s, false, u"فشل الأمر (رمز 0) RESULT: NOTOK"_s},
      {u"fail"_s, {}, false, u"فشل الأمر (رمز 3) encoder jammed"_s},
      {u"fail"_s, u"jammed"_s, false, u"فشل الأمر (رمز 3) encoder jammed"_s},
  };
  for (const auto &c : cases) {
    // The quotes keep the date and the time together as one argument, although the filled value
    // has a space in it.
    CmdAdapter a({{u"issue"_s, script + u" "_s + c.mode + u" --door {lock} --from \"{from}\" --guest {guest}"_s},
                  {u"ok"_s, c.word}});
    LockReq req = request();
    // As an argument the name loses its leading "-" and the shell's signs and arrives as
    // "rfreboot". With no shell in between, nothing in it would be run in any case.
    req.guest = u"-rf;$(reboot)"_s;
    const LockResult r = test::await(a.run(req));
    EXPECT_EQ(r.ok, c.ok) << c.mode.toStdString() << c.word.toStdString();
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(args(), (QStringList{c.mode, u"--door"_s, u"D-205"_s, u"--from"_s,
                                   u"2025-03-07 14:05"_s, u"--guest"_s, u"rfreboot"_s}));
  }
}

TEST_F(CmdAdapterTest, AProgramPastItsTimeIsStopped) {
  // The script would sleep for 30 seconds, so a limit of 1 second is sure to pass first.
  CmdAdapter a({{u"issue"_s, script + u" hang"_s}, {u"timeout"_s, u"1"_s}});
  const LockResult r = test::await(a.run(request()));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, u"انتهت مهلة انتظار الجهاز"_s);
  const int pid = locktest::text(folder, u"pid.txt"_s).trimmed().toInt();
  ASSERT_GT(pid, 0);
  // Signal 0 is not delivered and only asks whether the process exists. It succeeds for one that
  // has ended but is not yet reaped, so the adapter must have reaped the program before it
  // returned.
  EXPECT_NE(::kill(pid, 0), 0); // gone
  // And what it started goes with it.
  const int child = locktest::text(folder, u"child.txt"_s).trimmed().toInt();
  ASSERT_GT(child, 0);
  // The child is not the adapter's own, so it may be reaped a little later by another process;
  // running() counts it as ended by then, and the wait allows for the delay.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !running(child); }, 30000));
  // Keeps a failed test from leaving the child asleep for its 300 seconds.
  if (running(child)) ::kill(child, SIGKILL);
}

TEST_F(CmdAdapterTest, MissingCancelMissingProgramAndTheTest) {
  CmdAdapter a({{u"issue"_s, script + u" ok"_s}});
  const LockResult cancel = test::await(a.run(request(u"cancel"_s)));
  EXPECT_TRUE(cancel.ok);
  EXPECT_TRUE(cancel.skipped);
  EXPECT_EQ(cancel.message, u"لا يوجد أمر إلغاء مضبوط، تُرك بلا إلغاء"_s);
  // The script writes this file on every run, so its being empty shows that the skipped cancel
  // started nothing.
  EXPECT_TRUE(args().isEmpty());

  const LockResult found = test::await(a.test());
  EXPECT_TRUE(found.ok);
  EXPECT_EQ(found.message, u"وُجد الملف: "_s + script);
  EXPECT_TRUE(args().isEmpty()); // the test runs nothing

  CmdAdapter missing({{u"issue"_s, folder.file(u"none.sh"_s)}});
  // A missing program gives a failed result when it is run, and the connection test names the path
  // it looked for, so the two messages differ.
  const LockResult notThere = test::await(missing.run(request()));
  EXPECT_FALSE(notThere.ok);
  EXPECT_TRUE(notThere.message.startsWith(u"تعذّر تشغيل الأمر: تأكد من المسار ("_s));
  const LockResult noFile = test::await(missing.test());
  EXPECT_EQ(noFile.message, u"الملف غير موجود: "_s + folder.file(u"none.sh"_s));
  // A name without a folder is looked up on the search path, as "sh" is here; when that fails the
  // message speaks of a program not found and not of a missing file.
  EXPECT_TRUE(test::await(CmdAdapter({{u"issue"_s, u"sh -c x"_s}}).test()).ok);
  EXPECT_EQ(test::await(CmdAdapter({{u"issue"_s, u"no-such-encoder-xyz"_s}}).test()).message,
            u"لم يُعثر على البرنامج: no-such-encoder-xyz"_s);
}
