#pragma once

#include "offline/row.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QTabWidget;
class QVBoxLayout;
class QLabel;

// Whether the signed-in user may see the sync centre's actions (drop
// conflicts, backups, sync now). Nobody signed in: false.
bool syncCenterAllowed();
// The refused conflicts in a few words for the sync bar ("تعديل غرفة × 3، إضافة دفعة"); a write
// held beside a refused one is not named.
QString conflictBrief();
// What a refusal code means, in Arabic: a code not known here in the backend's own message.
// A reader who may not ignore a conflict (mayIgnore false) is not told to ignore it.
QString explainError(const std::optional<QString> &code, const std::optional<QString> &error,
                     bool mayIgnore = true);
// Why the backend refused the conflicts, for the bar of a user who cannot settle them: the
// explanations of the causes it named (explainError's words, a code not known here in the
// backend's own message, never telling a user who may not ignore a conflict to ignore it),
// newest first and each once, and whether a refusal was of rights.
struct RefusalCauses {
  QStringList named;
  bool rights = false;
};
RefusalCauses refusalCauses();

namespace SyncCenterText {
QString opLabel(const QString &op);
QString tableLabel(const QString &table);
// The first five known fields of a payload, "key: value" joined with " · ".
QString summary(const QJsonValue &payload);
// The record as JSON indented by two spaces.
QString indented(const QJsonObject &record);
// A stored UTC time in local time, to the second: "2025-03-07T09:15:42.123Z" ->
// "2025-03-07 11:15:42" at the hotel (UTC+2); a text that is not a time is shown
// with its "T" as a blank and without its fraction.
QString shownTime(const QString &stored);
} // namespace SyncCenterText

// Where the user settles what synchronisation cannot do alone: refused
// operations, operations waiting to be sent, and database backups.
class SyncCenterScreen : public QWidget {
  Q_OBJECT
public:
  explicit SyncCenterScreen(QWidget *parent = nullptr);

  QTabWidget *tabs() const { return tabs_; }
  // The backup tab's last result message.
  QString backupMessage() const { return backupMessage_; }

  // File choosers, replaceable in tests: none when the user cancelled.
  using Chooser = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;
  static void setChoosersForTests(Chooser folder, Chooser file);

  // Actions of the tabs.
  void retryAll();
  QCoro::Task<void> ignoreAll();
  void retry(qint64 id);
  QCoro::Task<void> ignore(qint64 id);
  QCoro::Task<void> details(Row conflict);
  QCoro::Task<void> backupNow();
  QCoro::Task<void> backupToFolder();
  QCoro::Task<void> restoreFromFile();

private:
  void reloadConflicts();
  void buildConflicts();
  void buildPending();
  void buildBackups();
  void setBackupMessage(const QString &message);

  QTabWidget *tabs_;
  QWidget *conflictsTab_;
  QWidget *pendingTab_;
  QWidget *backupTab_ = nullptr;
  QString backupMessage_;
  // The conflicts the tab shows.
  int shownConflicts_ = 0;
  // A copy is being written: the copy buttons wait for it.
  bool backupRunning_ = false;
};
