#pragma once

#include "features/locks/hotel_lock_service.h"
#include "features/locks/lock_cfg.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;
class StatePane;

// A room of the hotel as the room map lists it.
struct LockRoom {
  QString number;
  int floor = 1;
};

// The page where this device's key-card issuing is set up: the lock type and
// its connection with a test, the issuing rules, the rooms' lock ids, the log
// of card operations and a letter to the lock vendor. Settings edits stay on
// the page until saved, and only the owner saves them.
class HotelLocksScreen : public QWidget {
  Q_OBJECT
public:
  HotelLocksScreen(QString pid, QList<LockRoom> rooms, bool owner, QWidget *parent = nullptr);

  // "set", "rooms", "log" or "ltr".
  QString tab() const { return tab_; }
  void setTab(const QString &tab);
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const LockCfg &settings() const { return cfg_; }
  QString testMessage() const { return testMessage_; }

  // One parameter row of the settings tab.
  struct Field {
    QString key;
    QString label;
    QString hint;
    int lines = 1;
  };
  // The rows of a type ("dll", "cmd", "net" with HTTP or TCP).
  static QList<Field> fieldsOf(const QString &type, bool tcp);
  static QString letter(bool english);

private:
  QCoro::Task<void> init();
  QCoro::Task<void> runTest();
  QCoro::Task<void> runSave();
  QCoro::Task<void> runSaveRooms();
  QCoro::Task<void> loadLog();
  void collect();
  void rebuild();
  QWidget *settingsTab();
  QWidget *roomsTab();
  QWidget *logTab();
  QWidget *letterTab();
  QWidget *fieldRow(const Field &f);
  QString &roomText(const QString &room);
  void setBusy(bool busy);

  QString pid_;
  QList<LockRoom> rooms_;
  bool owner_;
  QString tab_ = QStringLiteral("set");
  LockCfg cfg_;
  bool loading_ = true;
  bool busy_ = false;
  QString testMessage_;
  bool testOk_ = false;
  QMap<QString, QString> fieldTexts_;
  LockMap map_;
  QMap<QString, QString> roomTexts_;
  std::optional<QList<LockEvent>> log_;
  QString logError_;
  bool english_ = false;
  bool logLoading_ = false;

  QWidget *chips_ = nullptr;
  StatePane *pane_ = nullptr;
  QList<QPushButton *> busyButtons_;
};
