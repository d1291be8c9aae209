#pragma once

#include "features/dashboard/dashboard_period.h"
#include "features/hotel_common/business_clock.h"
#include "features/outlets/outlet_records.h"
#include "features/reports/metrics_records.h"
#include "features/treasury/hotel_treasury_service.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <exception>
#include <optional>

// What the dashboard reads of one cash shift: enough for the shifts square
// and the items that need the owner's decision.
struct DashShift {
  QString status; // "open", "pending", "confirmed"
  QDateTime openedAt;
  std::optional<qint64> diff; // thousandths; below 0 is a shortage
};

// The loads that only the backend answers (the metrics are computed on the
// device when it is offline); the cash box's ledger follows the treasury
// summary and is not read when the summary is not.
enum class DashLoad { treasury, moves, shifts, outlets };
inline constexpr std::size_t kDashBackendLoads = 4;

// How the last try of such a load ended, and when the value kept of it was
// read.
struct DashRead {
  enum class Miss { none, offline, failed };
  QDateTime at;           // UTC; invalid while nothing of it was read in this run
  Miss miss = Miss::none; // the last try could not read it
  bool missed() const { return miss != Miss::none; }
  // Missed with nothing read before: nothing of it can be shown.
  bool unread() const { return missed() && !at.isValid(); }
};

// Everything one load cycle gathers; each value stays absent until it first
// arrives (or is restored from the cache).
struct DashData {
  std::optional<HTreSummary> treasury;
  QList<HTreRow> moves; // at most five, last ledger row first
  std::optional<QList<DashShift>> shifts;
  std::optional<MetricsRange> current;
  std::optional<MetricsRange> previous;
  std::optional<HOReport> outlets;
  std::optional<HOReport> outletsPrevious;
  std::array<DashRead, kDashBackendLoads> reads;

  const DashRead &read(DashLoad load) const { return reads[std::size_t(load)]; }
};

// The last data of every hotel and period seen in this process, shared by
// every dashboard and never cleared while the program runs. Treasury,
// movements and shifts are keyed by the hotel id, the period figures by the
// period key.
struct DashCache {
  QHash<QString, HTreSummary> tre;
  QHash<QString, QList<HTreRow>> moves;
  QHash<QString, QList<DashShift>> shifts;
  QHash<QString, MetricsRange> cur;
  QHash<QString, MetricsRange> prev;
  QHash<QString, HOReport> out;
  QHash<QString, HOReport> outPrev;
  // How each backend load stands, by the key of its values.
  std::array<QHash<QString, DashRead>, kDashBackendLoads> reads;

  static DashCache &instance();
};

// The hotel id, "|" and the period's name.
QString dashPeriodKey(const QString &hotelId, DashPeriod period);

class DashboardState;

// One load cycle: the hotel, the period chosen when it started and its
// ranges. Each result is stored in the cache under the cycle's own keys even
// when the dashboard has closed; it reaches the dashboard only while it is
// open, and a period figure only while no period was chosen since the cycle
// started (a late answer for an earlier choice stays in the cache, even when
// the same period was chosen again in the meantime).
class DashCycle {
public:
  DashCycle(DashboardState *state, QString hotelId, DashPeriod period, QDate today,
            int choice = 0);

  const QString &hotelId() const { return hotelId_; }
  DashPeriod period() const { return period_; }
  const QString &periodKey() const { return periodKey_; }
  const DashRanges &ranges() const { return ranges_; }
  QDate today() const { return today_; }

  void storeTreasury(const HTreSummary &summary) const;
  void storeMoves(const QList<HTreRow> &moves) const;
  void storeShifts(const QList<DashShift> &shifts) const;
  void storeCurrent(const MetricsRange &figures) const;
  void storePrevious(const MetricsRange &figures) const;
  void storeOutlets(const HOReport &sales) const;
  void storeOutletsPrevious(const HOReport &sales) const;
  // The load could not be read (offline, or it failed): its value read
  // earlier stays, with its time, and the load is marked as missed.
  void storeMissed(DashLoad load, std::exception_ptr error) const;

private:
  template <class F> void put(bool periodValue, F &&update) const;
  // Stores a value of a backend load and marks it as read now.
  template <class F> void putRead(DashLoad load, F &&update) const;
  // Marks the load as read now (the test clock's now in tests).
  DashRead readNow(DashLoad load) const;
  const QString &keyOf(DashLoad load) const;

  QPointer<DashboardState> state_;
  QString hotelId_;
  DashPeriod period_;
  QString periodKey_;
  DashRanges ranges_;
  QDate today_;
  int choice_ = 0; // the state's period choice when the cycle started
};

// The dashboard's data half: the period, what is shown, the ready flag and
// the refresh timer. It asks for a load cycle (cycleDue) when opened, on
// every period choice and every 120 seconds; whoever runs the loads stores
// the results through the cycle.
class DashboardState : public QObject {
  Q_OBJECT
public:
  static constexpr int kRefreshMs = 120'000;

  explicit DashboardState(QString hotelId, QObject *parent = nullptr);

  const QString &hotelId() const { return hotelId_; }
  DashPeriod period() const { return period_; }
  QString periodKey() const { return dashPeriodKey(hotelId_, period_); }
  const DashData &data() const { return data_; }
  bool ready() const { return ready_; }
  const QTimer &refreshTimer() const { return timer_; }

  // Restores the cache, asks for a first cycle and starts the timer.
  void open();
  // Shows the period's cached values at once and asks for a cycle, even when
  // the period is the one already shown.
  void setPeriod(DashPeriod period);
  // A cycle for the period shown now, counted from the hotel's business day.
  DashCycle cycle(QDate today = BusinessClock::today());

signals:
  void cycleDue();
  void changed();

private:
  friend class DashCycle;
  void fromCache();

  QString hotelId_;
  DashPeriod period_ = DashPeriod::month;
  DashData data_;
  bool ready_ = false;
  int choice_ = 0; // counts the period choices
  QTimer timer_;
};
