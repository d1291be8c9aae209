/*
 * Sends a card request to the lock system's server, either as one TCP message or as one HTTP
 * request, and judges the reply. A run tests the templates first, then fills them for the place
 * each value goes, sends, and checks time limit, transport error and reply in that order. With no
 * success word set, TCP takes a non-blank reply that does not open with an error word, while HTTP
 * takes a 2xx status. The test method sends no request values.
 */
#include "features/locks/adapters/net_adapter.h"

#include "platform/net/plain_wire.h"

#include <QRegularExpression>
#include <QStringDecoder>

using namespace LockTemplate;

namespace {

const QString kTimedOut = QStringLiteral("انتهت مهلة الاتصال بنظام الأقفال");

QString failure(const WireReply &r) {
  return QStringLiteral("تعذّر الاتصال بنظام الأقفال (") + r.error + QLatin1Char(')');
}

// Port 0 stands for text that is no number from 1 to 65535; "70000" gives 0 instead of wrapping to
// 4464.
quint16 portOf(const QString &text) {
  const qint64 port = integer(text).value_or(0);
  return port > 0 && port < 65536 ? quint16(port) : 0;
}

} // namespace

// Judges the opening letters only, as a whole word and in any case: "err 5" is a refusal,
// "ERRATIC" and "no ERROR" are not. The name hides the shared refusal(), which is why run() spells
// out its namespace.
bool NetAdapter::refusal(const QString &reply) {
  static const QRegularExpression first(QStringLiteral("^\\s*([A-Za-z]+)"));
  const auto m = first.match(reply);
  if (!m.hasMatch()) return false;
  static const QStringList words{QStringLiteral("ERR"),  QStringLiteral("ERROR"),
                                 QStringLiteral("FAIL"), QStringLiteral("FAILED"),
                                 QStringLiteral("NAK"),  QStringLiteral("NACK"),
                                 QStringLiteral("DENIED")};
  return words.contains(m.captured(1).toUpper());
}

QCoro::Task<LockResult> NetAdapter::run(LockReq req) {
  const bool cancel = req.op == QLatin1String("cancel");
  const QMap<QString, QString> vals = values(req);
  const QString bodyTemplate = param(cancel ? "cancelBody" : "issueBody");
  // Checked as the most literal of the forms the values take (the URL's and
  // the JSON body's only add escapes).
  const QStringList templates{param("url"), param("headers"), bodyTemplate};
  if (const auto refused = LockTemplate::refusal(templates, vals, LockSlot::Line))
    co_return done(false, *refused);
  if (tcp()) {
    const QString body = fill(bodyTemplate, vals, LockSlot::Line).trimmed();
    if (body.isEmpty())
      co_return cancel ? skipped(QStringLiteral("لا توجد رسالة إلغاء مضبوطة"))
                       : done(false, QStringLiteral("رسالة الإصدار غير مضبوطة"));
    co_return co_await runTcp(body);
  }
  co_return co_await runHttp(vals, bodyTemplate);
}

QCoro::Task<LockResult> NetAdapter::runTcp(QString body) {
  // Settings hold the ending as typed, so a backslash followed by r or n becomes the real
  // character. It is added after the body was trimmed, or the trim would remove it.
  QString end = param("end");
  end.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
  end.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  const QByteArray message = (body + end).toUtf8();
  const QString host = param("host");
  const WireReply r = co_await PlainWire::tcpExchange(host, portOf(param("port")), message, limit());
  if (r.timedOut) co_return done(false, kTimedOut);
  if (!r.error.isEmpty()) co_return done(false, failure(r));
  const QString reply = QString::fromUtf8(r.body);
  const QString word = param("ok").trimmed();
  const bool ok = word.isEmpty() ? !reply.trimmed().isEmpty() && !refusal(reply)
                                 : hasToken(reply, word, Qt::CaseSensitive);
  if (ok) co_return done(true, QStringLiteral("تم"));
  co_return done(false, QStringLiteral("ردّ غير متوقع: ") +
                            (reply.isEmpty() ? QStringLiteral("لا رد") : cut(reply)));
}

QCoro::Task<LockResult> NetAdapter::runHttp(QMap<QString, QString> vals, QString bodyTemplate) {
  // A slash within a value becomes %2F here, so it does not add a step to the path.
  const QUrl url(fill(param("url"), vals, LockSlot::Url));
  QString method = param("method").trimmed().toUpper();
  if (method.isEmpty()) method = QStringLiteral("POST");
  QList<std::pair<QByteArray, QByteArray>> headers;
  QString contentType;
  for (const QString &line : param("headers").split(QLatin1Char('\n'))) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 1) continue;
    const QString name = line.left(colon).trimmed();
    if (name.isEmpty()) continue;
    const QString value = fill(line.mid(colon + 1).trimmed(), vals, LockSlot::Line);
    // A repeated name replaces the earlier line, whatever its case, so each header goes out once
    // with its last value.
    headers.removeIf([&](const auto &h) {
      return QString::fromLatin1(h.first).compare(name, Qt::CaseInsensitive) == 0;
    });
    headers.append(std::pair(name.toLatin1(), value.toUtf8()));
    if (name.compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0) contentType = value;
  }
  // The content type picks the escaping, so the headers must be read before the body is filled.
  // Without one the body counts as JSON, and the matching header is added below.
  const bool json = contentType.isEmpty() || contentType.contains(QLatin1String("json"));
  const QString body = fill(bodyTemplate, vals, json ? LockSlot::Json : LockSlot::Line);
  QByteArray payload;
  if (method != QLatin1String("GET") && !body.isEmpty()) {
    if (contentType.isEmpty())
      headers.append(std::pair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    payload = body.toUtf8();
  }
  const WireReply r = co_await PlainWire::http(method, url, headers, payload, limit());
  if (r.timedOut) co_return done(false, kTimedOut);
  if (!r.error.isEmpty()) co_return done(false, failure(r));
  // Stateless makes a character cut off at the end an error, where a stateful decoder would wait
  // for more bytes. Decoding happens on conversion to QString, so hasError() means something only
  // after that line.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(r.body);
  if (utf8.hasError())
    co_return done(false, QStringLiteral("تعذّر الاتصال بنظام الأقفال (نص الرد غير مقروء)"));
  const QString word = param("ok").trimmed();
  const bool twoHundred = r.status >= 200 && r.status < 300;
  // A 404 that holds the word still fails, and a 204 with no body passes when no word is set.
  const bool ok = twoHundred && (word.isEmpty() || hasToken(text, word, Qt::CaseSensitive));
  if (ok) co_return done(true, QStringLiteral("تم"));
  co_return done(false, QStringLiteral("ردّ الخادم ") + QString::number(r.status) +
                            QStringLiteral(": ") + cut(text));
}

QCoro::Task<LockResult> NetAdapter::test() {
  if (tcp()) {
    const QString host = param("host");
    const WireReply r = co_await PlainWire::tcpReach(host, portOf(param("port")), limit());
    if (r.timedOut) co_return done(false, QStringLiteral("انتهت المهلة، تحقق من العنوان والمنفذ"));
    if (!r.error.isEmpty())
      co_return done(false, QStringLiteral("تعذّر الاتصال (") + r.error + QLatin1Char(')'));
    co_return done(true, QStringLiteral("تم الاتصال بالمنفذ"));
  }
  static const QRegularExpression names(QStringLiteral("\\{\\w+\\}"));
  QString address = param("url");
  // No request is at hand, so each placeholder becomes 0 and the address keeps its shape:
  // /open/{lock} is tried as /open/0.
  address.replace(names, QStringLiteral("0"));
  const QString get = QStringLiteral("GET");
  const QUrl url(address);
  const QList<std::pair<QByteArray, QByteArray>> none;
  const QByteArray empty;
  const WireReply r = co_await PlainWire::http(get, url, none, empty, limit());
  if (r.timedOut) co_return done(false, QStringLiteral("انتهت المهلة، تحقق من العنوان والمنفذ"));
  if (!r.error.isEmpty())
    co_return done(false, QStringLiteral("تعذّر الاتصال (") + r.error + QLatin1Char(')'));
  // The status is reported, not judged: without a transport error, a 404 still shows that a server
  // answered.
  co_return done(true, QStringLiteral("الخادم يستجيب (رمز ") + QString::number(r.status) +
                           QLatin1Char(')'));
}
