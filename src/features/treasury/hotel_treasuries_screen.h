#pragma once

#include "features/treasury/hotel_treasury_service.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class BusyRunner;
class FormDialog;
class QDialog;
class QPushButton;
class QScrollArea;
class QTimer;
class StatePane;
class TreasuryTab;
class TreasuryTabBanks;
class TreasuryTabBoxes;
class TreasuryTabPending;
class TreasuryTabReports;

// The treasuries section of the main screen: the treasuries the user may see
// with their balances, and the actions the user's rights allow, over four
// tabs (the treasuries and a statement, pending transfers, bank accounts,
// reports). Everything comes from HotelTreasuryService and needs the
// network; the summary reloads quietly every minute while nothing runs. The
// page holds the summary and runs every action; each tab keeps its own
// choices.
class HotelTreasuriesScreen : public QWidget {
  Q_OBJECT
public:
  HotelTreasuriesScreen(QString pid, QString hotelName, bool embedded, QWidget *parent = nullptr);

  static constexpr int kReloadMs = 60000;

  const QString &pid() const { return pid_; }
  const QString &hotelName() const { return hotelName_; }
  const std::optional<HTreSummary> &summary() const { return summary_; }
  bool loading() const { return loading_; }
  bool busy() const;
  QString error() const { return error_; }
  QString tab() const { return tab_; }

  TreasuryTabBoxes *boxes() const { return boxes_; }
  TreasuryTabPending *pending() const { return pending_; }
  TreasuryTabBanks *banks() const { return banks_; }
  TreasuryTabReports *reports() const { return reports_; }

  // Reloads the summary; a silent reload keeps what is shown on failure.
  QCoro::Task<void> load(bool silent = false);
  // The periodic reload: skipped while an action runs.
  void tick();
  // Taps a tab chip.
  void setTab(const QString &tab);

  // The action bar's actions, each opening its dialog; done once the dialog
  // closed and what it asked for ran.
  QCoro::Task<void> transfer();
  QCoro::Task<void> depositOrWithdraw(bool deposit);
  QCoro::Task<void> enable();
  // The bank tab's "الحركات": the account's statement on the treasury tab.
  void showStatement(const QString &id);

  // The dialog open now, or null (tests fill it in).
  QDialog *openDialog() const { return dialog_; }

  // What the tabs run through the page.
  using Action = std::function<QCoro::Task<void>()>;
  using Message = std::function<std::optional<QString>()>;
  // One action behind the busy flag: the action, its message, a quiet
  // reload; a failure shows the service's sentence.
  QCoro::Task<void> run(Action action, Message message);
  QCoro::Task<void> run(Action action, QString ok);
  // Opens the dialog; once confirmed it runs the action with the dialog still
  // open: a failure keeps it open with what was typed and the service's
  // sentence; success closes it, then the page reloads and shows the message.
  // Done when the dialog has closed and all that followed.
  QCoro::Task<void> submit(FormDialog *dialog, Action action, Message message);
  QCoro::Task<void> submit(FormDialog *dialog, Action action, QString ok);
  void toast(const QString &text);
  // A small button in one of the page's looks ("primary", "ok", "danger",
  // "plain"), disabled while an action runs.
  QPushButton *button(const QString &label, std::function<void()> tap, const char *look);
  BusyRunner *runner() const { return runner_; }
  // The treasury cards that fit side by side on a row.
  int cardsPerRow() const;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void redraw();
  QWidget *buildView();
  QWidget *actionBar();
  TreasuryTab *shownTab();

  QString pid_;
  QString hotelName_;
  std::optional<HTreSummary> summary_;
  bool loading_ = true;
  QString error_;
  QString tab_ = QStringLiteral("tre");
  BusyRunner *runner_;
  QTimer *timer_;
  QScrollArea *scroll_;
  StatePane *pane_;
  QPointer<QDialog> dialog_;
  int shownPerRow_ = 0;
  TreasuryTabBoxes *boxes_;
  TreasuryTabPending *pending_;
  TreasuryTabBanks *banks_;
  TreasuryTabReports *reports_;
};
