/*
 * Small text helpers that hold no state of their own. The layout direction rests on the check for
 * Arabic letters, and the initial on the display name, so a change to either shows in both.
 */
#include "features/documents/document_texts.h"

#include "features/hotel_common/hotel_profile.h"

namespace DocumentTexts {

bool hasArabicLetter(const QString &text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
  return false;
}

Qt::LayoutDirection direction(const QString &text) {
  if (hasArabicLetter(text) || !HotelProfile::isEn()) return Qt::RightToLeft;
  return Qt::LeftToRight;
}

QString displayHotel(const QString &fallback) {
  const QString name = HotelProfile::current().businessName().trimmed();
  return name.isEmpty() ? fallback : name;
}

QString displayInitial(const QString &fallback) {
  const QString name = displayHotel(fallback).trimmed();
  if (name.isEmpty()) return QStringLiteral("ف");
  // A character beyond U+FFFF, such as an emoji, takes two UTF-16 units, so both are kept; cutting
  // after one would leave half a character.
  const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(length);
}

QString leftToRight(const QString &text) {
  if (text.isEmpty()) return text;
  return QChar(0x2066) + text + QChar(0x2069); // left-to-right isolate ... pop
}

QString date(const QDate &day) {
  return QStringLiteral("%1-%2-%3")
      .arg(day.year())
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

} // namespace DocumentTexts
