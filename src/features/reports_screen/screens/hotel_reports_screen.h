#pragma once

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/reports/hotel_report.h"

#include <QDate>
#include <QList>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class DatePickButton;
class HsPill;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
class StatePane;

// The hotel's reports and indicators of a chosen period: the period pills with a custom range,
// the header outputs (full report, PDF, management workbook) and nine tabs: indicators,
// revenue, cash, agency receivables, government fees, discounts and cancellations, the outlets'
// sales, profit and the ready reports. The screen shows the report of the period chosen last.
class HotelReportsScreen : public QWidget {
  Q_OBJECT
public:
  HotelReportsScreen(QString providerId, QString hotelName, bool embedded,
                     std::function<void()> back, QWidget *parent = nullptr);

  // What builds a period's figures; HotelReportsService::build unless a test gives another.
  using Builder = std::function<QCoro::Task<HotelReport>(QString, QDate, QDate)>;
  static void setBuilderForTests(Builder builder);

  QString period() const { return period_; }
  const std::optional<HotelReport> &report() const { return report_; }
  bool loading() const { return loading_; }
  bool working() const { return working_; }
  // The first and last day of the chosen period.
  std::pair<QDate, QDate> range() const;
  // The sentence about figures the device does not hold, as shown (empty when hidden).
  QString replicaNote() const;

  // The tab shown (its key: "kpis", "revenue", "cash", "agencies", "fees", "adjust", "outlets",
  // "profit", "ready").
  QString tab() const { return tab_; }
  // The period pills, the tab pills and the custom bar, as a tap would.
  void chooseTab(const QString &key);
  void choosePeriod(const QString &key);
  void setCustomDays(std::optional<QDate> first, std::optional<QDate> last);
  void runCustom();
  QCoro::Task<void> load();

private:
  // A tab: its key, its pill's label and what makes its page.
  struct Tab {
    QString key, label;
    QWidget *(HotelReportsScreen::*make)();
  };
  static const QList<Tab> &tabList();

  void buildFrame();
  void rebuild();
  void placeTab(int i, QWidget *page, bool built);
  void setWorking(bool on);
  void refreshHeader();
  void toast(const QString &text);
  QString money(double units) const;

  QWidget *kpis();
  QWidget *revenue();
  QWidget *cash();
  QWidget *agencies();
  QWidget *fees();
  QWidget *adjust();
  QWidget *outlets();
  QWidget *profit();
  QWidget *ready();

  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString success);
  QCoro::Task<void> saveFees();
  QCoro::Task<void> settleDialog();
  QCoro::Task<void> addAgencyDialog();
  QCoro::Task<void> exportPdf(HotelOut out);
  QCoro::Task<void> printKind(QString key, HotelOut out);
  QCoro::Task<void> xlsxOverview();

  QString providerId_;
  QString hotelName_;
  bool embedded_;
  std::function<void()> back_;

  QString period_ = QStringLiteral("month");
  QString tab_ = QStringLiteral("kpis");
  std::optional<QDate> customFrom_;
  std::optional<QDate> customTo_;
  int dayStartHour_ = 6;
  std::optional<HotelReport> report_;
  bool loading_ = true;
  bool working_ = false;
  int loadTicket_ = 0;
  QString feeBase_ = QStringLiteral("rooms");

  QList<HsPill *> pills_;
  QLabel *periodLine_ = nullptr;
  QLabel *note_ = nullptr;
  QWidget *customBar_ = nullptr;
  DatePickButton *fromPick_ = nullptr;
  DatePickButton *toPick_ = nullptr;
  QPushButton *runCustom_ = nullptr;
  QPushButton *printBtn_ = nullptr;
  QPushButton *pdfBtn_ = nullptr;
  QPushButton *xlsxBtn_ = nullptr;
  StatePane *pane_ = nullptr;
  QWidget *tabRow_ = nullptr;
  QPointer<QStackedWidget> tabs_;
  // Which pages of the stack are made; the others are empty holders.
  QList<bool> built_;
  QPointer<QLineEdit> feePercent_;
  QPointer<QLineEdit> feePerNight_;
  QPointer<QWidget> outletsPage_;
};
