#pragma once

#include <QString>

// The words of one property type. Every Arabic text of the screens is written
// for a hotel; tr rewrites it into the words of the hotel's own property type
// (and the owner's own unit and group words) when it is shown.
struct HotelLabels {
  QString key;      // "hotel", "resort", "summer_resort" or "apartment"
  QString one;      // the unit, singular, without article
  QString many;     // the unit, plural, without article
  QString two;      // the unit, dual
  QString floor;    // group of units, singular, with the article
  QString floors;   // the same, plural
  QString guest;    // a guest
  QString guests;   // guests
  QString property; // the property itself, with the article
  bool masculine = false;
  bool custom = false;

  static const HotelLabels &hotel();
  static const HotelLabels &resort();
  static const HotelLabels &summerResort();
  static const HotelLabels &apartment();

  // The built-in vocabulary of a property type key; unknown keys give the hotel's.
  static const HotelLabels &of(const QString &propertyType);
  // The vocabulary of the present hotel profile, derived on every call.
  static HotelLabels current();

  // This vocabulary with the owner's own words (any may be empty).
  HotelLabels withCustom(const QString &unitOne, const QString &unitMany, const QString &groupOne,
                         const QString &groupMany) const;

  // A hotel text in this vocabulary.
  QString tr(const QString &text) const;

  // The word with the article "ال".
  static QString al(const QString &word);
  // The dual of a unit word.
  static QString dual(const QString &word);

  bool operator==(const HotelLabels &other) const = default;
};
