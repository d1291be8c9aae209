#pragma once

#include "offline/row.h"

#include <QDate>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// The books' figures that the backend keeps and computes: inventory, fixed
// assets, bank reconciliation, the books settings and the year close. Every
// remote operation needs the network; quantities and amounts travel as JSON
// numbers in currency units. A reply of the wrong shape fails with FormatError.
class BooksExtra {
public:
  BooksExtra() = delete;

  // --- Inventory ---
  static QCoro::Task<Row> inventory(QString pid);
  // id none: a new item.
  static QCoro::Task<void> saveItem(QString pid, std::optional<QString> id, QString name,
                                    QString unit, QString category, double reorder, bool active);
  // kind "count" (qty found on hand) or "waste" (qty damaged).
  static QCoro::Task<void> adjust(QString pid, QString item, QString kind, QString note,
                                  double qty);
  // treasury none: on credit to the supplier.
  static QCoro::Task<void> receive(QString pid, QString item, std::optional<QString> treasury,
                                   QString supplier, QString note, double qty, double unitCost);
  static QCoro::Task<void> supplierPay(QString pid, QString treasury, QString supplier,
                                       double amount);
  struct RecipeLine {
    double qty = 0;
    QString stockItemId;
  };
  static QCoro::Task<void> setRecipe(QString menuItemId, QList<RecipeLine> lines);

  // --- Fixed assets ---
  static QCoro::Task<Row> assets(QString pid);
  struct NewAsset {
    QString name;
    QString category;
    QDate acquired;
    double cost = 0;
    double salvage = 0;
    int lifeMonths = 0;
    QString pay; // "treasury", "credit" or "capital"
    std::optional<QString> treasury;
    QString note;
  };
  static QCoro::Task<void> addAsset(QString pid, NewAsset asset);
  static QCoro::Task<void> dispose(QString asset, QDate on, double proceeds,
                                   std::optional<QString> treasury, QString note);
  // The depreciation posted, 0 when none was due.
  static QCoro::Task<double> depreciateCatchUp(QString pid);

  // --- Bank reconciliation ---
  static QCoro::Task<QList<Row>> bankAccounts(QString pid);
  static QCoro::Task<Row> recon(QString pid, QString account, QDate asOf);
  // The count of lines imported.
  static QCoro::Task<int> importLines(QString pid, QString account, QList<Row> rows);
  // The count of lines paired.
  static QCoro::Task<int> autoMatch(QString pid, QString account);
  static QCoro::Task<void> match(QString line, QString journalLine);
  static QCoro::Task<void> postLine(QString line, QString counterCode, QString note);

  struct Parsed {
    QList<Row> rows; // date, description, amount and, with a fourth field, ref
    int rejected = 0;
    // The numbers (from 1, in the pasted text) of the rejected lines whose
    // amount reads more than one way.
    QList<int> ambiguousLines;
  };
  // Lines pasted from a spreadsheet or CSV: date, description, amount, ref,
  // separated by tabs or semicolons, or else by commas outside double quotes.
  // The amount's decimal mark is the point or the comma, the other groups
  // thousands; an amount that reads more than one way ("1,500", "1.500", or
  // split at an unquoted comma) is rejected.
  static Parsed parseStatement(const QString &text);
  // Arabic separators and digits to ASCII; a comma is dropped only beside a point.
  static QString digits(QString text);
  // yyyy-M-d or d-M-yyyy ("-" or "/"); none for a date the calendar lacks.
  static std::optional<QDate> parseDate(const QString &text);

  // --- Books settings ---
  static QCoro::Task<Row> settings(QString pid);
  static QCoro::Task<Row> closeYear(QString pid, int year);
  static QCoro::Task<void> setAutoClose(QString pid, bool on, int delay);

  // --- Reading replies ---
  // No value: empty; a list of maps, else FormatError.
  static QList<Row> list(const QJsonValue &value);
  // A number, or numeric text; anything else reads as 0.
  static double n(const QJsonValue &value);

private:
  static QCoro::Task<Row> map(QString name, QJsonObject params);
  static QCoro::Task<int> count(QString name, QJsonObject params);
};

// Small value functions of the books panels (and the reports' builders).
namespace bx {
// The date part of a reply value; "—" when it is shorter than a date.
QString d(const QJsonValue &value);
// A form value as a number; 0 when missing or not a number.
double num(const QMap<QString, QString> &form, const QString &key);
// A reply value as shown: text as it is, numbers in their shortest form.
QString text(const QJsonValue &value);
// Text kept left to right inside an Arabic line (a date after Arabic words
// would otherwise show its parts in reverse order).
inline QString ltr(const QString &text) {
  return QChar(0x2066) + text + QChar(0x2069);
}
// A decimal number as typed: sign, digits, point. None otherwise.
std::optional<double> decimal(const QString &text);
// A backend message up to its first comma or closing brace, as it reads in
// the error's text form; empty when nothing comes before them.
QString firstClause(const QString &message);
// The sentence shown for a failed books call.
QString err(std::exception_ptr error);
inline const QString kErrFallback = QStringLiteral("تعذّر تنفيذ العملية (تحتاج اتصالًا بالإنترنت)");
// A procedure of the books that the backend does not have.
inline const QString kUnavailable = QStringLiteral("المحاسبة غير متاحة على الخادم حاليًا.");
} // namespace bx
