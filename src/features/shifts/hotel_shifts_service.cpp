/*
 * Turns each operation on cash shifts into one named backend procedure with JSON parameters, and
 * its answer into a shift record, a list or a name. Public methods build the parameters and the
 * name as locals, then await call(), or row() when the answer is a single shift. The last argument
 * tells reads from changes, and each call has the same time limit. Exceptions pass through to the
 * caller, except in myName.
 */
#include "features/shifts/hotel_shifts_service.h"

#include "features/hotel_common/money.h"
#include "features/outlets/hotel_outlet_service.h"
#include "offline/offline_client.h"
#include "offline/reply.h"

using namespace Qt::StringLiterals;

namespace {

// The caller awaits at once, so its named locals outlive the references.
QCoro::Task<QJsonValue> call(const QString &name, const QJsonObject &params, bool changes) {
  // The flag must be true for a procedure that alters a shift; it selects the kind of call, while
  // the limit of 30 seconds holds for both.
  const RpcOptions options =
      (changes ? RpcOptions::changes() : RpcOptions::reads()).within(HotelShiftsService::kLimit);
  co_return co_await OfflineClient::instance().call(name, params, options);
}

QCoro::Task<HShiftRow> row(const QString &name, const QJsonObject &params, bool changes) {
  const QJsonValue reply = co_await call(name, params, changes);
  co_return HShiftRow::from(reply);
}

QJsonObject pidOnly(const QString &pid) {
  return QJsonObject{{"p_pid", pid}};
}

QJsonObject shiftOnly(const QString &shiftId) {
  return QJsonObject{{"p_shift", shiftId}};
}

} // namespace

QCoro::Task<HShiftList> HotelShiftsService::list(QString pid, QDate from, QDate to,
                                                 std::optional<QString> outletId) {
  // Without an outlet the parameter is still sent, as null. Reception's own id passes through here
  // like that of any outlet.
  const QJsonObject p{{"p_pid", pid},
                      {"p_from", from.toString(Qt::ISODate)},
                      {"p_to", to.toString(Qt::ISODate)},
                      {"p_outlet", reply::orNull(outletId)}};
  const QString name = u"hotel_shift_track"_s;
  const QJsonValue reply = co_await call(name, p, false);
  co_return HShiftList::from(reply);
}

QCoro::Task<HShiftRow> HotelShiftsService::view(QString shiftId) {
  const QJsonObject p = shiftOnly(shiftId);
  const QString name = u"hotel_shift_view"_s;
  co_return co_await row(name, p, false);
}

QCoro::Task<HShiftRow> HotelShiftsService::confirm(QString shiftId, ShiftAmounts received,
                                                   QString note) {
  QJsonObject recv;
  // Amounts come in thousandths and are converted through Money before sending, so callers must
  // not convert them first. With nothing received, p_recv goes as an empty object.
  for (const auto &[key, millis] : received)
    recv.insert(key, Money::fromMillis(millis).units());
  const QJsonObject p{{"p_shift", shiftId}, {"p_recv", recv}, {"p_note", note}};
  const QString name = u"hotel_shift_confirm"_s;
  co_return co_await row(name, p, true);
}

QCoro::Task<HShiftRow> HotelShiftsService::forceClose(QString shiftId) {
  const QJsonObject p = shiftOnly(shiftId);
  const QString name = u"hotel_shift_force_close"_s;
  co_return co_await row(name, p, true);
}

QCoro::Task<QString> HotelShiftsService::myName(QString pid) {
  const QJsonObject p = pidOnly(pid);
  const QString name = u"hotel_my_name"_s;
  // The await and the decoding are both inside the try, so a lost connection and an answer of the
  // wrong kind end alike, as an empty name.
  try {
    const QJsonValue reply = co_await call(name, p, false);
    co_return reply::text(reply).trimmed();
  } catch (...) {
    co_return QString();
  }
}

QCoro::Task<std::optional<HShiftRow>> HotelShiftsService::receptionCurrent(QString pid) {
  const QJsonObject p = pidOnly(pid);
  const QString name = u"hotel_reception_shift_current"_s;
  const QJsonValue reply = co_await call(name, p, false);
  // No open shift is a normal answer and must be caught before decoding; a failed call throws
  // instead, so callers can tell the two apart. Before "::" the name means the namespace, not the
  // local variable.
  if (reply::absent(reply)) co_return std::nullopt;
  co_return HShiftRow::from(reply);
}

QCoro::Task<HShiftRow> HotelShiftsService::receptionOpen(QString pid) {
  const QJsonObject p = pidOnly(pid);
  const QString name = u"hotel_reception_shift_open"_s;
  co_return co_await row(name, p, true);
}

// Takes no shift id: only the provider is sent, and which shift to close is left to the backend.
QCoro::Task<HShiftRow> HotelShiftsService::receptionClose(QString pid) {
  const QJsonObject p = pidOnly(pid);
  const QString name = u"hotel_reception_shift_close"_s;
  co_return co_await row(name, p, true);
}

QString HotelShiftsService::err(std::exception_ptr error) {
  return HotelOutletService::err(error);
}
