#pragma once

#include <QDate>
#include <QString>

#include <Qt>

// The texts every hotel document shares, so that every printed page of the
// hotel reads alike. They read the hotel profile at the moment they are called.
namespace DocumentTexts {

// Whether the text holds a letter of the Arabic block (U+0600 to U+06FF).
bool hasArabicLetter(const QString &text);
// Right to left when the text holds a letter of the Arabic block (U+0600 to
// U+06FF) or the hotel does not work in English; left to right otherwise.
Qt::LayoutDirection direction(const QString &text);

// The profile's business name, trimmed; the fallback, as given, when it is empty.
QString displayHotel(const QString &fallback);
// The first character (a whole code point) of the trimmed display name, or "ف".
QString displayInitial(const QString &fallback);

// A telephone number or a reference kept left to right inside a right-to-left
// line ("+218…" keeps its plus in front, "091-234 5678" its order); the empty
// text stays empty.
QString leftToRight(const QString &text);

// yyyy-MM-dd, the year without leading zeros.
QString date(const QDate &day);

} // namespace DocumentTexts
