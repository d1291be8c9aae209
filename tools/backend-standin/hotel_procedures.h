#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace standin {

class Store;

// The hotel's remote procedures that the program calls besides the access
// ones (desk status, outlets, notifications, live and period metrics,
// reception shifts, attendance, marketplace answers, owner profile; the
// treasuries and custody through standin_treasury and standin_custody),
// answered from the stand-in's rows. nullopt for a name it does not know; a refusal is
// thrown as a PgError. uid is empty for a caller that is not signed in.
std::optional<QJsonValue> hotelProcedure(Store &store, const QString &name,
                                         const QJsonObject &params, const QString &uid,
                                         const QDateTime &now);

} // namespace standin
