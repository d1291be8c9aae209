#pragma once

#include "offline/row.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class Chip;
class KpiTile;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
struct PageContext;

// The cash-box groups of the day close, in the order of rows, stored maps and sums.
struct DayCloseGroup {
  QString key;
  QString label;
};
const QList<DayCloseGroup> &dayCloseGroups();

// The small rules of the day close's figures. Amounts are whole thousandths.
namespace DayCloseText {
// A difference within this many thousandths counts as none.
constexpr qint64 kToleranceMillis = 9;
enum class Verdict { matched, surplus, shortage };
Verdict verdictOf(qint64 difference);
QColor colourOf(Verdict verdict);
// Money::plain() with "+" before a value that shows as more than zero.
QString signedText(qint64 millis);
// The line under the table while the day is open.
QString verdictLine(qint64 difference);
// The question asked before the close.
QString confirmText(qint64 difference);
} // namespace DayCloseText

// Reconciles the cash box for one business day: what the folios recorded as
// received, by payment group, against what the cashier counts; closes the day
// once. The day is the business date when the screen is made (by the hotel's
// day-start hour on the UTC+2 clock) and stays so while it is open. A stored
// close is final.
class DayCloseScreen : public QWidget {
  Q_OBJECT
public:
  DayCloseScreen(QString providerId, double todayRoomRevenue, int dayStartHour,
                 QWidget *parent = nullptr);

  static constexpr int kMaxWidth = 900;
  static inline const QString kLoadFailed = QStringLiteral("تعذّر تحميل بيانات اليوم");
  static inline const QString kClosed = QStringLiteral("أُغلقت اليومية");
  static inline const QString kCloseFailed =
      QStringLiteral("تعذّر الإغلاق، ربما أُغلقت هذه اليومية مسبقاً");
  static inline const QString kFixCounts =
      QStringLiteral("صحّح المبالغ المعلَّمة بالأحمر قبل إغلاق اليومية.");

  const QDate &day() const { return day_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool isClosed() const { return closed_.has_value(); }
  // The count entry of a group.
  QLineEdit *entry(const QString &key) const { return entries_.value(key); }

  // Loads the day: its stored close, the receipts by group, the extras.
  QCoro::Task<void> load();
  // Asks, then stores the day's close.
  QCoro::Task<void> closeDay();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  // A group's count in thousandths; none when the text is not an amount.
  std::optional<qint64> counted(const QString &key) const;
  qint64 expected(const QString &key) const;
  bool countsReadable() const;
  void prefill();
  void refresh();
  void placeTiles();
  void toast(const QString &text);

  QString pid_;
  double roomRevenue_;
  int dayStartHour_;
  QDate day_;
  std::optional<Row> closed_;
  QMap<QString, double> expected_;
  double extras_ = 0;
  bool loading_ = true;
  bool busy_ = false;

  QStackedLayout *stack_ = nullptr;
  QGridLayout *tileGrid_ = nullptr;
  QList<KpiTile *> tiles_;
  int tileColumns_ = 0;
  Chip *pill_ = nullptr;
  QMap<QString, QLineEdit *> entries_;
  QMap<QString, QLabel *> expectedCells_;
  QMap<QString, QLabel *> diffCells_;
  QLabel *totalExpected_ = nullptr;
  QLabel *totalCounted_ = nullptr;
  QLabel *totalDiff_ = nullptr;
  QLabel *verdict_ = nullptr;
  QPushButton *closeButton_ = nullptr;
};

// The page the registry makes for "dayclose": the host's room revenue of
// tonight and day-start hour, taken now.
QWidget *makeDayClosePage(const PageContext &context, QWidget *parent);
