#pragma once

#include <QDate>
#include <QLabel>

#include <functional>

// An amount held in thousandths, shown through the given formatting (the hotel
// area passes its own, with the hotel's decimals and grouping); red when below 0.
class MoneyLabel : public QLabel {
  Q_OBJECT
public:
  using Format = std::function<QString(qint64 millis)>;

  explicit MoneyLabel(Format format, qint64 millis = 0, QWidget *parent = nullptr);

  qint64 millis() const { return millis_; }
  void setMillis(qint64 millis);

private:
  Format format_;
  qint64 millis_ = 0;
};

// A date shown through the given formatting, read left to right inside an
// Arabic line; empty for an invalid date.
class DateLabel : public QLabel {
  Q_OBJECT
public:
  using Format = std::function<QString(const QDate &date)>;

  explicit DateLabel(Format format, const QDate &date = {}, QWidget *parent = nullptr);

  QDate date() const { return date_; }
  void setDate(const QDate &date);

private:
  Format format_;
  QDate date_;
};
