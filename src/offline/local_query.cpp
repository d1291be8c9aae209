#include "offline/local_query.h"

#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/read_apart.h"
#include "offline/table_catalogue.h"
#include "offline/value_rules.h"
#include "platform/backend/backend_error.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace {
// Main thread only: queries are started and run on the event loop.
int queriesInFlight = 0;

enum class Op { Select, Insert, Update, Upsert, Delete };
enum class Shape { None, Single, Maybe };

const QString kId = QStringLiteral("id");

bool isNullish(const QJsonValue &v) {
  return v.isNull() || v.isUndefined();
}

// ---- Filters ----

using FilterOp = BackendFilter::Op;

// A BackendFilter prepared for checking many rows.
struct Filter {
  FilterOp op = FilterOp::Eq;
  bool negated = false;
  // A negated operator the backend does not know: no row passes.
  bool never = false;
  QString column;
  QJsonValue value;
  QJsonArray list;
  // The compared value of a range filter, prepared once, not for every row.
  std::optional<ValueRules::SortKey> key;
  // For a long In list: the text forms of its non-null values, so a text
  // cell is checked by one lookup instead of a pass over the list.
  std::shared_ptr<const QSet<QString>> texts;

  // A range filter that keeps rows inside its bound: checked first, as it
  // drops many rows.
  bool bound() const { return key && !negated; }
};

Filter compile(const BackendFilter &given) {
  Filter f;
  f.op = given.op;
  f.negated = given.negated;
  f.column = given.column;
  f.value = given.value;
  if (f.op == FilterOp::In) {
    f.list = f.value.toArray();
    if (f.list.size() > 8) {
      QSet<QString> texts;
      texts.reserve(f.list.size());
      for (const QJsonValue &x : std::as_const(f.list))
        if (!isNullish(x)) texts.insert(ValueRules::textForm(x));
      f.texts = std::make_shared<const QSet<QString>>(std::move(texts));
    }
  }
  if (f.op == FilterOp::Gt || f.op == FilterOp::Gte || f.op == FilterOp::Lt ||
      f.op == FilterOp::Lte)
    f.key = ValueRules::SortKey::of(f.value);
  return f;
}

// Order of a cell against the filter's prepared value.
int compared(const QJsonValue &v, const Filter &f) {
  return ValueRules::compare(ValueRules::SortKey::of(v), *f.key);
}

// The filter's operator on one cell, before any negation.
bool holds(const Filter &f, const QJsonValue &v) {
  switch (f.op) {
  case FilterOp::Eq:
    return ValueRules::equals(v, f.value);
  case FilterOp::Neq:
    return !ValueRules::equals(v, f.value);
  case FilterOp::Gt:
    return !isNullish(v) && compared(v, f) > 0;
  case FilterOp::Gte:
    return !isNullish(v) && compared(v, f) >= 0;
  case FilterOp::Lt:
    return !isNullish(v) && compared(v, f) < 0;
  case FilterOp::Lte:
    return !isNullish(v) && compared(v, f) <= 0;
  case FilterOp::In:
    // A cell that is neither null nor a number equals a value exactly when
    // their text forms match (ValueRules::equals).
    if (f.texts && !isNullish(v) && !v.isDouble())
      return f.texts->contains(ValueRules::textForm(v));
    return std::any_of(f.list.begin(), f.list.end(),
                       [&](const QJsonValue &x) { return ValueRules::equals(v, x); });
  case FilterOp::Is:
    // Only "is null" reaches the local store: nullness alone is compared.
    return isNullish(v) == isNullish(f.value);
  }
  return true;
}

// The same for a cell of a read by column; text, the filter's value when it
// is a text, compares a text cell without making a JSON value of it.
bool holds(const Filter &f, const QVariant &cell, const std::optional<QString> &text) {
  if (cell.typeId() == QMetaType::QString) {
    const QString &cellText = *static_cast<const QString *>(cell.constData());
    if (text && (f.op == FilterOp::Eq || f.op == FilterOp::Neq))
      return (cellText == *text) == (f.op == FilterOp::Eq);
    if (f.op == FilterOp::In && f.texts) return f.texts->contains(cellText);
  }
  return holds(f, ColumnTable::json(cell));
}

bool passes(const Filter &f, const Row &row) {
  if (f.never) return false;
  return holds(f, row.value(f.column)) != f.negated;
}

// A filter as the outbox keeps it: [op, column, value], or for a negated one
// ["not", column, value, op].
QJsonArray storedForm(const BackendFilter &f) {
  const QString op = BackendFilter::opText(f.op);
  if (f.negated) return QJsonArray{QStringLiteral("not"), f.column, f.value, op};
  return QJsonArray{op, f.column, f.value};
}

// ---- Write rules of the backend, applied locally (each table's from the catalogue) ----

QString nowIso() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Values the backend would generate, for the ones the caller left out (or null).
Row generatedFor(const TableEntry &t, const Row &row) {
  Row g;
  const auto lacks = [&](const QString &c) { return isNullish(row.value(c)); };
  if (t.generatesId && lacks(kId))
    g.insert(kId, QUuid::createUuid().toString(QUuid::WithoutBraces));
  for (const QString &c : t.stampedAt)
    if (lacks(c)) g.insert(c, nowIso());
  return g;
}

Row localDefaults(const TableEntry &t) {
  if (t.todayDefaults.isEmpty()) return t.defaults;
  Row r = t.defaults;
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  for (const QString &c : t.todayDefaults)
    r.insert(c, today);
  return r;
}

Row merged(Row base, const Row &over) {
  for (auto it = over.begin(); it != over.end(); ++it)
    base.insert(it.key(), it.value());
  return base;
}

// Defaults, then the caller's values, then what was generated for the ones it
// left out; the signed-in user in the table's user column.
Row newRowOf(const TableEntry &t, const Row &row, const Row &generated) {
  Row r = merged(merged(localDefaults(t), row), generated);
  const QString uid = OfflineClient::currentUserId();
  if (!uid.isEmpty() && !t.userColumn.isEmpty()) {
    const bool fill =
        t.userFillsNull ? isNullish(r.value(t.userColumn)) : !r.contains(t.userColumn);
    if (fill) r.insert(t.userColumn, uid);
  }
  return r;
}

// "Same" for the unique constraints: same kind and same value.
bool same(const QJsonValue &a, const QJsonValue &b) {
  if (isNullish(a) || isNullish(b)) return isNullish(a) && isNullish(b);
  return a.type() == b.type() && a == b;
}

[[noreturn]] void refuse(const QString &code, const QString &message) {
  throw BackendError(message, code);
}

QDate rangeDate(const TableConstraint &c, const QJsonValue &v, const QString &column) {
  const QString t = ValueRules::textForm(v);
  const QDate d =
      t.size() >= 10 ? QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")) : QDate();
  if (!d.isValid()) throw LocalFormatError(c.message.arg(column, t));
  return d;
}

// No other document of the table with the same scope holds the same value.
void checkUnique(const TableEntry &t, const TableConstraint &c, const Row &row,
                 const std::function<bool(const Row &)> &isSelf) {
  const QJsonValue scope = row.value(c.scope);
  const QJsonValue val = row.value(c.column);
  const QString valText = c.asText ? ValueRules::textForm(val) : QString();
  // Only documents with an equal text can match; a null compared as the text
  // "null" may meet the text "null", so that case looks at every document.
  const bool scanAll = c.asText && valText == QLatin1String("null");
  for (const Row &doc :
       scanAll ? LocalDb::all(t.name) : LocalDb::allWhere(t.name, c.column, QJsonArray{val})) {
    const bool hit = c.asText ? ValueRules::textForm(doc.value(c.column)) == valText
                              : same(doc.value(c.column), val);
    if (hit && same(doc.value(c.scope), scope) && !isSelf(doc))
      refuse(QStringLiteral("23505"),
             QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(c.name));
  }
}

// The documents of the row's group whose dates may meet the row's: those that
// start before it ends and end after it starts, each bound widened by a day so
// that a date written with a time or a zone is still met; the caller checks the
// dates as read. A row whose own dates are unreadable meets the whole group.
Rows overlapCandidates(const TableEntry &t, const TableConstraint &c, const Row &row,
                       const QJsonValue &group) {
  std::optional<std::pair<QDate, QDate>> mine;
  try {
    mine = {rangeDate(c, row.value(c.from), c.from), rangeDate(c, row.value(c.to), c.to)};
  } catch (const LocalFormatError &) {
    return LocalDb::allWhere(t.name, c.column, QJsonArray{group});
  }
  using Op = BackendFilter::Op;
  const QJsonValue startsBefore = mine->second.addDays(1).toString(Qt::ISODate);
  const QJsonValue endsAfter = mine->first.addDays(-1).toString(Qt::ISODate);
  return LocalDb::candidates(t.name, {{Op::Eq, c.column, group, false},
                                      {Op::Lt, c.from, startsBefore, false},
                                      {Op::Gt, c.to, endsAfter, false}});
}

// No other taking-part document with the same value overlaps the row's dates.
void checkNoOverlap(const TableEntry &t, const TableConstraint &c, const Row &row,
                    const std::function<bool(const Row &)> &isSelf) {
  const QJsonValue group = row.value(c.column);
  if (isNullish(group) || !c.applies(row)) return;
  std::optional<std::pair<QDate, QDate>> mine;
  for (const Row &doc : overlapCandidates(t, c, row, group)) {
    if (!same(doc.value(c.column), group) || !c.applies(doc) || isSelf(doc)) continue;
    if (!mine)
      mine = {rangeDate(c, row.value(c.from), c.from), rangeDate(c, row.value(c.to), c.to)};
    const QDate from = rangeDate(c, doc.value(c.from), c.from);
    const QDate to = rangeDate(c, doc.value(c.to), c.to);
    if (mine->first < to && from < mine->second)
      refuse(
          QStringLiteral("23P01"),
          QStringLiteral("conflicting key value violates exclusion constraint \"%1\"").arg(c.name));
  }
}

// The constraints the backend would check, against every other document of the table.
void checkConstraints(const TableEntry &t, const Row &row, const std::optional<QString> &selfKey) {
  if (t.constraints.isEmpty()) return;
  const std::function<bool(const Row &)> isSelf = [&](const Row &doc) {
    return selfKey && keyOf(t.keyColumns, doc) == *selfKey;
  };
  for (const TableConstraint &c : t.constraints) {
    switch (c.kind) {
    case TableConstraint::Kind::Unique:
      checkUnique(t, c, row, isSelf);
      break;
    case TableConstraint::Kind::Check:
      if (!c.holds(row)) refuse(c.code, c.message);
      break;
    case TableConstraint::Kind::NoOverlap:
      checkNoOverlap(t, c, row, isSelf);
      break;
    }
  }
}

void afterWrite(const TableEntry &t, const std::optional<Row> &previous, const Row &written) {
  for (const AfterWrite &rule : t.afterWrite)
    rule(previous, written);
}

// ---- Shaping ----

QStringList columnNames(const QString &list) {
  QStringList out;
  int depth = 0;
  QString part;
  const auto flush = [&] {
    QString p = part.trimmed();
    if (const auto paren = p.indexOf(QLatin1Char('(')); paren >= 0) p = p.left(paren).trimmed();
    out << p;
    part.clear();
  };
  for (const QChar c : list) {
    if (c == QLatin1Char('(')) ++depth;
    if (c == QLatin1Char(')')) depth = qMax(0, depth - 1);
    if (c == QLatin1Char(',') && depth == 0)
      flush();
    else
      part += c;
  }
  flush();
  return out;
}
} // namespace

struct LocalQuery::Awaiter::State {
  QString table;
  Op op = Op::Select;
  QString columns = QStringLiteral("*");
  Rows values;
  std::optional<QString> onConflict;
  bool ignoreDuplicates = false;
  bool returning = false;
  QList<BackendFilter> asGiven; // the filters in the backend's vocabulary
  QJsonArray filterList;        // as the outbox keeps them
  std::vector<Filter> filters;
  QList<BackendOrder> orders;
  std::optional<int> limit;
  Shape shape = Shape::None;
  bool byColumn = false;
  // The action the write is one of (ActionTie); empty when it stands alone.
  QString action;
  // The columns of the state an update was made from (whenStill).
  QStringList conditions;
  // A read keeps the rows whose insert the backend refused or holds (withUnsent).
  bool withUnsent = false;

  bool started = false;
  bool done = false;
  // Run by runTogether: the batch holds the transaction and tells the write.
  bool batched = false;
  QueryResult result;
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiters;

  // The documents every filter passes, in the store's order. The store reads
  // only the documents its indexed columns say may pass; each is checked here
  // against every filter.
  Rows matched() const {
    if (filters.empty()) return LocalDb::all(table);
    const Rows docs = LocalDb::candidates(table, asGiven);
    // Range filters drop the most rows, so they are checked first; the
    // filters are independent, so the order changes no result.
    std::vector<const Filter *> checks;
    for (const Filter &f : filters)
      if (f.bound()) checks.push_back(&f);
    for (const Filter &f : filters)
      if (!f.bound()) checks.push_back(&f);
    Rows out;
    for (const Row &r : docs) {
      const bool ok =
          std::all_of(checks.begin(), checks.end(), [&](const Filter *f) { return passes(*f, r); });
      if (ok) out.append(r);
    }
    return out;
  }

  QueryResult shaped(Rows rows) const {
    const QString cols = columns.trimmed();
    if (!cols.isEmpty() && cols != QLatin1String("*")) {
      // Every shaped row starts as a copy of one with the columns all null and
      // fills its values by position, without searching its own keys.
      Row blank;
      for (const QString &n : columnNames(cols))
        blank.insert(n, QJsonValue());
      const QStringList keys = blank.keys();
      for (Row &r : rows) {
        // A row that already has exactly these columns is its own shape.
        if (r.size() == keys.size() && std::all_of(keys.cbegin(), keys.cend(),
                                                   [&](const QString &k) { return r.contains(k); }))
          continue;
        Row s = blank;
        auto out = s.begin();
        for (const QString &k : keys) {
          if (const auto it = r.constFind(k); it != r.constEnd()) {
            const QJsonValue v = it.value();
            out.value() = v;
          }
          ++out;
        }
        r = std::move(s);
      }
    }
    if (shape == Shape::None) return QueryResult(std::move(rows));
    if (!rows.isEmpty()) return QueryResult(rows.first());
    if (shape == Shape::Maybe) return {};
    throw BackendError(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                       QStringLiteral("PGRST116"));
  }

  // The positions of n rows in the query's order; value(i, k) is row i's
  // value of the k-th ordering column.
  std::vector<qsizetype>
  ordered(qsizetype n, const std::function<QJsonValue(qsizetype, qsizetype)> &value) const {
    // Each row's ordering values are prepared once, not at every comparison.
    struct Item {
      std::vector<std::optional<ValueRules::SortKey>> keys; // none: missing
      qsizetype row;
    };
    std::vector<Item> items;
    items.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
      Item it{{}, i};
      for (qsizetype k = 0; k < orders.size(); ++k) {
        const QJsonValue v = value(i, k);
        it.keys.push_back(isNullish(v) ? std::nullopt : std::optional(ValueRules::SortKey::of(v)));
      }
      items.push_back(std::move(it));
    }
    std::stable_sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
      for (qsizetype k = 0; k < orders.size(); ++k) {
        const auto &ka = a.keys[k], &kb = b.keys[k];
        if (!ka && !kb) continue;
        if (!ka || !kb) return bool(ka); // missing values last either way
        const int c = ValueRules::compare(*ka, *kb);
        if (c != 0) return orders[k].ascending ? c < 0 : c > 0;
      }
      return false;
    });
    std::vector<qsizetype> out;
    out.reserve(items.size());
    for (const Item &it : items)
      out.push_back(it.row);
    return out;
  }

  // The rows a read leaves out: inserted here, never recorded on the backend.
  QSet<QString> unsent() const {
    return withUnsent ? QSet<QString>() : LocalDb::unsentInserts(table);
  }

  QueryResult read() const {
    if (byColumn) return readColumns();
    Rows rows = matched();
    if (const QSet<QString> left = unsent(); !left.isEmpty())
      rows.removeIf([&left](const Row &r) {
        const QJsonValue id = r.value(QStringLiteral("id"));
        return id.isString() && left.contains(id.toString());
      });
    if (!orders.isEmpty()) {
      const auto order = ordered(
          rows.size(), [&](qsizetype i, qsizetype k) { return rows[i].value(orders[k].column); });
      Rows sorted;
      sorted.reserve(rows.size());
      for (const qsizetype i : order)
        sorted.append(rows[i]);
      rows = std::move(sorted);
    }
    if (limit && *limit >= 0 && *limit < rows.size()) rows.resize(*limit);
    return shaped(std::move(rows));
  }

  // A read of the selected columns by position (byColumn): the filters and
  // orders are checked on their columns, read beside the selected ones.
  QueryResult readColumns() const {
    if (columns.contains(QLatin1Char('*')))
      throw std::invalid_argument("a read by column needs its columns named");
    const QStringList shown = columnNames(columns.trimmed());
    QStringList names = shown;
    const auto column = [&names](const QString &c) {
      qsizetype i = names.indexOf(c);
      if (i < 0) {
        i = names.size();
        names << c;
      }
      return i;
    };
    std::vector<qsizetype> filterAt, orderAt;
    for (const Filter &f : filters)
      filterAt.push_back(column(f.column));
    for (const BackendOrder &o : orders)
      orderAt.push_back(column(o.column));
    const QSet<QString> left = unsent();
    const qsizetype idAt = left.isEmpty() ? -1 : column(QStringLiteral("id"));
    ColumnTable read = LocalDb::columns(table, asGiven, names);
    std::vector<std::optional<QString>> texts;
    for (const Filter &f : filters)
      texts.push_back(f.value.isString() ? std::optional(f.value.toString()) : std::nullopt);
    std::vector<qsizetype> kept;
    kept.reserve(size_t(read.size()));
    for (qsizetype r = 0; r < read.size(); ++r) {
      bool ok = true;
      for (size_t i = 0; ok && i < filters.size(); ++i) {
        const Filter &f = filters[i];
        ok = !f.never && holds(f, read.at(r, filterAt[i]), texts[i]) != f.negated;
      }
      if (ok && idAt >= 0) ok = !left.contains(read.at(r, idAt).toString());
      if (ok) kept.push_back(r);
    }
    const bool sorted = orders.isEmpty();
    if (!sorted) {
      const auto order = ordered(qsizetype(kept.size()), [&](qsizetype i, qsizetype k) {
        return ColumnTable::json(read.at(kept[size_t(i)], orderAt[size_t(k)]));
      });
      std::vector<qsizetype> byOrder;
      byOrder.reserve(kept.size());
      for (const qsizetype i : order)
        byOrder.push_back(kept[size_t(i)]);
      kept = std::move(byOrder);
    }
    if (limit && *limit >= 0 && size_t(*limit) < kept.size()) kept.resize(size_t(*limit));
    const qsizetype width = names.size(), shownWidth = shown.size();
    if (width == shownWidth && kept.size() == size_t(read.size()))
      return QueryResult(std::move(read));
    ColumnTable out;
    out.columns = shown;
    if (sorted) {
      // Rows kept in their order move down in place: no cell is copied.
      QVariant *cells = read.cells.data();
      qsizetype to = 0;
      for (const qsizetype r : kept)
        for (qsizetype c = 0; c < shownWidth; ++c)
          cells[to++] = std::move(cells[r * width + c]);
      read.cells.resize(to);
      out.cells = std::move(read.cells);
      return QueryResult(std::move(out));
    }
    out.cells.reserve(qsizetype(kept.size()) * shownWidth);
    for (const qsizetype r : kept)
      for (qsizetype c = 0; c < shownWidth; ++c)
        out.cells.append(read.at(r, c));
    return QueryResult(std::move(out));
  }

  void inTx(const std::function<void()> &fn) const {
    if (batched)
      fn();
    else
      LocalDb::tx(fn);
  }
  void told() const {
    if (!batched) OfflineClient::notifyLocalWrite();
  }

  // Outbox extra values with the write's action, when it has one.
  QJsonObject tied(QJsonObject extra = {}) const {
    if (!action.isEmpty()) extra.insert(Outbox::kActionKey, action);
    return extra;
  }

  // What the columns the changes set hold in the document, a missing one as null.
  static QJsonObject held(const Row &doc, const Row &changes) {
    QJsonObject was;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      const QJsonValue v = doc.value(it.key());
      was.insert(it.key(), v.isUndefined() ? QJsonValue(QJsonValue::Null) : v);
    }
    return was;
  }

  QueryResult written(Rows kept) const {
    return returning ? shaped(std::move(kept)) : QueryResult();
  }

  QueryResult insert() const {
    const TableEntry &t = TableCatalogue::of(table);
    Rows kept;
    inTx([&] {
      for (const Row &row : values) {
        const Row gen = generatedFor(t, row);
        const Row doc = newRowOf(t, row, gen);
        checkConstraints(t, doc, std::nullopt);
        LocalDb::put(table, keyOf(t.keyColumns, doc), doc);
        afterWrite(t, std::nullopt, doc);
        LocalDb::enqueue(table, QStringLiteral("insert"), merged(row, gen), {}, tied());
        kept << doc;
      }
    });
    told();
    return written(std::move(kept));
  }

  QueryResult update() const {
    const TableEntry &t = TableCatalogue::of(table);
    const Rows found = matched();
    if (!conditions.isEmpty() && found.isEmpty())
      refuse(Outbox::kStaleCode, QStringLiteral("تغيّر السجل في أثناء ذلك، فلم يُحفظ التغيير. "
                                                "افتحه من جديد وأعد المحاولة."));
    const Row &changes = values.isEmpty() ? Row() : values.first();
    QJsonObject extra = tied();
    if (!conditions.isEmpty())
      extra.insert(Outbox::kConditionKey, QJsonArray::fromStringList(conditions));
    else if (!action.isEmpty() && found.size() == 1)
      extra.insert(Outbox::kWasKey, held(found.first(), changes));
    Rows kept;
    inTx([&] {
      for (const Row &doc : found) {
        const Row changed = merged(doc, changes);
        const QString key = keyOf(t.keyColumns, doc);
        checkConstraints(t, changed, key);
        LocalDb::put(table, key, changed);
        afterWrite(t, doc, changed);
        kept << changed;
      }
      LocalDb::enqueue(table, QStringLiteral("update"), changes, filterList, extra);
    });
    told();
    return written(std::move(kept));
  }

  QueryResult upsert() const {
    const TableEntry &t = TableCatalogue::of(table);
    QStringList conflictCols;
    if (onConflict) {
      for (const QString &c : onConflict->split(QLatin1Char(',')))
        conflictCols << c.trimmed();
    } else {
      conflictCols = t.keyColumns;
    }
    // A skipped duplicate is skipped at the backend too: the row stored there
    // first (another device's) must not be overwritten by this one.
    QJsonObject extra = tied(QJsonObject{
        {QStringLiteral("onConflict"), onConflict ? QJsonValue(*onConflict) : QJsonValue()}});
    if (ignoreDuplicates) extra.insert(QStringLiteral("ignoreDuplicates"), true);
    Rows kept;
    inTx([&] {
      for (const Row &row : values) {
        std::optional<Row> existing;
        const QString &first = conflictCols.first();
        for (const Row &doc : LocalDb::allWhere(table, first, QJsonArray{row.value(first)})) {
          if (std::all_of(conflictCols.begin(), conflictCols.end(), [&](const QString &c) {
                return ValueRules::equals(doc.value(c), row.value(c));
              })) {
            existing = doc;
            break;
          }
        }
        if (!existing) {
          const Row gen = generatedFor(t, row);
          const Row doc = newRowOf(t, row, gen);
          checkConstraints(t, doc, std::nullopt);
          LocalDb::put(table, keyOf(t.keyColumns, doc), doc);
          LocalDb::enqueue(table, QStringLiteral("upsert"), merged(row, gen), {}, extra);
          kept << doc;
        } else if (!ignoreDuplicates) {
          const Row changed = merged(*existing, row);
          const QString key = keyOf(t.keyColumns, *existing);
          checkConstraints(t, changed, key);
          LocalDb::put(table, key, changed);
          LocalDb::enqueue(table, QStringLiteral("upsert"), row, {}, extra);
          kept << changed;
        }
      }
    });
    told();
    return written(std::move(kept));
  }

  QueryResult remove() const {
    const QStringList &keys = keyColumnsOf(table);
    const Rows found = matched();
    inTx([&] {
      for (const Row &doc : found)
        LocalDb::remove(table, keyOf(keys, doc));
      LocalDb::enqueue(table, QStringLiteral("delete"), QJsonValue::Null, filterList, tied());
    });
    told();
    return {};
  }

  QueryResult run() const {
    switch (op) {
    case Op::Insert:
      return insert();
    case Op::Update:
      return update();
    case Op::Upsert:
      return upsert();
    case Op::Delete:
      return remove();
    case Op::Select:
      break;
    }
    return read();
  }

  static void runAndResume(const std::shared_ptr<State> &st) {
    try {
      st->result = st->run();
    } catch (...) {
      st->error = std::current_exception();
    }
    st->done = true;
    --queriesInFlight;
    const auto waiting = std::move(st->waiters);
    st->waiters.clear();
    for (const auto h : waiting)
      h.resume();
  }
};

Rows QueryResult::rows() const {
  if (kind_ == Kind::Many) return rows_;
  if (kind_ == Kind::One) return Rows{row_};
  if (kind_ == Kind::Table) {
    Rows out;
    for (qsizetype r = 0; r < table_.size(); ++r) {
      Row row;
      for (qsizetype c = 0; c < table_.columns.size(); ++c)
        row.insert(table_.columns[c], ColumnTable::json(table_.at(r, c)));
      out.append(row);
    }
    return out;
  }
  return {};
}

Row QueryResult::row() const {
  return maybeRow().value_or(Row());
}

std::optional<Row> QueryResult::maybeRow() const {
  if (kind_ == Kind::One) return row_;
  if (kind_ == Kind::Many && !rows_.isEmpty()) return rows_.first();
  if (kind_ == Kind::Table && table_.size() > 0) return rows().first();
  return std::nullopt;
}

ColumnTable QueryResult::table() const {
  return kind_ == Kind::Table ? table_ : ColumnTable();
}

QJsonValue QueryResult::toJson() const {
  if (kind_ == Kind::One) return row_;
  if (kind_ == Kind::Many || kind_ == Kind::Table) {
    QJsonArray a;
    for (const Row &r : rows())
      a.append(r);
    return a;
  }
  return QJsonValue::Null;
}

LocalQuery::LocalQuery(const QString &table) : state_(std::make_shared<Awaiter::State>()) {
  state_->table = table;
}

// A started query is fixed: later builder calls change nothing.
bool LocalQuery::started() const {
  return state_->started;
}

LocalQuery &LocalQuery::byColumn() {
  if (started()) return *this;
  state_->byColumn = true;
  return *this;
}

LocalQuery &LocalQuery::select(const QString &columns) {
  if (started()) return *this;
  state_->columns = columns;
  if (state_->op != Op::Select && state_->op != Op::Delete) state_->returning = true;
  return *this;
}

LocalQuery &LocalQuery::eq(const QString &column, const QJsonValue &value) {
  return addFilter({FilterOp::Eq, column, value});
}
LocalQuery &LocalQuery::neq(const QString &column, const QJsonValue &value) {
  return addFilter({FilterOp::Neq, column, value});
}
LocalQuery &LocalQuery::gt(const QString &column, const QJsonValue &value) {
  return addFilter({FilterOp::Gt, column, value});
}
LocalQuery &LocalQuery::gte(const QString &column, const QJsonValue &value) {
  return addFilter({FilterOp::Gte, column, value});
}
LocalQuery &LocalQuery::lt(const QString &column, const QJsonValue &value) {
  return addFilter({FilterOp::Lt, column, value});
}
LocalQuery &LocalQuery::lte(const QString &column, const QJsonValue &value) {
  return addFilter({FilterOp::Lte, column, value});
}
LocalQuery &LocalQuery::inFilter(const QString &column, const QJsonArray &values) {
  return addFilter({FilterOp::In, column, values});
}

LocalQuery &LocalQuery::not_(const QString &column, const QString &op, const QJsonValue &value) {
  if (const auto known = BackendFilter::opFromText(op))
    return addFilter({*known, column, value, true});
  // The backend refuses an operator it does not know; here nothing matches,
  // and the outbox keeps the filter as written so that its push is refused.
  if (started()) return *this;
  Filter never;
  never.never = true;
  state_->filterList.append(QJsonArray{QStringLiteral("not"), column, value, op});
  state_->filters.push_back(std::move(never));
  return *this;
}

LocalQuery &LocalQuery::addFilter(const BackendFilter &filter) {
  if (started()) return *this;
  state_->asGiven.append(filter);
  state_->filterList.append(storedForm(filter));
  state_->filters.push_back(compile(filter));
  return *this;
}

LocalQuery &LocalQuery::order(const QString &column, bool ascending) {
  if (started()) return *this;
  state_->orders.append(BackendOrder{column, ascending, std::nullopt});
  return *this;
}

LocalQuery &LocalQuery::limit(int count) {
  if (started()) return *this;
  state_->limit = count;
  return *this;
}

LocalQuery &LocalQuery::single() {
  if (started()) return *this;
  state_->shape = Shape::Single;
  return *this;
}

LocalQuery &LocalQuery::maybeSingle() {
  if (started()) return *this;
  state_->shape = Shape::Maybe;
  return *this;
}

LocalQuery &LocalQuery::insert(const Row &row) {
  return insert(Rows{row});
}

LocalQuery &LocalQuery::insert(const Rows &rows) {
  if (started()) return *this;
  state_->op = Op::Insert;
  state_->values = rows;
  return *this;
}

LocalQuery &LocalQuery::update(const Row &values) {
  if (started()) return *this;
  state_->op = Op::Update;
  state_->values = Rows{values};
  return *this;
}

LocalQuery &LocalQuery::upsert(const Row &row, const UpsertOptions &options) {
  return upsert(Rows{row}, options);
}

LocalQuery &LocalQuery::upsert(const Rows &rows, const UpsertOptions &options) {
  if (started()) return *this;
  state_->op = Op::Upsert;
  state_->values = rows;
  state_->onConflict = options.onConflict;
  state_->ignoreDuplicates = options.ignoreDuplicates;
  return *this;
}

LocalQuery &LocalQuery::delete_() {
  if (started()) return *this;
  state_->op = Op::Delete;
  return *this;
}

LocalQuery &LocalQuery::whenStill(const QString &column, const QJsonValue &value) {
  if (started() || value.isUndefined()) return *this;
  if (value.isNull()) return whenStillEmpty(column);
  if (!state_->conditions.contains(column)) state_->conditions << column;
  return eq(column, value);
}

LocalQuery &LocalQuery::whenStillEmpty(const QString &column) {
  if (started()) return *this;
  if (!state_->conditions.contains(column)) state_->conditions << column;
  return addFilter({FilterOp::Is, column, QJsonValue::Null});
}

LocalQuery &LocalQuery::withUnsent() {
  state_->withUnsent = true;
  return *this;
}

LocalQuery &LocalQuery::partOf(const ActionTie &tie) {
  if (started()) return *this;
  state_->action = tie.id();
  return *this;
}

ActionTie ActionTie::fresh() {
  ActionTie tie;
  tie.id_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return tie;
}

QString LocalQuery::table() const {
  return state_->table;
}

const QList<BackendFilter> &LocalQuery::filters() const {
  return state_->asGiven;
}

const QList<BackendOrder> &LocalQuery::orders() const {
  return state_->orders;
}

void LocalQuery::runTogether(const QList<LocalQuery> &writes) {
  for (const LocalQuery &q : writes) {
    if (q.started()) throw std::logic_error("runTogether: a query that already ran");
    q.state_->started = true;
    q.state_->batched = true;
  }
  QString action;
  for (const LocalQuery &q : writes)
    if (action.isEmpty()) action = q.state_->action;
  if (action.isEmpty()) action = ActionTie::fresh().id();
  for (const LocalQuery &q : writes)
    q.state_->action = action;
  try {
    LocalDb::tx([&] {
      for (const LocalQuery &q : writes)
        q.state_->result = q.state_->run();
    });
  } catch (...) {
    for (const LocalQuery &q : writes) {
      q.state_->error = std::current_exception();
      q.state_->done = true;
    }
    throw;
  }
  for (const LocalQuery &q : writes)
    q.state_->done = true;
  OfflineClient::notifyLocalWrite();
}

QCoro::Task<QueryResult> LocalQuery::exec() const {
  const LocalQuery self = *this;
  co_return co_await self;
}

QueryResult LocalQuery::readHere() const {
  if (state_->op != Op::Select) throw std::logic_error("readHere: only a read runs here");
  return state_->read();
}

int LocalQuery::inFlight() {
  return queriesInFlight + readsApartInFlight();
}

LocalQuery::Awaiter LocalQuery::operator co_await() const {
  return Awaiter(state_);
}

bool LocalQuery::Awaiter::await_ready() const noexcept {
  return state_->done;
}

void LocalQuery::Awaiter::await_suspend(std::coroutine_handle<> awaiting) {
  state_->waiters.push_back(awaiting);
  if (state_->started) return;
  state_->started = true;
  ++queriesInFlight;
  // Run on a later turn of the event loop, never inside the awaiting call.
  QTimer::singleShot(0, [st = state_] { State::runAndResume(st); });
}

QueryResult LocalQuery::Awaiter::await_resume() {
  if (state_->error) std::rethrow_exception(state_->error);
  return state_->result;
}
