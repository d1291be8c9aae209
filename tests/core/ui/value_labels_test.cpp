/*
 * Checks that amount and date labels pass their values through the caller's format, and that the
 * amount's colour follows its sign. One label takes all the amounts in turn, so the red of -20
 * (shown as -0.02) replaces an earlier colour.
 */
#include "core/ui/hs_style.h"
#include "core/ui/value_labels.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ValueLabels, AmountsShowThroughTheirFormatRedBelowZero) {
  const MoneyLabel::Format format = [](qint64 millis) {
    return QString::number(millis / 1000.0, 'f', 2) + u" د.ل"_s;
  };
  const struct {
    qint64 millis;
    const char *shown;
    QColor color;
  } rows[] = {
      {1500, "1.50 د.ل", HsC::ink}, {0, "0.00 د.ل", HsC::ink}, {-20, "-0.02 د.ل", HsC::red}};
  MoneyLabel label(format);
  for (const auto &r : rows) {
    SCOPED_TRACE(r.millis);
    label.setMillis(r.millis);
    EXPECT_EQ(label.millis(), r.millis);
    EXPECT_EQ(label.text(), QString::fromUtf8(r.shown));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), r.color);
  }
}

TEST(ValueLabels, DatesReadLeftToRightAndAnInvalidOneShowsNothing) {
  DateLabel label([](const QDate &d) { return d.toString(u"dd/MM/yyyy"_s); }, QDate(2026, 3, 4));
  // The two marks isolate the date as left-to-right text, keeping its parts in order inside
  // Arabic.
  EXPECT_EQ(label.text(), QChar(0x2066) + u"04/03/2026"_s + QChar(0x2069));
  label.setDate({});
  EXPECT_EQ(label.text(), QString());
  EXPECT_FALSE(label.date().isValid());
}

} // namespace
