/*
 * Takes an update from the backend's release record to the started installer: reading the record,
 * checking for a newer build, offering it through the gate and the version card, then downloading,
 * verifying and launching it. The fixture puts a fake in place of the backend, takes the exit code
 * through a handler and records each program just before it starts. These hooks are process-wide,
 * so SetUp installs them and TearDown takes them out again. The install tests fetch from a
 * loopback HTTP server, which is refused until the test allowance is switched on.
 */
#include "support/fake_backend.h"
#include "test_support.h"

#include "core/update_gate.h"
#include "core/vel_update.h"
#include "core/vel_version_card.h"
#include "platform/system/process_launcher.h"
#include "support/json_text.h"
#include "support/qstring_print.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves one body (or one status) to every GET, over plain HTTP on loopback.
class TinyHttp : public QTcpServer {
public:
  // Read when a request arrives, so a test can change the body or status between downloads and
  // keep the same server.
  QByteArray body;
  int status = 200;
  // When false, only the closing of the connection marks the end of the body.
  bool withLength = true;
  TinyHttp() {
    // Port 0 lets the system pick a free port; url() reads the chosen one back.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          if (!s->readAll().contains("\r\n\r\n")) return;
          QByteArray head =
              "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n";
          if (withLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
          s->write(head + "\r\n" + (status == 200 ? body : QByteArray()));
          // Closes only after the bytes still waiting have been written, so the reply is not cut
          // short.
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/setup.run").arg(serverPort()); }
};

// Lowercase hex, the same form VelRelease::from() gives a record's digest.
QString sha256Of(const QByteArray &bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Permission bits of a path (its last link not followed), -1 when it is not
// there or belongs to another user.
int privateMode(const QString &path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != ::geteuid()) return -1;
  // The mask keeps the set-id and sticky bits too, so a comparison with 0700 also fails when one
  // of those is set.
  return int(st.st_mode & 07777);
}

class VelUpdateTest : public ::testing::Test {
protected:
  // A program the launcher was asked to start, as it stood at that moment.
  struct Start {
    QString program;
    QString file; // the path the started file was written at
    int fileMode;
    int folderMode;
  };

  void SetUp() override {
    VelUpdate::resetForTests();
    fake = new test::FakeBackend;
    BackendClient::setInstance(fake);
    VelUpdate::setExitHandler([this](int code) { exitCode = code; });
    ProcessLauncher::setBeforeStartForTests([this](const QString &program, const QStringList &) {
      // The program may be given as a link; resolving it finds the file's real place, whose mode
      // and folder are then recorded.
      const QString file = QFileInfo(program).canonicalFilePath();
      starts.append({program, file, privateMode(file), privateMode(QFileInfo(file).path())});
      // Runs after the record is taken, so whatever a test does to the file here cannot change the
      // recorded modes.
      if (beforeStart) beforeStart(file);
    });
  }
  void TearDown() override {
    // The hook captures this fixture and must be gone before the fixture is.
    ProcessLauncher::setBeforeStartForTests({});
    BackendClient::setInstance(nullptr);
    VelUpdate::resetForTests();
  }
  test::FakeBackend *fake = nullptr;
  // Stays -1 until the exit handler is called, which tells "never asked to exit" from an exit with
  // 0.
  int exitCode = -1;
  QList<Start> starts;
  std::function<void(const QString &file)> beforeStart;
};

TEST_F(VelUpdateTest, ReleaseRecordIsReadAsTheBackendGivesIt) {
  // Build and size may come as numbers or as numeric text, and unreadable text such as "x" gives
  // 0. A missing or null force counts as true, so a record that says nothing about it is
  // mandatory, while the text "yes" gives false.
  struct Case {
    QJsonObject json;
    int build;
    bool force;
    QString sha;
    qint64 size;
  } cases[] = {
      {{{"version", "1.1.0"}, {"build", 7}, {"sha256", "ABCD"}}, 7, true, "abcd", 0},
      {{{"build", "9"}, {"force", false}, {"size_bytes", "5242880"}}, 9, false, "", 5242880},
      {{{"build", "x"}, {"force", QJsonValue::Null}}, 0, true, "", 0},
      {{{"force", "yes"}}, 0, false, "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(test::jsonText(c.json));
    const VelRelease r = VelRelease::from(c.json);
    EXPECT_EQ(r.build, c.build);
    EXPECT_EQ(r.force, c.force);
    EXPECT_EQ(r.sha256, c.sha);
    EXPECT_EQ(r.sizeBytes, c.size);
  }
  // 5242880 / 1048576 = 5.0. A size of 0, which a record without size_bytes gets, is written as
  // empty text.
  EXPECT_EQ(VelUpdate::mb(5242880), QStringLiteral("5.0 MB"));
  EXPECT_EQ(VelUpdate::mb(0), QString());
}

TEST_F(VelUpdateTest, CheckOffersOnlyNewerBuildsAndFallsBackToTheOlderProcedure) {
  fake->procedures["vel_latest_release2"] = [](const QJsonValue &) -> QJsonValue {
    // PGRST202 is PostgREST's code for a function it cannot find; this answer sends the check on
    // to the older procedure.
    throw BackendError("missing", "PGRST202");
  };
  fake->procedures["vel_latest_release"] = [](const QJsonValue &) -> QJsonValue {
    return QJsonObject{{"version", "1.0.9"}, {"build", 9}, {"force", false}};
  };
  EXPECT_TRUE(test::await(VelUpdate::check()));
  EXPECT_EQ(fake->callNames(), (QStringList{"vel_latest_release2", "vel_latest_release"}));
  ASSERT_TRUE(VelUpdate::available());
  EXPECT_EQ(VelUpdate::available()->build, 9);

  // The newer procedure answers this time, and its record replaces the build 9 offered before,
  // leaving nothing on offer.
  fake->procedures["vel_latest_release2"] = [](const QJsonValue &) -> QJsonValue {
    return QJsonObject{{"version", "9.9.9"}, {"build", 6}};
  };
  EXPECT_TRUE(test::await(VelUpdate::check()));
  EXPECT_FALSE(VelUpdate::available()) << "build 6 is not newer, whatever its version";
  EXPECT_TRUE(VelUpdate::lastCheck());

  // Being offline makes check() return false rather than throw; the failure is kept apart from the
  // time of the last good check.
  fake->offline = true;
  EXPECT_FALSE(test::await(VelUpdate::check()));
  EXPECT_TRUE(VelUpdate::lastCheckFailed());
  EXPECT_TRUE(VelUpdate::lastCheck()) << "a failed check keeps the last one";
}

TEST_F(VelUpdateTest, GateCoversForMandatoryAndUndismissedOptionalReleases) {
  QWidget frame;
  auto *gate = new UpdateGate(&frame);
  VelVersionCard card;
  // Publishes a release and runs a check; gate and card are not told directly and have to follow
  // VelUpdate's state. The answer copies force and build because the fake keeps it after this call
  // returns.
  auto release = [this](bool force, int build) {
    fake->procedures["vel_latest_release2"] = [=](const QJsonValue &) -> QJsonValue {
      return QJsonObject{{"version", "2.0"}, {"build", build}, {"force", force}};
    };
    test::await(VelUpdate::check());
  };
  auto buttons = [&] {
    QStringList out;
    for (auto *b : gate->findChildren<QPushButton *>())
      out << b->text();
    return out;
  };
  release(true, 8);
  EXPECT_TRUE(gate->covering());
  EXPECT_EQ(buttons(), (QStringList{"تنزيل وتثبيت 2.0"})) << "no way to put off a mandatory update";

  release(false, 8);
  EXPECT_TRUE(buttons().contains("لاحقًا"));
  for (auto *b : gate->findChildren<QPushButton *>())
    if (b->text() == "لاحقًا") b->click();
  EXPECT_FALSE(gate->covering());
  // The dismissal is remembered by build number, which is why build 9 below covers the frame
  // again.
  EXPECT_EQ(VelUpdate::dismissed(), 8);

  release(false, 9);
  EXPECT_TRUE(gate->covering()) << "another build is offered again";
  // With build 9 dismissed as well, the card's button still has to bring the gate back.
  VelUpdate::setDismissed(9);
  for (auto *b : card.findChildren<QPushButton *>())
    if (b->text() == "تحديث الآن") b->click();
  EXPECT_TRUE(gate->covering());
}

TEST_F(VelUpdateTest, InstallStartsOnlyAVerifiedDownloadFromASafeLink) {
  TinyHttp server;
  server.body = QByteArray("#!/bin/sh\nexit 0\n");
  const QString goodSha = sha256Of(server.body);
  VelRelease r;
  // The path steps in the version must not reach the file name: the last check expects plain "1.1"
  // in it.
  r.version = "../../1.1";
  r.build = 7;
  r.installerUrl = server.url();

  // Gives the error's message, or empty text when the install went through.
  auto failureOf = [&](const VelRelease &rel) -> QString {
    try {
      test::await(VelUpdate::install(rel, {}));
    } catch (const std::exception &e) {
      return QString::fromStdString(e.what());
    }
    return {};
  };
  const auto downloads = [] {
    return QDir(VelUpdate::downloadsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  };

  // The digest is right here, so the link alone causes the refusal.
  r.sha256 = goodSha;
  EXPECT_TRUE(failureOf(r).contains("غير آمن")) << "plain http is refused";
  EXPECT_EQ(exitCode, -1);

  VelUpdate::allowLoopbackHttpForTests(true);
  VelRelease bad = r;
  bad.sha256 = QString(64, '0');
  EXPECT_EQ(
      failureOf(bad),
      QStringLiteral("فشل التحقق من سلامة الملف. أعد المحاولة، وإن تكرر الأمر تواصل مع الدعم."));
  EXPECT_TRUE(starts.isEmpty()) << "a file with the wrong digest is not started";
  EXPECT_EQ(downloads(), QStringList())
      << "a file with the wrong digest is removed, folder and all";
  EXPECT_EQ(exitCode, -1);

  // Uses the record with the right digest, so the status alone makes it fail; the message carries
  // the code and no folder stays behind.
  server.status = 404;
  EXPECT_EQ(failureOf(r), QStringLiteral("تعذّر تنزيل المثبّت (رمز 404)."));
  EXPECT_EQ(downloads(), QStringList());
  server.status = 200;

  QList<std::pair<qint64, qint64>> progress;
  r.sha256 = goodSha.toUpper().toLower();
  test::await(VelUpdate::install(r, [&](qint64 a, qint64 b) { progress.append({a, b}); }));
  EXPECT_EQ(exitCode, 0);
  ASSERT_FALSE(progress.isEmpty());
  // The last report has received equal to total: (17, 17) for this 17-byte script.
  EXPECT_EQ(progress.last(),
            std::make_pair(qint64(server.body.size()), qint64(server.body.size())));
  ASSERT_EQ(starts.size(), 1);
  EXPECT_TRUE(starts[0].file.endsWith("/ZentavoVEL_Setup_1.1_7.run"))
      << starts[0].file.toStdString();
}

// Another local user could put a file of their own in the shared temporary
// folder, or at the installer's path between its check and its start.
TEST_F(VelUpdateTest, InstallerIsSavedPrivatelyAndTheCheckedFileIsTheOneStarted) {
  test::TempFolder scratch;
  const QString ranLog = scratch.file("ran");
  // Each script appends its own word to the log, so the log tells which content really ran.
  const auto script = [&](const char *word) {
    return "#!/bin/sh\necho " + QByteArray(word) + " >> '" + QFile::encodeName(ranLog) + "'\n";
  };
  TinyHttp server;
  server.body = script("checked");
  VelRelease r;
  r.version = "1.1";
  r.build = 7;
  r.installerUrl = server.url();
  r.sha256 = sha256Of(server.body);
  VelUpdate::allowLoopbackHttpForTests(true);
  // Once the download was checked, another file takes its name.
  beforeStart = [&](const QString &file) {
    QFile other(file + ".other");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(script("swapped"));
    // Executable like the original, so a launch by name would run it and leave "swapped" in the
    // log.
    other.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    other.close();
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    ASSERT_EQ(std::rename(QFile::encodeName(other.fileName()).constData(),
                          QFile::encodeName(file).constData()),
              0);
  };

  test::await(VelUpdate::install(r, {}));
  test::await(VelUpdate::install(r, {}));
  ASSERT_EQ(starts.size(), 2);
  // Both folders are resolved because the recorded paths are; a linked temporary folder would
  // otherwise never match.
  const QString tempFolder = QDir(QDir::tempPath()).canonicalPath();
  const QString downloads = QDir(VelUpdate::downloadsFolder()).canonicalPath();
  for (const Start &s : starts) {
    SCOPED_TRACE(s.file.toStdString());
    const QString folder = QFileInfo(s.file).path();
    // The added slash keeps a sibling such as /tmp2 from counting as inside /tmp.
    EXPECT_FALSE(folder == tempFolder || folder.startsWith(tempFolder + '/'));
    EXPECT_EQ(QFileInfo(folder).path(), downloads);
    EXPECT_EQ(s.folderMode, 0700);
    EXPECT_EQ(s.fileMode, 0700);
  }
  EXPECT_NE(QFileInfo(starts[0].file).path(), QFileInfo(starts[1].file).path())
      << "each download gets a folder of its own";
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(starts[0].file).path()))
      << "the next download clears the earlier one";

  // Each started program appends one line; give both the time to run.
  QFile ran(ranLog);
  // Empty while the log does not exist yet, so the wait below simply goes on.
  const auto lines = [&] {
    if (!ran.open(QIODevice::ReadOnly)) return QByteArray();
    const QByteArray all = ran.readAll();
    ran.close();
    return all;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines().count('\n') >= 2; }, 30000));
  // The name pointed to the other script at both launches, yet both runs wrote the verified
  // content's word.
  EXPECT_EQ(lines().toStdString(), "checked\nchecked\n");
}

} // namespace
