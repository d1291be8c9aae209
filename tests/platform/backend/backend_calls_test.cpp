#include "standin_fixture.h"
#include "offline/fault_proxy.h"
#include "support/json_text.h"
#include "support/unreached.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

using test::errorOf;
using test::run;

namespace {

class CallsTest : public test::StandInFixture {
protected:
  void SetUp() override {
    // Has to come first: the rows below need standIn and ownerId.
    StandInFixture::SetUp();
    standIn->putRows("providers", {QJsonObject{{"id", "p1"}, {"account_id", ownerId}}});
    standIn->putRows("provider_employees",
                     {QJsonObject{{"id", staffId()}, {"provider_id", "p1"}, {"is_active", true}}});
    standIn->putRows("hotel_staff_roles", {QJsonObject{{"id", "sr1"},
                                                       {"provider_id", "p1"},
                                                       {"employee_id", staffId()},
                                                       {"role", "reception"}}});
    // Grants "rep" on top of the role's preset, which lacks it, so a test can tell an override
    // from a preset permission.
    standIn->putRows("hotel_role_perms", {QJsonObject{{"id", "o1"},
                                                      {"provider_id", "p1"},
                                                      {"role", "reception"},
                                                      {"perm", "rep"},
                                                      {"allowed", true}}});
  }
  // Creates the account on the first call and returns the kept id afterwards, so the employee row
  // and the role row in SetUp name the same user.
  QString staffId() {
    if (staffId_.isEmpty())
      staffId_ = standIn->createUser("staff@example.test", {}, "123456", "staff1");
    return staffId_;
  }
  // Seeds the reception preset the way the demo seed does.
  void seedPresets() {
    // "set", "audit" and "rep" are left out on purpose: the first two must be refused to
    // reception, and "rep" can come only from the override row.
    standIn->seed(QJsonObject{
        {"role_presets", QJsonObject{{"reception", QJsonArray{"res", "ci", "folio", "pay", "rooms",
                                                              "wo", "trer"}}}}});
  }
  // For calls expected to succeed; a test that expects a failure passes client->rpc to errorOf
  // instead.
  QJsonValue rpc(const QString &name, const QJsonObject &params) {
    return run(client->rpc(name, params));
  }

private:
  QString staffId_;
};

TEST_F(CallsTest, AccessProceduresAnswerFromTheRoleTables) {
  seedPresets();
  signInOwner();
  EXPECT_EQ(rpc("owns_provider", {{"target_provider_id", "p1"}}), QJsonValue(true));
  EXPECT_EQ(rpc("hotel_can", {{"pid", "p1"}, {"perm", "set"}}), QJsonValue(true));
  // The owner has no row in hotel_staff_roles, so the role is null even though hotel_can grants
  // the permission.
  EXPECT_TRUE(rpc("hotel_role", {{"pid", "p1"}}).isNull());

  // The same client now carries the staff session, so the same procedures answer for another user.
  run(client->signInWithEmail("staff@example.test", "123456"));
  EXPECT_EQ(rpc("owns_provider", {{"target_provider_id", "p1"}}), QJsonValue(false));
  EXPECT_EQ(rpc("hotel_role", {{"pid", "p1"}}), QJsonValue("reception"));
  struct Case {
    const char *perm;
    bool granted;
  };
  // "res" comes from the preset, "rep" from the override alone, and "set" and "audit" from
  // neither, so they are refused.
  for (const Case &c : {Case{"res", true}, Case{"set", false}, Case{"rep", true} /* override */,
                        Case{"audit", false}}) {
    SCOPED_TRACE(c.perm);
    EXPECT_EQ(rpc("hotel_can", {{"pid", "p1"}, {"perm", c.perm}}), QJsonValue(c.granted)) << c.perm;
  }
  // "res" was granted at p1 just above; the same permission at another provider must not follow
  // from it.
  EXPECT_EQ(rpc("hotel_can", {{"pid", "other"}, {"perm", "res"}}), QJsonValue(false));
}

TEST_F(CallsTest, UnknownProcedureAnswersAsTheServiceDoesUnlessGivenAReply) {
  signInOwner();
  // No reply is set for this name yet, so the call fails with PostgREST's code for a function it
  // cannot find.
  const auto e = errorOf<BackendError>(client->rpc("vel_username_get", {{"p_pid", "p1"}}));
  EXPECT_EQ(e.code, QStringLiteral("PGRST202"));
  EXPECT_EQ(e.httpStatus, 404);
  EXPECT_FALSE(e.details.isEmpty());

  standIn->setReply("rpc", "vel_username_get", QJsonValue("owner.hotel"));
  EXPECT_EQ(rpc("vel_username_get", {{"p_pid", "p1"}}), QJsonValue("owner.hotel"));
  standIn->setReply("rpc", "vel_login_log_list", QJsonArray{QJsonObject{{"device", "PC-1"}}});
  EXPECT_EQ(rpc("vel_login_log_list", {}).toArray().size(), 1);
  // With status 400 the set body arrives as an exception: its code and message must come through
  // unchanged, including the non-Latin text.
  standIn->setReply("rpc", "vel_username_set",
                    QJsonObject{{"code", "P0001"}, {"message", "الاسم مستخدم"}}, 400);
  const auto refused =
      errorOf<BackendError>(client->rpc("vel_username_set", {{"p_username", "x"}}));
  EXPECT_EQ(refused.message, QStringLiteral("الاسم مستخدم"));
  EXPECT_EQ(refused.code, QStringLiteral("P0001"));
}

TEST_F(CallsTest, SignInFunctionAnswersForItsAccounts) {
  struct Case {
    QJsonObject body;
    QString error;
  };
  // The first three bodies reach one account by username, by e-mail in capitals and by number. A
  // wrong password and an unknown name must give the same "invalid", so the answer does not tell
  // which accounts exist.
  const QList<Case> cases{
      {{{"username", "owner"}, {"password", kOwnerPassword}}, {}},
      {{{"username", "OWNER@example.test"}, {"password", kOwnerPassword}}, {}},
      {{{"username", "+218910000001"}, {"password", kOwnerPassword}}, {}},
      {{{"username", "owner"}, {"password", "wrong"}}, "invalid"},
      {{{"username", "nobody"}, {"password", "wrong"}}, "invalid"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(test::jsonText(c.body));
    // A refused sign-in is an ordinary reply with an error field, not an exception, so both
    // outcomes are read from the same object.
    const QJsonObject reply = run(client->invokeFunction("vel-login", c.body, 20000)).toObject();
    if (c.error.isEmpty()) {
      EXPECT_EQ(reply.value("ok"), QJsonValue(true));
      EXPECT_EQ(reply.value("needs_username"), QJsonValue(false));
      // Trading the refresh token for a session proves that it works and that it belongs to the
      // owner.
      const BackendSession s = run(client->setSession(reply.value("refresh_token").toString()));
      EXPECT_EQ(s.user.id, ownerId);
    } else {
      EXPECT_EQ(reply.value("error"), c.error);
    }
  }
}

TEST_F(CallsTest, SignInFunctionAsksForTheSecondFactorAndLocksAfterRepeatedFailures) {
  signInOwner();
  const auto enrol = run(client->enrollTotp("Zentavo VEL", "VEL 1"));
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // The factor has to be verified once before the sign-in function is expected to ask for it.
  run(client->challengeAndVerify(enrol.id, BackendStandIn::totpCode(enrol.secret, now)));
  const QJsonObject login{{"username", "owner"}, {"password", kOwnerPassword}};
  auto call = [&](QJsonObject body) {
    return run(client->invokeFunction("vel-login", body)).toObject();
  };
  EXPECT_EQ(call(login).value("error"), "mfa_required");
  QJsonObject wrong = login;
  // A well-formed code from the right secret, but for an hour later, so only its time makes it
  // wrong.
  wrong["totp"] = BackendStandIn::totpCode(enrol.secret, now + 3600);
  EXPECT_EQ(call(wrong).value("error"), "bad_totp");
  QJsonObject right = login;
  right["totp"] = BackendStandIn::totpCode(enrol.secret, now);
  EXPECT_EQ(call(right).value("ok"), QJsonValue(true));

  QJsonObject bad{{"username", "owner"}, {"password", "wrong"}};
  QJsonObject last;
  for (int i = 0; i < 5; ++i)
    last = call(bad);
  // Only the fifth answer is checked: it reports the lock and its length, 900 seconds or 15
  // minutes.
  EXPECT_EQ(last.value("error"), "locked");
  EXPECT_EQ(last.value("secs").toInt(), 900);
  // The same body was accepted before the failures, so the lock must be decided ahead of the
  // password and the code.
  EXPECT_EQ(call(right).value("error"), "locked");
}

TEST_F(CallsTest, EdgeFunctionsWithBodyOrQueryAndTheirRefusals) {
  signInOwner();
  const auto unknown = errorOf<BackendFunctionError>(
      client->invokeFunction("hotel-no-such-function", QJsonObject{{"pin", "123456"}}));
  EXPECT_EQ(unknown.httpStatus, 404);

  standIn->setReply("function", "hotel-staff-session", QJsonObject{{"error", "no_email"}}, 400);
  // The error keeps the parsed reply in body and its text in details, so a caller can branch on
  // the "no_email" value.
  const auto refused = errorOf<BackendFunctionError>(
      client->invokeFunction("hotel-staff-session", QJsonObject{{"provider_id", "p1"}}));
  EXPECT_EQ(refused.httpStatus, 400);
  EXPECT_EQ(refused.body.toObject().value("error"), "no_email");
  EXPECT_TRUE(refused.details.contains(QStringLiteral("no_email")));

  standIn->setReply("function", "hotel-ical", QJsonObject{{"synced", 2}});
  QUrlQuery q;
  q.addQueryItem("sync", "1");
  q.addQueryItem("provider", "p1");
  EXPECT_EQ(run(client->invokeFunctionGet("hotel-ical", q)).toObject().value("synced").toInt(), 2);
}

TEST_F(CallsTest, StorageUploadDownloadAndLinks) {
  signInOwner();
  // The length 17 counts 4 escaped bytes, 12 characters of text and the literal's closing zero, so
  // the round trip also covers a zero byte.
  const QByteArray jpeg("\xff\xd8\xff\xe0 photo bytes", 17);
  BackendUploadOptions options;
  options.contentType = "image/jpeg";
  EXPECT_EQ(run(client->upload("hotel-guest-docs", "p1/s1.jpg", jpeg, options)),
            QStringLiteral("p1/s1.jpg"));
  EXPECT_EQ(run(client->download("hotel-guest-docs", "p1/s1.jpg")), jpeg);

  // Without upsert a second upload to the same path is a conflict; with it, below, the content is
  // replaced.
  const auto dup =
      errorOf<BackendStorageError>(client->upload("hotel-guest-docs", "p1/s1.jpg", "x", options));
  EXPECT_EQ(dup.httpStatus, 409);
  options.upsert = true;
  run(client->upload("hotel-guest-docs", "p1/s1.jpg", "second", options));
  EXPECT_EQ(run(client->download("hotel-guest-docs", "p1/s1.jpg")), QByteArray("second"));

  const auto missing =
      errorOf<BackendStorageError>(client->download("hotel-guest-docs", "p1/none.jpg"));
  EXPECT_EQ(missing.httpStatus, 404);

  // Nothing was uploaded under this path: the address is only put together, with the space encoded
  // and the slash kept.
  EXPECT_EQ(client->publicUrl("room-photos", "p1/a b.jpg"),
            standIn->url() + "/storage/v1/object/public/room-photos/p1/a%20b.jpg");
  const QString link = run(client->signedUrl("hotel-guest-docs", "p1/s1.jpg"));
  // A separate manager sends none of the client's headers, so the link alone must give access. It
  // is declared before the reply so that the reply is destroyed first.
  QNetworkAccessManager nam;
  std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(link))));
  run(qCoro(reply.get()).waitForFinished());
  EXPECT_EQ(reply->readAll(), QByteArray("second"));

  run(client->signOut());
  // The path is new and upsert is still on, so the refusal can only come from the missing session,
  // not from a duplicate.
  const auto anon =
      errorOf<BackendStorageError>(client->upload("hotel-guest-docs", "p1/x.jpg", "x", options));
  EXPECT_EQ(anon.httpStatus, 403);
}

TEST_F(CallsTest, AStoppedStandInIsANetworkErrorNotARefusal) {
  signInOwner();
  standIn->stop();
  const auto e = errorOf<BackendNetworkError>(client->rpc("hotel_role", {{"pid", "p1"}}));
  // The server is gone rather than slow, so the failure must not be reported as a time-out.
  EXPECT_FALSE(e.timedOut);
  EXPECT_FALSE(run(client->probeHealth()));
  // A network failure keeps the session: it is not a refusal.
  errorOf<BackendNetworkError>(client->refreshSession());
  EXPECT_TRUE(client->currentSession());

  ASSERT_TRUE(standIn->start());
  EXPECT_TRUE(run(client->probeHealth()));
  // The client was not signed in again: the session it kept must still be accepted after the
  // restart. Null is the owner's normal answer, as there is no role row.
  EXPECT_TRUE(rpc("hotel_role", {{"pid", "p1"}}).isNull());
}

TEST_F(CallsTest, StoppingWhileAnAnswerIsPendingIsANetworkError) {
  signInOwner();
  // The answer is held for 300 ms. The stop comes after about 50 ms, well inside the client's 5000
  // ms limit, so the error comes from the broken connection and not from the time-out.
  standIn->setReply("rpc", "vel_report_install", QJsonValue(), 200, 300);
  auto pending = client->rpc("vel_report_install", {{"p_pid", "p1"}}, 5000);
  QTest::qWait(50);
  standIn->stop();
  errorOf<BackendNetworkError>(std::move(pending));
  QTest::qWait(400); // the held answer comes due with no server left
}

TEST_F(CallsTest, ASlowAnswerRunsIntoTheRequestTimeOut) {
  signInOwner();
  // Held for 1500 ms against a limit of 200 ms, so the limit ends the call first.
  standIn->setReply("rpc", "vel_latest_release2", QJsonObject{{"build", 7}}, 200, 1500);
  const auto e =
      errorOf<BackendNetworkError>(client->rpc("vel_latest_release2", {{"p_build", 6}}, 200));
  EXPECT_TRUE(e.timedOut);
  // The same call with room to wait gets the answer.
  EXPECT_EQ(rpc("vel_latest_release2", {{"p_build", 6}}).toObject().value("build").toInt(), 7);

  standIn->setReply("function", "vel-password-reset", QJsonObject{{"ok", true}}, 200, 1500);
  EXPECT_TRUE(
      errorOf<BackendNetworkError>(client->invokeFunction("vel-password-reset", QJsonObject{}, 200))
          .timedOut);
}

// Whether a failed request may have reached the backend is told from what was written of it: a
// request to a host with no route, or whose connect is never answered, never left; one the
// backend read before the connection broke may have arrived.
TEST_F(CallsTest, ARequestNeverWrittenIsToldFromOneThatMayHaveArrived) {
  test::SilentPort silent;
  ASSERT_TRUE(silent.ready());
  FaultProxy proxy(standIn->port());
  ASSERT_TRUE(proxy.start());
  // The update below goes out as PATCH, so this rule catches it: the backend gets the request but
  // its answer is dropped.
  FaultProxy::Rule drop;
  drop.method = "PATCH";
  drop.fault = FaultProxy::Fault::DropAnswer;
  drop.times = -1; // the client's own resend too
  proxy.addRule(drop);
  struct Case {
    const char *name;
    QString url;
    bool mayHaveArrived;
  };
  const Case cases[] = {{"no route", test::unroutableUrl(), false},
                        {"a connect never answered", silent.url(), false},
                        {"the answer lost", proxy.url(), true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    HttpBackendOptions options;
    options.url = k.url;
    options.anonKey = standIn->options().anonKey;
    options.storageKey.clear();
    HttpBackendClient c(options);
    BackendQuery q = c.from("providers");
    // The limit ends the case whose connect is never answered, which would otherwise hang.
    q.update(QJsonObject{{"name", "x"}}).eq("id", "p1").timeout(2000);
    const auto e = errorOf<BackendNetworkError>(q.execute());
    EXPECT_EQ(e.mayHaveArrived(), k.mayHaveArrived) << e.message.toStdString();
  }
}

} // namespace
