/*
 * Two labels that keep the raw value beside its formatted string. Each setter stores the value,
 * formats it and replaces the text, and the constructors go through the same setters.
 */
#include "core/ui/value_labels.h"

#include "core/ui/hs_style.h"

MoneyLabel::MoneyLabel(Format format, qint64 millis, QWidget *parent)
    : QLabel(parent), format_(std::move(format)) {
  setTextFormat(Qt::PlainText);
  setMillis(millis);
}

void MoneyLabel::setMillis(qint64 millis) {
  millis_ = millis;
  // Without a format the stored thousandths appear as they are: 1500 reads "1500", with no decimal
  // point.
  setText(format_ ? format_(millis) : QString::number(millis));
  QPalette p = palette();
  p.setColor(QPalette::WindowText, millis < 0 ? HsC::red : HsC::ink);
  setPalette(p);
}

DateLabel::DateLabel(Format format, const QDate &date, QWidget *parent)
    : QLabel(parent), format_(std::move(format)) {
  setTextFormat(Qt::PlainText);
  setDate(date);
}

void DateLabel::setDate(const QDate &date) {
  date_ = date;
  const QString shown = !date.isValid() ? QString()
                        : format_       ? format_(date)
                                        : date.toString(Qt::ISODate);
  // Isolated so that the digits and dashes keep their order in a right-to-left line.
  setText(shown.isEmpty() ? shown : QChar(0x2066) + shown + QChar(0x2069));
}
