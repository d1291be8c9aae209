#pragma once

#include "features/documents/hotel_documents_pdf_service.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

// What the stay contract prints, as the folio hands it over.
struct HotelContractInput {
  QDate checkIn;
  QDate checkOut;
  QStringList companions;
  QString contractNo;
  QString docNumber;
  QString docTypeLabel;
  double nightlyRate = 0;
  double paid = 0;
  double total = 0; // estimated total of the stay
  QString guestName;
  QString hotelName; // the header's name when the profile has no business name
  QString nationality;
  QString phone;
  QString roomLabel;
};

// The stay contract: one framed A4 page, right to left in every language.
namespace HotelContractDocument {

// "عقد-" + guest name + "-" + contract number (cleaned by the output).
QString fileName(const HotelContractInput &in);

PrintDoc build(const PrintFontPair &fonts, const QImage &logo, const QImage &zvLogo,
               const HotelContractInput &in, const QDate &today);

// Builds the contract and hands it to HotelDocumentsPdfService::showDoc; throws
// when no document font can be had.
QCoro::Task<QString> print(std::shared_ptr<const HotelContractInput> in, HotelOut out);

} // namespace HotelContractDocument
