#pragma once

#include "features/documents/report/report_doc.h"

#include <QDateTime>
#include <QFrame>
#include <QString>

#include <qcoro/qcorotask.h>

class QPushButton;

// Helps set up printing: opens the system's printer and Bluetooth settings
// and prints an A4 test page straight to the default physical printer.
class HotelPrinterCard : public QFrame {
  Q_OBJECT
public:
  explicit HotelPrinterCard(QString hotelName, QWidget *parent = nullptr);

  bool busy() const { return busy_; }
  void printTestPage();
  // The test page as printed at `now` (read on the hotel's clock), in the profile's language.
  static ReportDoc testPage(const QString &hotelName, const QDateTime &now);

private:
  QCoro::Task<void> runTestPage();
  void openSettings(bool printers);

  QString hotelName_;
  bool busy_ = false;
  QPushButton *testBtn_ = nullptr;
};
