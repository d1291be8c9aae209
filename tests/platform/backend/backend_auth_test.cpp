#include "standin_fixture.h"

#include <QDateTime>
#include <QSettings>
#include <QTest>

using test::errorOf;
using test::run;

namespace {

using AuthTest = test::StandInFixture;

TEST_F(AuthTest, PasswordSignInByEmailOrPhoneGivesTheSessionAndAnnouncesIt) {
  QList<QPair<BackendClient::AuthEvent, QString>> events;
  // The refresh token is recorded with the event, so each announcement can be matched to the
  // session that its sign-in returned.
  QObject::connect(client.get(), &BackendClient::sessionChanged,
                   [&](BackendClient::AuthEvent e, const BackendSession &s) {
                     events.append({e, s.refreshToken});
                   });
  const BackendSession byEmail = run(client->signInWithEmail(kOwnerEmail, kOwnerPassword));
  EXPECT_EQ(byEmail.user.id, ownerId);
  EXPECT_EQ(client->currentUserId(), ownerId);
  EXPECT_FALSE(byEmail.isExpired(60));

  const BackendSession byPhone = run(client->signInWithPhone(kOwnerPhone, kOwnerPassword));
  EXPECT_EQ(byPhone.user.id, ownerId);
  // The service keeps telephone numbers without the plus sign.
  EXPECT_EQ(byPhone.user.phone, QStringLiteral("218910000001"));

  // Signing in again while signed in announces the new session once, with no sign-out event in
  // between.
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0].first, BackendClient::AuthEvent::SignedIn);
  EXPECT_EQ(events[0].second, byEmail.refreshToken);
  EXPECT_EQ(events[1].second, byPhone.refreshToken);
}

TEST_F(AuthTest, WrongPasswordIsAnAuthRefusal) {
  const auto e = errorOf<BackendAuthError>(client->signInWithEmail(kOwnerEmail, "nope"));
  EXPECT_TRUE(e.message.contains(QStringLiteral("Invalid login")));
  EXPECT_EQ(e.code, QStringLiteral("invalid_credentials"));
  EXPECT_EQ(e.httpStatus, 400);
  EXPECT_FALSE(client->currentSession());
}

TEST_F(AuthTest, RefreshRotatesTokensAndTheOldRefreshTokenNoLongerWorks) {
  signInOwner();
  // The token is copied before the refresh, which replaces the current session. The listener is
  // connected after the sign-in, so the refresh is the only event it should see.
  const QString first = client->currentSession()->refreshToken;
  QList<BackendClient::AuthEvent> events;
  QObject::connect(client.get(), &BackendClient::sessionChanged,
                   [&](BackendClient::AuthEvent e, const BackendSession &) { events << e; });
  const BackendSession refreshed = run(client->refreshSession());
  EXPECT_NE(refreshed.refreshToken, first);
  EXPECT_EQ(events, QList{BackendClient::AuthEvent::TokenRefreshed});

  // The old token is tried from a separate client, which starts without a session and must still
  // have none after the refusal.
  auto other = makeClient();
  const auto e = errorOf<BackendAuthError>(other->setSession(first));
  EXPECT_EQ(e.httpStatus, 400);
  EXPECT_FALSE(other->currentSession());
}

TEST_F(AuthTest, SetSessionFromARefreshTokenSignsAnotherClientIn) {
  signInOwner();
  auto device = makeClient();
  const BackendSession s = run(device->setSession(client->currentSession()->refreshToken));
  EXPECT_EQ(s.user.id, ownerId);
  EXPECT_EQ(device->currentUserId(), ownerId);
}

TEST_F(AuthTest, AnExpiringSessionIsRefreshedBeforeTheNextRequest) {
  standIn->setAccessTokenLifetime(5); // inside the client's safety margin at once
  standIn->putRows(QStringLiteral("providers"), {QJsonObject{{"id", "p1"}, {"account_id", ownerId}}});
  signInOwner();
  const QString before = client->currentSession()->refreshToken;
  const QJsonValue rows = run(client->from(QStringLiteral("providers")).select().execute());
  EXPECT_EQ(test::idsOf(rows), QStringList{"p1"});
  // A changed refresh token shows that the session was renewed on the way to the request, with no
  // call to refreshSession() here.
  EXPECT_NE(client->currentSession()->refreshToken, before);
}

TEST_F(AuthTest, AnExpiredSessionTheServiceNoLongerRefreshesIsRefusedWithPGRST301) {
  standIn->setAccessTokenLifetime(5); // due for refresh before every request
  signInOwner();
  auto otherDevice = makeClient();
  run(otherDevice->signInWithEmail(kOwnerEmail, kOwnerPassword));
  // A global sign-out ends the account's sessions at the service, including the one the fixture's
  // client still holds and believes in.
  run(otherDevice->signOut(BackendClient::SignOutScope::Global));

  const auto e =
      errorOf<BackendError>(client->from(QStringLiteral("providers")).select().execute());
  // The request fails at the refresh that precedes it, yet the caller sees the code of a refused
  // token. PushRules::decide answers this code with NeedsLink, so a queued write waits for a new
  // sign-in instead of becoming a conflict.
  EXPECT_EQ(e.code, QStringLiteral("PGRST301"));
  EXPECT_FALSE(client->currentSession());
}

TEST_F(AuthTest, ADeadKeptSessionDoesNotStandInTheWayOfSigningIn) {
  standIn->setAccessTokenLifetime(5);
  signInOwner();
  auto otherDevice = makeClient();
  run(otherDevice->signInWithEmail(kOwnerEmail, kOwnerPassword));
  run(otherDevice->signOut(BackendClient::SignOutScope::Global));

  const QJsonObject body{{"username", "owner"}, {"password", kOwnerPassword}};
  // The client still holds the dead session here. The login function must be reachable all the
  // same, or the user could never get the refresh token that setSession() turns into a new
  // session.
  const QJsonObject login = run(client->invokeFunction("vel-login", body)).toObject();
  EXPECT_EQ(login.value("ok"), QJsonValue(true));
  run(client->setSession(login.value("refresh_token").toString()));
  EXPECT_EQ(client->currentUserId(), ownerId);
}

TEST_F(AuthTest, TheSessionRefreshesItselfBeforeItExpires) {
  standIn->setAccessTokenLifetime(2);
  signInOwner();
  // A copy is needed, because the client replaces its current session while the test waits.
  const BackendSession first = *client->currentSession();
  QList<BackendClient::AuthEvent> events;
  QObject::connect(client.get(), &BackendClient::sessionChanged,
                   [&](BackendClient::AuthEvent e, const BackendSession &) { events << e; });
  // qWait keeps the event loop running and no request is made meanwhile, so only the client's own
  // timer can bring the refresh.
  QTest::qWait(2300); // past the first token's expiry
  EXPECT_TRUE(first.isExpired());
  EXPECT_TRUE(events.contains(BackendClient::AuthEvent::TokenRefreshed));
  EXPECT_NE(client->currentSession()->refreshToken, first.refreshToken);
  EXPECT_FALSE(client->currentSession()->isExpired());
}

TEST_F(AuthTest, ATokenSignedByAnotherServiceIsRefusedWithPGRST301) {
  // Sign in at a second stand-in (its own signing key) and carry that session,
  // through the preference store, to a client of the first one.
  BackendStandIn::Options options;
  options.databasePath = folder.file(QStringLiteral("other.db"));
  BackendStandIn other(options);
  ASSERT_TRUE(other.start());
  other.createUser(kOwnerEmail, {}, kOwnerPassword);
  HttpBackendOptions foreignOptions;
  foreignOptions.url = other.url();
  foreignOptions.anonKey = other.options().anonKey;
  // The same preference key is given to makeClient() below; that is how the foreign session
  // reaches the other client.
  foreignOptions.storageKey = QStringLiteral("test/foreign_session");
  {
    // This client goes out of scope without signing out, so its kept session stays in the
    // preference store.
    HttpBackendClient foreign(foreignOptions);
    run(foreign.signInWithEmail(kOwnerEmail, kOwnerPassword));
  }
  auto mixed = makeClient(QStringLiteral("test/foreign_session"));
  // The session is restored without asking the service; the foreign signature shows only when a
  // request is made.
  ASSERT_TRUE(mixed->currentSession());
  const auto e = errorOf<BackendError>(mixed->from(QStringLiteral("providers")).select().execute());
  EXPECT_EQ(e.code, QStringLiteral("PGRST301"));
  EXPECT_EQ(e.httpStatus, 401);
  // Signing out removes the kept session from the preferences, so it does not outlive the test.
  run(mixed->signOut());
}

TEST_F(AuthTest, TheKeptSessionIsSealedAndRestoredByTheNextClient) {
  const QString key = QStringLiteral("test/kept_session");
  auto first = makeClient(key);
  const BackendSession s = run(first->signInWithEmail(kOwnerEmail, kOwnerPassword));
  const QString stored = QSettings().value(key).toString();
  ASSERT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains(s.refreshToken));
  // The stored text is searched as it is and after base64 decoding, so a token that was merely
  // encoded would fail the test as well.
  EXPECT_FALSE(QByteArray::fromBase64(stored.toLatin1()).contains(s.refreshToken.toUtf8()));

  auto next = makeClient(key);
  // The user is known as soon as the client is made, before any request, because the session comes
  // from the preferences.
  EXPECT_EQ(next->currentUserId(), ownerId);
  run(next->signOut());
  EXPECT_FALSE(QSettings().contains(key));
}

TEST_F(AuthTest, SignOutOfOtherDevicesKeepsThisOne) {
  signInOwner();
  auto otherDevice = makeClient();
  run(otherDevice->signInWithEmail(kOwnerEmail, kOwnerPassword));

  run(client->signOut(BackendClient::SignOutScope::Others));
  EXPECT_EQ(client->currentUserId(), ownerId);
  // The session held in memory proves little by itself; a successful refresh shows that the
  // service still accepts it.
  run(client->refreshSession());
  errorOf<BackendAuthError>(otherDevice->refreshSession());
  EXPECT_FALSE(otherDevice->currentSession()); // a refused refresh ends the session

  QList<BackendClient::AuthEvent> events;
  QObject::connect(client.get(), &BackendClient::sessionChanged,
                   [&](BackendClient::AuthEvent e, const BackendSession &) { events << e; });
  run(client->signOut());
  EXPECT_FALSE(client->currentSession());
  EXPECT_EQ(events, QList{BackendClient::AuthEvent::SignedOut});
}

TEST_F(AuthTest, MagicLinkTokenHashSignsTheAccountInOnce) {
  const QString hash = standIn->issueMagicLink(ownerId);
  const BackendSession s = run(client->verifyTokenHash(hash, BackendClient::OtpType::MagicLink));
  EXPECT_EQ(s.user.id, ownerId);
  EXPECT_EQ(client->currentUserId(), ownerId);
  const auto e =
      errorOf<BackendAuthError>(client->verifyTokenHash(hash, BackendClient::OtpType::MagicLink));
  // A used link is answered with the same code as one that ran out, so callers cannot tell the two
  // apart by it.
  EXPECT_EQ(e.code, QStringLiteral("otp_expired"));
}

TEST_F(AuthTest, UpdateUserChangesPasswordAndTelephoneAfterItsCode) {
  signInOwner();
  run(client->updateUser(QStringLiteral("New-pass-22")));
  // The new password is proved by signing in with it, which also gives the session used for the
  // telephone change.
  run(client->signInWithEmail(kOwnerEmail, "New-pass-22"));

  run(client->updateUser(std::nullopt, QStringLiteral("+218920000002")));
  const QString code = standIn->lastPhoneCode(QStringLiteral("+218920000002"));
  ASSERT_EQ(code.size(), 6);
  // The wrong code is chosen against the real one: 000000, or 111111 should the real code happen
  // to be 000000. The failed try must not use up the real code, which is accepted next.
  errorOf<BackendAuthError>(client->verifyPhoneOtp(QStringLiteral("+218920000002"),
                                                   code == "000000" ? "111111" : "000000"));
  run(client->verifyPhoneOtp(QStringLiteral("+218920000002"), code));
  EXPECT_EQ(client->currentUser()->phone, QStringLiteral("218920000002"));
}

TEST_F(AuthTest, TotpFactorEnrolVerifyListAndRemove) {
  signInOwner();
  const auto enrol =
      run(client->enrollTotp(QStringLiteral("Zentavo VEL"), QStringLiteral("VEL 1")));
  EXPECT_TRUE(enrol.uri.startsWith(QStringLiteral("otpauth://totp/Zentavo%20VEL:")));
  EXPECT_TRUE(enrol.uri.contains(enrol.secret));
  // An enrolled factor is listed at once, but stays unverified until a code from its secret is
  // accepted.
  EXPECT_EQ(run(client->listFactors()).value(0).status, QStringLiteral("unverified"));

  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // A code for an hour ahead is well formed but belongs to another time step. Its refusal leaves
  // the factor in place, so the right code can still verify it.
  const QString wrong = BackendStandIn::totpCode(enrol.secret, now + 3600);
  const auto e = errorOf<BackendAuthError>(client->challengeAndVerify(enrol.id, wrong));
  EXPECT_EQ(e.code, QStringLiteral("mfa_verification_failed"));

  run(client->challengeAndVerify(enrol.id, BackendStandIn::totpCode(enrol.secret, now)));
  const auto factors = run(client->listFactors());
  ASSERT_EQ(factors.size(), 1);
  EXPECT_EQ(factors[0].status, QStringLiteral("verified"));
  EXPECT_EQ(factors[0].factorType, QStringLiteral("totp"));
  EXPECT_EQ(factors[0].friendlyName, QStringLiteral("VEL 1"));

  run(client->unenrollFactor(enrol.id));
  EXPECT_TRUE(run(client->listFactors()).isEmpty());
}

TEST_F(AuthTest, AVerifiedFactorIsRemovedOnlyAfterProvingIt) {
  signInOwner();
  const auto enrol =
      run(client->enrollTotp(QStringLiteral("Zentavo VEL"), QStringLiteral("VEL 2")));
  run(client->challengeAndVerify(
      enrol.id, BackendStandIn::totpCode(enrol.secret, QDateTime::currentSecsSinceEpoch())));
  auto freshDevice = makeClient();
  // This session rests on the password alone. The first client proved the factor, but that proof
  // belongs to its own session, so this one lacks the assurance level needed to remove it.
  run(freshDevice->signInWithEmail(kOwnerEmail, kOwnerPassword));
  const auto e = errorOf<BackendAuthError>(freshDevice->unenrollFactor(enrol.id));
  EXPECT_EQ(e.code, QStringLiteral("insufficient_aal"));
}

} // namespace

namespace {

TEST_F(AuthTest, InitializeMakesTheProcessWideClientWithTheKeptSession) {
  {
    HttpBackendOptions options; // the default preference key, as start-up uses
    options.url = standIn->url();
    options.anonKey = standIn->options().anonKey;
    HttpBackendClient earlierRun(options);
    run(earlierRun.signInWithEmail(kOwnerEmail, kOwnerPassword));
  }
  // Neither a sign-in nor a preference key is given here: the user comes from the session that the
  // earlier client kept under the default key.
  HttpBackendClient::initialize(standIn->url(), standIn->options().anonKey);
  ASSERT_NE(BackendClient::instance(), nullptr);
  EXPECT_EQ(BackendClient::instance()->url(), standIn->url());
  EXPECT_EQ(BackendClient::instance()->currentUserId(), ownerId);
  // The sign-out comes before the instance is cleared, as it needs the client; it also empties the
  // default key for whatever runs next.
  run(BackendClient::instance()->signOut());
  BackendClient::setInstance(nullptr);
  EXPECT_EQ(BackendClient::instance(), nullptr);
}

} // namespace
