#pragma once

#include "features/treasury/hotel_treasury_service.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class BusyRunner;
class HotelTreasuriesScreen;
class QPushButton;
class QVBoxLayout;

// One tab of the treasuries page. It keeps what it alone shows and draws it
// from the page's summary; its body is built anew on each redraw, and only
// while the page shows it (a hidden tab holds no widgets).
class TreasuryTab : public QWidget {
  Q_OBJECT
public:
  explicit TreasuryTab(HotelTreasuriesScreen &screen);

  // Rebuilds the body when the tab is shown.
  void redraw();
  // The page shows the tab (and builds it) or hides it (and drops its body).
  void setShown(bool shown);

protected:
  virtual QWidget *build() = 0;

  // What the page holds and does, in the tab's words.
  using Action = std::function<QCoro::Task<void>()>;
  using Message = std::function<std::optional<QString>()>;
  bool busy() const;
  void toast(const QString &text);
  QPushButton *button(const QString &label, std::function<void()> tap, const char *look);

  HotelTreasuriesScreen &screen_;
  const QString &pid_;
  const QString &hotelName_;
  const std::optional<HTreSummary> &summary_;
  BusyRunner *const runner_;

private:
  void drop();

  QVBoxLayout *column_;
  QPointer<QWidget> body_;
  bool shown_ = false;
};
