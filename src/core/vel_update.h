#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The latest release as the backend describes it.
struct VelRelease {
  QString version;
  int build = 0;
  QString installerUrl;
  QString sha256; // lower-case hexadecimal
  QString notes;
  qint64 sizeBytes = 0;
  bool force = true; // mandatory unless the record says otherwise

  static VelRelease from(const QJsonObject &json);
};

// Release checks and the installation of a newer build. Process-wide; the
// update gate, the version card and the timers all go through it.
class VelUpdate : public QObject {
  Q_OBJECT
public:
  static VelUpdate &instance();

  static inline const QString kVersion = QStringLiteral("1.0.5");
  static constexpr int kBuild = 6;

  // True when the check completed (or one was already running).
  static QCoro::Task<bool> check();
  // Downloads, verifies and starts the installer, then ends the program.
  // Completes only by throwing (std::runtime_error with the text to show).
  static QCoro::Task<void> install(const VelRelease &release,
                                   std::function<void(qint64, qint64)> progress);

  static bool checking() { return instance().checking_; }
  static std::optional<QDateTime> lastCheck() { return instance().lastCheck_; }
  static const std::optional<VelRelease> &available() { return instance().available_; }
  static int dismissed() { return instance().dismissed_; }
  static void setDismissed(int build);
  static bool lastCheckFailed() { return instance().lastCheckFailed_; }

  // "5.0 MB" for 5,242,880 bytes; empty for nothing.
  static QString mb(qint64 bytes);
  // The name the installer of a release is saved under.
  static QString installerFileName(const VelRelease &release);
  // Each download is saved in a fresh private folder of its own inside this
  // one (in the user's cache, never the shared temporary folder).
  static QString downloadsFolder();

  // How the program ends after starting the installer (tests replace it).
  static void setExitHandler(std::function<void(int)> handler);
  // Installer links must be https; tests serving from loopback may allow http there.
  static void allowLoopbackHttpForTests(bool allow);
  static void resetForTests();

signals:
  void changed();

private:
  VelUpdate() = default;
  bool checking_ = false;
  std::optional<QDateTime> lastCheck_;
  std::optional<VelRelease> available_;
  int dismissed_ = 0;
  bool lastCheckFailed_ = false;
};
