#include "test_support.h"

#include "platform/system/program_run.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A program that prints far more than is kept costs only what is kept; what
// it prints is never its answer, which comes on its own channel.
TEST(ProgramRun, KeepsABoundedOutputAndTheAnswerApart) {
  const QString script = QStringLiteral(
      "head -c 8000000 /dev/zero; echo 'ok 0'; echo warn >&2; printf 'ok 7\\n' >&$VEL_ANSWER_FD");
  const ProgramOutcome run =
      test::await(ProgramRun::runWithAnswer(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script}, 60s));
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.size(), ProgramRun::kKept);
  EXPECT_EQ(run.err, "warn\n");
  EXPECT_EQ(run.answer, "ok 7\n");
}

} // namespace
