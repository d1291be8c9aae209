#pragma once

#include "features/dashboard/dashboard_data.h"
#include "features/stays/hs_records.h"

#include <QScrollArea>

#include <functional>

class QVBoxLayout;

// What the front desk hands the dashboard and hands again whenever its
// controller changes: tonight's figures, the rooms and the pending
// marketplace requests.
struct DashInputs {
  std::optional<MetricsLive> tonight;
  QList<HsRoom> rooms;
  int zvPending = 0;
};

// The owner's landing page: the greeting and the period chips, the four key
// figures, the five squares, the treasury cards and the outlets' sales. It
// scrolls itself, reads only, and redraws after every result of a load
// cycle, every new input and every change of width that changes its layout.
class OwnerDashboard : public QScrollArea {
public:
  using Open = std::function<void(const QString &section)>;

  OwnerDashboard(QString hotelId, QString hotelName, Open open, QWidget *parent = nullptr);

  void setInputs(DashInputs inputs);
  DashboardState &state() { return *state_; }
  // Lays the page out now instead of on the next turn of the event loop.
  void buildNow();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void scheduleBuild();
  QString layoutKey() const;

  DashboardState *state_;
  QString hotelName_;
  Open open_;
  DashInputs inputs_;
  QString builtKey_;
  bool buildDue_ = false;
};
