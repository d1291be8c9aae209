#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ProcessLauncher {
// Starts a program detached from this process, without a shell: the arguments
// reach it as they are. False when it could not be started.
bool startDetached(const QString &program, const QStringList &arguments);

// A program file written into a folder made for it alone and started from the
// file this process holds open, never by its path: whatever appears at the
// path after the bytes were written (and checked) is not what runs.
class PrivateProgram {
public:
  // A fresh folder under parent (made by mkdtemp, used only when it is ours
  // with mode 0700) holding the new, empty file fileName with mode 0700.
  // Null when either cannot be made so.
  static std::unique_ptr<PrivateProgram> create(const QString &parent, const QString &fileName);
  ~PrivateProgram();
  PrivateProgram(const PrivateProgram &) = delete;
  PrivateProgram &operator=(const PrivateProgram &) = delete;

  QString folder() const { return folder_; }
  QString path() const { return path_; }

  // Appends to the file; false when it could not all be written.
  bool write(const QByteArray &bytes);
  // Ends the writing: the same file is held read-only from here on (a file
  // open for writing cannot be started).
  bool seal();
  // Starts the held file (after seal) with the arguments.
  bool startDetached(const QStringList &arguments) const;
  // Removes the file and its folder.
  void discard();
  // Removes every folder made by create under parent.
  static void discardAll(const QString &parent);

private:
  PrivateProgram() = default;
  QString folder_;
  QString path_;
  int dirFd_ = -1;
  int writeFd_ = -1;
  int readFd_ = -1;
};

// Tests: called with the program as it is about to be started, and its arguments.
void setBeforeStartForTests(
    std::function<void(const QString &program, const QStringList &arguments)> hook);
} // namespace ProcessLauncher
