#include "test_support.h"

#include "platform/system/process_launcher.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A folder that is not ours alone (here one the umask left without write for
// the owner) is not written into, and nothing of it stays.
TEST(PrivateProgram, RefusesAFolderThatIsNotMode0700) {
  test::TempFolder parent;
  const struct {
    const char *name;
    mode_t umask;
    bool made;
  } cases[] = {{"usual umask", 022, true}, {"owner bits masked", 0277, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const mode_t before = ::umask(c.umask);
    const auto program = ProcessLauncher::PrivateProgram::create(parent.path(), "setup.run");
    ::umask(before);
    EXPECT_EQ(bool(program), c.made);
    if (program) program->discard();
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
  }
}

} // namespace
