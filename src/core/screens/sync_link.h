#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the synchroniser shows: the state the sync bar and the sync centre read.
struct SyncState {
  std::optional<QString> pid; // hotel being synchronised; none while stopped
  bool online = false;
  bool syncing = false;
  bool needsLink = false;
  bool foreignPending = false;
  int pending = 0;
  int conflicts = 0;
  std::optional<QDateTime> lastSync;
};

// Tells of every change of the current synchroniser's state, and of a new one.
class SyncLinkNotifier : public QObject {
  Q_OBJECT
signals:
  void changed();
};

// The synchroniser as the entry screens drive it: the program's own unless a
// test puts a scripted one in its place.
class SyncLink : public QObject {
  Q_OBJECT
public:
  // Never null.
  static SyncLink *instance();
  // Takes ownership; null puts the program's synchroniser back.
  static void setInstance(SyncLink *link);
  // Follows whichever synchroniser is current; screens connect here.
  static SyncLinkNotifier &notifier();

  virtual SyncState state() const = 0;
  virtual void start(const QString &hotelId) = 0;
  virtual void stop() = 0;
  virtual QCoro::Task<void> syncNow() = 0;
  virtual void onLocalWrite() = 0;
  // Sets the hotel and runs one pull; true when the pull was applied.
  virtual QCoro::Task<bool> initialPull(const QString &hotelId) = 0;

signals:
  void changed();
};
