#pragma once

#include "platform/backend/backend_error.h"
#include "platform/backend/backend_filter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class BackendClient;

// The signed-in account as the backend's authentication service describes it.
struct BackendUser {
  QString id;
  QString email;
  QString phone;
  QJsonObject raw; // the whole user object (metadata, factors, ...)

  static BackendUser fromJson(const QJsonObject &json);
};

// One backend session. The tokens are secrets: never log or show them.
struct BackendSession {
  QString accessToken;
  QString refreshToken;
  qint64 expiresAt = 0; // seconds since 1970, UTC
  BackendUser user;

  bool isValid() const { return !accessToken.isEmpty() && !user.id.isEmpty(); }
  // True when the access token is past its expiry or within `marginSecs` of it.
  bool isExpired(qint64 marginSecs = 0) const;
  static BackendSession fromJson(const QJsonObject &json);
  QJsonObject toJson() const;
};

// A second factor of the signed-in account.
struct BackendFactor {
  QString id;
  QString factorType; // "totp", ...
  QString friendlyName;
  QString status; // "verified" or "unverified"

  static BackendFactor fromJson(const QJsonObject &json);
};

// What enrolling a time-based second factor gives back.
struct BackendTotpEnrollment {
  QString id;
  QString uri;    // otpauth:// link for authenticator apps
  QString secret; // base32
  QString qrCode; // as the service gives it (an SVG data link), may be empty
};

// A query on one table. Build it with BackendClient::from() (or directly),
// then co_await execute(). The state is readable so that fakes of
// BackendClient can interpret it.
class BackendQuery {
public:
  enum class Operation { Select, Insert, Update, Upsert, Delete };
  enum class Shape { Many, Single, MaybeSingle };

  BackendQuery() = default;
  BackendQuery(BackendClient *client, QString table);

  // Column list, embedded resources included: "id, name, profiles(full_name, phone)".
  // Before a write it only sets the column list; after a write it also asks
  // for the written rows back.
  BackendQuery &select(const QString &columns = QStringLiteral("*"));

  BackendQuery &eq(const QString &column, const QJsonValue &value);
  BackendQuery &neq(const QString &column, const QJsonValue &value);
  BackendQuery &gt(const QString &column, const QJsonValue &value);
  BackendQuery &gte(const QString &column, const QJsonValue &value);
  BackendQuery &lt(const QString &column, const QJsonValue &value);
  BackendQuery &lte(const QString &column, const QJsonValue &value);
  BackendQuery &inFilter(const QString &column, const QJsonArray &values);
  BackendQuery &isNull(const QString &column);
  BackendQuery &notNull(const QString &column);
  // The builder's "not" ("not" is a C++ keyword): not_(column, "eq", value);
  // op is one of the operator texts ("eq", "in", "is", ...).
  BackendQuery &not_(const QString &column, const QString &op, const QJsonValue &value);

  BackendQuery &order(const QString &column, bool ascending = true,
                      std::optional<bool> nullsFirst = std::nullopt);
  // Rows from..to, both included, counted from 0.
  BackendQuery &range(qint64 from, qint64 to);
  BackendQuery &limit(qint64 count);
  // Exactly one row or the error "PGRST116".
  BackendQuery &single();
  // At most one row (null when none) or the error "PGRST116".
  BackendQuery &maybeSingle();

  BackendQuery &insert(const QJsonValue &rows); // a row or a list of rows
  BackendQuery &update(const QJsonObject &values);
  // onConflict: comma-separated columns; empty: the table's primary key.
  BackendQuery &upsert(const QJsonValue &rows, const QString &onConflict = {},
                       bool ignoreDuplicates = false);
  // The builder's "delete" ("delete" is a C++ keyword).
  BackendQuery &delete_();

  // Time-out of this request in milliseconds; 0 waits as long as the network does.
  BackendQuery &timeout(int ms);

  // Runs the query. Result: a list of rows; with single() a row; with
  // maybeSingle() a row or null; a write without select() gives null.
  QCoro::Task<QJsonValue> execute() const;

  const QString &table() const { return table_; }
  const QString &columns() const { return columns_; }
  bool hasColumns() const { return columnsSet_; }
  Operation operation() const { return operation_; }
  bool returning() const { return returning_; }
  const QList<BackendFilter> &filters() const { return filters_; }
  const QList<BackendOrder> &orders() const { return orders_; }
  std::optional<qint64> rangeFrom() const { return rangeFrom_; }
  std::optional<qint64> limitCount() const { return limit_; }
  Shape shape() const { return shape_; }
  const QJsonValue &values() const { return values_; }
  const QString &onConflict() const { return onConflict_; }
  bool ignoreDuplicates() const { return ignoreDuplicates_; }
  int timeoutMs() const { return timeoutMs_; }

private:
  BackendQuery &addFilter(BackendFilter::Op op, const QString &column, const QJsonValue &value,
                          bool negated = false);

  BackendClient *client_ = nullptr;
  QString table_;
  QString columns_ = QStringLiteral("*");
  bool columnsSet_ = false;
  Operation operation_ = Operation::Select;
  bool returning_ = false;
  QList<BackendFilter> filters_;
  QList<BackendOrder> orders_;
  std::optional<qint64> rangeFrom_;
  std::optional<qint64> limit_;
  Shape shape_ = Shape::Many;
  QJsonValue values_;
  QString onConflict_;
  bool ignoreDuplicates_ = false;
  int timeoutMs_ = 0;
};

struct BackendUploadOptions {
  QString cacheControl = QStringLiteral("3600");
  bool upsert = false; // overwrite an existing object
  QString contentType = QStringLiteral("application/octet-stream");
};

// The one client of the hosted backend (authentication, tables, remote
// procedures, edge functions, storage). Abstract so that unit tests can fake
// it; HttpBackendClient speaks the real protocol. Everything runs on the UI
// thread.
//
// Errors raised by the tasks:
// - BackendNetworkError: no connection, refused, reset, or the time-out ran
//   out. Never a refusal. A request's time-out covers the refresh of the
//   session it waits for; a refresh with no answer in time is this error
//   (timed out) and keeps the session.
// - BackendAuthError (a BackendError): the authentication service refused
//   (wrong password, invalid refresh token, bad code, ...). Its code is the
//   service's error code ("invalid_credentials", ...), httpStatus its status.
// - BackendFunctionError (a BackendError): an edge function answered with a
//   status outside 2xx; details holds the reply body as text, body the JSON.
// - BackendStorageError (a BackendError): storage refused; httpStatus set.
// - BackendError: tables and procedures refused, with the service's code
//   ("23505", "PGRST116", "PGRST301", "42501", ...). A table, procedure or
//   storage request made when the session is due for refresh and the service
//   refuses to refresh it fails with "PGRST301" (the session is then dropped
//   and SignedOut announced); edge functions then go out with the public key.
class BackendClient : public QObject {
  Q_OBJECT
public:
  enum class AuthEvent { SignedIn, TokenRefreshed, SignedOut, UserUpdated, MfaVerified };
  Q_ENUM(AuthEvent)
  enum class SignOutScope { Local, Others, Global };
  enum class OtpType { MagicLink, PhoneChange, Sms, Email };

  explicit BackendClient(QObject *parent = nullptr) : QObject(parent) {}
  ~BackendClient() override;

  // The process-wide client; null until set (start-up does it).
  static BackendClient *instance();
  // Takes ownership; the previous instance is deleted. Null clears it.
  // (HttpBackendClient::initialize installs the real one.)
  static void setInstance(BackendClient *client);

  virtual QString url() const = 0;
  virtual QString anonKey() const = 0;

  // --- authentication
  virtual QCoro::Task<BackendSession> signInWithEmail(const QString &email,
                                                      const QString &password) = 0;
  virtual QCoro::Task<BackendSession> signInWithPhone(const QString &phone,
                                                      const QString &password) = 0;
  // Within the client's own time limit; a refresh already running is awaited.
  virtual QCoro::Task<BackendSession> refreshSession() = 0;
  virtual QCoro::Task<BackendSession> setSession(const QString &refreshToken) = 0;
  // The local session is dropped even when the service cannot be told.
  // Scope Others keeps this device's session.
  virtual QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Local) = 0;
  virtual std::optional<BackendSession> currentSession() const = 0;
  virtual std::optional<BackendUser> currentUser() const = 0;
  QString currentUserId() const;
  // Magic-link (and e-mail) codes by token hash.
  virtual QCoro::Task<BackendSession> verifyTokenHash(const QString &tokenHash,
                                                      OtpType type = OtpType::MagicLink) = 0;
  // Telephone codes (telephone change, SMS sign-in).
  virtual QCoro::Task<BackendSession> verifyPhoneOtp(const QString &phone, const QString &token,
                                                     OtpType type = OtpType::PhoneChange) = 0;
  // Unset members are left as they are.
  virtual QCoro::Task<BackendUser> updateUser(std::optional<QString> password,
                                              std::optional<QString> phone = std::nullopt) = 0;

  // --- second factor
  virtual QCoro::Task<QList<BackendFactor>> listFactors() = 0;
  virtual QCoro::Task<BackendTotpEnrollment> enrollTotp(const QString &issuer,
                                                        const QString &friendlyName) = 0;
  // Gives the challenge id.
  virtual QCoro::Task<QString> challengeFactor(const QString &factorId) = 0;
  virtual QCoro::Task<BackendSession>
  verifyFactor(const QString &factorId, const QString &challengeId, const QString &code) = 0;
  QCoro::Task<BackendSession> challengeAndVerify(const QString &factorId, const QString &code);
  virtual QCoro::Task<void> unenrollFactor(const QString &factorId) = 0;

  // --- tables
  BackendQuery from(const QString &table) { return BackendQuery(this, table); }
  virtual QCoro::Task<QJsonValue> runQuery(const BackendQuery &query) = 0;

  // --- remote procedures and edge functions (timeoutMs 0: no limit)
  virtual QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params = {},
                                      int timeoutMs = 0) = 0;
  // POST with a JSON body; the reply parsed as JSON (text when it is not JSON).
  virtual QCoro::Task<QJsonValue> invokeFunction(const QString &name, const QJsonValue &body = {},
                                                 int timeoutMs = 0) = 0;
  // GET with query parameters.
  virtual QCoro::Task<QJsonValue> invokeFunctionGet(const QString &name, const QUrlQuery &query,
                                                    int timeoutMs = 0) = 0;

  // --- storage
  // Gives the object path.
  virtual QCoro::Task<QString> upload(const QString &bucket, const QString &path,
                                      const QByteArray &bytes,
                                      const BackendUploadOptions &options = {},
                                      int timeoutMs = 0) = 0;
  virtual QCoro::Task<QByteArray> download(const QString &bucket, const QString &path,
                                           int timeoutMs = 0) = 0;
  virtual QString publicUrl(const QString &bucket, const QString &path) const = 0;
  virtual QCoro::Task<QString> signedUrl(const QString &bucket, const QString &path,
                                         int expiresInSecs = 3600, int timeoutMs = 0) = 0;

  // --- reachability: GET /auth/v1/health with the public key; true when the
  // status is below 500. 4 s to connect, 5 s for the answer. Never throws.
  virtual QCoro::Task<bool> probeHealth() = 0;

signals:
  // Every session change: sign-in, refresh, set from a token, verify, sign-out
  // (then the session is empty). Carries the new refresh token in session.
  void sessionChanged(BackendClient::AuthEvent event, const BackendSession &session);
};

// Refusal by the authentication service (see BackendClient).
class BackendAuthError : public BackendError {
public:
  using BackendError::BackendError;
};

// An edge function answered with an error status.
class BackendFunctionError : public BackendError {
public:
  BackendFunctionError(QString message, int httpStatus, QJsonValue body)
      : BackendError(std::move(message), QString::number(httpStatus), {}, {}, httpStatus),
        body(std::move(body)) {
    details = this->body.isObject() || this->body.isArray() ? jsonText(this->body)
                                                            : this->body.toString();
  }
  QJsonValue body;

private:
  static QString jsonText(const QJsonValue &v);
};

// Storage refused the request; httpStatus says how.
class BackendStorageError : public BackendError {
public:
  using BackendError::BackendError;
};
