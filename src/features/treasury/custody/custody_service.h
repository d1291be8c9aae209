#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// The custody procedures on the backend: cash advances paid to staff and the
// items in their keeping. Nothing is kept on the device; every call needs the
// connection and fails with the backend's error otherwise.
class CustodyService {
public:
  // The custody reply and the asset reply; a reply that is not a map fails.
  static QCoro::Task<QJsonObject> advances(QString pid);
  static QCoro::Task<QJsonObject> assets(QString pid);
  // The treasuries the server offers for paying or taking back an advance.
  static QCoro::Task<QList<QJsonObject>> treasuries(QString pid);

  static QCoro::Task<void> issue(QString pid, QString employeeId, QString treasuryId, qint64 amount,
                                 QString purpose);
  struct Settlement {
    qint64 spent = 0;
    qint64 actual = 0;
    QString category;
    std::optional<QString> returnTreasury; // none while the advance stays with the employee
    bool carry = false;
    QString note;
  };
  static QCoro::Task<void> settle(QJsonValue id, Settlement settlement);

  // One grant or withdrawal of the right to issue advances.
  struct GrantorChange {
    QString employeeId;
    bool on = false;
  };
  // The new grants in the order of after, then the withdrawals in the order of before.
  static QList<GrantorChange> grantorChanges(const QStringList &before, const QStringList &after);
  // One call per change, each awaited; the first failure ends the sequence.
  static QCoro::Task<void> setGrantors(QString pid, QList<GrantorChange> changes);

  struct AssetFields {
    QString name;
    QString category;
    QString serial;
    QString barcode;
    QString cond;
    QString note;
  };
  // Records a new item (id null) or changes one.
  static QCoro::Task<void> saveAsset(QString pid, QJsonValue id, AssetFields fields);
  static QCoro::Task<void> assign(QJsonValue assetId, QString employeeId, QString purpose);
  // The holder's electronic signature, or a supervisor's confirmation.
  static QCoro::Task<void> acknowledge(QJsonValue assignId);
  // toEmployee none: back into the store.
  static QCoro::Task<void> takeBack(QJsonValue assignId, QString cond, QString note,
                                    std::optional<QString> toEmployee);

  // The id of the user the backend session belongs to; empty without one.
  static QString sessionUserId();
};
