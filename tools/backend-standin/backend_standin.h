#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace standin {
class HttpServer;
struct HttpRequest;
struct HttpResponse;
class Store;
} // namespace standin
class StandInService;

// A local stand-in of the hosted backend, for development, the demo and the
// integration tests. It speaks the same paths and wire format as the hosted
// service (auth, REST tables and procedures, storage, edge functions) on
// loopback, and keeps everything in its own SQLite file. Not a product
// feature: just a faithful peer.
class BackendStandIn : public QObject {
  Q_OBJECT
public:
  struct Options {
    QString databasePath; // its own SQLite file; created when missing
    QString anonKey = QStringLiteral("velmora-standin-anon-key");
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0; // 0: a free port
    // Test mode adds the scripting endpoint (/__standin/...), on loopback only.
    bool testMode = false;
    int accessTokenLifetimeSecs = 3600;
    // The clock of the time-bound rules of accounts (sign-in locks, reset
    // codes and their limits); none reads the system clock.
    std::function<QDateTime()> clock;
  };

  explicit BackendStandIn(Options options, QObject *parent = nullptr);
  ~BackendStandIn() override;

  // Opens the database and listens. False (with errorString) when it cannot.
  bool start();
  void stop();
  bool isRunning() const;
  quint16 port() const;
  QString url() const; // http://127.0.0.1:<port>
  QString errorString() const { return error_; }
  const Options &options() const { return options_; }

  // Loads a seed file into a new database. Accounts whose password is
  // "generate" get a fresh random one; their logins and passwords come back
  // (to be shown once) and only the hashes are kept. Does nothing on a
  // database seeded before (empty result), nor with a demo hotel whose numbers
  // are out of their bounds (empty result, with errorString).
  QStringList seedFrom(const QString &seedPath);
  QStringList seed(const QJsonObject &seed);

  // --- for tests and the seed script
  // Creates an account; gives its user id.
  QString createUser(const QString &email, const QString &phone, const QString &password,
                     const QString &username = {});
  // A canned reply for a procedure ("rpc") or an edge function ("function").
  void setReply(const QString &kind, const QString &name, const QJsonValue &body, int status = 200,
                int delayMs = 0);
  void clearReplies();
  // A magic-link token hash that signs the account in once.
  QString issueMagicLink(const QString &userId);
  // The last one-time code sent to a telephone (there is no SMS here).
  QString lastPhoneCode(const QString &phone) const;
  // Replaces every row of a table (no uniqueness checks: seeding only).
  void putRows(const QString &table, const QList<QJsonObject> &rows);
  QList<QJsonObject> rows(const QString &table) const;
  // How many times the stand-in has read a table's rows so far.
  qint64 tableReads() const;
  void setAccessTokenLifetime(int secs) { options_.accessTokenLifetimeSecs = secs; }
  // Tests move the accounts' clock instead of waiting.
  void setClock(std::function<QDateTime()> clock) { options_.clock = std::move(clock); }
  // A token signed with the stand-in's own key, with any claims (tests forge
  // tokens the stand-in never issues with it).
  QString signToken(const QJsonObject &claims) const;

  // RFC 6238 code (30 s step, 6 digits, SHA-1) of a base32 secret at a time.
  static QString totpCode(const QString &base32Secret, qint64 unixTime);

private:
  Options options_;
  QString error_;
  std::unique_ptr<standin::Store> store_;
  std::unique_ptr<standin::HttpServer> server_;
  std::shared_ptr<StandInService> service_;
};
