/*
 * Runs the built program as a child process: a copy placed in a folder without the library has to
 * give up with exit code 1, and the program in its own place has to start and create its database.
 * Each run gets a temporary folder for its data and settings.
 */
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The overrides go over a copy of the system's environment: offscreen needs no display, and the
// XDG folders keep the run away from the user's own data.
QProcessEnvironment programEnv(const QString &home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  return env;
}

TEST(Program, ExitsWithOneWhenTheApplicationLibraryIsMissing) {
  test::TempFolder folder;
  const QString copy = folder.file("velmora");
  ASSERT_TRUE(QFile::copy(QStringLiteral(VEL_PROGRAM), copy));
  QFile::setPermissions(copy, QFile::permissions(QStringLiteral(VEL_PROGRAM)));
  QProcess p;
  p.setProcessEnvironment(programEnv(folder.path()));
  // Run from the folder that does hold a library: it must not be picked up.
  p.setWorkingDirectory(QFileInfo(QStringLiteral(VEL_APP_DATA_DIR)).absolutePath());
  p.start(copy, {});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
}

TEST(Program, StartsTheApplicationWhichOpensItsDatabase) {
  test::TempFolder home;
  QProcess p;
  p.setProcessEnvironment(programEnv(home.path()));
  p.setWorkingDirectory(home.path());
  p.start(QStringLiteral(VEL_PROGRAM), {"one", "two"});
  ASSERT_TRUE(p.waitForStarted());
  const QString db = home.path() + "/data/ZentavoVEL/vel.db";
  QElapsedTimer t;
  t.start();
  // Ends on the first of three: the file is there, 60 s have passed, or the program has stopped,
  // so an early crash does not use up the whole wait.
  while (!QFile::exists(db) && t.elapsed() < 60000 && p.state() == QProcess::Running)
    QTest::qWait(100);
  EXPECT_TRUE(QFile::exists(db)) << p.readAllStandardError().constData();
  EXPECT_EQ(p.state(), QProcess::Running);
  // Stopped before the temporary folder it works in is removed.
  p.terminate();
  p.waitForFinished(10000);
}

} // namespace
