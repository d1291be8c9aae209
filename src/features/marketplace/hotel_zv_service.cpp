/*
 * Reads and changes the hotel's marketplace listing. The rpc methods build on pidParams() and go
 * through OfflineClient, with read options for queries and change options for edits, and their
 * replies become typed values. The account state and photo uploads go straight to BackendClient
 * and throw when there is none. Failures pass to the caller as exceptions, which zvErr() turns
 * into a sentence to show; windowMinutes() is the exception and answers with an empty value.
 */
#include "features/marketplace/hotel_zv_service.h"

#include "features/hotel_common/service_values.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace {

// Name, parameters and options are held by value in the coroutine frame, so they stay valid while
// the call is suspended.
QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params, RpcOptions options) {
  co_return co_await OfflineClient::instance().call(name, params, options);
}

QJsonObject pidParams(const QString &pid) {
  QJsonObject p;
  p.insert("p_pid", pid);
  return p;
}

// The orNull overloads send an unset value as an explicit JSON null, so the parameter is still
// present in the call and differs from an empty text, 0 or false.
QJsonValue orNull(const std::optional<QString> &v) {
  return v ? QJsonValue(*v) : QJsonValue();
}

QJsonValue orNull(const std::optional<double> &v) {
  return v ? QJsonValue(*v) : QJsonValue();
}

QJsonValue orNull(const std::optional<bool> &v) {
  return v ? QJsonValue(*v) : QJsonValue();
}

// Refused before anything is sent: a photo that is not a JPEG or a PNG, or too large.
class PhotoRefused : public std::runtime_error {
public:
  // The text is kept twice: what() carries it as UTF-8 for general handlers, and message keeps the
  // QString that zvErr() returns unchanged.
  explicit PhotoRefused(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
  QString message;
};

// For calls that cannot do without the backend: no client means a network error. photoUrl() asks
// for the instance itself because it must not throw.
BackendClient &backend() {
  BackendClient *client = BackendClient::instance();
  if (!client) throw BackendNetworkError(QStringLiteral("لا يوجد اتصال بالخادم."));
  return *client;
}

QCoro::Task<QJsonValue> run(BackendQuery query) {
  co_return co_await query.execute();
}

} // namespace

// Separates two outcomes: a failed call, including one that exceeds the limit, gives none, while
// an answer outside the accepted range gives the default of 180.
QCoro::Task<std::optional<int>> HotelZvService::windowMinutes(QString providerId,
                                                              std::chrono::milliseconds limit) {
  try {
    const QJsonObject params = pidParams(providerId);
    const QJsonValue reply = co_await OfflineClient::instance().call(
        QStringLiteral("hotel_zv_window_get"), params, RpcOptions::reads().within(limit));
    const qint64 minutes = sv::i(reply);
    // 15 is the smallest value accepted: 15 returns 15, while 14, 0 or a negative number returns
    // 180. The upper bound is tested on the 64-bit value, before the cast to int could change it.
    if (minutes > 14 && minutes <= std::numeric_limits<int>::max()) co_return int(minutes);
    co_return 180;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<ZvData> HotelZvService::load(QString pid) {
  const RpcOptions reads = RpcOptions::reads();
  const QString name = QStringLiteral("hotel_zv_get");
  const QJsonObject params = pidParams(pid);
  const QJsonValue r = co_await rpc(name, params, reads);
  co_return ZvData::from(reply::map(r, name));
}

QCoro::Task<ZvExtra> HotelZvService::extra(QString pid) {
  const RpcOptions reads = RpcOptions::reads();
  const QString name = QStringLiteral("hotel_zv_extra");
  const QJsonObject params = pidParams(pid);
  const QJsonValue r = co_await rpc(name, params, reads);
  co_return ZvExtra::from(reply::map(r, name));
}

// The span is fixed at 14 days from the given date; the result keeps the order of the rows in the
// reply and is empty when there are none.
QCoro::Task<QList<ZvAvailType>> HotelZvService::availability(QString pid, QDate from) {
  QJsonObject p = pidParams(pid);
  p.insert("p_from", sv::d(from));
  p.insert("p_days", 14);
  const RpcOptions reads = RpcOptions::reads();
  const QString name = QStringLiteral("hotel_zv_availability");
  const QJsonValue r = co_await rpc(name, p, reads);
  QList<ZvAvailType> out;
  for (const QJsonObject &row : reply::maps(r, name))
    out << ZvAvailType::from(row);
  co_return out;
}

QCoro::Task<void> HotelZvService::setCancellation(QString pid, QString policy,
                                                  std::optional<int> days) {
  QJsonObject p = pidParams(pid);
  p.insert("p_policy", policy);
  // Without a number of days the parameter goes as null, which keeps "not given" apart from 0
  // days.
  p.insert("p_days", days ? QJsonValue(*days) : QJsonValue());
  const QString name = QStringLiteral("hotel_zv_set_cancellation");
  const RpcOptions options = RpcOptions::changes();
  co_await rpc(name, p, options);
}

QCoro::Task<void> HotelZvService::setDiscounts(QString pid, QList<Discount> items,
                                               std::optional<QString> starts,
                                               std::optional<QString> ends) {
  // Each discount is reduced to its id and percent. An empty list is still sent, as an empty
  // array, and an open start or end goes as null.
  QJsonArray list;
  for (const Discount &d : items)
    list.append(QJsonObject{{"id", d.id}, {"percent", d.percent}});
  QJsonObject p = pidParams(pid);
  p.insert("p_items", list);
  p.insert("p_starts", orNull(starts));
  p.insert("p_ends", orNull(ends));
  const QString name = QStringLiteral("hotel_zv_set_discounts");
  const RpcOptions options = RpcOptions::changes();
  co_await rpc(name, p, options);
}

QCoro::Task<void> HotelZvService::deleteType(QString pid, QString id) {
  QJsonObject p = pidParams(pid);
  p.insert("p_id", id);
  const QString name = QStringLiteral("hotel_zv_delete_type");
  const RpcOptions options = RpcOptions::changes();
  co_await rpc(name, p, options);
}

// The two flags are independent: active true with accepting unset sends p_active true and
// p_accepting null, so pass false only when false is meant.
QCoro::Task<void> HotelZvService::typeFlags(QString pid, QString id, std::optional<bool> active,
                                            std::optional<bool> accepting) {
  QJsonObject p = pidParams(pid);
  p.insert("p_id", id);
  p.insert("p_active", orNull(active));
  p.insert("p_accepting", orNull(accepting));
  const QString name = QStringLiteral("hotel_zv_type_flags");
  const RpcOptions options = RpcOptions::changes();
  co_await rpc(name, p, options);
}

QCoro::Task<void> HotelZvService::saveType(QString pid, TypeForm f) {
  QJsonObject p = pidParams(pid);
  // A form without an id sends null here, not an empty string.
  p.insert("p_id", orNull(f.id));
  p.insert("p_name", f.name);
  p.insert("p_desc", f.desc);
  p.insert("p_price", f.price);
  p.insert("p_cap", f.cap);
  p.insert("p_children", f.children);
  p.insert("p_in", f.in);
  p.insert("p_out", f.out);
  p.insert("p_photos", QJsonArray::fromStringList(f.photos));
  const QString name = QStringLiteral("hotel_zv_save_type");
  const RpcOptions options = RpcOptions::changes();
  co_await rpc(name, p, options);
}

// Sends the whole form in one call, so the caller has to fill the fields it does not mean to
// change as well. Latitude and longitude go as null when unset, which differs from the valid
// coordinate 0.
QCoro::Task<void> HotelZvService::saveProperty(QString pid, PropertyForm f) {
  QJsonObject p = pidParams(pid);
  p.insert("p_desc", f.desc);
  p.insert("p_address", f.address);
  p.insert("p_city", f.city);
  p.insert("p_stars", f.stars);
  p.insert("p_lat", orNull(f.lat));
  p.insert("p_lng", orNull(f.lng));
  p.insert("p_amenities", QJsonArray::fromStringList(f.amenities));
  p.insert("p_photos", QJsonArray::fromStringList(f.photos));
  const QString name = QStringLiteral("hotel_zv_save_property");
  const RpcOptions options = RpcOptions::changes();
  co_await rpc(name, p, options);
}

QCoro::Task<void> HotelZvService::setAccepting(QString pid, bool on) {
  QJsonObject p = pidParams(pid);
  p.insert("p_on", on);
  const QString name = QStringLiteral("hotel_zv_set_accepting");
  const RpcOptions options = RpcOptions::changes();
  co_await rpc(name, p, options);
}

// Writes the flag to the hotel's settings row through OfflineClient's table query, whereas
// setAccepting() sends an rpc. Neither calls the other, so a caller that wants both must make both
// calls.
QCoro::Task<void> HotelZvService::keepAccepting(QString pid, bool on) {
  Row values;
  values.insert("accept_platform_requests", on);
  const QString table = QStringLiteral("hotel_system_settings");
  const QString column = QStringLiteral("provider_id");
  LocalQuery query = OfflineClient::instance().from(table);
  // The filter limits the update to this hotel's row; without it the update would not be tied to
  // one provider.
  query.update(values).eq(column, pid);
  co_await query;
}

QCoro::Task<HotelZvService::ProviderState> HotelZvService::providerState(QString pid) {
  BackendQuery query = backend().from(QStringLiteral("providers"));
  query.select(QStringLiteral("status, accepting_bookings"))
      .eq(QStringLiteral("id"), pid)
      .limit(1)
      .maybeSingle();
  const QJsonValue row = co_await run(query);
  // A missing account is raised as an error, so a returned state always comes from a real row.
  if (!row.isObject()) throw BackendError(QStringLiteral("لا يوجد حساب"), QStringLiteral("P0002"));
  const QJsonObject o = row.toObject();
  const QJsonValue acc = o.value("accepting_bookings");
  // Only an explicit false means not accepting: true, null, a missing column or a value of another
  // type reads as accepting.
  co_return ProviderState{reply::text(o.value("status")), !(acc.isBool() && !acc.toBool())};
}

// Accepts both forms a photo may be stored in: a full http or https address is returned as it is,
// and a storage path is resolved against the bucket. With no client the bare path comes back, so
// the result is not certain to be loadable.
QString HotelZvService::photoUrl(const QString &bucket, const QString &path) {
  if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
    return path;
  if (BackendClient *client = BackendClient::instance()) return client->publicUrl(bucket, path);
  return path;
}

// Looks at the leading bytes only; the result serves as the file extension and selects the content
// type in uploadPhoto(). Empty data gives none.
std::optional<QString> HotelZvService::photoType(const QByteArray &bytes) {
  if (bytes.startsWith(QByteArray::fromHex("89504e470d0a1a0a"))) return QStringLiteral("png");
  if (bytes.startsWith(QByteArray::fromHex("ffd8ff"))) return QStringLiteral("jpg");
  return std::nullopt;
}

// Checks type and then size before touching the network, so a refused photo costs no upload and
// raises PhotoRefused even when offline. Returns the public address, not the storage path.
QCoro::Task<QString> HotelZvService::uploadPhoto(QString bucket, QString pid, QByteArray bytes,
                                                 int index) {
  const auto type = photoType(bytes);
  if (!type) throw PhotoRefused(QStringLiteral("الصورة يجب أن تكون JPEG أو PNG."));
  // The sentence states the limit as fixed text, so it has to be changed together with
  // kMaxPhotoBytes.
  if (bytes.size() > kMaxPhotoBytes)
    throw PhotoRefused(QStringLiteral("حجم الصورة أكبر من 8 ميغابايت."));
  // The index keeps photos apart that are uploaded in the same millisecond: p1/1700000000000_0.png
  // and p1/1700000000000_1.png.
  const QString path = QStringLiteral("%1/%2_%3.%4")
                           .arg(pid)
                           .arg(QDateTime::currentMSecsSinceEpoch())
                           .arg(index)
                           .arg(*type);
  BackendUploadOptions options;
  options.cacheControl = QStringLiteral("3600");
  options.upsert = true;
  options.contentType = *type == QLatin1String("png") ? QStringLiteral("image/png")
                                                       : QStringLiteral("image/jpeg");
  BackendClient &client = backend();
  co_await client.upload(bucket, path, bytes, options);
  co_return client.publicUrl(bucket, path);
}

// Needs a non-null error, as it is rethrown to find its type. The table is built once, on the
// first call, and reused afterwards.
QString HotelZvService::zvErr(std::exception_ptr error) {
  static const FailureText table = [] {
    FailureText f = FailureText::common(QStringLiteral("هذا القسم يحتاج اتصالًا بالإنترنت."));
    // Handles the errors particular to this section: a refused photo shows its own message and a
    // storage failure the upload sentence. Returning none means there is no special text here for
    // that error.
    f.own = [](std::exception_ptr e) -> std::optional<QString> {
      try {
        std::rethrow_exception(e);
      } catch (const PhotoRefused &refused) {
        return refused.message;
      } catch (const BackendStorageError &) {
        return QStringLiteral("تعذّر رفع الصورة، تحقق من الاتصال وحجمها.");
      } catch (...) {
      }
      return std::nullopt;
    };
    return f;
  }();
  return table(error);
}
