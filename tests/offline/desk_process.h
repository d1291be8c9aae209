#pragma once

// A second run of this test program as the same desk: it opens the desk's data folder, signs
// the owner in through `url` and synchronises until it is killed. A test kills it at the point
// it wants (a request's answer held by a FaultProxy) to stop the desk there, as a crash or a
// power cut would, and then starts the desk again on the same folder.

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

private:
  DeskRun run_;
  QProcess process_;
};

} // namespace test
