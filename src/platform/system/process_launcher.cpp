#include "platform/system/process_launcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProcessLauncher {
namespace {
std::function<void(const QString &, const QStringList &)> g_beforeStart;

bool launch(const QString &program, const QStringList &arguments) {
  if (g_beforeStart) g_beforeStart(program, arguments);
  return QProcess::startDetached(program, arguments);
}

void closeFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

const QString kFolderPattern = QStringLiteral("vel-XXXXXX");

QString procFd(int fd) {
  return QStringLiteral("/proc/self/fd/%1").arg(fd);
}
} // namespace

bool startDetached(const QString &program, const QStringList &arguments) {
  return launch(program, arguments);
}

std::unique_ptr<PrivateProgram> PrivateProgram::create(const QString &parent,
                                                       const QString &fileName) {
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || !QDir().mkpath(parent))
    return nullptr;
  std::unique_ptr<PrivateProgram> p(new PrivateProgram);
  // mkdtemp makes a new folder with a name nobody could have guessed, mode 0700.
  QByteArray folder = QFile::encodeName(QDir(parent).filePath(kFolderPattern));
  if (!::mkdtemp(folder.data())) return nullptr;
  p->folder_ = QFile::decodeName(folder);
  p->path_ = QDir(p->folder_).filePath(fileName);
  // From here on the folder is reached through its descriptor, and checked on
  // that descriptor, not on a path someone could have replaced.
  p->dirFd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (p->dirFd_ < 0 || ::fstat(p->dirFd_, &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
    p->discard();
    return nullptr;
  }
  p->writeFd_ = ::openat(p->dirFd_, QFile::encodeName(fileName).constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  // The umask may have taken bits off; the file must be ours to run and nobody else's.
  if (p->writeFd_ < 0 || ::fchmod(p->writeFd_, 0700) != 0) {
    p->discard();
    return nullptr;
  }
  return p;
}

PrivateProgram::~PrivateProgram() {
  closeFd(writeFd_);
  closeFd(readFd_);
  closeFd(dirFd_);
}

bool PrivateProgram::write(const QByteArray &bytes) {
  const char *at = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    if (writeFd_ < 0) return false;
    const ssize_t n = ::write(writeFd_, at, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= n;
  }
  return true;
}

bool PrivateProgram::seal() {
  if (writeFd_ < 0) return readFd_ >= 0;
  // Reopening the descriptor's own /proc link opens the very file written,
  // whatever its name now leads to.
  readFd_ = ::open(QFile::encodeName(procFd(writeFd_)).constData(), O_RDONLY | O_CLOEXEC);
  closeFd(writeFd_);
  return readFd_ >= 0;
}

bool PrivateProgram::startDetached(const QStringList &arguments) const {
  if (readFd_ < 0) return false;
  // The held file is started as /proc/self/fd/<n> (what fexecve does): the
  // kernel opens the file behind the descriptor, not a name. The descriptor
  // is let through to the new process (for the moment of the start, so any
  // process started then gets it too: harmless, it is read-only) because a
  // script's interpreter opens that same link to read the script, and a
  // self-extracting .run reads itself through it again.
  const int flags = ::fcntl(readFd_, F_GETFD);
  if (flags < 0 || ::fcntl(readFd_, F_SETFD, flags & ~FD_CLOEXEC) != 0) return false;
  const bool started = launch(procFd(readFd_), arguments);
  ::fcntl(readFd_, F_SETFD, flags);
  return started;
}

void PrivateProgram::discard() {
  closeFd(writeFd_);
  closeFd(readFd_);
  closeFd(dirFd_);
  if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

void PrivateProgram::discardAll(const QString &parent) {
  const QString pattern = QString(kFolderPattern).replace(QLatin1Char('X'), QLatin1Char('?'));
  const QFileInfoList made =
      QDir(parent).entryInfoList({pattern}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
  for (const QFileInfo &folder : made)
    QDir(folder.filePath()).removeRecursively();
}

void setBeforeStartForTests(
    std::function<void(const QString &program, const QStringList &arguments)> hook) {
  g_beforeStart = std::move(hook);
}
} // namespace ProcessLauncher
