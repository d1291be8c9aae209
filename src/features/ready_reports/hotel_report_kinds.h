#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One printable report of the catalogue.
struct HotelReportKind {
  QString key; // given to the builders; part of the workbook's file name
  QString titleAr;
  QString titleEn;
  QString icon; // one emoji
  QString groupAr;
  QString groupEn;

  // Shown in the profile's language.
  QString title() const;
};

// The fifteen ready reports in catalogue order.
const QList<HotelReportKind> &kHotelReportKinds();
// The groups (their Arabic names) in the order of their first report.
QStringList hotelReportGroups();
// The reports that pass a group filter (empty: every group) and the search: the search empty,
// found in the Arabic title, or, ignoring case, in the English title. Catalogue order.
QList<HotelReportKind> matchingReportKinds(const QString &search, const QString &group = {});
// The catalogue row of a key, or null.
const HotelReportKind *hotelReportKind(const QString &key);
