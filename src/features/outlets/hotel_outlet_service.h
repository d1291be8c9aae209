#pragma once

#include "features/outlets/outlet_records.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

// The one gateway of the outlet screens to the backend: every operation calls
// one remote procedure and reads its reply into the outlet records. Outlets
// keep nothing on the device, so every operation needs the network; prices,
// totals, numbers, postings and report sums are the backend's. Failures pass
// to the caller, which shows err() of them.
class HotelOutletService {
public:
  HotelOutletService() = delete;

  // No outlet call may hang a screen longer than this.
  static constexpr std::chrono::milliseconds kLimit{30000};

  // --- outlets and access
  static QCoro::Task<HOutletList> list(QString pid);
  struct OutletEdit {
    std::optional<QString> id; // none: a new outlet
    QString name;
    QString code;
    QString kind;
    QString icon;
    QString color;
    std::optional<QString> treasuryId; // none: the main reception cash box
    std::optional<QString> footer;
    bool active = true;
    bool autoTreasury = false; // make a cash box named after the outlet
  };
  struct Saved {
    QString id;
    std::optional<QString> note;
    bool treasuryMade = false;
  };
  static QCoro::Task<Saved> saveOutlet(QString pid, OutletEdit outlet);
  static QCoro::Task<void> setSvc(QString pid, QSet<QString> off);
  static QCoro::Task<QList<HOEmp>> staffList(QString pid);
  // A null role takes the employee's access to the outlet away.
  static QCoro::Task<void> staffSet(QString outletId, QString employeeId,
                                    std::optional<QString> role);
  static QCoro::Task<void> setMods(QString outletId, QStringList mods);

  // --- catalogue
  // Items the backend marks deleted are left out.
  static QCoro::Task<QList<HOItem>> items(QString outletId);
  struct ItemEdit {
    std::optional<QString> id; // none: a new item
    QString category;
    QString name;
    QString emoji;
    QString description;
    qint64 price = 0;
    std::optional<qint64> duration;
    bool active = true;
  };
  static QCoro::Task<void> saveItem(QString outletId, ItemEdit item);
  static QCoro::Task<void> deleteItem(QString itemId);
  // How many items went with the category.
  static QCoro::Task<qint64> deleteCategory(QString outletId, QString category);
  struct MenuItem {
    QString name;
    QString emoji;
    QString description;
  };
  struct MenuCategory {
    QString category;
    QList<MenuItem> items;
  };
  // How many items were made.
  static QCoro::Task<qint64> importMenu(QString outletId, QList<MenuCategory> cats);

  // --- selling
  // The guests in house, by room number.
  static QCoro::Task<QList<HOStay>> inhouse(QString pid);
  struct CartItem {
    QString id;
    QStringList mods;
    qint64 qty = 1;
  };
  struct SaleAsk {
    QString pay = QStringLiteral("cash"); // "cash", "svc" or "room"
    std::optional<QString> svc;
    std::optional<QString> ref;
    std::optional<QString> stay;
    QString table;
    QString note;
    std::optional<qint64> received; // the cash handed over, when typed
    bool outside = false;
    std::optional<QString> guest;
  };
  static QCoro::Task<HOSale> sale(QString outletId, QList<CartItem> items, SaleAsk ask);
  static QCoro::Task<HOSale> saleGet(QString saleId);
  static QCoro::Task<QList<HOSale>> salesList(QString outletId, QDate day);
  static QCoro::Task<void> voidSale(QString saleId, QString reason);

  // --- cashier shifts
  // None when no shift is open.
  static QCoro::Task<std::optional<HOShift>> shiftCurrent(QString outletId);
  static QCoro::Task<HOShift> shiftOpen(QString outletId);
  static QCoro::Task<HOShift> shiftClose(QString outletId);
  static QCoro::Task<HOShift> shiftDay(QString outletId);
  static QCoro::Task<QList<HOShift>> shiftList(QString outletId);

  // --- report (no outlet: every outlet the user may see)
  static QCoro::Task<HOReport> report(QString pid, QDate from, QDate to,
                                      std::optional<QString> outletId = std::nullopt);

  // --- appointments
  static QCoro::Task<QList<HOAppt>> appts(QString outletId, QDate day);
  struct ApptAsk {
    QDate date;
    qint64 deposit = 0;
    QString guest;
    QString itemId;
    QString note;
    std::optional<QString> stayId;
    QString time;
  };
  static QCoro::Task<void> apptSave(QString outletId, ApptAsk appt);
  struct Payment {
    QString pay = QStringLiteral("cash");
    std::optional<qint64> received;
    std::optional<QString> ref;
    std::optional<QString> svc;
  };
  static QCoro::Task<HOSale> apptFinish(QString apptId, Payment payment);
  static QCoro::Task<void> apptCancel(QString apptId, bool refund);

  // The sentence an outlet screen shows for a failure.
  static QString err(std::exception_ptr error);
  // The failure's own text on one line (line breaks as spaces), at most 220
  // characters; err() when it has none. For "could not print" messages.
  static QString errLine(std::exception_ptr error);
};
