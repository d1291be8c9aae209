#pragma once

#include "offline/local_users.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Result of a sign-in: exactly one of err and user is set. local is true when
// the password was checked on this device because the backend was unreachable.
struct SignInResult {
  std::optional<QString> err;
  bool local = false;
  std::optional<LocalUser> user;
};

// Result of the backend sign-in. network is true when the backend could not be
// reached, so a sign-in against the device's register may be tried.
struct OnlineSignInResult {
  std::optional<QString> err;
  bool network = false;
  std::optional<LocalUser> user;
};

// Result of a staff PIN activation; ok may come with a warning in msg.
struct ActivationResult {
  std::optional<QString> msg;
  bool ok = false;
};

// Who is signed in on this device, the register of local users with their
// password and PIN hashes, the lock-outs, and the session vault that keeps each
// user's backend refresh token sealed under a key derived from that user's own
// password or PIN. Static members only; all state is process-wide.
class DesktopAuth {
public:
  DesktopAuth() = delete;

  // --- signed-in user (process-wide) ---
  static std::optional<LocalUser> currentUser();
  // Empty when nobody is signed in.
  static QString currentUserId();
  static void setCurrentUser(const std::optional<LocalUser> &user);
  // Set by each backend sign-in: the account still has to choose a login user name.
  static bool needsUsername();
  static void setNeedsUsername(bool needs);

  // --- register ---
  static LocalUsers users();
  // Users without manager rights that have a PIN.
  static LocalUsers staff();
  static std::optional<LocalUser> byUsername(const QString &typed);
  static void removeUser(const QString &uid);
  static void setUsernameLocal(const QString &uid, const QString &uname);
  // After the signed-in owner or manager changed the password online.
  static QCoro::Task<void> updateLocalPassword(const QString &password);
  static QString normalizeLogin(const QString &typed);
  // The computer's host name, or "device".
  static QString deviceLabel();

  // --- PIN ---
  // A PIN as typed, with Arabic-Indic (U+0660..0669) and extended Arabic-Indic
  // (U+06F0..06F9) digits read as the ASCII digits they are; anything else is kept.
  // Every PIN entry reads what was typed through it before checking or counting it.
  static QString pinDigits(QString typed);
  static void setPin(const LocalUser &user, const QString &pin);
  // nullopt when correct, otherwise the message to show.
  static std::optional<QString> verifyPin(const LocalUser &user, const QString &pin);
  static std::optional<QString> changePin(const LocalUser &user, const QString &oldPin,
                                          const QString &newPin);
  static bool weakPin(const QString &pin);
  static bool isLocked(const QString &uid);
  static void unlockLocal(const QString &uid);

  // --- sign-in and backend session ---
  // A password that reads as six digits (pinDigits) is an employee's PIN and goes
  // as its ASCII digits; any other goes as typed.
  static QCoro::Task<SignInResult> adminLogin(const QString &login, const QString &password,
                                              const std::optional<QString> &totp = std::nullopt);
  // Makes the backend session the user's from the vault: nullopt on success,
  // otherwise "no_token", "mismatch" or "failed".
  static QCoro::Task<std::optional<QString>> switchSession(const LocalUser &user);
  // Sends a PIN changed on this device to the backend; failures are kept for later.
  static QCoro::Task<void> syncPin(const LocalUser &user);
  // Reports new card locks and lifts the ones the backend has opened.
  static QCoro::Task<void> syncLocks();
  // Listens to the backend's session changes and keeps every refresh token.
  static void startSessionVault();
  // True while a sign-in, a session switch or a staff activation is changing
  // the backend client's session: the session seen meanwhile may be a passing
  // one (the employee's during an activation), and another switch would spend
  // the refresh token the hand-over is about to use.
  static bool handingOver();
  static void logout();

  // --- staff PIN activation ---
  static QCoro::Task<ActivationResult> activateStaff(const QString &employeeId, const QString &pin,
                                                     const QString &hotelId,
                                                     const std::optional<QString> &username);
  static bool isActivated(const QString &uid);

  // Forgets every in-memory secret, lock-out and the current user.
  static void resetForTests();
  // Login records still on their way to the backend.
  static int loginLogsInFlight();

private:
  friend struct DesktopAuthTestAccess;

  // register
  static void save(const LocalUsers &list);
  static void upsert(const LocalUser &user);
  static void setPassword(LocalUser &user, const QString &password);

  // PIN and password lock-outs
  static QString pinFail(const QString &uid);
  static QString fail(const QString &uid);
  static std::optional<QString> lockMsg(const QString &uid);
  static std::optional<qint64> untilOf(const QString &uid);
  static void clearLock(const QString &uid);

  // vault
  static void setSecret(const QString &uid, const QString &secret);
  static std::optional<QByteArray> key(const QString &uid);
  static void putRt(const QString &uid, const QString &token);
  static std::optional<QString> getRt(const QString &uid);
  static void store(const QString &uid, const QString &token, const QByteArray &key);

  // sign-in
  static QCoro::Task<OnlineSignInResult> signIn(const QString &login, const QString &password,
                                                const std::optional<QString> &totp);
  static void purgeOtherProviders(const LocalUser &user);

  // session hand-overs
  // Marks the backend client's session as being handed over while it lives.
  struct HandOver {
    HandOver() { ++handOvers; }
    ~HandOver() { --handOvers; }
    HandOver(const HandOver &) = delete;
    HandOver &operator=(const HandOver &) = delete;
  };
  // Waits, at most 10 seconds, for a hand-over already running to end, so
  // that two of them never spend the same refresh token.
  static QCoro::Task<void> quietSession();
  static inline int handOvers = 0; // running now; an activation's switch nests in it
  static void logLogin(const QString &hotelId);

  static inline QHash<QString, QString> pend;
  static inline QHash<QString, QString> prev;
  static inline QHash<QString, QByteArray> vk;
  static inline QHash<QString, int> fails;
  static inline QHash<QString, qint64> lockedUntil;
  // Milliseconds since the epoch; tests move it.
  static qint64 nowMs();
  static inline qint64 (*clock)() = nullptr;
};
