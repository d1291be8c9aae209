#pragma once

#include "features/outlets/outlet_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class OutletApptView;
class OutletPosView;
class QScrollArea;

// The outlets page of the main screen ("out"): the outlets the user may see,
// one chosen with its tabs, and the chosen tab's view. Managers of all
// outlets create and edit outlets here. With the side bar on, the outlet
// chips go to the side bar through OutletNavBus.
class HotelOutletsScreen : public QWidget {
  Q_OBJECT
public:
  HotelOutletsScreen(QString pid, QString hotelName, bool embedded, bool sideNav,
                     QWidget *parent = nullptr);
  ~HotelOutletsScreen() override;

  QCoro::Task<void> load(bool silent = false);
  // A view reports a change that can alter the list or its figures.
  void changed();
  void selectOutlet(const QString &id);
  void setTab(const QString &tab);
  // The outlet dialog for a new outlet (none) or an existing one.
  QCoro::Task<void> outletDialog(std::optional<HOutlet> outlet);

  const std::optional<HOutletList> &list() const { return list_; }
  bool loading() const { return loading_; }
  const std::optional<QString> &error() const { return error_; }
  const std::optional<QString> &selected() const { return selected_; }
  const QString &tab() const { return tab_; }
  OutletPosView *posView() const;

private:
  void rebuild();
  QList<HOutlet> visible() const;
  const HOutlet *find(const QString &id) const;
  QWidget *outletRow();
  QWidget *tabRow(const HOutlet &outlet);
  QWidget *tabBody(const HOutlet &outlet);
  void publishNav();

  QString pid_;
  bool sideNav_;
  std::optional<HOutletList> list_;
  bool loading_ = true;
  std::optional<QString> error_;
  std::optional<QString> selected_;
  QString tab_ = QStringLiteral("work");
  int changes_ = 0;
  QScrollArea *scroll_;
  QPointer<OutletPosView> pos_; // kept while its outlet stays chosen
  QPointer<OutletApptView> appt_; // the same for an outlet of appointments
};
