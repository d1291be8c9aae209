#pragma once

#include "features/stays/hs_records.h"

#include <QWidget>

class HotelSystemScreen;
class QVBoxLayout;
struct PageContext;

// A departure's balance: the stay's total and extras less what was paid.
double departureBalance(const HsReservation &r);
// Whether the balance is still to be collected: above 0.004, counted in
// thousandths so that 300 − 299.996 is the 0.004 it stands for.
bool departureDue(double balance);

// The "home" section for everyone but the owner: tonight's figures, quick
// buttons, today's arrivals and departures and the marketplace requests that
// wait. Reads the controller only; rebuilt whenever it changes.
class HomeView : public QWidget {
  Q_OBJECT
public:
  explicit HomeView(HotelSystemScreen &host, QWidget *parent = nullptr);

  void rebuild();

private:
  QWidget *departuresList();

  HotelSystemScreen &host_;
  QVBoxLayout *column_;
};

// The registry's factory of "home": this view, or for the owner the dashboard
// (this view while the dashboard is not built).
QWidget *makeHomePage(const PageContext &context, QWidget *parent);
