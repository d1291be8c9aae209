#include "standin_rows.h"

#include "http_server.h"
#include "standin_caller.h"
#include "standin_store.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

#include <memory>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

QString str(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// Written by the hotel procedures alone: their rules (numbering, balances,
// an approved payroll staying as it is) hold only if nothing else writes them.
const QSet<QString> kProcedureTables{
    u"hotel_outlet_sales"_s,       u"hotel_outlet_shifts"_s,     u"hotel_shifts"_s,
    u"hotel_outlet_appointments"_s, u"hotel_payroll_runs"_s,     u"hotel_payroll_lines"_s,
    u"hotel_payroll_policy"_s,     u"hotel_leaves"_s,            u"hotel_treasuries"_s,
    u"hotel_treasury_moves"_s,     u"hotel_treasury_transfers"_s, u"hotel_treasury_counts"_s,
    u"hotel_treasury_staff"_s,     u"hotel_custody_advances"_s,  u"hotel_custody_grantors"_s,
    u"hotel_assets"_s,             u"hotel_asset_assignments"_s,  u"hotel_ical_feeds"_s,
    u"hotel_ical_blocks"_s,        u"hotel_ical_log"_s};

const QSet<QString> kPayrollTables{u"hotel_payroll_runs"_s, u"hotel_payroll_lines"_s,
                                   u"hotel_payroll_policy"_s, u"hotel_leaves"_s};

// The pay columns of a salary file.
const QStringList kPayColumns{u"salary"_s, u"base"_s, u"housing"_s, u"transport"_s, u"other"_s};
const QString kProfiles = u"hotel_staff_profiles"_s;

// The hotel's own row carries what the marketplace decides: its commission,
// its review (status and reason), its answer window and whose hotel it is.
const QStringList kMarketplaceColumns{u"commission_rate"_s, u"status"_s,     u"status_reason"_s,
                                      u"answer_window"_s,   u"account_id"_s, u"id"_s};
// A booking is the marketplace's row: the hotel answers it through its
// procedures (reject, cancel with the refund). The one write the program
// makes through the table road is the acceptance, a request waiting for the
// hotel's answer turned "confirmed"; the desk offers it to whoever runs it.
const QStringList kAwaitingAnswer{u"pending"_s, u"not_confirmed_by_provider"_s};

// A value as the row holds it: absent and null alike.
QJsonValue held(const QJsonObject *row, const QString &column) {
  const QJsonValue v = row ? row->value(column) : QJsonValue();
  return v.isUndefined() ? QJsonValue() : v;
}

bool changes(const QJsonObject *before, const QJsonObject *after, const QString &column) {
  return held(before, column) != held(after, column);
}

class Rules {
public:
  Rules(const Store &store, const QString &uid) : store_(store), uid_(uid) {}

  // The hotel a row belongs to; empty for a row of no hotel.
  QString hotelOf(const QString &table, const QJsonObject &row) const {
    if (table == "providers"_L1 || table == "hotel_payroll_policy"_L1) return str(row, "id");
    const QString pid = str(row, "provider_id");
    if (!pid.isEmpty()) return pid;
    const auto parent = [&](const QString &t, const char *column) {
      const QString key = t + u'\n' + str(row, column);
      auto it = parents_.find(key);
      if (it == parents_.end()) {
        const auto p = rowById(store_, t, str(row, column));
        it = parents_.insert(key, p ? str(*p, "provider_id") : QString());
      }
      return *it;
    };
    if (!str(row, "stay_id").isEmpty()) return parent(u"hotel_stays"_s, "stay_id");
    if (table == "hotel_journal_lines"_L1) return parent(u"hotel_journal_entries"_s, "entry_id");
    return {};
  }

  // The row is about the caller: their own account, role, profile or leave.
  bool aboutCaller(const QString &table, const QJsonObject &row) const {
    if (table == "providers"_L1) return str(row, "account_id") == uid_;
    if (table == "provider_employees"_L1) return str(row, "id") == uid_;
    return str(row, "employee_id") == uid_;
  }

  const std::optional<HotelMember> &member(const QString &pid) const {
    auto it = members_.find(pid);
    if (it == members_.end()) it = members_.insert(pid, hotelMember(store_, uid_, pid));
    return *it;
  }

  bool may(const QString &pid, const QString &right) const {
    const QString key = pid + u'\n' + right;
    auto it = rights_.find(key);
    if (it == rights_.end()) {
      const auto &m = member(pid);
      it = rights_.insert(key, m && memberMay(store_, *m, right));
    }
    return *it;
  }

  bool visible(const QString &table, const QJsonObject &row) const {
    const QString pid = hotelOf(table, row);
    if (pid.isEmpty() || aboutCaller(table, row)) return true;
    if (!member(pid)) return false;
    return !kPayrollTables.contains(table) || may(pid, u"pay_staff"_s);
  }

  QJsonObject shown(const QString &table, const QJsonObject &row) const {
    if (table != kProfiles || aboutCaller(table, row) || seesPay(hotelOf(table, row))) return row;
    QJsonObject out = row;
    for (const QString &c : kPayColumns)
      out.remove(c);
    return out;
  }

  void writable(const QString &table, const QJsonObject *before, const QJsonObject *after) const {
    if (kProcedureTables.contains(table))
      deny(u"permission denied for table %1"_s.arg(table));
    for (const QJsonObject *row : {before, after}) {
      if (!row) continue;
      const QString pid = hotelOf(table, *row);
      if (pid.isEmpty()) continue;
      // A new hotel is its owner's to make.
      if (table == "providers"_L1 && !before && str(*row, "account_id") == uid_) continue;
      if (!member(pid)) throw rowRuleRefusal(table);
    }
    tableRule(table, before, after);
    if (table == kProfiles && after) {
      for (const QString &c : kPayColumns)
        if (after->value(c) != (before ? before->value(c) : QJsonValue(QJsonValue::Undefined)) &&
            !seesPay(hotelOf(table, *after)))
          deny(u"ملفات الرواتب لمن يملك صلاحية الرواتب."_s);
    }
  }

private:
  bool seesPay(const QString &pid) const {
    return may(pid, u"pay_staff"_s) || may(pid, u"set"_s);
  }

  // The right each table's screen checks before it offers the write.
  void tableRule(const QString &table, const QJsonObject *before, const QJsonObject *after) const {
    const QString pid = hotelOf(table, after ? *after : *before);
    if (table == "bookings"_L1) {
      QStringList columns = before ? before->keys() : QStringList();
      if (after) columns += after->keys();
      columns.removeDuplicates();
      for (const QString &c : std::as_const(columns)) {
        if (c == "updated_at"_L1 || !changes(before, after, c)) continue;
        const bool accepting = c == "status"_L1 && before && after &&
                               kAwaitingAnswer.contains(str(*before, "status")) &&
                               str(*after, "status") == "confirmed"_L1;
        if (!accepting) deny(u"حجز المنصة يُرفض أو يُلغى من إجراءاته، ولا يتغيّر مبلغه."_s);
      }
    } else if (table == "providers"_L1) {
      // A new hotel names itself and its owner, and nothing of the marketplace's.
      for (const QString &c : kMarketplaceColumns)
        if ((before || (c != "id"_L1 && c != "account_id"_L1)) && changes(before, after, c))
          deny(u"العمولة واعتماد الفندق ومالكه تحددها المنصة."_s);
      if (before && !may(pid, u"set"_s))
        deny(u"بيانات الفندق يغيّرها المالك أو من له صلاحية الإعدادات."_s);
    } else if (table == "hotel_attendance_devices"_L1) {
      // The device tab: the owner and whoever holds the attendance right.
      if (!may(pid, u"att"_s)) deny(u"ليست لديك صلاحية إدارة الحضور."_s);
    } else if (table == "hotel_staff_jobs"_L1) {
      // Job titles and working hours: the staff page's owner and managers.
      const auto &m = member(pid);
      if (!m || !(m->owner || (m->hasRole("manager") && may(pid, u"set"_s))))
        deny(u"إدارة الموظفين للمالك والمدير."_s);
    }
  }

  const Store &store_;
  QString uid_;
  mutable QHash<QString, std::optional<HotelMember>> members_;
  mutable QHash<QString, bool> rights_;
  mutable QHash<QString, QString> parents_;
};

} // namespace

void procedureTablesBeforeRest(const QString &table, const HttpRequest &req) {
  if (req.method != "GET" && req.method != "HEAD" && kProcedureTables.contains(table))
    deny(u"permission denied for table %1"_s.arg(table));
}

RowRules hotelRowRules(const Store &store, const QString &uid) {
  const auto rules = std::make_shared<Rules>(store, uid);
  return RowRules{
      [rules](const QString &t, const QJsonObject &r) { return rules->visible(t, r); },
      [rules](const QString &t, const QJsonObject &r) { return rules->shown(t, r); },
      [rules](const QString &t, const QJsonObject *b, const QJsonObject *a) {
        rules->writable(t, b, a);
      },
      [uid](const QString &t, QJsonObject &row) {
        // Its author, as the program stamps its own copy: a day close names
        // whoever closed it instead.
        if (t != "hotel_day_closes"_L1 && !row.contains("created_by"_L1))
          row.insert(u"created_by"_s, uid);
      }};
}

} // namespace standin
