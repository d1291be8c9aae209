#include "standin_fixture.h"

namespace test {

void StandInFixture::SetUp() {
  BackendStandIn::Options options;
  options.databasePath = folder.file(QStringLiteral("standin.db"));
  options.testMode = true;
  standIn = std::make_unique<BackendStandIn>(options);
  ASSERT_TRUE(standIn->start()) << standIn->errorString().toStdString();
  ownerId = standIn->createUser(kOwnerEmail, kOwnerPhone, kOwnerPassword, QStringLiteral("owner"));
  client = makeClient();
}

void StandInFixture::TearDown() {
  // The client goes first, so the server it points at outlives it.
  client.reset();
  standIn.reset();
}

void StandInFixture::signInOwner() {
  run(client->signInWithEmail(kOwnerEmail, kOwnerPassword));
}

std::unique_ptr<BackendClient> StandInFixture::makeClient(const QString &storageKey) const {
  HttpBackendOptions options;
  options.url = standIn->url();
  options.anonKey = standIn->options().anonKey;
  options.storageKey = storageKey;
  return std::make_unique<HttpBackendClient>(options);
}

QStringList idsOf(const QJsonValue &rows) {
  QStringList ids;
  // A row without an id gives an empty string, so the counts stay equal.
  for (const QJsonValue &r : rows.toArray())
    ids << r.toObject().value(QLatin1String("id")).toString();
  return ids;
}

} // namespace test
