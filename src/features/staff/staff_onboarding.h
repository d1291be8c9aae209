#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the add-employee wizard does once the login account exists: role, job
// with hours and pay, sale point, treasury and username, one after another.
// Each failure is named in the list and the rest still runs; nothing undoes
// the account.
namespace staff {

// The wizard's result: text keys to a text or null.
using WizardResult = QHash<QString, QJsonValue>;
// Gives the id of the chosen title, creating a typed one first.
using ResolveJob =
    std::function<QCoro::Task<QString>(std::optional<QString> jobId, QString name)>;

struct Onboarded {
  QStringList failures;
  std::optional<QString> username; // set when saved
};

QCoro::Task<Onboarded> onboard(QString pid, QString employeeId, WizardResult result,
                               ResolveJob resolve);

// The closing message of the wizard.
QString onboardedMessage(const QString &name, const QStringList &failures);

} // namespace staff
