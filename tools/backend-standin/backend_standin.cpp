#include "backend_standin.h"

#include "demo_hotel.h"
#include "hotel_procedures.h"
#include "http_server.h"
#include "rest_engine.h"
#include "standin_attendance.h"
#include "standin_books.h"
#include "standin_caller.h"
#include "standin_marketplace.h"
#include "standin_reports.h"
#include "standin_rows.h"
#include "standin_staff.h"
#include "standin_direct.h"
#include "standin_store.h"
#include "standin_tokens.h"

#include "platform/backend/object_key.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <optional>

using namespace standin;

namespace {

constexpr int kLoginLockAfter = 5;    // wrong passwords or PINs before the account locks
constexpr int kLoginLockSecs = 900;   // how long it stays locked
constexpr int kOtpLifetimeSecs = 600; // one-time codes
// How long a TOTP challenge may be answered, in seconds. The check is expires_at > now, so a
// challenge made at second 1000 still works at 1299 and fails at 1300.
constexpr int kChallengeLifetimeSecs = 300;
const QString kScriptPrefix = QStringLiteral("/__standin/");

// QJsonDocument takes only an object or an array at its top level, so a plain value is put into a
// one-element array and the brackets are cut off again: true is written as [true] and comes back
// as true.
QByteArray compact(const QJsonValue &v) {
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2);
}

// Wrapping the body in brackets lets a bare string, number or null parse as well as an object. An
// empty body counts as null, and nullopt means a syntax error. Callers mostly follow with
// value_or(QJsonValue()).toObject(), so a malformed body reaches them as an empty object and is
// then refused by their own field checks.
std::optional<QJsonValue> parseAny(const QByteArray &body) {
  if (body.trimmed().isEmpty()) return QJsonValue(QJsonValue::Null);
  QJsonParseError err;
  const auto doc = QJsonDocument::fromJson("[" + body + "]", &err);
  if (err.error != QJsonParseError::NoError) return std::nullopt;
  return doc.array().at(0);
}

// The HTTP status is repeated in the body as a number under "code", while the text a client can
// branch on is in "error_code". Storage errors have a different shape, see storageError.
HttpResponse authError(int status, const QString &code, const QString &msg) {
  return HttpResponse::json(status, compact(QJsonObject{{QStringLiteral("code"), status},
                                                        {QStringLiteral("error_code"), code},
                                                        {QStringLiteral("msg"), msg}}));
}

// Here the status is repeated as a string, unlike the number in authError, because the two
// services answer in different shapes and clients parse them separately.
HttpResponse storageError(int status, const QString &error, const QString &message) {
  return HttpResponse::json(
      status, compact(QJsonObject{{QStringLiteral("statusCode"), QString::number(status)},
                                  {QStringLiteral("error"), error},
                                  {QStringLiteral("message"), message}}));
}

// Telephone numbers are kept as the service keeps them: digits only, no "+".
QString normalPhone(const QString &phone) {
  // "+1 (555) 010-2000" becomes "15550102000". Numbers must pass through here both when stored and
  // when looked up, or the equality tests in the SQL would miss. Text without digits gives an
  // empty string, which callers have to treat as no number.
  QString out;
  for (QChar c : phone)
    if (c.isDigit()) out += c;
  return out;
}

// "@date:+3" (a date three days from today) and "@time:-2" (an instant two
// days ago) in the seed keep the demo's stays and payments current.
QJsonValue expandRelative(const QJsonValue &v) {
  // Walks the value recursively and returns a changed copy, so markers are found at whatever depth
  // they stand in a seed row. Strings without a marker, numbers, booleans and null come back as
  // they were.
  if (v.isString()) {
    const QString s = v.toString();
    // Both markers are six characters long, so mid(6) leaves the signed day count. With today at
    // 2024-03-30, "@date:+3" gives "2024-04-02". toInt yields 0 for text that is no number, which
    // means today.
    if (s.startsWith(QLatin1String("@date:")))
      return QDate::currentDate().addDays(s.mid(6).toInt()).toString(Qt::ISODate);
    // Instants are written in UTC with milliseconds, while the dates above follow the machine's
    // local calendar.
    if (s.startsWith(QLatin1String("@time:")))
      return QDateTime::currentDateTimeUtc().addDays(s.mid(6).toInt()).toString(Qt::ISODateWithMs);
    return v;
  }
  if (v.isObject()) {
    // toObject returns a copy. Only its values are replaced and no key is added or removed, so the
    // iterator stays valid through the loop.
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
      it.value() = expandRelative(it.value());
    return o;
  }
  if (v.isArray()) {
    QJsonArray a = v.toArray();
    for (int i = 0; i < a.size(); ++i)
      a[i] = expandRelative(a.at(i));
    return a;
  }
  return v;
}

// Why a signed-in account may not write, replace or delete an object: one
// under a hotel's id (its first segment) is that hotel's team's, and in the
// bucket of a screen that needs a right, of those who hold it (the channels'
// calendars and the listing's photos: the settings right, as their screens
// ask). nullopt when it may; any other path takes any signed-in account.
std::optional<QString> storageWriteRefusal(const Store &store, const QString &bucket,
                                           const QString &path, const QString &uid) {
  // The value is the right that memberMay is asked about. A bucket missing from this table yields
  // an empty right below, and then membership of the hotel is enough.
  static const QHash<QString, QString> screenRight = {
      {QStringLiteral("channel-calendars"), QStringLiteral("set")},
      {QStringLiteral("room-photos"), QStringLiteral("set")},
      {QStringLiteral("property-photos"), QStringLiteral("set")},
  };
  // For the path "p1/rooms/a.jpg" this is "p1". The hotel rule starts to apply only when a
  // providers row has that id.
  const QString pid = path.section(QLatin1Char('/'), 0, 0);
  if (!rowById(store, QStringLiteral("providers"), pid)) return std::nullopt;
  // Membership is tested before the right, so a stranger to the hotel is told that the object is
  // another hotel's and not which right the bucket needs.
  const auto member = hotelMember(store, uid, pid);
  if (!member) return QStringLiteral("the object belongs to another hotel");
  const QString right = screenRight.value(bucket);
  if (!right.isEmpty() && !memberMay(store, *member, right))
    return QStringLiteral("the caller lacks the right \"%1\"").arg(right);
  return std::nullopt;
}

// A feed's export calendar is fetched by the channels without the key: its
// token is what opens it.
bool isIcalExport(const QString &path) {
  // The rest after the prefix may hold no further slash: ".../hotel-ical/abc.ics" is an export,
  // ".../hotel-ical/x/abc.ics" is not. handle uses this test both to waive the key and to choose
  // icalRoute, and icalRoute uses it again, so the three decisions stay in step.
  static const QString prefix = QStringLiteral("/functions/v1/hotel-ical/");
  return path.startsWith(prefix) && path.endsWith(QLatin1String(".ics")) &&
         !path.mid(prefix.size()).contains(QLatin1Char('/'));
}

} // namespace

// ---------------------------------------------------------------- the service

// Everything behind the HTTP server; one per running stand-in.
class StandInService {
public:
  // The signing secret lives in the store's meta data, so tokens issued before a restart still
  // verify against the same database. It is created the first time a database is opened. Replacing
  // it would invalidate every access token and object link signed so far.
  StandInService(BackendStandIn &owner, Store &store) : owner_(owner), store_(store) {
    secret_ = store_.meta(QStringLiteral("jwt_secret")).toLatin1();
    if (secret_.isEmpty()) {
      secret_ = tokens::randomToken(32).toLatin1();
      store_.setMeta(QStringLiteral("jwt_secret"), QString::fromLatin1(secret_));
    }
  }

  // Answers through respond, either before returning or later from the event loop, when a canned
  // reply has a delay or a calendar sync waits for the network.
  void handle(const HttpRequest &req, const Respond &respond);

  // Accounts
  QString createUser(const QString &email, const QString &phone, const QString &password,
                     const QString &username, QString id = {});
  QJsonObject userJson(const QString &uid);
  QJsonObject newSession(const QString &uid, const QString &aal);
  QString magicLink(const QString &uid);

  Store &store() { return store_; }
  // The accounts' clock: a test's, else the system's.
  QDateTime now() const {
    // Sign-in locks are timed by this clock, and staffFunction is given it. Lifetimes of tokens,
    // one-time codes and challenges read the system clock directly, so a test that moves this
    // clock does not expire them.
    const auto &clock = owner_.options().clock;
    return clock ? clock() : QDateTime::currentDateTimeUtc();
  }
  // Signs whatever claims it is given with the same secret as the session tokens. authOf still
  // tests role, audience and subject, so a signature alone does not sign anybody in.
  QByteArray sign(const QJsonObject &claims) const { return tokens::signJwt(claims, secret_); }

private:
  // Has three outcomes: ok is set for a signed-in user, refusal is set for a token that cannot be
  // used, and neither is set when the request carries no user token. Callers must look at refusal
  // before they treat a request as anonymous.
  struct Auth {
    bool ok = false; // a signed-in user
    QString uid, sessionId, aal;
    std::optional<HttpResponse> refusal; // an unusable token
    QString why;                         // and what is wrong with it
  };
  // restStyle chooses the shape of the refusal, the REST interface's or the auth service's. The
  // checks are the same for both.
  Auth authOf(const HttpRequest &req, bool restStyle);
  bool userExists(const QString &uid);
  QJsonObject sessionJson(const QString &uid, const QString &sessionId, const QString &aal,
                          const QString &refreshToken);

  HttpResponse authRoute(const HttpRequest &req, const QString &rest);
  HttpResponse tokenGrant(const HttpRequest &req);
  HttpResponse userRoute(const HttpRequest &req, const Auth &who);
  HttpResponse verifyRoute(const HttpRequest &req);
  HttpResponse factorsRoute(const HttpRequest &req, const Auth &who, const QString &rest);
  HttpResponse storageRoute(const HttpRequest &req, const QString &rest);
  HttpResponse scriptRoute(const HttpRequest &req, const QString &rest);
  void icalRoute(const HttpRequest &req, const Respond &respond);
  // nullopt means that no procedure of that name exists here, which handle turns into a 404. A
  // refused or failed call is not nullopt.
  std::optional<HttpResponse> builtinRpc(const QString &name, const QJsonObject &params,
                                         const Auth &who);
  std::optional<HttpResponse> builtinFunction(const QString &name, const QJsonValue &body);
  bool cannedReply(const QString &kind, const QString &name, const Respond &respond);

  // Failed sign-ins are counted per account (per typed name when no account
  // answers to it) on every road that takes a password or a PIN, under one
  // key each: kLoginLockAfter of them lock it on all roads for kLoginLockSecs.
  static QString signInKey(const QString &uid, const QString &typed) {
    // The prefixes keep the two kinds of key apart, so a typed name that happens to equal an
    // account's id does not share that account's counter.
    return uid.isEmpty() ? QStringLiteral("login:") + typed : QStringLiteral("user:") + uid;
  }
  // The seconds the lock has left, nullopt when the key may try.
  std::optional<int> lockLeft(const QString &key, qint64 now) const;
  // Counts a failure; the lock's seconds when this one locks the key.
  std::optional<int> failSignIn(const QString &key, qint64 now);

  // Also the context object of the timers and the parent of the network manager, so that work
  // still pending is dropped when the owner is destroyed.
  BackendStandIn &owner_;
  Store &store_;
  QByteArray secret_;
  // count is the number of failures since the last success or lock, and until is the epoch second
  // at which the lock ends, with 0 for a key that was never locked.
  struct LoginFails {
    int count = 0;
    qint64 until = 0;
  };
  // Held in memory only: a stop() and start() of the same BackendStandIn keeps the counters,
  // because the service object survives, while a new process begins with none.
  QHash<QString, LoginFails> loginFails_;
};

// Returns the account's id, which is the given one or a new UUID. Email and username are
// lowercased and the phone is reduced to digits, because the sign-in queries compare against
// values normalised in the same way.
QString StandInService::createUser(const QString &email, const QString &phone,
                                   const QString &password, const QString &username, QString id) {
  if (id.isEmpty()) id = newUuid();
  // Each account gets its own salt, stored beside the hash, since checkPassword needs the same
  // salt to repeat the calculation.
  const QByteArray salt = tokens::randomToken(16).toLatin1();
  auto st = store_.db().prepare(
      QStringLiteral("INSERT INTO users(id, email, phone, username, pw_salt, pw_hash, created_at) "
                     "VALUES(?, ?, ?, ?, ?, ?, ?)"));
  st.bindOptional(1, id)
      .bindOptional(2, email.isEmpty() ? QString() : email.toLower())
      .bindOptional(3, phone.isEmpty() ? QString() : normalPhone(phone))
      .bindOptional(4, username.isEmpty() ? QString() : username.toLower())
      .bind(5, QString::fromLatin1(salt))
      .bind(6, tokens::hashPassword(password, salt))
      .bind(7, nowIso());
  st.run();
  return id;
}

// Assembles the user object that clients receive from three tables: users, a pending phone change
// in otps, and factors. An unknown id gives an empty object instead of an error.
QJsonObject StandInService::userJson(const QString &uid) {
  auto st =
      store_.db().prepare(QStringLiteral("SELECT email, phone, created_at FROM users WHERE id=?"));
  st.bind(1, uid);
  if (!st.step()) return {};
  QJsonObject u{{QStringLiteral("id"), uid},
                {QStringLiteral("aud"), QStringLiteral("authenticated")},
                {QStringLiteral("role"), QStringLiteral("authenticated")},
                {QStringLiteral("email"), st.isNull(0) ? QString() : st.text(0)},
                {QStringLiteral("phone"), st.isNull(1) ? QString() : st.text(1)},
                {QStringLiteral("created_at"), st.text(2)},
                {QStringLiteral("app_metadata"),
                 QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")}}},
                {QStringLiteral("user_metadata"), QJsonObject()}};
  // A requested number is shown as new_phone until verifyRoute confirms it. Until then "phone"
  // keeps the old value. userRoute deletes earlier requests before it adds one, so there is one
  // row to find here.
  auto pending = store_.db().prepare(
      QStringLiteral("SELECT target FROM otps WHERE kind='phone_change' AND user_id=?"));
  pending.bind(1, uid);
  if (pending.step()) u.insert(QStringLiteral("new_phone"), pending.text(0));
  auto fs = store_.db().prepare(QStringLiteral(
      "SELECT id, friendly_name, status, created_at FROM factors WHERE user_id=? ORDER BY rowid"));
  fs.bind(1, uid);
  QJsonArray factors;
  // Unverified factors are listed too, told apart by status. The table keeps no time of change, so
  // updated_at repeats created_at.
  while (fs.step())
    factors << QJsonObject{{QStringLiteral("id"), fs.text(0)},
                           {QStringLiteral("friendly_name"), fs.text(1)},
                           {QStringLiteral("factor_type"), QStringLiteral("totp")},
                           {QStringLiteral("status"), fs.text(2)},
                           {QStringLiteral("created_at"), fs.text(3)},
                           {QStringLiteral("updated_at"), fs.text(3)}};
  // The key is left out when there are no factors, so clients must not expect an empty array.
  if (!factors.isEmpty()) u.insert(QStringLiteral("factors"), factors);
  return u;
}

// Builds the signed access token and the answer around it without writing to the database. The
// caller must already have stored the hash of refreshToken in the session's row, or must have read
// the session from there.
QJsonObject StandInService::sessionJson(const QString &uid, const QString &sessionId,
                                        const QString &aal, const QString &refreshToken) {
  // The email and phone are copied into the claims as they are now. A later change of number
  // appears only in a token issued after it.
  const QJsonObject user = userJson(uid);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // The same exp goes into the claims and into expires_at, so client and server agree on the
  // moment. With now at 1000 and a lifetime of 3600 both say 4600.
  const qint64 exp = now + owner_.options().accessTokenLifetimeSecs;
  const QJsonObject claims{{QStringLiteral("sub"), uid},
                           {QStringLiteral("aud"), QStringLiteral("authenticated")},
                           {QStringLiteral("role"), QStringLiteral("authenticated")},
                           {QStringLiteral("iat"), double(now)},
                           {QStringLiteral("exp"), double(exp)},
                           {QStringLiteral("email"), user.value(QLatin1String("email"))},
                           {QStringLiteral("phone"), user.value(QLatin1String("phone"))},
                           {QStringLiteral("session_id"), sessionId},
                           {QStringLiteral("aal"), aal}};
  return QJsonObject{
      {QStringLiteral("access_token"), QString::fromLatin1(tokens::signJwt(claims, secret_))},
      {QStringLiteral("token_type"), QStringLiteral("bearer")},
      {QStringLiteral("expires_in"), owner_.options().accessTokenLifetimeSecs},
      {QStringLiteral("expires_at"), double(exp)},
      {QStringLiteral("refresh_token"), refreshToken},
      {QStringLiteral("user"), user}};
}

// The database keeps only the SHA-256 of the refresh token. The plain token exists in the returned
// answer alone and cannot be read back later.
QJsonObject StandInService::newSession(const QString &uid, const QString &aal) {
  const QString sid = newUuid();
  const QString refresh = tokens::randomToken(16);
  auto st = store_.db().prepare(QStringLiteral(
      "INSERT INTO sessions(id, user_id, refresh_hash, aal, revoked) VALUES(?, ?, ?, ?, 0)"));
  st.bind(1, sid).bind(2, uid).bind(3, tokens::sha256Hex(refresh)).bind(4, aal);
  st.run();
  return sessionJson(uid, sid, aal, refresh);
}

// Returns the plain token and stores its SHA-256 as target. verifyRoute hashes the token_hash it
// is sent and looks for the same target, so the caller has the only usable copy. The link expires
// after kOtpLifetimeSecs: made at second 1000, it works until 1599.
QString StandInService::magicLink(const QString &uid) {
  const QString hash = tokens::randomToken(24);
  auto st = store_.db().prepare(QStringLiteral("INSERT INTO otps(kind, target, user_id, secret, "
                                               "expires_at) VALUES('magiclink', ?, ?, '', ?)"));
  st.bind(1, tokens::sha256Hex(hash))
      .bind(2, uid)
      .bind(3, QDateTime::currentSecsSinceEpoch() + kOtpLifetimeSecs);
  st.run();
  return hash;
}

// Works out who sends the request from the Authorization header. It reads the users table but no
// session row, so a token counts here until it expires. authRoute adds the test for a revoked
// session itself.
StandInService::Auth StandInService::authOf(const HttpRequest &req, bool restStyle) {
  Auth a;
  QByteArray bearer = req.header("authorization");
  // The scheme name is matched without regard to case, and its seven characters, the space
  // included, are cut off. A header without the scheme is taken as the bare token.
  if (bearer.toLower().startsWith("bearer ")) bearer = bearer.mid(7).trimmed();
  // Clients send the public key as bearer when nobody is signed in. That is an ordinary anonymous
  // request, so the empty Auth is returned without a refusal.
  if (bearer.isEmpty() || bearer == owner_.options().anonKey.toUtf8()) return a;
  QJsonObject claims;
  const auto check = tokens::verifyJwt(bearer, secret_, &claims);
  // A missing claim reads as an empty string, so it fails the comparisons below in the same way as
  // a wrong one.
  const auto claim = [&](const char *name) { return claims.value(QLatin1String(name)).toString(); };
  QString why;
  // The order matters: the claims are looked at only after verifyJwt has accepted the token, and
  // the first test that fails gives the reason. The last test catches tokens whose account is not
  // in this database, for instance after the users were replaced.
  if (check == tokens::JwtCheck::Expired)
    why = QStringLiteral("JWT expired");
  else if (check != tokens::JwtCheck::Valid)
    why = QStringLiteral("JWT invalid: bad signature");
  else if (claim("role") == QLatin1String("anon"))
    return a; // the public key's role: nobody signed in
  // Only a user's access token signs in: an object link's token (or any other
  // token the stand-in signed) is not one.
  else if (claim("role") != QLatin1String("authenticated"))
    why = QStringLiteral("JWT invalid: role \"%1\" is not allowed").arg(claim("role"));
  else if (claim("aud") != QLatin1String("authenticated"))
    why = QStringLiteral("JWT invalid: audience not allowed");
  else if (!userExists(claim("sub")))
    why = QStringLiteral("JWT invalid: the subject is no user");
  if (!why.isEmpty()) {
    // The plain reason is kept besides the finished response because storageRoute wraps it in its
    // own error shape.
    a.why = why;
    a.refusal = restStyle ? PgError{401, QStringLiteral("PGRST301"), why, {}, {}}.response()
                          : authError(401, QStringLiteral("bad_jwt"),
                                      QStringLiteral("invalid JWT: unable to parse or verify "
                                                     "signature, %1")
                                          .arg(why));
    return a;
  }
  a.ok = true;
  a.uid = claim("sub");
  a.sessionId = claim("session_id");
  a.aal = claim("aal");
  return a;
}

// With until at 1900 and now at 1000 it returns 900. At second 1900 itself the key may try again.
// constFind is used so that asking about a key does not create an entry for it.
std::optional<int> StandInService::lockLeft(const QString &key, qint64 now) const {
  const auto it = loginFails_.constFind(key);
  if (it == loginFails_.cend() || it->until <= now) return std::nullopt;
  return int(it->until - now);
}

// The first four failures only count and return nullopt. The fifth sets the count back to 0 and
// the lock to now + 900, so five new attempts are available once the lock has run out. Callers ask
// lockLeft first, which keeps attempts made during a lock from being counted.
std::optional<int> StandInService::failSignIn(const QString &key, qint64 now) {
  LoginFails &fails = loginFails_[key];
  if (++fails.count < kLoginLockAfter) return std::nullopt;
  fails = LoginFails{0, now + kLoginLockSecs};
  return kLoginLockSecs;
}

bool StandInService::userExists(const QString &uid) {
  if (uid.isEmpty()) return false;
  auto st = store_.db().prepare(QStringLiteral("SELECT 1 FROM users WHERE id=?"));
  st.bind(1, uid);
  return st.step();
}

// Looks for an answer set with setReply. True means that respond has been called or will be, so
// the caller must return without answering. False leaves the request to the built-in code.
bool StandInService::cannedReply(const QString &kind, const QString &name, const Respond &respond) {
  auto st = store_.db().prepare(
      QStringLiteral("SELECT status, body, delay_ms FROM replies WHERE kind=? AND name=?"));
  st.bind(1, kind).bind(2, name);
  if (!st.step()) return false;
  const HttpResponse r = HttpResponse::json(int(st.int64(0)), st.bytes(1));
  const int delay = int(st.int64(2));
  if (delay <= 0) {
    respond(r);
  } else {
    // The lambda owns copies of the response and the callback, because the statement and the
    // request are gone when the timer fires. A reply cleared or changed during the delay is
    // therefore still sent as it was read.
    QTimer::singleShot(delay, &owner_, [respond, r] { respond(r); });
  }
  return true;
}

// The order of the tests is part of the behaviour. Test scripting and the attendance device come
// before the API key check because they do not send that key. Longer prefixes come before the
// shorter ones that contain them.
void StandInService::handle(const HttpRequest &req, const Respond &respond) {
  try {
    // Scripting needs all three conditions: the prefix, test mode and a caller on this machine. If
    // one is missing the request goes on as an ordinary one and ends at the key check or at the
    // 404.
    if (req.path.startsWith(kScriptPrefix) && owner_.options().testMode && req.peer.isLoopback()) {
      respond(scriptRoute(req, req.path.mid(kScriptPrefix.size())));
      return;
    }
    // An attendance device knows the hotel's device key, not the public key.
    if (req.path == QLatin1String("/functions/v1/hotel-attendance-webhook")) {
      if (req.method != "POST")
        return respond(HttpResponse::json(405, R"({"ok":false,"error":"method not allowed"})"));
      // The device key is passed on for attendanceWebhook to judge. A body that does not parse
      // arrives there as null.
      const auto [status, body] = attendanceWebhook(store_, req.header("x-device-key"),
                                                    parseAny(req.body).value_or(QJsonValue()));
      return respond(HttpResponse::json(status, compact(body)));
    }
    // Public and signed object links are opened without the key, as links are.
    const bool openLink =
        req.method == "GET" && (req.path.startsWith(QLatin1String("/storage/v1/object/public/")) ||
                                req.path.startsWith(QLatin1String("/storage/v1/object/sign/")) ||
                                isIcalExport(req.path));
    // The key is required of anonymous and signed-in callers alike. It identifies the client
    // program, while the bearer token read later identifies the user.
    if (!openLink && req.header("apikey") != owner_.options().anonKey.toUtf8()) {
      respond(HttpResponse::json(
          401, R"({"message":"Invalid API key","hint":"Double check your anon API key."})"));
      return;
    }
    const QString path = req.path;
    // From here on mid(n) cuts exactly the prefix just tested: "/auth/v1/" has 9 characters, so
    // "/auth/v1/token" leaves "token". A changed prefix needs its number changed too.
    if (path.startsWith(QLatin1String("/auth/v1/"))) {
      respond(authRoute(req, path.mid(9)));
      return;
    }
    if (path.startsWith(QLatin1String("/storage/v1/"))) {
      respond(storageRoute(req, path.mid(12)));
      return;
    }
    // Must stay ahead of the "/rest/v1/" test below, which matches these paths as well and would
    // take "rpc/..." for a table name.
    if (path.startsWith(QLatin1String("/rest/v1/rpc/"))) {
      const QString name = path.mid(13);
      const Auth who = authOf(req, true);
      if (who.refusal) return respond(*who.refusal);
      // Comes after the token check, so a canned reply does not hide an expired or forged token,
      // and before the built-in procedures, so a test can replace one of them.
      if (cannedReply(QStringLiteral("rpc"), name, respond)) return;
      // Parameters are taken from the JSON body only. A GET call runs with none, whatever its
      // query string holds.
      const QJsonObject params = req.method == "GET"
                                     ? QJsonObject()
                                     : parseAny(req.body).value_or(QJsonValue()).toObject();
      if (auto r = builtinRpc(name, params, who)) return respond(*r);
      // QJsonObject returns its keys sorted, so the message for an unknown procedure does not
      // depend on the order in which the client sent its parameters.
      QStringList names = params.keys();
      respond(PgError{
          404,
          QStringLiteral("PGRST202"),
          QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
              .arg(name, names.join(QStringLiteral(", "))),
          QStringLiteral("Searched for the function public.%1 with parameters %2 or "
                         "with a single unnamed json/jsonb parameter, but no matches "
                         "were found in the schema cache.")
              .arg(name, names.join(QStringLiteral(", "))),
          {}}.response());
      return;
    }
    if (path.startsWith(QLatin1String("/rest/v1/"))) {
      const QString table = path.mid(9);
      const Auth who = authOf(req, true);
      if (who.refusal) return respond(*who.refusal);
      // An anonymous caller reaches no table. 42501 is PostgreSQL's code for insufficient
      // privilege, which clients of a REST interface over that database already handle.
      if (!who.ok)
        return respond(PgError{
            401,
            QStringLiteral("42501"),
            QStringLiteral("permission denied for table %1").arg(table),
            {},
            {}}.response());
      // Each area of the hotel looks at the request before the generic table code runs. If one of
      // these calls throws, restTable is not reached and the catch at the end of handle answers,
      // so checks and preparations that must precede the access belong here.
      procedureTablesBeforeRest(table, req);
      booksBeforeRest(store_, table, req, who.uid, QDateTime::currentDateTimeUtc());
      attendanceBeforeRest(store_, table, req, who.uid);
      marketplaceBeforeRest(store_, table, req, who.uid);
      reportsBeforeRest(store_, table, req, who.uid);
      staffBeforeRest(store_, table, req, who.uid);
      // The relations come from the seed and are read anew for each request, so a change in the
      // meta data takes effect without a restart.
      const QJsonObject relations =
          QJsonDocument::fromJson(store_.meta(QStringLiteral("relations")).toUtf8()).object();
      // Taken before restTable changes the rows and passed on after it has returned. If restTable
      // throws, marketplaceAccepted does not run.
      const QStringList accepting = marketplaceAccepting(store_, table, req);
      const HttpResponse answer =
          restTable(store_, table, req, relations, hotelRowRules(store_, who.uid));
      marketplaceAccepted(store_, accepting);
      // The answer is sent last, so that a client which reads again at once finds the work of
      // marketplaceAccepted done.
      respond(answer);
      return;
    }
    // Has to come before the general function branch, whose prefix matches these paths too. That
    // branch requires an immediate result, while icalRoute may answer later.
    if (path == QLatin1String("/functions/v1/hotel-ical") || isIcalExport(path)) {
      // A reply a test set for the sync call comes first, as for every function.
      if (!isIcalExport(path) &&
          cannedReply(QStringLiteral("function"), QStringLiteral("hotel-ical"), respond))
        return;
      icalRoute(req, respond);
      return;
    }
    if (path.startsWith(QLatin1String("/functions/v1/"))) {
      // Only the first segment names the function: "/functions/v1/vel-login/x" is a call of
      // "vel-login".
      const QString name = path.mid(14).section(QLatin1Char('/'), 0, 0);
      const Auth who = authOf(req, false);
      // Functions answer a bad token in a shape of their own, so the response prepared by authOf
      // is used only as a sign that there was one.
      if (who.refusal)
        return respond(HttpResponse::json(401, R"({"code":401,"message":"Invalid JWT"})"));
      if (cannedReply(QStringLiteral("function"), name, respond)) return;
      // Lends staffFunction the account operations it needs without exposing the service. The
      // callbacks capture this, so they must not be kept beyond the service's life.
      const StaffAccounts accounts{
          [this](const QString &email, const QString &phone, const QString &password,
                 const QString &username) { return createUser(email, phone, password, username); },
          [this](const QString &uid) { return magicLink(uid); },
          [this](const QString &phone, const QString &code) {
            // There is no SMS gateway here: the console stands in for the telephone.
            // As a gateway would, it sends once the request is answered, so that
            // the answer takes no longer when there is someone to send to.
            if (!owner_.options().testMode)
              QTimer::singleShot(0, &owner_, [phone, code] {
                QTextStream(stdout) << "stand-in: one-time code for +" << phone << ": " << code
                                    << Qt::endl;
              });
          }};
      // staffFunction is asked first and builtinFunction only if it does not know the name. An
      // anonymous caller is passed on as an empty id, not refused, because some functions, such as
      // vel-login, are there for people who have not signed in.
      if (auto r = staffFunction(store_, accounts, name, parseAny(req.body).value_or(QJsonValue()),
                                 who.ok ? who.uid : QString(), now()))
        return respond(HttpResponse::json(r->status, compact(r->body)));
      if (auto r = builtinFunction(name, parseAny(req.body).value_or(QJsonValue())))
        return respond(*r);
      respond(HttpResponse::json(
          404, R"({"code":"NOT_FOUND","message":"Requested function was not found"})"));
      return;
    }
    respond(HttpResponse::json(404, R"({"message":"no Route matched with those values"})"));
  } catch (const PgError &e) {
    // PgError brings its own status and body, while other exceptions become a 500 with their text.
    // Only code that runs before handle returns is covered; what runs later from the event loop
    // must catch for itself, as the end of icalRoute does.
    respond(e.response());
  } catch (const std::exception &e) {
    respond(HttpResponse::json(
        500, compact(QJsonObject{{QStringLiteral("message"), QString::fromUtf8(e.what())}})));
  }
}

// ---------------------------------------------------------------- auth

HttpResponse StandInService::authRoute(const HttpRequest &req, const QString &rest) {
  // health, token and verify are answered before the bearer check: a client calls the last two
  // precisely to obtain its first token.
  if (rest == QLatin1String("health"))
    return HttpResponse::json(200,
                              R"({"version":"standin","name":"GoTrue","description":"stand-in"})");
  if (rest == QLatin1String("token") && req.method == "POST") return tokenGrant(req);
  if (rest == QLatin1String("verify") && req.method == "POST") return verifyRoute(req);

  const Auth who = authOf(req, false);
  if (who.refusal) return *who.refusal;
  if (!who.ok)
    return authError(401, QStringLiteral("no_authorization"),
                     QStringLiteral("This endpoint requires a Bearer token"));
  // The access token is signed and outlives a logout, so the session row is consulted as well. A
  // missing row and a revoked one get the same answer, and the routes below can rely on a live
  // session.
  auto live = store_.db().prepare(QStringLiteral("SELECT revoked FROM sessions WHERE id=?"));
  live.bind(1, who.sessionId);
  if (!live.step() || live.int64(0) != 0)
    return authError(403, QStringLiteral("session_not_found"),
                     QStringLiteral("Session from session_id claim in JWT does not exist"));

  if (rest == QLatin1String("logout") && req.method == "POST") {
    const QString scope = req.queryValue(QStringLiteral("scope"));
    QString sql;
    // "others" ends the account's other sessions, "global" ends them all, and anything else, a
    // missing scope included, ends this one only.
    if (scope == QLatin1String("others"))
      sql = QStringLiteral("UPDATE sessions SET revoked=1 WHERE user_id=?1 AND id<>?2");
    else if (scope == QLatin1String("global"))
      sql = QStringLiteral("UPDATE sessions SET revoked=1 WHERE user_id=?1 AND ?2 IS NOT NULL");
    else
      sql = QStringLiteral("UPDATE sessions SET revoked=1 WHERE user_id=?1 AND id=?2");
    // The three statements share these two binds. The global one has no use for the session id,
    // but it still mentions ?2, in a condition that holds for the session just found, so that the
    // second bind has a parameter to go to.
    auto st = store_.db().prepare(sql);
    st.bind(1, who.uid).bind(2, who.sessionId);
    st.run();
    HttpResponse r;
    r.status = 204;
    return r;
  }
  if (rest == QLatin1String("user")) return userRoute(req, who);
  // mid(7) removes "factors" and leaves nothing, or something like "/f1/verify", which
  // factorsRoute splits.
  if (rest.startsWith(QLatin1String("factors"))) return factorsRoute(req, who, rest.mid(7));
  return authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

// Handles the two ways to a token. A password opens a new session, while a refresh token continues
// an existing one and is replaced in the process.
HttpResponse StandInService::tokenGrant(const HttpRequest &req) {
  const QString grant = req.queryValue(QStringLiteral("grant_type"));
  const QJsonObject body = parseAny(req.body).value_or(QJsonValue()).toObject();
  if (grant == QLatin1String("password")) {
    const QString email = body.value(QLatin1String("email")).toString().toLower();
    const QString phone = normalPhone(body.value(QLatin1String("phone")).toString());
    // A request with an email is looked up by email even if it has a phone too. The phone<>''
    // condition keeps a request with neither from matching an account whose phone is stored empty.
    auto st = store_.db().prepare(
        email.isEmpty()
            ? QStringLiteral("SELECT id, pw_salt, pw_hash FROM users WHERE phone=? AND phone<>''")
            : QStringLiteral("SELECT id, pw_salt, pw_hash FROM users WHERE email=?"));
    st.bind(1, email.isEmpty() ? phone : email);
    const bool found = st.step();
    // A name that belongs to no account gets a counter of its own, so unknown names lock after the
    // same number of attempts and the answers do not reveal which accounts exist.
    const QString key = signInKey(found ? st.text(0) : QString(), email.isEmpty() ? phone : email);
    const qint64 now = this->now().toSecsSinceEpoch();
    const auto locked = [](int secs) {
      return authError(429, QStringLiteral("over_request_rate_limit"), lockedMessage(secs));
    };
    // Asked before the password is checked: during a lock the right password is turned away as
    // well.
    if (const auto left = lockLeft(key, now)) return locked(*left);
    // The test of found comes first because the columns of st may be read only when step() has
    // delivered a row.
    if (!found || !tokens::checkPassword(body.value(QLatin1String("password")).toString(),
                                         st.text(1).toLatin1(), st.text(2))) {
      // The failure that completes the count is already answered with the lock and its 900
      // seconds, not with invalid credentials.
      if (const auto secs = failSignIn(key, now)) return locked(*secs);
      return authError(400, QStringLiteral("invalid_credentials"),
                       QStringLiteral("Invalid login credentials"));
    }
    loginFails_.remove(key);
    // A password alone gives level aal1. Raising it to aal2 is the work of the verify step in
    // factorsRoute.
    return HttpResponse::json(200, compact(newSession(st.text(0), QStringLiteral("aal1"))));
  }
  if (grant == QLatin1String("refresh_token")) {
    const QString token = body.value(QLatin1String("refresh_token")).toString();
    const QString hash = tokens::sha256Hex(token);
    auto st = store_.db().prepare(
        QStringLiteral("SELECT id, user_id, aal FROM sessions WHERE refresh_hash=? AND revoked=0"));
    st.bind(1, hash);
    if (!st.step()) {
      // Rotated tokens are remembered by hash, which makes it possible to tell a token used a
      // second time from one that never existed. The first means that two parties hold it.
      auto used =
          store_.db().prepare(QStringLiteral("SELECT session_id FROM used_refresh WHERE hash=?"));
      used.bind(1, hash);
      if (used.step()) {
        // A rotated token used again: the whole session is ended.
        auto revoke =
            store_.db().prepare(QStringLiteral("UPDATE sessions SET revoked=1 WHERE id=?"));
        revoke.bind(1, used.text(0));
        revoke.run();
        return authError(400, QStringLiteral("refresh_token_already_used"),
                         QStringLiteral("Invalid Refresh Token: Already Used"));
      }
      return authError(400, QStringLiteral("refresh_token_not_found"),
                       QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }
    const QString sid = st.text(0), uid = st.text(1), aal = st.text(2);
    // Each refresh token works once: the session keeps its id and level, and only its hash moves
    // on to the fresh token.
    const QString fresh = tokens::randomToken(16);
    // Both writes go together. If the new hash were stored without the old one being remembered, a
    // second use of the old token would look like an unknown token and would not end the session.
    store_.tx([&] {
      auto keep = store_.db().prepare(
          QStringLiteral("INSERT OR REPLACE INTO used_refresh(hash, session_id) VALUES(?, ?)"));
      keep.bind(1, hash).bind(2, sid);
      keep.run();
      auto upd =
          store_.db().prepare(QStringLiteral("UPDATE sessions SET refresh_hash=? WHERE id=?"));
      upd.bind(1, tokens::sha256Hex(fresh)).bind(2, sid);
      upd.run();
    });
    return HttpResponse::json(200, compact(sessionJson(uid, sid, aal, fresh)));
  }
  return authError(400, QStringLiteral("validation_failed"),
                   QStringLiteral("unsupported_grant_type"));
}

// PUT changes the password, the phone or both, and then falls through to the same answer as a
// read: the user as now stored.
HttpResponse StandInService::userRoute(const HttpRequest &req, const Auth &who) {
  if (req.method == "PUT") {
    const QJsonObject body = parseAny(req.body).value_or(QJsonValue()).toObject();
    if (body.contains(QLatin1String("password"))) {
      const QString pw = body.value(QLatin1String("password")).toString();
      if (pw.size() < 6)
        return authError(422, QStringLiteral("weak_password"),
                         QStringLiteral("Password should be at least 6 characters."));
      // A new password gets a new salt, and both columns are written in one statement so that hash
      // and salt always fit together.
      const QByteArray salt = tokens::randomToken(16).toLatin1();
      auto st =
          store_.db().prepare(QStringLiteral("UPDATE users SET pw_salt=?, pw_hash=? WHERE id=?"));
      st.bind(1, QString::fromLatin1(salt))
          .bind(2, tokens::hashPassword(pw, salt))
          .bind(3, who.uid);
      st.run();
    }
    if (body.contains(QLatin1String("phone"))) {
      const QString phone = normalPhone(body.value(QLatin1String("phone")).toString());
      // Counts digits after normalising: "+1 555 0100" has eight and passes. Country rules are not
      // looked at.
      if (phone.size() < 8)
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Invalid phone number format (E.164 required)"));
      const QString code = tokens::randomCode();
      // An earlier request is removed first, so that only the latest code works and userJson finds
      // a single pending number.
      auto del = store_.db().prepare(
          QStringLiteral("DELETE FROM otps WHERE kind='phone_change' AND user_id=?"));
      del.bind(1, who.uid);
      del.run();
      auto st =
          store_.db().prepare(QStringLiteral("INSERT INTO otps(kind, target, user_id, secret, "
                                             "expires_at) VALUES('phone_change', ?, ?, ?, ?)"));
      // The new number waits in target and the users row is not touched yet. The code is stored in
      // plain form, which lets verifyRoute compare it in SQL and lastPhoneCode hand it to a test.
      st.bind(1, phone)
          .bind(2, who.uid)
          .bind(3, code)
          .bind(4, QDateTime::currentSecsSinceEpoch() + kOtpLifetimeSecs);
      st.run();
      // There is no SMS gateway here: the console stands in for the telephone.
      if (!owner_.options().testMode)
        QTextStream(stdout) << "stand-in: one-time code for +" << phone << ": " << code << Qt::endl;
    }
  }
  return HttpResponse::json(200, compact(userJson(who.uid)));
}

// Exchanges a one-time proof for a new session. No bearer token is needed, because the account is
// taken from the matching otps row and not from the request.
HttpResponse StandInService::verifyRoute(const HttpRequest &req) {
  const QJsonObject body = parseAny(req.body).value_or(QJsonValue()).toObject();
  const QString type = body.value(QLatin1String("type")).toString();
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // One answer serves for a wrong, an expired and an unknown code, so a caller cannot learn which
  // of them it was.
  const HttpResponse invalid = authError(403, QStringLiteral("otp_expired"),
                                         QStringLiteral("Token has expired or is invalid"));
  if (type == QLatin1String("magiclink") || type == QLatin1String("email")) {
    const QString target = tokens::sha256Hex(body.value(QLatin1String("token_hash")).toString());
    auto st = store_.db().prepare(QStringLiteral(
        "SELECT user_id FROM otps WHERE kind='magiclink' AND target=? AND expires_at>?"));
    st.bind(1, target).bind(2, now);
    if (!st.step()) return invalid;
    const QString uid = st.text(0);
    // The link is deleted before the session is made, so it opens one session only.
    auto del =
        store_.db().prepare(QStringLiteral("DELETE FROM otps WHERE kind='magiclink' AND target=?"));
    del.bind(1, target);
    del.run();
    return HttpResponse::json(200, compact(newSession(uid, QStringLiteral("aal1"))));
  }
  if (type == QLatin1String("phone_change")) {
    const QString phone = normalPhone(body.value(QLatin1String("phone")).toString());
    auto st =
        store_.db().prepare(QStringLiteral("SELECT user_id FROM otps WHERE kind='phone_change' AND "
                                           "target=? AND secret=? AND expires_at>?"));
    // Number, code and expiry have to match the same row. expires_at must be greater than now, so
    // a code stored at second 1000 is refused from 1600 on.
    st.bind(1, phone).bind(2, body.value(QLatin1String("token")).toString()).bind(3, now);
    if (!st.step()) return invalid;
    const QString uid = st.text(0);
    // The number is moved into users and the request removed in one transaction. Otherwise a
    // failure in between could leave a confirmed number with a code that still works.
    store_.tx([&] {
      auto upd = store_.db().prepare(QStringLiteral("UPDATE users SET phone=? WHERE id=?"));
      upd.bind(1, phone).bind(2, uid);
      upd.run();
      auto del = store_.db().prepare(
          QStringLiteral("DELETE FROM otps WHERE kind='phone_change' AND user_id=?"));
      del.bind(1, uid);
      del.run();
    });
    return HttpResponse::json(200, compact(newSession(uid, QStringLiteral("aal1"))));
  }
  return authError(400, QStringLiteral("validation_failed"),
                   QStringLiteral("Verify requires a verification type"));
}

// Enrols, challenges, verifies and removes TOTP factors. The expected order is to enrol, open a
// challenge for the new factor, then verify a code against that challenge. authRoute has already
// made sure of a signed-in user with a live session.
HttpResponse StandInService::factorsRoute(const HttpRequest &req, const Auth &who,
                                          const QString &rest) {
  // "/f1/verify" becomes ["f1", "verify"]. An empty list stands for the collection itself, where
  // POST enrols a new factor.
  const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QJsonObject body = parseAny(req.body).value_or(QJsonValue()).toObject();
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  if (parts.isEmpty() && req.method == "POST") {
    if (body.value(QLatin1String("factor_type")).toString() != QLatin1String("totp"))
      return authError(400, QStringLiteral("validation_failed"),
                       QStringLiteral("factor_type needs to be totp"));
    const QString name = body.value(QLatin1String("friendly_name")).toString();
    auto clash = store_.db().prepare(
        QStringLiteral("SELECT 1 FROM factors WHERE user_id=? AND friendly_name=?"));
    clash.bind(1, who.uid).bind(2, name);
    // Names must be unique per user, but an unnamed factor is exempt: the query is not even
    // stepped for an empty name.
    if (!name.isEmpty() && clash.step())
      return authError(422, QStringLiteral("mfa_factor_name_conflict"),
                       QStringLiteral("A factor with the friendly name \"%1\" for this user "
                                      "already exists")
                           .arg(name));
    const QString id = newUuid();
    // The random token is decoded from base64url to raw bytes and encoded again as base32, the
    // alphabet in which otpauth links carry their secret.
    const QString secret =
        tokens::base32(tokens::fromBase64Url(tokens::randomToken(20).toLatin1()));
    // A factor starts as unverified and becomes verified with its first right code. Until then
    // vel-login does not ask for it, so an enrolment that is abandoned does not shut its user out.
    auto st = store_.db().prepare(QStringLiteral(
        "INSERT INTO factors(id, user_id, friendly_name, secret, status, created_at) "
        "VALUES(?, ?, ?, ?, 'unverified', ?)"));
    st.bind(1, id).bind(2, who.uid).bind(3, name).bind(4, secret).bind(5, nowIso());
    st.run();
    const QJsonObject user = userJson(who.uid);
    const QString issuer = body.value(QLatin1String("issuer")).toString();
    QString account = user.value(QLatin1String("email")).toString();
    if (account.isEmpty()) account = user.value(QLatin1String("phone")).toString();
    // The four values go into a single arg call on purpose. Percent-encoded text holds sequences
    // such as %20, which a chain of arg calls would take for further place markers.
    const QString uri = QStringLiteral("otpauth://totp/%1:%2?secret=%3&issuer=%4")
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(issuer)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(account)), secret,
                                 QString::fromLatin1(QUrl::toPercentEncoding(issuer)));
    return HttpResponse::json(
        200, compact(QJsonObject{
                 {QStringLiteral("id"), id},
                 {QStringLiteral("type"), QStringLiteral("totp")},
                 {QStringLiteral("friendly_name"), name},
                 {QStringLiteral("totp"), QJsonObject{{QStringLiteral("qr_code"), QString()},
                                                      {QStringLiteral("secret"), secret},
                                                      {QStringLiteral("uri"), uri}}}}));
  }
  if (parts.isEmpty())
    return authError(405, QStringLiteral("method_not_allowed"),
                     QStringLiteral("Method not allowed"));

  const QString factorId = parts[0];
  // The user's id is part of the condition, so another account's factor is answered as not found,
  // just like one that does not exist.
  auto fs = store_.db().prepare(
      QStringLiteral("SELECT secret, status FROM factors WHERE id=? AND user_id=?"));
  fs.bind(1, factorId).bind(2, who.uid);
  if (!fs.step())
    return authError(404, QStringLiteral("mfa_factor_not_found"),
                     QStringLiteral("Factor not found"));
  const QString secret = fs.text(0), status = fs.text(1);

  if (parts.size() == 1 && req.method == "DELETE") {
    // A verified factor can be removed only by a session that has itself passed a code. An
    // unverified one may go at aal1, so a broken enrolment can be cleared away.
    if (status == QLatin1String("verified") && who.aal != QLatin1String("aal2"))
      return authError(403, QStringLiteral("insufficient_aal"),
                       QStringLiteral("AAL2 required to unenroll verified factor"));
    auto del = store_.db().prepare(QStringLiteral("DELETE FROM factors WHERE id=?"));
    del.bind(1, factorId);
    del.run();
    return HttpResponse::json(200, compact(QJsonObject{{QStringLiteral("id"), factorId}}));
  }
  if (parts.size() == 2 && parts[1] == QLatin1String("challenge") && req.method == "POST") {
    const QString id = newUuid();
    auto st = store_.db().prepare(
        QStringLiteral("INSERT INTO challenges(id, factor_id, expires_at) VALUES(?, ?, ?)"));
    st.bind(1, id).bind(2, factorId).bind(3, now + kChallengeLifetimeSecs);
    st.run();
    return HttpResponse::json(
        200,
        compact(QJsonObject{{QStringLiteral("id"), id},
                            {QStringLiteral("type"), QStringLiteral("totp")},
                            {QStringLiteral("expires_at"), double(now + kChallengeLifetimeSecs)}}));
  }
  if (parts.size() == 2 && parts[1] == QLatin1String("verify") && req.method == "POST") {
    const QString challengeId = body.value(QLatin1String("challenge_id")).toString();
    // The challenge must belong to this factor and still be running. One opened for another factor
    // does not count, even for the same user.
    auto ch = store_.db().prepare(
        QStringLiteral("SELECT 1 FROM challenges WHERE id=? AND factor_id=? AND expires_at>?"));
    ch.bind(1, challengeId).bind(2, factorId).bind(3, now);
    if (!ch.step())
      return authError(
          422, QStringLiteral("mfa_challenge_expired"),
          QStringLiteral("MFA challenge has expired, verify against another challenge"));
    // A wrong code leaves the challenge in place, so the user can type another until it expires.
    if (!tokens::totpMatches(secret, body.value(QLatin1String("code")).toString().trimmed(), now))
      return authError(422, QStringLiteral("mfa_verification_failed"),
                       QStringLiteral("Invalid TOTP code entered"));
    // The level is part of the token, so a new token pair is issued. Its hash replaces the
    // session's old one, and the client has to go on with the refresh token from this answer.
    const QString fresh = tokens::randomToken(16);
    // Using up the challenge, confirming the factor and raising the session happen together or not
    // at all. For a factor already verified, the status update changes nothing.
    store_.tx([&] {
      auto del = store_.db().prepare(QStringLiteral("DELETE FROM challenges WHERE id=?"));
      del.bind(1, challengeId);
      del.run();
      auto f =
          store_.db().prepare(QStringLiteral("UPDATE factors SET status='verified' WHERE id=?"));
      f.bind(1, factorId);
      f.run();
      auto s = store_.db().prepare(
          QStringLiteral("UPDATE sessions SET aal='aal2', refresh_hash=? WHERE id=?"));
      s.bind(1, tokens::sha256Hex(fresh)).bind(2, who.sessionId);
      s.run();
    });
    return HttpResponse::json(
        200, compact(sessionJson(who.uid, who.sessionId, QStringLiteral("aal2"), fresh)));
  }
  return authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

// ---------------------------------------------------------------- calendar feeds

void StandInService::icalRoute(const HttpRequest &req, const Respond &respond) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (isIcalExport(req.path)) {
    // The last path segment without its ".ics": "abc.ics" gives the token "abc".
    const QString token = req.path.section(QLatin1Char('/'), -1).chopped(4);
    // Another method is treated like an unknown token and gets the same 404.
    const auto calendar = req.method == "GET" ? icalExport(store_, token, now) : std::nullopt;
    if (!calendar)
      return respond(HttpResponse::json(404, R"({"code":"NOT_FOUND","message":"no such calendar"})"));
    HttpResponse r;
    r.body = *calendar;
    r.headers.append({QByteArray("Content-Type"), QByteArray("text/calendar; charset=utf-8")});
    return respond(r);
  }
  const Auth who = authOf(req, false);
  if (who.refusal)
    return respond(HttpResponse::json(401, R"({"code":401,"message":"Invalid JWT"})"));
  if (req.method != "GET" || req.queryValue(QStringLiteral("sync")) != QLatin1String("1"))
    return respond(HttpResponse::json(400, R"({"message":"sync=1 and provider are required"})"));
  if (!who.ok) return respond(HttpResponse::json(401, R"({"message":"sign in first"})"));
  const QList<IcalSource> sources =
      icalSources(store_, req.queryValue(QStringLiteral("provider")), who.uid);

  // Each source is read (a file at once, a loopback address over HTTP), then
  // every result is kept together and the caller answered.
  struct Result {
    std::optional<QByteArray> bytes;
    QString failure;
  };
  // The results, the counter and the closure are shared because network replies arrive after this
  // function has returned and its locals are gone.
  auto results = std::make_shared<QHash<QString, Result>>();
  // Starts one higher than the number of sources, and the finish() after the loop gives that one
  // back. Files finish inside the loop, so without it a first file could bring the count to zero
  // and answer while later fetches had not begun. With two sources it starts at 3. With none, the
  // last call still answers.
  auto pending = std::make_shared<int>(int(sources.size()) + 1);
  auto *net = new QNetworkAccessManager(&owner_);
  // Must be called once per source, on success and on failure alike. One call too few would leave
  // the client waiting for an answer.
  const auto finish = [this, results, pending, respond, net, n = sources.size()] {
    if (--*pending > 0) return;
    net->deleteLater();
    // This may run from a network signal, long after handle has left its own try block, so
    // exceptions have to be turned into a response here.
    try {
      // Failures are handed to icalImport as well as contents: a result has either bytes or a
      // failure text.
      for (auto it = results->begin(); it != results->end(); ++it)
        icalImport(store_, it.key(), it->bytes, it->failure, QDateTime::currentDateTimeUtc());
      // feeds is the number of sources tried, including those that could not be read.
      respond(HttpResponse::json(200, compact(QJsonObject{{"ok", true}, {"feeds", int(n)}})));
    } catch (const std::exception &e) {
      respond(HttpResponse::json(
          500, compact(QJsonObject{{QStringLiteral("message"), QString::fromUtf8(e.what())}})));
    }
  };
  for (const IcalSource &s : sources) {
    switch (icalReach(s.url)) {
    case IcalReach::File: {
      // A source may be written as a plain absolute path or as a file URL.
      const QString file = s.url.startsWith(QLatin1Char('/')) ? s.url : QUrl(s.url).toLocalFile();
      QFile f(file);
      // One byte more than the limit is requested. That tells a file of exactly kMaxIcalBytes,
      // which is accepted, from a larger one without reading the rest of it.
      if (!f.open(QIODevice::ReadOnly)) (*results)[s.feedId].failure = QStringLiteral("تعذّر فتح الملف.");
      else if (QByteArray bytes = f.read(kMaxIcalBytes + 1); bytes.size() > kMaxIcalBytes)
        (*results)[s.feedId].failure = QStringLiteral("ملف التقويم أكبر من المسموح.");
      else (*results)[s.feedId].bytes = bytes;
      finish();
      break;
    }
    case IcalReach::Loopback: {
      // The braces matter: with round brackets this line would declare a function.
      QNetworkRequest request{QUrl(s.url)};
      // A transfer that stalls for ten seconds is aborted. That also ends in finished, so the
      // counter still goes down.
      request.setTransferTimeout(10000);
      // A redirect could lead anywhere: it is not followed.
      request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::ManualRedirectPolicy);
      QNetworkReply *reply = net->get(request);
      // Copied because s refers to an element of a local list that no longer exists when the reply
      // arrives.
      const QString feedId = s.feedId;
      // A feed larger than a calendar can be is cut off as it comes.
      auto tooLarge = std::make_shared<bool>(false);
      QObject::connect(reply, &QNetworkReply::downloadProgress, net,
                       [reply, tooLarge](qint64 received, qint64 total) {
                         // Stops at either sign of excess: the bytes received so far or the
                         // announced length. total is -1 when the server gives no length, and then
                         // only the received bytes decide. Once the flag is set, later progress
                         // signals are ignored.
                         if (*tooLarge || (received <= kMaxIcalBytes && total <= kMaxIcalBytes))
                           return;
                         *tooLarge = true;
                         // The flag is set before this call because abort() leads to the finished
                         // signal, whose handler reads the flag to choose the message.
                         reply->abort();
                       });
      QObject::connect(reply, &QNetworkReply::finished, net,
                       [reply, results, feedId, finish, tooLarge] {
        // The reply is still emitting its signal, so it may not be deleted directly here.
        reply->deleteLater();
        // Reads 0 when no HTTP answer came at all. As redirects are not followed, a 3xx answer
        // arrives without a network error, and the status < 300 test below is what turns it away.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*tooLarge)
          (*results)[feedId].failure = QStringLiteral("ملف التقويم أكبر من المسموح.");
        else if (reply->error() == QNetworkReply::NoError && status < 300)
          (*results)[feedId].bytes = reply->readAll();
        else
          (*results)[feedId].failure = QStringLiteral("تعذّر قراءة الرابط (%1).").arg(status);
        finish();
      });
      break;
    }
    case IcalReach::Refused:
      (*results)[s.feedId].failure =
          QStringLiteral("الاستيراد من عناوين الإنترنت غير متاح في النسخة التجريبية");
      finish();
      break;
    }
  }
  // Gives back the extra count from above. When there are only files, refused addresses or no
  // sources, this is the call that answers.
  finish();
}

// ---------------------------------------------------------------- procedures, functions

std::optional<HttpResponse> StandInService::builtinRpc(const QString &name,
                                                       const QJsonObject &params, const Auth &who) {
  // The three access questions are answered here from the stored rows. Every other name goes to
  // hotelProcedure.
  const bool access = name == QLatin1String("hotel_role") || name == QLatin1String("hotel_can") ||
                      name == QLatin1String("owns_provider");
  if (!access) {
    const auto answer = hotelProcedure(store_, name, params, who.ok ? who.uid : QString(),
                                       QDateTime::currentDateTimeUtc());
    if (!answer) return std::nullopt;
    return HttpResponse::json(200, compact(*answer));
  }
  // Returns the first row that satisfies the test, going through the table in order.
  auto find = [&](const QString &table, auto pred) -> std::optional<QJsonObject> {
    for (const QJsonObject &r : store_.rows(table))
      if (pred(r)) return r;
    return std::nullopt;
  };
  auto str = [](const QJsonObject &r, const char *key) {
    return r.value(QLatin1String(key)).toString();
  };
  // A hotel belongs to the account named in its account_id. An anonymous caller owns nothing.
  auto owns = [&](const QString &pid) {
    return who.ok && find(QStringLiteral("providers"), [&](const QJsonObject &r) {
                       return str(r, "id") == pid && str(r, "account_id") == who.uid;
                     }).has_value();
  };
  // An empty string means no role: the caller is anonymous or has no row for this hotel. An owner
  // without a row has an empty role too, which is why hotel_can tests ownership separately.
  auto roleIn = [&](const QString &pid) -> QString {
    if (!who.ok) return {};
    const auto row = find(QStringLiteral("hotel_staff_roles"), [&](const QJsonObject &r) {
      return str(r, "provider_id") == pid && str(r, "employee_id") == who.uid;
    });
    return row ? str(*row, "role") : QString();
  };
  auto reply = [](const QJsonValue &v) { return HttpResponse::json(200, compact(v)); };

  if (name == QLatin1String("owns_provider"))
    return reply(owns(params.value(QLatin1String("target_provider_id")).toString()));
  const QString pid = params.value(QLatin1String("pid")).toString();
  const QString role = roleIn(pid);
  // A missing role is answered with JSON null, not with an empty string.
  if (name == QLatin1String("hotel_role"))
    return reply(role.isEmpty() ? QJsonValue() : QJsonValue(role));

  // What follows decides hotel_can, and the first rule that applies wins: owner, no role, inactive
  // employee, the hotel's own setting for the role, then the role's preset.
  const QString perm = params.value(QLatin1String("perm")).toString();
  if (owns(pid)) return reply(true);
  if (role.isEmpty()) return reply(false);
  const auto employee = find(QStringLiteral("provider_employees"), [&](const QJsonObject &r) {
    return str(r, "id") == who.uid && str(r, "provider_id") == pid;
  });
  // Only a stored false blocks. A row without is_active, or no employee row at all, lets the
  // decision go on to the role's rights.
  if (employee && employee->value(QLatin1String("is_active")) == QJsonValue(false))
    return reply(false);
  const auto override = find(QStringLiteral("hotel_role_perms"), [&](const QJsonObject &r) {
    return str(r, "provider_id") == pid && str(r, "role") == role && str(r, "perm") == perm;
  });
  // The hotel's setting wins in both directions: it can take away a right the preset grants and
  // grant one the preset lacks.
  if (override) return reply(override->value(QLatin1String("allowed")).toBool());
  // Presets map a role to a list of rights, and "*" in the list grants every one. With {"desk":
  // ["book"]} the role "desk" may do "book" and nothing else, and a role missing from the map may
  // do nothing.
  const QJsonArray preset =
      QJsonDocument::fromJson(store_.meta(QStringLiteral("role_presets")).toUtf8())
          .object()
          .value(role)
          .toArray();
  return reply(preset.contains(QStringLiteral("*")) || preset.contains(perm));
}

// Signs in with one typed name, a password and, where a verified factor exists, a TOTP code in the
// same request. Refusals are sent with status 200 and ok set to false, so clients must read the
// body and not the status.
std::optional<HttpResponse> StandInService::builtinFunction(const QString &name,
                                                            const QJsonValue &bodyValue) {
  if (name != QLatin1String("vel-login")) return std::nullopt;
  const QJsonObject body = bodyValue.toObject();
  auto fail = [](const QString &error, int secs = 0) {
    QJsonObject o{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
    if (secs > 0) o.insert(QStringLiteral("secs"), secs);
    return HttpResponse::json(200, compact(o));
  };
  const QString login = body.value(QLatin1String("username")).toString().trimmed().toLower();
  const qint64 now = this->now().toSecsSinceEpoch();

  // The typed name is tried as username, as email and as phone in one query, so a single input
  // field serves for all three.
  auto st = store_.db().prepare(QStringLiteral(
      "SELECT id, pw_salt, pw_hash, username FROM users WHERE username=?1 OR email=?1 "
      "OR (phone<>'' AND phone=?2)"));
  // A name without digits has an empty normal form. "-" is bound in its place, which no stored
  // number can equal because those hold digits only.
  st.bind(1, login).bind(2,
                         normalPhone(login).isEmpty() ? QStringLiteral("-") : normalPhone(login));
  const bool found = st.step();
  // For a known account this is the same key that tokenGrant uses, so failures on both roads add
  // up, whichever of its names was typed.
  const QString key = signInKey(found ? st.text(0) : QString(), login);
  if (const auto left = lockLeft(key, now)) return fail(QStringLiteral("locked"), *left);
  if (!found || !tokens::checkPassword(body.value(QLatin1String("password")).toString(),
                                       st.text(1).toLatin1(), st.text(2))) {
    if (const auto secs = failSignIn(key, now)) return fail(QStringLiteral("locked"), *secs);
    return fail(QStringLiteral("invalid"));
  }
  const QString uid = st.text(0);
  const bool needsUsername = st.isNull(3) || st.text(3).isEmpty();
  // Only verified factors make a code necessary, and the first one found is the one the code is
  // checked against.
  auto fs = store_.db().prepare(
      QStringLiteral("SELECT secret FROM factors WHERE user_id=? AND status='verified'"));
  fs.bind(1, uid);
  QString aal = QStringLiteral("aal1");
  if (fs.step()) {
    const QString code = body.value(QLatin1String("totp")).toString().trimmed();
    // Given only after the password was right. The client then asks for the code and sends the
    // whole request again, password included.
    if (code.isEmpty()) return fail(QStringLiteral("mfa_required"));
    // Codes follow the authenticator's clock, as on the factors' road.
    if (!tokens::totpMatches(fs.text(0), code, QDateTime::currentSecsSinceEpoch()))
      return fail(QStringLiteral("bad_totp"));
    aal = QStringLiteral("aal2");
  }
  // Reached only when the password and, where required, the code have both passed.
  loginFails_.remove(key);
  // The usual session answer is extended by two fields, so the client can store it like one from
  // the token endpoint.
  QJsonObject session = newSession(uid, aal);
  session.insert(QStringLiteral("ok"), true);
  session.insert(QStringLiteral("needs_username"), needsUsername);
  return HttpResponse::json(200, compact(session));
}

// ---------------------------------------------------------------- storage

HttpResponse StandInService::storageRoute(const HttpRequest &req, const QString &rest) {
  if (!rest.startsWith(QLatin1String("object/")))
    return storageError(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
  QString objectPath = rest.mid(7);
  QString mode;
  // "sign/b/p/x.png" gives the mode "sign", the bucket "b" and the path "p/x.png". Without one of
  // these prefixes the mode stays empty, and that is handled like "authenticated". Only one prefix
  // is removed, so a bucket may itself be called "public".
  for (const char *m : {"public/", "sign/", "authenticated/"})
    if (objectPath.startsWith(QLatin1String(m))) {
      mode = QString::fromLatin1(m).chopped(1);
      objectPath = objectPath.mid(int(qstrlen(m)));
      break;
    }
  const QString bucket = objectPath.section(QLatin1Char('/'), 0, 0);
  const QString path = objectPath.section(QLatin1Char('/'), 1);
  // The client's own rule for object paths (see LocalDb::filePath).
  if (!isSafeObjectKey(bucket, path))
    return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key"));

  // Does no access check of its own: each branch has to settle that before calling it.
  auto readObject = [&]() -> HttpResponse {
    auto st = store_.db().prepare(QStringLiteral(
        "SELECT content_type, cache_control, data FROM objects WHERE bucket=? AND path=?"));
    st.bind(1, bucket).bind(2, path);
    if (!st.step())
      return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    HttpResponse r;
    r.status = 200;
    // Bodies are stored as base64, as the upload branch and seed() write them, so the bytes are
    // decoded here.
    r.body = QByteArray::fromBase64(st.bytes(2));
    r.headers.append({QByteArray("Content-Type"), st.bytes(0)});
    r.headers.append({QByteArray("Cache-Control"), st.bytes(1)});
    return r;
  };

  if (mode == QLatin1String("public")) {
    // Only the buckets listed in the meta data are open. Another bucket is reported as not found,
    // which does not reveal that it exists.
    const QJsonArray open =
        QJsonDocument::fromJson(store_.meta(QStringLiteral("public_buckets")).toUtf8()).array();
    if (!open.contains(bucket))
      return storageError(400, QStringLiteral("not_found"), QStringLiteral("Bucket not found"));
    return readObject();
  }
  if (mode == QLatin1String("sign") && req.method == "GET") {
    QJsonObject claims;
    // The token must verify, must not have expired, and must name exactly this bucket and path in
    // its url claim. A link to one object therefore does not open another.
    const auto check =
        tokens::verifyJwt(req.queryValue(QStringLiteral("token")).toLatin1(), secret_, &claims);
    if (check != tokens::JwtCheck::Valid ||
        claims.value(QLatin1String("url")).toString() != bucket + QLatin1Char('/') + path)
      return storageError(400, QStringLiteral("InvalidJWT"),
                          check == tokens::JwtCheck::Expired ? QStringLiteral("jwt expired")
                                                             : QStringLiteral("invalid signature"));
    return readObject();
  }

  // Below this line a signed-in user is required. Storage answers 403 in its own error shape, so
  // only the reason is taken from the refusal.
  const Auth who = authOf(req, false);
  if (who.refusal || !who.ok)
    return storageError(403, QStringLiteral("Unauthorized"),
                        who.refusal ? who.why
                                    : QStringLiteral("new row violates row-level security policy"));
  if (mode == QLatin1String("sign")) {
    const int expires = parseAny(req.body)
                            .value_or(QJsonValue())
                            .toObject()
                            .value(QLatin1String("expiresIn"))
                            .toInt();
    // A missing or non-numeric expiresIn reads as 0 and is refused here as well, so no link is
    // signed that would already have expired.
    if (expires <= 0)
      return storageError(400, QStringLiteral("InvalidRequest"),
                          QStringLiteral("expiresIn is required"));
    auto exists =
        store_.db().prepare(QStringLiteral("SELECT 1 FROM objects WHERE bucket=? AND path=?"));
    exists.bind(1, bucket).bind(2, path);
    if (!exists.step())
      return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    const QJsonObject claims{
        {QStringLiteral("url"), bucket + QLatin1Char('/') + path},
        {QStringLiteral("exp"), double(QDateTime::currentSecsSinceEpoch() + expires)}};
    // The URL starts at "/object/sign/", so the client has to put the "/storage/v1" of this
    // service in front. All three values are passed in one arg call, which keeps a percent sign in
    // the path from being read as a place marker.
    const QString signedUrl =
        QStringLiteral("/object/sign/%1/%2?token=%3")
            .arg(bucket, path, QString::fromLatin1(tokens::signJwt(claims, secret_)));
    return HttpResponse::json(200, compact(QJsonObject{{QStringLiteral("signedURL"), signedUrl}}));
  }
  // Reading asks for a signed-in account and no more. The hotel's rule just below applies to
  // changes.
  if (req.method == "GET") return readObject();
  if (req.method == "POST" || req.method == "PUT" || req.method == "DELETE")
    if (const auto why = storageWriteRefusal(store_, bucket, path, who.uid))
      return storageError(403, QStringLiteral("Unauthorized"),
                          QStringLiteral("new row violates row-level security policy: ") + *why);
  if (req.method == "POST" || req.method == "PUT") {
    // PUT replaces by nature, and POST does so only when the x-upsert header is exactly "true".
    // Otherwise an existing object leads to the 409 below.
    const bool overwrite = req.method == "PUT" || req.header("x-upsert") == "true";
    auto exists =
        store_.db().prepare(QStringLiteral("SELECT 1 FROM objects WHERE bucket=? AND path=?"));
    exists.bind(1, bucket).bind(2, path);
    if (exists.step() && !overwrite)
      return storageError(409, QStringLiteral("Duplicate"),
                          QStringLiteral("The resource already exists"));
    auto st = store_.db().prepare(QStringLiteral(
        "INSERT OR REPLACE INTO objects(bucket, path, content_type, cache_control, data, owner) "
        "VALUES(?, ?, ?, ?, ?, ?)"));
    st.bind(1, bucket)
        .bind(2, path)
        .bind(3, QString::fromUtf8(req.header("content-type")))
        .bind(4, QString::fromUtf8(req.header("cache-control")))
        .bind(5, req.body.toBase64())
        .bind(6, who.uid);
    st.run();
    // Id is made up for this answer and is not stored. The object is found again by bucket and
    // path.
    return HttpResponse::json(
        200, compact(QJsonObject{{QStringLiteral("Key"), bucket + QLatin1Char('/') + path},
                                 {QStringLiteral("Id"), newUuid()}}));
  }
  if (req.method == "DELETE") {
    // Deleting an object that is not there changes no row and is still answered as a success, so a
    // repeated delete does no harm.
    auto st = store_.db().prepare(QStringLiteral("DELETE FROM objects WHERE bucket=? AND path=?"));
    st.bind(1, bucket).bind(2, path);
    st.run();
    return HttpResponse::json(200, R"({"message":"Successfully deleted"})");
  }
  return storageError(405, QStringLiteral("method_not_allowed"),
                      QStringLiteral("Method not allowed"));
}

// ---------------------------------------------------------------- test scripting

HttpResponse StandInService::scriptRoute(const HttpRequest &req, const QString &rest) {
  // Lets a test in another process do over HTTP what setReply, clearReplies and lastPhoneCode
  // offer within this one.
  const QJsonObject body = parseAny(req.body).value_or(QJsonValue()).toObject();
  if (rest == QLatin1String("replies") && req.method == "POST") {
    // Status and delay may be left out. They default to 200 and to no delay.
    owner_.setReply(body.value(QLatin1String("kind")).toString(),
                    body.value(QLatin1String("name")).toString(), body.value(QLatin1String("body")),
                    body.value(QLatin1String("status")).toInt(200),
                    body.value(QLatin1String("delay_ms")).toInt(0));
    return HttpResponse::json(200, R"({"ok":true})");
  }
  if (rest == QLatin1String("replies") && req.method == "DELETE") {
    owner_.clearReplies();
    return HttpResponse::json(200, R"({"ok":true})");
  }
  if (rest == QLatin1String("phone-code") && req.method == "GET")
    return HttpResponse::json(
        200, compact(QJsonObject{{QStringLiteral("code"),
                                  owner_.lastPhoneCode(req.queryValue(QStringLiteral("phone")))}}));
  return HttpResponse::json(404, R"({"message":"unknown scripting call"})");
}

// ---------------------------------------------------------------- BackendStandIn

BackendStandIn::BackendStandIn(Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)) {}

// Closes the server while the store and the service behind it still exist, so no request can come
// in during the teardown.
BackendStandIn::~BackendStandIn() {
  stop();
}

// May be called repeatedly: a running instance just returns true. On failure it returns false and
// leaves the reason in error_.
bool BackendStandIn::start() {
  if (isRunning()) return true;
  try {
    // The store and the service are made once and survive stop(), so a restart continues with the
    // same data and the same sign-in counters. The service holds a reference to the store, which
    // therefore has to be created first.
    if (!store_) {
      QDir().mkpath(QFileInfo(options_.databasePath).absolutePath());
      store_ = std::make_unique<Store>(options_.databasePath);
      service_ = std::make_shared<StandInService>(*this, *store_);
    }
  } catch (const std::exception &e) {
    error_ = QString::fromUtf8(e.what());
    return false;
  }
  // The handler keeps its own shared reference, so the service lives at least as long as the
  // server that calls it.
  const auto service = service_;
  server_ = std::make_unique<HttpServer>(
      [service](const HttpRequest &req, Respond respond) { service->handle(req, respond); });
  if (!server_->listen(options_.address, options_.port)) {
    error_ = QStringLiteral("cannot listen on %1:%2")
                 .arg(options_.address.toString())
                 .arg(options_.port);
    // isRunning() goes by this pointer, so a server that could not listen must not stay behind.
    server_.reset();
    return false;
  }
  // A later start (after stop) comes back on the same port.
  options_.port = server_->port();
  return true;
}

void BackendStandIn::stop() {
  if (server_) server_->close();
  server_.reset();
}

bool BackendStandIn::isRunning() const {
  return server_ != nullptr;
}

// While stopped this is the configured port or, after an earlier run, the port that run used.
quint16 BackendStandIn::port() const {
  return server_ ? server_->port() : options_.port;
}

QString BackendStandIn::url() const {
  return QStringLiteral("http://%1:%2").arg(options_.address.toString()).arg(port());
}

QString BackendStandIn::createUser(const QString &email, const QString &phone,
                                   const QString &password, const QString &username) {
  // The first use opens the store, and with it the server, so accounts can be created before an
  // explicit start().
  if (!store_) start();
  return service_->createUser(email, phone, password, username);
}

void BackendStandIn::setReply(const QString &kind, const QString &name, const QJsonValue &body,
                              int status, int delayMs) {
  // The reply is kept in the database, so it remains in force after a restart until it is replaced
  // or cleared. cannedReply later sends the stored body as it is.
  auto st = store_->db().prepare(QStringLiteral(
      "INSERT OR REPLACE INTO replies(kind, name, status, body, delay_ms) VALUES(?, ?, ?, ?, ?)"));
  st.bind(1, kind).bind(2, name).bind(3, status).bind(4, compact(body)).bind(5, delayMs);
  st.run();
}

void BackendStandIn::clearReplies() {
  store_->db().exec(QStringLiteral("DELETE FROM replies"));
}

QString BackendStandIn::issueMagicLink(const QString &userId) {
  return service_->magicLink(userId);
}

// Picks the most recently inserted code for the number, whether from a phone change or a password
// reset. The expiry is not looked at, and an empty string means that there is none.
QString BackendStandIn::lastPhoneCode(const QString &phone) const {
  auto st = store_->db().prepare(
      QStringLiteral("SELECT secret FROM otps WHERE kind IN ('phone_change', 'password_reset')"
                     " AND target=? ORDER BY rowid DESC"));
  st.bind(1, normalPhone(phone));
  return st.step() ? st.text(0) : QString();
}

void BackendStandIn::putRows(const QString &table, const QList<QJsonObject> &rows) {
  store_->replaceTable(table, rows);
}

QList<QJsonObject> BackendStandIn::rows(const QString &table) const {
  return store_->rows(table);
}

qint64 BackendStandIn::tableReads() const {
  return store_->tableReads();
}

// Lets a test make tokens with claims of its choice, for instance an expired one, that carry this
// instance's genuine signature.
QString BackendStandIn::signToken(const QJsonObject &claims) const {
  return QString::fromLatin1(service_->sign(claims));
}

// Gives the code an authenticator app would show at that moment. The secret is the base32 text
// returned by the enrolment and is decoded to raw bytes first.
QString BackendStandIn::totpCode(const QString &base32Secret, qint64 unixTime) {
  return tokens::totp(tokens::fromBase32(base32Secret), unixTime);
}

// An empty list is not a failure in itself: it is also returned when no password had to be
// generated. An unreadable file is told apart by error_.
QStringList BackendStandIn::seedFrom(const QString &seedPath) {
  QFile f(seedPath);
  if (!f.open(QIODevice::ReadOnly)) {
    error_ = QStringLiteral("cannot read %1").arg(seedPath);
    return {};
  }
  return seed(QJsonDocument::fromJson(f.readAll()).object());
}

namespace {
// The numbers of the seed's demo hotel that the generator computes with: a
// whole number within its bounds, or absent. The fault, or none.
std::optional<QString> demoNumbersFault(const QJsonObject &demo) {
  // The upper bound for "seed" is 2^53 - 1. Up to there a double represents every whole number
  // exactly, and JSON numbers arrive as doubles.
  const struct {
    const char *key;
    double least, most;
  } numbers[] = {{"day_start_hour", 0, 23}, {"seed", 0, 9007199254740991.0}};
  for (const auto &n : numbers) {
    const QJsonValue v = demo.value(QLatin1String(n.key));
    // An absent key is fine, but an explicit null is not undefined and is refused below.
    if (v.isUndefined()) continue;
    // For day_start_hour, 5 passes, 5.5 differs from its truncated value, and 24 is above the
    // bound. A string such as "5" fails on isDouble.
    const double x = v.toDouble(-1);
    if (!v.isDouble() || x != std::trunc(x) || x < n.least || x > n.most)
      return QStringLiteral("demo_hotel.%1 must be a whole number from %2 to %3")
          .arg(QLatin1String(n.key))
          .arg(n.least, 0, 'f', 0)
          .arg(n.most, 0, 'f', 0);
  }
  return std::nullopt;
}
} // namespace

// Fills an empty store and returns one "login password" line for each account whose password was
// generated here. These lines are the only place where those passwords appear, since the database
// keeps hashes.
QStringList BackendStandIn::seed(const QJsonObject &seed) {
  // Checked before the store is opened, so a faulty plan leaves nothing behind and can be
  // corrected and run again.
  if (const auto fault = demoNumbersFault(seed.value(QLatin1String("demo_hotel")).toObject())) {
    error_ = *fault;
    return {};
  }
  if (!store_ && !start()) return {};
  // A store is seeded once. Later runs return without writing, so data changed since then is kept.
  if (store_->meta(QStringLiteral("seeded")) == QLatin1String("1")) return {};
  const auto service = service_;
  QStringList shown;
  // Accounts, rows, files and the seeded mark are committed together. A failure halfway leaves the
  // store unmarked, and the next run starts from the beginning.
  store_->tx([&] {
    for (const QJsonValue &a : seed.value(QLatin1String("accounts")).toArray()) {
      const QJsonObject acc = a.toObject();
      QString password = acc.value(QLatin1String("password")).toString();
      // A missing password and the word "generate" both ask for a random one. The line shown
      // carries the username or, if there is none, the email.
      if (password.isEmpty() || password == QLatin1String("generate")) {
        password = tokens::randomPassword(14);
        QString login = acc.value(QLatin1String("username")).toString();
        if (login.isEmpty()) login = acc.value(QLatin1String("email")).toString();
        shown << login + QLatin1Char(' ') + password;
      }
      // The id may be fixed by the seed, so that the seed's table rows can refer to the account.
      service->createUser(acc.value(QLatin1String("email")).toString(),
                          acc.value(QLatin1String("phone")).toString(), password,
                          acc.value(QLatin1String("username")).toString(),
                          acc.value(QLatin1String("id")).toString());
    }
    // Values for id and created_at in the seed are kept and filled in only when missing, while
    // updated_at is always set to now.
    const auto insert = [&](const QString &table, QJsonObject row) {
      if (!row.contains(QLatin1String("id"))) row.insert(QStringLiteral("id"), newUuid());
      if (!row.contains(QLatin1String("created_at")))
        row.insert(QStringLiteral("created_at"), nowIso());
      row.insert(QStringLiteral("updated_at"), nowIso());
      store_->insertRow(table, row);
    };
    const QJsonObject tables = seed.value(QLatin1String("tables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it)
      for (const QJsonValue &r : it.value().toArray())
        insert(it.key(), expandRelative(r).toObject());
    // The generated demo hotel, dated from today. Its staff get accounts whose
    // passwords nobody is shown: the owner sets them up from the program.
    const QJsonObject demo = seed.value(QLatin1String("demo_hotel")).toObject();
    if (!demo.isEmpty()) {
      // Read from the seed itself, so it is empty when the first account has no id of its own
      // there.
      const QString firstAccount = seed.value(QLatin1String("accounts"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QLatin1String("id"))
                                       .toString();
      const DemoHotel hotel = generateDemoHotel(
          DemoHotelPlan::fromJson(demo, firstAccount, QDateTime::currentDateTimeUtc()));
      for (const DemoStaff &st : hotel.staff)
        service->createUser(st.email, st.phone, tokens::randomPassword(24), st.username, st.id);
      for (auto it = hotel.tables.cbegin(); it != hotel.tables.cend(); ++it)
        for (QJsonObject row : it.value()) {
          // The channels' calendars of the demo are served here, at this address.
          const QString link = row.value(QLatin1String("url")).toString();
          // mid(7) cuts "@origin" but keeps the slash: "@origin/a.ics" becomes this server's URL
          // followed by "/a.ics". The port has to be known by now, which the start() above sees to
          // on a first run.
          if (it.key() == QLatin1String("hotel_ical_feeds") && link.startsWith(QLatin1String("@origin/")))
            row.insert(QStringLiteral("url"), url() + link.mid(7));
          insert(it.key(), row);
        }
      for (const DemoHotel::File &f : hotel.files) {
        auto st = store_->db().prepare(QStringLiteral(
            "INSERT OR REPLACE INTO objects(bucket, path, content_type, cache_control, data, owner) "
            "VALUES(?, ?, ?, ?, ?, ?)"));
        st.bind(1, f.bucket)
            .bind(2, f.path)
            .bind(3, f.contentType)
            .bind(4, QStringLiteral("3600"))
            .bind(5, f.bytes.toBase64())
            .bind(6, QString());
        st.run();
      }
      store_->setMeta(QStringLiteral("demo_business_date"),
                      hotel.businessDate.toString(Qt::ISODate));
    }
    // A key missing from the seed leaves its meta entry alone instead of writing an empty one over
    // it.
    for (const char *key : {"role_presets", "relations", "public_buckets"})
      if (seed.contains(QLatin1String(key)))
        store_->setMeta(QString::fromLatin1(key),
                        QString::fromUtf8(compact(seed.value(QLatin1String(key)))));
    // Runs after the loop above because it writes public_buckets again, this time with the
    // calendars' bucket added. Without that, storageRoute would refuse the demo feeds' public
    // links. The contains test avoids listing the bucket twice.
    if (!demo.isEmpty()) {
      QJsonArray open = seed.value(QLatin1String("public_buckets")).toArray();
      if (!open.contains(QStringLiteral("channel-calendars")))
        open.append(QStringLiteral("channel-calendars"));
      store_->setMeta(QStringLiteral("public_buckets"), QString::fromUtf8(compact(open)));
    }
    store_->setMeta(QStringLiteral("seeded"), QStringLiteral("1"));
  });
  // A hotel seeded with its books on has its money posted now, not at the first read.
  postDueEntries(*store_, QDateTime::currentDateTimeUtc());
  // setReply works outside the transaction, so the replies are added after the seed data is
  // committed.
  for (const QJsonValue &r : seed.value(QLatin1String("replies")).toArray()) {
    const QJsonObject o = r.toObject();
    setReply(o.value(QLatin1String("kind")).toString(), o.value(QLatin1String("name")).toString(),
             o.value(QLatin1String("body")), o.value(QLatin1String("status")).toInt(200),
             o.value(QLatin1String("delay_ms")).toInt(0));
  }
  return shown;
}
