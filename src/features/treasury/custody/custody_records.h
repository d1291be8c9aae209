#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// How the custody screen reads the server's replies and shows their figures.
// Amounts are whole thousandths: a settlement that matches must show as a
// match, which floating-point sums cannot promise.
namespace custody {

// Choices of a drop-down in their order: key and label.
using Choices = QList<std::pair<QString, QString>>;

// The currency symbol shown after amounts.
QString cur();
// A value's text form; null or missing gives the empty text.
QString text(const QJsonValue &value);
bool present(const QJsonValue &value);
// An ISO-8601 date, or the date of a time on the hotel's clock, yyyy-MM-dd with the
// year unpadded; the empty text when it is missing or does not parse.
QString day(const QJsonValue &value);
// The records of a reply list; anything else is an empty list.
QList<QJsonObject> list(const QJsonValue &value);
// A flag the server grants only with the boolean true.
bool granted(const QJsonObject &reply, const QString &key);

// The employees of the custody reply, id to name, in reply order (a repeated
// id keeps its first place and takes the last name).
Choices employees(const QJsonObject &custodyReply);

// The check line of a settlement: what should be left and how far the counted
// cash is from it.
struct SettleCheck {
  bool readable = false; // both typed amounts read
  qint64 expected = 0;   // held - spent
  qint64 diff = 0;       // actual - expected
  QString line;
  QColor color;
};
SettleCheck settleCheck(qint64 held, const QString &spentText, const QString &actualText);

// The sentence shown for a typed amount that cannot be read.
QString badAmountText();

const Choices &settleCategories();
const Choices &conditions();
// The label of a condition key; empty outside the table.
QString conditionLabel(const QString &key);
QColor conditionColor(const QString &key);
QString statusLabel(const QString &status);
QColor statusColor(const QString &status);

// The message a print result code gives; empty for none.
QString printMessage(const QString &code);

} // namespace custody
