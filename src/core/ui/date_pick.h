#pragma once

#include <QDate>
#include <QPushButton>

#include <optional>

// A button that shows a date after its label ("من 2026-06-01") and opens an
// Arabic month calendar, right to left, to pick another within its range.
// Without a date it shows its label alone.
class DatePickButton : public QPushButton {
  Q_OBJECT
public:
  DatePickButton(const QString &label, std::optional<QDate> date, QDate min, QDate max,
                 QWidget *parent = nullptr);

  std::optional<QDate> date() const { return date_; }
  // Sets the date as a pick would (held within the range) and says so.
  void pick(const QDate &date);
  // Sets or clears the date without saying so.
  void setDate(std::optional<QDate> date);
  // What the button says without a date (its label by default).
  void setEmptyText(const QString &text) {
    emptyText_ = text;
    relabel();
  }
  // The day the calendar opens on when no date is set (today on the wall clock by default).
  void setStartDay(const QDate &day) { startDay_ = day; }

signals:
  void picked(const QDate &date);

private:
  void relabel();
  void openCalendar();

  QString label_;
  QString emptyText_;
  std::optional<QDate> date_;
  QDate min_, max_, startDay_;
};
