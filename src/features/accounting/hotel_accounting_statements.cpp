// The statements, computed from the loaded books on every call: nothing is
// cached, and every amount stays in whole thousandths.
#include "features/accounting/hotel_accounting_service.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Asked of every entry on every walk: compared as UTF-16 views, which is a
// plain memory compare, after the cheap length check.
bool counted(const HEntry &e) {
  const QStringView s = e.status;
  return (s.size() == 6 && s == u"posted") || (s.size() == 8 && s == u"reversed");
}

bool isYearClose(const HEntry &e) {
  const QStringView s = e.refType;
  return s.size() == 10 && s == u"year_close";
}

// Every counted line, in journal order, of the entries dated within the
// bounds (both included); drafts never count.
template <typename Fn>
void eachLine(const AcctBundle &books, std::optional<QDate> start, std::optional<QDate> end,
              Fn &&fn) {
  for (const HEntry &e : books.entries) {
    if (!counted(e)) continue;
    if (start && e.date < *start) continue;
    if (end && e.date > *end) continue;
    for (const HLine &l : e.lines)
      fn(e, l);
  }
}

// The place of a line's account in the chart, -1 for an id the chart lacks.
// Loaded lines share their account's id text, so a look-up is by the text's
// address in a small direct-mapped table; an address met for the first time
// (or pushed out) is looked up by its value.
class AccountIndex {
public:
  explicit AccountIndex(const AcctBundle &books) {
    byId_.reserve(books.accounts.size());
    // The first account of an id stands for it, as in AcctBundle::byId.
    for (qsizetype i = 0; i < books.accounts.size(); ++i)
      if (!byId_.contains(books.accounts[i].id)) byId_.insert(books.accounts[i].id, int(i));
  }
  int of(const QString &id) {
    const auto at = reinterpret_cast<quintptr>(id.constData());
    Slot &slot = slots_[(at >> 4) % kSlots];
    if (slot.at != at) slot = {at, byId_.value(id, -1)};
    return slot.index;
  }

private:
  static constexpr size_t kSlots = 4096;
  struct Slot {
    quintptr at = 0;
    int index = -1;
  };
  QHash<QString, int> byId_;
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

// Per account of the chart (in the chart's order): the sum of `value` over
// the counted lines within the bounds that `take` accepts.
template <typename Take, typename Value>
std::vector<qint64> sums(const AcctBundle &books, std::optional<QDate> start,
                         std::optional<QDate> end, Take &&take, Value &&value) {
  AccountIndex index(books);
  std::vector<qint64> out(size_t(books.accounts.size()), 0);
  eachLine(books, start, end, [&](const HEntry &e, const HLine &l) {
    if (!take(e)) return;
    const int i = index.of(l.accountId);
    if (i >= 0) out[size_t(i)] += value(l);
  });
  return out;
}

// Credits minus debits per account over a period, year closes left out.
std::vector<qint64> creditNet(const AcctBundle &books, QDate start, QDate end) {
  return sums(
      books, start, end, [](const HEntry &e) { return !isYearClose(e); },
      [](const HLine &l) { return l.credit - l.debit; });
}

// The chart's places in code order.
QList<int> byCode(const AcctBundle &books) {
  QList<int> sorted;
  sorted.reserve(books.accounts.size());
  for (qsizetype i = 0; i < books.accounts.size(); ++i)
    sorted << int(i);
  std::stable_sort(sorted.begin(), sorted.end(), [&books](int a, int b) {
    return books.accounts[a].code < books.accounts[b].code;
  });
  return sorted;
}

qint64 sumOf(const QList<PlLine> &lines, bool prev) {
  qint64 s = 0;
  for (const PlLine &l : lines)
    s += prev ? l.prev : l.cur;
  return s;
}

} // namespace

QList<TbRow> HotelAccountingService::trialBalance(const AcctBundle &books) {
  AccountIndex index(books);
  std::vector<std::pair<qint64, qint64>> sum(size_t(books.accounts.size()));
  eachLine(books, std::nullopt, std::nullopt, [&](const HEntry &, const HLine &l) {
    const int i = index.of(l.accountId);
    if (i < 0) return;
    sum[size_t(i)].first += l.debit;
    sum[size_t(i)].second += l.credit;
  });
  QList<TbRow> rows;
  for (const int i : byCode(books)) {
    const auto [d, c] = sum[size_t(i)];
    if (d == c) continue;
    rows << TbRow{books.accounts[i], d > c ? d - c : 0, c > d ? c - d : 0};
  }
  return rows;
}

QList<LedgerRow> HotelAccountingService::ledger(const AcctBundle &books, const HAccount &account,
                                                std::optional<QDate> start) {
  const bool debitNature = account.debitNature();
  const auto moves = [debitNature](const HLine &l) {
    return debitNature ? l.debit - l.credit : l.credit - l.debit;
  };
  // Lines carry their account's id text: equality is told once per text.
  constexpr size_t kSlots = 4096;
  std::vector<std::pair<quintptr, bool>> same(kSlots, {0, false});
  const auto mine = [&](const QString &id) {
    const auto at = reinterpret_cast<quintptr>(id.constData());
    auto &slot = same[(at >> 4) % kSlots];
    if (slot.first != at) slot = {at, id == account.id};
    return slot.second;
  };
  // One walk in journal order: lines dated before the start make the opening
  // balance, the others the rows.
  qint64 opening = 0;
  QList<std::pair<const HEntry *, const HLine *>> moved;
  eachLine(books, std::nullopt, std::nullopt, [&](const HEntry &e, const HLine &l) {
    if (!mine(l.accountId)) return;
    if (start && e.date < *start)
      opening += moves(l);
    else
      moved.append({&e, &l});
  });
  QList<LedgerRow> rows;
  rows.reserve(moved.size() + 1);
  qint64 balance = 0;
  if (start) {
    balance = opening;
    rows << LedgerRow{nullptr, 0, 0, balance};
  }
  for (const auto &[e, l] : moved) {
    balance += moves(*l);
    rows.append(LedgerRow{e, l->debit, l->credit, balance});
  }
  return rows;
}

IncomeStatement HotelAccountingService::incomeStatement(const AcctBundle &books, QDate start,
                                                        QDate end) {
  const std::vector<qint64> net = creditNet(books, start, end);
  IncomeStatement out;
  for (const int i : byCode(books)) {
    const HAccount &a = books.accounts[i];
    const qint64 n = net[size_t(i)];
    if (n == 0) continue;
    if (a.type == QLatin1String("rev")) {
      out.rev << StatementRow{a.code, a.name, n};
      out.revTotal += n;
    } else if (a.type == QLatin1String("exp")) {
      out.exp << StatementRow{a.code, a.name, -n};
      out.expTotal += -n;
    }
  }
  out.net = out.revTotal - out.expTotal;
  return out;
}

BalanceSheet HotelAccountingService::balanceSheet(const AcctBundle &books, QDate end) {
  const std::vector<qint64> b = sums(
      books, std::nullopt, end, [](const HEntry &) { return true; },
      [](const HLine &l) { return l.debit - l.credit; });
  BalanceSheet out;
  for (const int i : byCode(books)) {
    const HAccount &a = books.accounts[i];
    const qint64 v = b[size_t(i)];
    if (v == 0) continue;
    if (a.type == QLatin1String("asset")) {
      out.assets << StatementRow{a.code, a.name, v};
      out.aTotal += v;
    } else if (a.type == QLatin1String("liab")) {
      out.liab << StatementRow{a.code, a.name, -v};
      out.lTotal += -v;
    } else if (a.type == QLatin1String("equity")) {
      out.equity << StatementRow{a.code, a.name, -v};
      out.eTotal += -v;
    } else {
      out.profit += -v;
    }
  }
  if (out.profit != 0) {
    out.equity << StatementRow{QStringLiteral("3999"), QStringLiteral("أرباح/خسائر الفترة الحالية"),
                               out.profit};
    out.eTotal += out.profit;
  }
  return out;
}

DetailedPl HotelAccountingService::detailedProfit(const AcctBundle &books, QDate start, QDate end,
                                                  QDate prevStart, QDate prevEnd) {
  const std::vector<qint64> cur = creditNet(books, start, end);
  const std::vector<qint64> prev = creditNet(books, prevStart, prevEnd);
  DetailedPl out;
  for (const int i : byCode(books)) {
    const HAccount &a = books.accounts[i];
    const qint64 c = cur[size_t(i)];
    const qint64 p = prev[size_t(i)];
    if (c == 0 && p == 0) continue;
    if (a.type == QLatin1String("rev")) {
      if (a.isContra)
        out.deduct << PlLine{a.code, a.name, -c, -p};
      else
        out.rev << PlLine{a.code, a.name, c, p};
    } else if (a.type == QLatin1String("exp")) {
      const PlLine line{a.code, a.name, -c, -p};
      if (a.code.startsWith(QLatin1String("506")))
        out.cogs << line;
      else if (a.code.startsWith(QLatin1String("504")) || a.code == QLatin1String("5090"))
        out.fees << line;
      else
        out.opex << line;
    }
  }
  return out;
}

DateRange HotelAccountingService::previousRange(QDate start, QDate end) {
  const qint64 days = start.daysTo(end) + 1;
  const QDate prevEnd = start.addDays(-1);
  return {prevEnd.addDays(-(days - 1)), prevEnd};
}

qint64 DetailedPl::grossRev(bool prev) const {
  return sumOf(rev, prev);
}
qint64 DetailedPl::deductTotal(bool prev) const {
  return sumOf(deduct, prev);
}
qint64 DetailedPl::netRev(bool prev) const {
  return grossRev(prev) - deductTotal(prev);
}
qint64 DetailedPl::cogsTotal(bool prev) const {
  return sumOf(cogs, prev);
}
qint64 DetailedPl::grossProfit(bool prev) const {
  return netRev(prev) - cogsTotal(prev);
}
qint64 DetailedPl::opexTotal(bool prev) const {
  return sumOf(opex, prev);
}
qint64 DetailedPl::operatingProfit(bool prev) const {
  return grossProfit(prev) - opexTotal(prev);
}
qint64 DetailedPl::feesTotal(bool prev) const {
  return sumOf(fees, prev);
}
qint64 DetailedPl::netProfit(bool prev) const {
  return operatingProfit(prev) - feesTotal(prev);
}
