/*
 * Checks how command-line bytes become UTF-8 arguments, and that a window does not open without
 * its library. Text that is not valid, or stops being valid once cut, becomes an empty argument
 * instead of a partial one.
 */
#include "runner/arguments.h"
#include "runner/engine_window.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(RunnerArguments, ConvertsEachArgumentStrictly) {
  // ASCII takes one byte for each UTF-16 unit, so left() on the bytes cuts where the limit in
  // units does.
  const QByteArray longArg = QString(40000, QChar('a')).toUtf8();
  // The pair takes units 32766 and 32767 counted from 0, so a cut after 32767 units would keep
  // only its first half.
  QString cutInPair(32766, QChar('b'));
  cutInPair += QStringLiteral("😀"); // a surrogate pair straddling the cut
  struct Case {
    const char *name;
    QByteArray raw;
    QByteArray expected;
  } cases[] = {
      {"ascii", "--flag", "--flag"},
      {"arabic", "فندق", "فندق"},
      {"with space", "two words", "two words"},
      {"invalid utf-8", QByteArray("\xff\xfe", 2), ""},
      {"unpaired surrogate (CESU)", QByteArray("\xed\xa0\x80", 3), ""},
      {"too long", longArg, longArg.left(kMaxArgumentUnits)},
      {"cut through a pair", cutInPair.toUtf8(), ""},
      {"empty", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8Argument(c.raw), c.expected) << c.name;
  }
}

TEST(RunnerArguments, DropsTheProgramNameAndKeepsOrderAndNumber) {
  // The invalid fourth entry stays as an empty argument, so "d" keeps its place.
  const char *argv[] = {"velmora", "a", "b c", "\xff", "d"};
  EXPECT_EQ(commandLineArguments(5, argv), (QList<QByteArray>{"a", "b c", "", "d"}));
  const char *none[] = {"velmora"};
  EXPECT_TRUE(commandLineArguments(1, none).isEmpty());
}

TEST(EngineWindow, FailsWithoutTheApplicationLibrary) {
  EngineWindow w(QStringLiteral("/nonexistent/data"), {});
  EXPECT_FALSE(w.open(QStringLiteral("velmora"), QPoint(10, 10), QSize(1280, 720)));
  EXPECT_FALSE(w.isVisible());
}

} // namespace
