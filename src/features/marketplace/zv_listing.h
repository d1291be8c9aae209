#pragma once

#include "core/ui/file_pick.h"
#include "features/marketplace/zv_records.h"

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// What the listing pages compute from the listing and from what the user
// typed: money and percent texts, the offer's price line, the location read
// from a map link or a pasted pair, the answer window's label, the colours of
// the availability grid and why the hotel is not shown to guests.
namespace zvl {

// Whole amounts without decimals, any other with two: 150 -> "150", 127.5 -> "127.50".
QString money(double units);
// A decimal input's first text: "10" for a whole number, else its plain form ("12.5").
QString plainNumber(double v);

// A discount percent as typed: Latin or Arabic-Indic digits, "," or the Arabic
// separator as the point, an optional leading minus; empty is 0. None when the
// text is not a number.
std::optional<double> percentOf(const QString &typed);
// The price after p percent, to the cent, halves away from zero.
double discounted(double price, double percent);
// "150 د.ل" struck and "135 د.ل", or "150 د.ل — بلا خصم": the line under a type.
struct PriceLine {
  QString was; // empty without a discount
  QString now;
};
PriceLine priceLine(double price, double percent);

// The days of the "free before" policy: Latin digits only; none otherwise.
std::optional<int> policyDays(const QString &typed);

// A latitude and a longitude.
using LatLng = std::pair<double, double>;
// The first pair found by the four patterns in order (a map page's centre, a
// place's position, a query parameter, a pasted pair); a pair out of range
// passes on to the next pattern.
std::optional<LatLng> extractLatLng(const QString &text);

// How far a short link is followed.
struct ResolveLimits {
  int hops = 6;
  std::chrono::milliseconds head{12000}; // connecting included
  std::chrono::milliseconds body{15000};
  qint64 maxBody = 2 * 1000 * 1000;
};
// Follows an http(s) link through its redirects (http(s) only, within the
// limits) and reads the pair from a link on the way or from the last page.
// None on any failure.
QCoro::Task<std::optional<LatLng>> resolveLatLng(QString link, ResolveLimits limits = {});

// Only web links are handed to the browser.
bool openableLink(const QUrl &url);
// The map button's link: the place with a location, else a search by name and city.
QUrl mapLink(std::optional<double> lat, std::optional<double> lng, const QString &name,
             const QString &city);

// The answer window: "45 دقيقة", "ساعة", "ساعتان", "3 ساعات", "12 ساعة".
QString windowLabel(int minutes);
// Day and month without leading zeros: 5/3.
QString dayMonth(const QDate &date);
// The weekday's Arabic name.
QString weekday(const QDate &date);

// One cell of the availability grid.
struct AvailCell {
  QString text;
  QColor status; // the tag's status colour
};
AvailCell availCell(int free, bool accepting);

// Why the hotel is not shown to guests (empty when it is).
QStringList hiddenReasons(const ZvData &d);

// The offer period of the loaded discounts: the first start and the first end,
// among the discounted types in listing order, that read as dates.
std::pair<std::optional<QDate>, std::optional<QDate>> offerPeriod(const ZvData &d,
                                                                  const ZvExtra &x);

// Photos picked by the user, checked and uploaded in order.
struct PickResult {
  QStringList links;
  QStringList messages; // files refused, the limit reached
};
using Uploader = std::function<QCoro::Task<QString>(QByteArray bytes, int index)>;
// Skips empty files; refuses with a message a file that is not a JPEG or PNG or
// is above 8 MiB; stops with "وصلت للحد الأقصى من الصور." at `room` photos.
// A failed upload is thrown and the pick's links are dropped.
QCoro::Task<PickResult> uploadPicked(QList<PickedFile> files, int room, Uploader upload);

} // namespace zvl
