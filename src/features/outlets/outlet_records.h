#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The sale points live on the backend only; these are the values its replies
// are read into. Each `from` reads every key it names, and a value of the
// wrong kind anywhere fails the whole read with reply::FormatError. Money is
// whole thousandths; times are local.

// The text rule of the outlet replies: text as is, a number as its digits,
// null or missing as the word "null".
QString outletText(const QJsonValue &v);

// One sale point as the signed-in user sees it.
struct HOutlet {
  QString id;
  QString name;
  QString code; // short Latin receipt code (REST)
  QString kind; // "items" or "appt"
  QString icon;
  QString level; // "view", "sell" or "manage"
  std::optional<QString> color;
  std::optional<QString> footer;
  std::optional<QString> treasuryId; // none: the main reception cash box
  std::optional<QString> treasury;
  std::optional<QString> revenue;
  bool active = true;
  QStringList mods; // the exceptions offered for every item

  bool canManage() const { return level == QLatin1String("manage"); }
  bool canSell() const { return level == QLatin1String("sell") || canManage(); }
  static HOutlet from(const QJsonValue &entry);
};

// The outlets the signed-in user may see.
struct HOutletList {
  QList<HOutlet> outlets;
  bool canManageAll = false;
  bool accounting = false;
  QSet<QString> svcOff; // switched-off e-payment services

  static HOutletList from(const QJsonValue &reply);
};

struct HOItem {
  QString id;
  QString category;
  QString name;
  std::optional<QString> emoji;
  std::optional<QString> description;
  qint64 price = 0;
  std::optional<qint64> duration; // minutes of a service
  bool active = true;

  // The backend marks a deleted item in its name.
  bool removed() const;
  static HOItem from(const QJsonValue &entry);
};

struct HOLine {
  QString name;
  qint64 qty = 1;
  qint64 amount = 0; // the line total
  QStringList mods;

  static HOLine from(const QJsonValue &entry);
};

struct HOSale {
  QString id;
  QString receiptNo;
  QString outletId;
  QString outlet;
  QString kind;
  QString pay; // "cash", "svc" or "room"
  QString status;
  std::optional<QString> footer;
  std::optional<QString> svc;
  std::optional<QString> ref;
  std::optional<QString> room;
  std::optional<QString> guest;
  std::optional<QString> table;
  std::optional<QString> note;
  std::optional<QString> voidReason;
  std::optional<QString> who;
  std::optional<QString> hotelName;
  std::optional<QString> hotelPhone;
  std::optional<QString> hotelAddress;
  std::optional<QDateTime> createdAt;
  QList<HOLine> lines;
  qint64 total = 0;
  qint64 depositUsed = 0;
  std::optional<qint64> received;
  bool outside = false;

  bool isVoid() const { return status == QLatin1String("void"); }
  static HOSale from(const QJsonValue &entry);
};

struct HOAppt {
  QString id;
  QString time;
  QString guest;
  QString item;
  QString status; // "booked" or "done"
  std::optional<QString> room;
  std::optional<QString> stayId;
  std::optional<QString> note;
  qint64 duration = 30;
  qint64 price = 0;
  qint64 deposit = 0;

  static HOAppt from(const QJsonValue &entry);
};

// A guest in house a sale can be charged to.
struct HOStay {
  QString stayId;
  QString room;
  QString guest;
};

// An employee with their role at each outlet ("cashier", "provider", "manager").
struct HOEmp {
  QString id;
  QString name;
  QMap<QString, QString> roles; // outlet id -> role
};

// A cashier shift of one outlet, or the cashier's statement of one day.
struct HOShift {
  QString id;
  QString outlet;
  QString who;
  QDateTime openedAt;
  QDateTime printedAt;
  std::optional<QDateTime> closedAt; // none while open
  qint64 count = 0;
  qint64 voided = 0;
  qint64 total = 0;
  qint64 cash = 0;
  qint64 cashCount = 0;
  qint64 outside = 0;
  qint64 outsideCount = 0;
  qint64 svc = 0;
  qint64 room = 0;
  qint64 roomCount = 0;
  QList<QJsonObject> bySvc;
  QList<QJsonObject> rooms;
  std::optional<QString> schedStart;
  std::optional<QString> schedEnd;
  qint64 lateMin = 0;
  qint64 earlyMin = 0;
  qint64 shiftCount = 0;
  QList<QJsonObject> parts;

  static HOShift from(const QJsonValue &entry);
};

// The sales of one outlet or of all the user's outlets over a period. The
// amounts inside the lists stay as the backend sent them.
struct HOReport {
  qint64 total = 0;
  qint64 count = 0;
  qint64 voided = 0;
  qint64 cash = 0;
  qint64 svc = 0;
  qint64 room = 0;
  qint64 deposit = 0;
  qint64 outside = 0;
  qint64 outsideCount = 0;
  QList<QJsonObject> byOutlet;
  QList<QJsonObject> bySvc;
  QList<QJsonObject> byStaff;
  QList<QJsonObject> topItems;
  QList<QJsonObject> rows;

  static HOReport from(const QJsonValue &reply);
};
