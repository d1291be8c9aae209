/*
 * Computes what the marketplace listing pages show from loaded records and typed text, and runs
 * two asynchronous jobs: following a map link to a coordinate pair and uploading picked photos.
 * The text, price and date helpers are plain functions whose one shared thing is constant tables
 * built on first use. Money goes through the Money type, so prices and percents are handled in
 * whole thousandths instead of raw doubles. The two jobs are coroutines that take their arguments
 * by value, because they go on after the caller's expression has ended.
 */
#include "features/marketplace/zv_listing.h"

#include "core/ui/hs_style.h"
#include "features/hotel_common/money.h"
#include "features/marketplace/hotel_zv_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zvl {

QString money(double units) {
  return Money::fromUnits(units).brief();
}

// A whole value below 1e15 goes through qint64, which keeps it clear of exponent form and of an
// out-of-range cast. Other values print with up to 15 significant digits, so 12.5 stays "12.5".
QString plainNumber(double v) {
  if (v == std::floor(v) && std::abs(v) < 1e15) return QString::number(qint64(v));
  return QString::number(v, 'g', 15);
}

// The sign is taken off here and put back at the end, so Money::parse sees just the part after it.
// Both the ASCII hyphen and U+2212, the typographic minus, count as a sign.
std::optional<double> percentOf(const QString &typed) {
  QString t = typed.trimmed();
  bool negative = false;
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QChar(0x2212))) {
    negative = true;
    t = t.mid(1).trimmed();
    // A lone minus is not a number. Without this check it would reach the parser as empty text,
    // which stands for 0.
    if (t.isEmpty()) return std::nullopt;
  }
  const auto m = Money::parse(t);
  if (!m) return std::nullopt;
  const double v = m->units();
  return negative ? -v : v;
}

// Works in integers so that the rounding is exact. For 0.05 at 10 percent, p is 50 and q is 10000,
// so num is 4500000, which is 4.5 cents; adding half of den gives 5 cents, or 0.05.
double discounted(double price, double percent) {
  // Cents from thousandths: price × (100000 − percent in thousandths) / 10^6.
  const qint64 p = Money::fromUnits(price).millis();
  const qint64 q = Money::fromUnits(percent).millis();
  const qint64 num = p * (100000 - q);
  constexpr qint64 den = 1000000;
  // Integer division truncates toward zero, so a negative amount (a percent above 100) is negated,
  // rounded and negated back to send its halves away from zero too.
  const qint64 cents = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
  return double(cents) / 100.0;
}

// A percent of 0 or below counts as no discount: `was` stays empty and `now` carries the full
// price with the note.
PriceLine priceLine(double price, double percent) {
  const QString unit = QStringLiteral(" د.ل");
  if (percent > 0) return {money(price) + unit, money(discounted(price, percent)) + unit};
  return {QString(), money(price) + unit + QStringLiteral(" — بلا خصم")};
}

// The limit of six digits means toInt cannot overflow. Empty text fails the pattern and gives
// none, not 0.
std::optional<int> policyDays(const QString &typed) {
  static const QRegularExpression latin(QStringLiteral("^[0-9]{1,6}$"));
  const QString t = typed.trimmed();
  if (!latin.match(t).hasMatch()) return std::nullopt;
  return t.toInt();
}

namespace {

// The order matters, because extractLatLng takes the first pattern that yields a usable pair. The
// last one matches bare text anywhere, so it comes after the link forms and asks for at least
// three decimals: "3.5, 2.1" is not read as a place. It also accepts the Arabic comma.
const QList<QRegularExpression> &patterns() {
  static const QList<QRegularExpression> list = {
      QRegularExpression(QStringLiteral(R"(@(-?\d+\.\d+),(-?\d+\.\d+))")),
      QRegularExpression(QStringLiteral(R"(!3d(-?\d+\.\d+)!4d(-?\d+\.\d+))")),
      QRegularExpression(
          QStringLiteral(R"([?&](?:q|ll|query|destination|center)=(-?\d+\.\d+)(?:,|%2C)\+?(-?\d+\.\d+))")),
      QRegularExpression(QStringLiteral(R"((-?\d{1,3}\.\d{3,})\s*[,،]\s*(-?\d{1,3}\.\d{3,}))")),
  };
  return list;
}

} // namespace

// Each pattern is tried on its first match alone; if that pair is out of range, a later match of
// the same pattern is not looked at.
std::optional<LatLng> extractLatLng(const QString &text) {
  for (const QRegularExpression &rx : patterns()) {
    const QRegularExpressionMatch m = rx.match(text);
    if (!m.hasMatch()) continue;
    bool okLat = false, okLng = false;
    const double lat = m.captured(1).toDouble(&okLat);
    const double lng = m.captured(2).toDouble(&okLng);
    if (okLat && okLng && std::abs(lat) <= 90 && std::abs(lng) <= 180) return LatLng{lat, lng};
  }
  return std::nullopt;
}

// Used for the starting link and again for each redirect target, so a redirect cannot lead
// resolveLatLng to another scheme or to a URL without a host.
bool openableLink(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Each turn first looks for a pair in the link itself, then makes one request. A redirect replaces
// `current` and starts the next turn; any other answer ends the search with whatever its body
// holds. A link that already contains a pair causes no network traffic, and the default of 6 hops
// allows at most six requests.
QCoro::Task<std::optional<LatLng>> resolveLatLng(QString link, ResolveLimits limits) {
  QNetworkAccessManager nam;
  QString current = link;
  for (int turn = 0; turn < limits.hops; ++turn) {
    if (auto pair = extractLatLng(current)) co_return pair;
    const QUrl url(current, QUrl::StrictMode);
    if (!openableLink(url)) co_return std::nullopt;
    QNetworkRequest request(url);
    // Redirects are handled by this loop, not by Qt, because a link on the way may hold the pair
    // and each target has to pass openableLink.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QNetworkReply *r = reply.get();
    // The head within its limit, then the body within its own and its cap.
    bool cut = false;
    bool headSeen = false;
    // The timer is not cancelled when the head arrives, so it checks headSeen when it fires. The
    // reply is the context object of the timers and connections here, so they end with it; the
    // flags they refer to live in the coroutine frame.
    QTimer::singleShot(limits.head, r, [r, &cut, &headSeen] {
      if (headSeen || r->isFinished()) return;
      cut = true;
      r->abort();
    });
    // The signal can come more than once; the first one starts the body's time limit. A declared
    // length above the cap ends the transfer before the body is collected.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, &cut, &headSeen, limits] {
      if (headSeen) return;
      headSeen = true;
      const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid() && length.toLongLong() > limits.maxBody) {
        cut = true;
        r->abort();
        return;
      }
      QTimer::singleShot(limits.body, r, [r, &cut] {
        if (r->isFinished()) return;
        cut = true;
        r->abort();
      });
    });
    // Nothing is read until the reply finishes, so bytesAvailable is the size received so far.
    // This enforces the cap when the length was not declared or was wrong.
    QObject::connect(r, &QNetworkReply::readyRead, r, [r, &cut, limits] {
      if (r->bytesAvailable() > limits.maxBody) {
        cut = true;
        r->abort();
      }
    });
    // An abort also emits finished, so this wait ends in each case and `cut` tells a stopped
    // transfer from a completed one. The check before it avoids waiting for a signal that has
    // already passed.
    if (!r->isFinished()) co_await qCoro(r, &QNetworkReply::finished);
    if (cut) co_return std::nullopt;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status code no HTTP answer came, as when the connection failed.
    if (!status.isValid()) co_return std::nullopt;
    const int code = status.toInt();
    if (code >= 300 && code <= 399 && r->hasRawHeader("location")) {
      const QByteArray location = r->rawHeader("location").trimmed();
      if (location.isEmpty() || location.contains(' ')) co_return std::nullopt;
      r->readAll();
      // The target may be relative, so it is resolved against the link just requested.
      const QUrl next = url.resolved(QUrl(QString::fromUtf8(location)));
      if (!openableLink(next)) co_return std::nullopt;
      // The encoded form passes the strict parse of the next turn. A comma may then stand as %2C,
      // which the query pattern accepts.
      current = next.toString(QUrl::FullyEncoded);
      continue;
    }
    const QByteArray body = r->readAll();
    if (body.size() > limits.maxBody) co_return std::nullopt;
    // Stateless makes an incomplete sequence at the end count as an error. The conversion happens
    // on assignment to `text`, so hasError has to be asked after it.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(body);
    if (strict.hasError()) co_return std::nullopt;
    co_return extractLatLng(text);
  }
  co_return std::nullopt;
}

// Both coordinates are needed; with one missing the link becomes a search. There the name and city
// are percent-encoded, since a character such as "&" would otherwise end the query value.
QUrl mapLink(std::optional<double> lat, std::optional<double> lng, const QString &name,
             const QString &city) {
  QUrl url(QStringLiteral("https://www.google.com"));
  if (lat && lng) {
    url.setPath(QStringLiteral("/maps"));
    // The shortest text that reads back the same.
    url.setQuery(QStringLiteral("q=%1,%2").arg(QString::number(*lat, 'g', QLocale::FloatingPointShortest),
                                               QString::number(*lng, 'g', QLocale::FloatingPointShortest)));
    return url;
  }
  url.setPath(QStringLiteral("/maps/search/"));
  url.setQuery(QStringLiteral("api=1&query=") +
               QString::fromLatin1(QUrl::toPercentEncoding(name + QLatin1Char(' ') + city)));
  return url;
}

QString windowLabel(int minutes) {
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" دقيقة");
  if (minutes == 60) return QStringLiteral("ساعة");
  if (minutes == 120) return QStringLiteral("ساعتان");
  // 600 minutes is ten hours: Arabic uses the plural noun for 3 to 10 and the singular from 11 on.
  // Times that are not whole hours, such as 90, stay in minutes.
  if (minutes % 60 == 0)
    return QString::number(minutes / 60) +
           (minutes <= 600 ? QStringLiteral(" ساعات") : QStringLiteral(" ساعة"));
  return QString::number(minutes) + QStringLiteral(" دقيقة");
}

QString dayMonth(const QDate &date) {
  return QStringLiteral("%1/%2").arg(date.day()).arg(date.month());
}

QString weekday(const QDate &date) {
  static const QStringList names = {QStringLiteral("الاثنين"), QStringLiteral("الثلاثاء"),
                                    QStringLiteral("الأربعاء"), QStringLiteral("الخميس"),
                                    QStringLiteral("الجمعة"),   QStringLiteral("السبت"),
                                    QStringLiteral("الأحد")};
  // dayOfWeek runs from 1 (Monday) to 7. An invalid date gives 0, and value() then returns an
  // empty string instead of failing.
  return names.value(date.dayOfWeek() - 1);
}

// A type that takes no bookings shows a dash whatever its count. Otherwise 0 is red, 1 and 2 are
// amber, and 3 or more is green.
AvailCell availCell(int free, bool accepting) {
  if (!accepting) return {QStringLiteral("—"), HsC::muted};
  const QColor tone = free == 0 ? HsC::red : free > 2 ? HsC::green : HsC::amber;
  return {QString::number(free), tone};
}

// The backend's `visible` flag decides; the reasons are worked out here afterwards and add up, so
// several can show together. A hidden hotel that passes each check below gets an empty list.
QStringList hiddenReasons(const ZvData &d) {
  QStringList out;
  if (d.visible) return out;
  if (d.providerStatus != QLatin1String("active")) {
    if (d.providerStatus == QLatin1String("rejected")) {
      QString t = QStringLiteral("رُفض حساب الفندق");
      if (d.providerReason && !d.providerReason->isEmpty()) t += QStringLiteral(": ") + *d.providerReason;
      out << t;
    } else {
      out << QStringLiteral("حساب الفندق بانتظار موافقة المالك");
    }
  }
  if (d.approval == QLatin1String("pending")) {
    out << QStringLiteral("بيانات الفندق قيد مراجعة المالك");
  } else if (d.approval == QLatin1String("rejected")) {
    QString t = QStringLiteral("رُفضت بيانات الفندق");
    if (d.propertyReason && !d.propertyReason->isEmpty()) t += QStringLiteral(": ") + *d.propertyReason;
    out << t;
  }
  if (!d.propertyPresent) out << QStringLiteral("أدخل بيانات الفندق من تبويب «بيانات الفندق»");
  // An absent count is taken as having rooms, as in ZvType::ready(), but here the type must be
  // approved as well. With no types at all the reason is added.
  const bool anyReady = std::any_of(d.types.begin(), d.types.end(), [](const ZvType &t) {
    return t.active && t.approval == QLatin1String("approved") && t.total.value_or(1) > 0;
  });
  if (!anyReady) out << QStringLiteral("لا يوجد نوع غرفة معتمد وله غرف مرقّمة");
  if (!d.accepting) out << QStringLiteral("الاستقبال من التطبيق متوقف");
  return out;
}

// Walks d.types because x.types is a hash without a useful order. Start and end are filled
// separately, so when the first discounted type has just a start, the end can come from a later
// one.
std::pair<std::optional<QDate>, std::optional<QDate>> offerPeriod(const ZvData &d,
                                                                  const ZvExtra &x) {
  std::optional<QDate> start, end;
  for (const ZvType &t : d.types) {
    const auto it = x.types.constFind(t.id);
    if (it == x.types.constEnd() || it->discount <= 0) continue;
    const auto read = [](const std::optional<QString> &v) -> std::optional<QDate> {
      if (!v) return std::nullopt;
      // The first ten characters are the date part of an ISO timestamp, so both plain dates and
      // timestamps are read.
      const QDate day = QDate::fromString(v->left(10), Qt::ISODate);
      return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
    };
    if (!start) start = read(it->starts);
    if (!end) end = read(it->ends);
  }
  return {start, end};
}

// Files go up one after another, and the index given to the uploader counts uploads, not picked
// files. With room for 2 and five valid photos, two are uploaded, the third adds the limit
// message, and the last two are not examined.
QCoro::Task<PickResult> uploadPicked(QList<PickedFile> files, int room, Uploader upload) {
  PickResult out;
  int index = 0;
  for (const PickedFile &f : files) {
    if (f.bytes.isEmpty()) continue;
    if (f.bytes.size() > HotelZvService::kMaxPhotoBytes) {
      out.messages << QStringLiteral("الصورة «") + f.name +
                          QStringLiteral("» أكبر من 8 ميغابايت، صغّرها ثم أعد المحاولة.");
      continue;
    }
    if (!HotelZvService::photoType(f.bytes)) {
      out.messages << QStringLiteral("الملف «") + f.name +
                          QStringLiteral("» ليس صورة JPEG أو PNG، فلم يُرفع.");
      continue;
    }
    // Checked after size and type, so a refused file is still named when the limit is already
    // reached.
    if (out.links.size() >= room) {
      out.messages << QStringLiteral("وصلت للحد الأقصى من الصور.");
      break;
    }
    const QByteArray bytes = f.bytes;
    const int n = index++;
    out.links << co_await upload(bytes, n);
  }
  co_return out;
}

} // namespace zvl
