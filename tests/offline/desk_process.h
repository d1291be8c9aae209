#pragma once

// A second run of this test program as the same desk: it opens the desk's data folder, signs
// the owner in through `url` and synchronises in a window of its own until it is killed or its
// window is closed. A test kills it at the point it wants (a request's answer held by a
// FaultProxy) to stop the desk there, as a crash or a power cut would, or closes its window
// there as a person would, and then starts the desk again on the same folder.

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace test {

struct DeskRun {
  QString dataDir;
  QString url;
  QString anonKey;
  QString email;
  QString password;
  QString hotel;
};

class DeskProcess {
public:
  explicit DeskProcess(const DeskRun &run);
  ~DeskProcess();
  bool start();
  // SIGKILL, then waits for the end.
  void kill();
  // Closes the desk's window as a person would (the program's own close, through the
  // application's answer before it quits); true once the window was asked, or the process has
  // ended. The process ends by itself after that.
  bool closeWindow();
  // Waits for the end of the process, within a bound a loaded machine meets; true when it ended.
  bool waitForEnd();

private:
  DeskRun run_;
  QProcess process_;
  QByteArray output_;
};

} // namespace test
