#pragma once

#include "features/stays/hs_records.h"

#include <QPointer>
#include <QWidget>

#include <any>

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
// wait. Reads the controller only. At each of its changes (every sync among
// them) a part of the page is made again, in its own place, only when what it
// shows changed: a button under the pointer stays where it is. The reception
// shift bar is made once and kept; it reads its shift again by itself.
class HomeView : public QWidget {
  Q_OBJECT
public:
  explicit HomeView(HotelSystemScreen &host, QWidget *parent = nullptr);

  void rebuild();

private:
  // A part of the page in its place, with what it was made from.
  struct Part {
    QPointer<QWidget> widget;
    std::any key;
  };
  // A new part, empty, whose column column_ is.
  QWidget *begin();
  // Makes the part again with make() and puts it in the place of the one
  // before, unless that one was made from the same key: then nothing is made.
  template <class Key, class Make> void place(Part &part, Key key, Make make);
  void keepShiftBar();
  QWidget *departuresList();

  HotelSystemScreen &host_;
  QVBoxLayout *page_;
  // The column of the part being made.
  QVBoxLayout *column_ = nullptr;
  QPointer<QWidget> shiftBar_;
  Part figures_, buttons_, arrivals_, departures_, pending_;
};

// The registry's factory of "home": this view, or for the owner the dashboard
// (this view while the dashboard is not built).
QWidget *makeHomePage(const PageContext &context, QWidget *parent);
