#pragma once

#include <QWidget>

// The main hotel screen, reduced to what the entry road needs for now: the
// hotel's name in its title and the lock action that closes it.
class HotelSystemScreen : public QWidget {
  Q_OBJECT
public:
  HotelSystemScreen(const QString &hotelName, const QString &hotelId, QWidget *parent = nullptr);

  const QString &hotelName() const { return hotelName_; }
  const QString &hotelId() const { return hotelId_; }
  // Closes this page; the home shell then locks the program.
  void lock();

private:
  QString hotelName_;
  QString hotelId_;
};
