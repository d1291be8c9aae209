#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <stdexcept>

// What the user may open at this desk beyond the permission keys.
struct DeskOutletRights {
  bool any = false;     // at least one outlet is visible to the user
  bool manager = false; // manages all outlets, or at least one
};

// A backend reply that does not have the shape the desk reads.
class DeskReplyError : public std::runtime_error {
public:
  DeskReplyError() : std::runtime_error("unexpected reply") {}
};

// The remote questions the main screen asks the backend about the desk: the
// reception desk status, the reception shift opening and the user's outlets.
// Each goes through the local client, so without a connection it fails at once
// with "OFFLINE".
class DeskAccessService {
public:
  DeskAccessService() = delete;

  // "hotel_desk_status": the reply map. Throws the backend's error, or
  // DeskReplyError when the reply is not a map.
  static QCoro::Task<QJsonObject> deskStatus(QString providerId);
  // "hotel_reception_shift_open": opens the user's reception shift.
  static QCoro::Task<void> openReceptionShift(QString providerId);
  // "hotel_outlet_list": whether the user has outlets and manages any.
  // Throws on failure, DeskReplyError for a reply without an outlet list.
  static QCoro::Task<DeskOutletRights> outletRights(QString providerId);

  // The outlets' sentence for a failed remote call.
  static QString outletErr(std::exception_ptr error);
  // The message without a leading error code ("CODE: text" -> "text").
  static QString clean(const QString &message);

  static inline const QString kOfflineSentence =
      QStringLiteral("نقاط الخدمة تحتاج اتصالًا بالإنترنت ليبقى الحساب صحيحًا بين الأجهزة.");
};
