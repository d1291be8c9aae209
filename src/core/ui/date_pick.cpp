/*
 * Keeps an optional date and shows it in the button's own text. A click opens a calendar dialog,
 * and accepting it goes through pick, which clamps, relabels and emits picked.
 */
#include "core/ui/date_pick.h"

#include "core/ui/hs_style.h"
#include "core/ui/wall_clock.h"

#include <QCalendarWidget>

#include <algorithm>
#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

// The start day is read once, here: a button kept past midnight still opens on the day it was
// built unless setStartDay changes it.
DatePickButton::DatePickButton(const QString &label, std::optional<QDate> date, QDate min,
                               QDate max, QWidget *parent)
    : QPushButton(parent), label_(label), date_(date), min_(min), max_(max),
      startDay_(WallClock::shown(QDateTime::currentDateTimeUtc()).date()) {
  HsStyle::style(this, HsStyle::Button::Ghost);
  setCursor(Qt::PointingHandCursor);
  relabel();
  connect(this, &QPushButton::clicked, this, &DatePickButton::openCalendar);
}

void DatePickButton::setDate(std::optional<QDate> date) {
  // Stored as given, without the clamp that pick applies; openCalendar clamps it when it shows the
  // calendar.
  date_ = date;
  relabel();
}

void DatePickButton::pick(const QDate &date) {
  if (!date.isValid()) return;
  // std::clamp needs min_ to be no later than max_. With a range of 2026-06-01 to 2026-06-30,
  // picking 2026-07-04 stores and emits 2026-06-30.
  date_ = std::clamp(date, min_, max_);
  relabel();
  emit picked(*date_);
}

// U+2066 and U+2069 open and close a left-to-right isolate. The label is joined to the date
// untrimmed, so any space between them must come from the label itself.
void DatePickButton::relabel() {
  // The date is written left to right inside the Arabic label.
  setText(date_ ? label_ + QChar(0x2066) + date_->toString(QStringLiteral("yyyy-MM-dd")) +
                      QChar(0x2069)
                : (emptyText_.isEmpty() ? label_.trimmed() : emptyText_));
}

void DatePickButton::openCalendar() {
  QPointer<DatePickButton> self(this);
  // Parented to the window, so the dialog can outlive the button; the accepted connection has the
  // button as its context and ends with it.
  auto *dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("datePicker"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setWindowTitle(label_.trimmed());
  auto *col = new QVBoxLayout(dialog);
  auto *calendar = new QCalendarWidget(dialog);
  calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Libya));
  calendar->setFirstDayOfWeek(Qt::Saturday);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setGridVisible(false);
  calendar->setDateRange(min_, max_);
  calendar->setSelectedDate(std::clamp(date_.value_or(startDay_), min_, max_));
  col->addWidget(calendar);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  QPushButton *cancel = HsStyle::button(QStringLiteral("إلغاء"), HsStyle::Button::Text, dialog);
  QPushButton *ok = HsStyle::button(QStringLiteral("اختيار"), HsStyle::Button::Primary, dialog);
  row->addWidget(cancel);
  row->addWidget(ok);
  col->addLayout(row);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  // A double click or Enter on a day accepts at once, like the confirming button.
  connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  connect(dialog, &QDialog::accepted, this, [self, calendar] {
    if (self) self->pick(calendar->selectedDate());
  });
  dialog->open();
}
