/*
 * Answers table requests in the style of PostgREST over a Store of JSON rows. restTable parses
 * filters, preferences and the select list first, then reads or writes, and at the end projects
 * the resulting rows into JSON. Writes run inside one store transaction against a TableRows
 * snapshot, which finds conflicting rows through lazily built indexes and is kept in step with
 * put() after each insert or update. Refusals are thrown as PgError from any depth, so one thrown
 * inside the transaction leaves it before restTable turns it into a response. The index texts and
 * the comparison functions depend on each other: values that compare equal must be reachable
 * through the same lookup.
 */
#include "rest_engine.h"

#include "standin_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace standin {
namespace {

// Query keys that steer the request and are not column filters. parseFilters skips them, so a
// column with one of these names cannot be filtered on.
const QSet<QString> kReservedParams = {QStringLiteral("select"),      QStringLiteral("order"),
                                       QStringLiteral("offset"),      QStringLiteral("limit"),
                                       QStringLiteral("on_conflict"), QStringLiteral("columns")};

// Compact JSON text of any value. QJsonDocument holds only an object or an array, so a scalar is
// wrapped in a one-element array and the brackets are cut off again: 5 becomes [5] and then 5,
// while a string keeps its quotes and escapes.
QByteArray jsonText(const QJsonValue &v) {
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2);
}

// ---------------------------------------------------------------- values

// Four ASCII digits, "-", two, "-", two at the start, told without a regular
// expression: every filter and sort asks.
bool looksLikeDate(const QString &s) {
  if (s.size() < 10 || s[4] != u'-' || s[7] != u'-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < u'0' || s[i] > u'9') return false;
  return true;
}

// Reads a date or timestamp as a point in time, or gives nullopt when the text is neither. A bare
// date is midnight UTC. Callers must handle nullopt even after looksLikeDate, which checks the
// shape alone: "2024-99-99" has the shape but is no date.
std::optional<QDateTime> instant(const QString &s) {
  if (!looksLikeDate(s)) return std::nullopt;
  if (s.size() == 10) {
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    return QDateTime(d, QTime(0, 0), Qt::UTC);
  }
  QString t = s;
  // The separator at position 10 may be a blank, as in "2024-03-01 10:00:00"; the ISO parser gets
  // a "T" there.
  t.replace(10, 1, QLatin1Char('T'));
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) {
    // Microseconds: keep milliseconds only.
    static const QRegularExpression frac(QStringLiteral("(\\.\\d{3})\\d+"));
    t.replace(frac, QStringLiteral("\\1"));
    dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  }
  if (!dt.isValid()) return std::nullopt;
  // setTimeSpec keeps the clock reading and changes only the zone it is read in, so the result
  // does not depend on the time zone of the machine.
  if (dt.timeSpec() == Qt::LocalTime) dt.setTimeSpec(Qt::UTC); // no zone: taken as UTC
  return dt;
}

int sign(qint64 v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Orders two texts, as dates or instants where both have that shape and as plain text otherwise.
// The left side decides how: "2024-03-01" against "2024-03-01T22:00:00Z" is equal, because only
// the day is compared, but with the sides swapped the date counts as midnight UTC and the result
// is 1. Callers therefore pass the row's own value first. Date-shaped text that does not parse
// falls back to plain text order.
std::optional<int> compareStrings(const QString &a, const QString &b) {
  if (looksLikeDate(a) && looksLikeDate(b)) {
    if (a.size() == 10) // a date column: the other side is read as a date
      return sign(QString::compare(a, b.left(10)));
    const auto x = instant(a), y = instant(b);
    if (x && y) return sign(x->toMSecsSinceEpoch() - y->toMSecsSinceEpoch());
  }
  return sign(QString::compare(a, b));
}

// Orders two JSON values, with nullopt when either is null or missing, as in SQL where such a
// comparison is unknown. Values of different types are compared by their JSON text, so the number
// 5 and the string "5" differ: the string still has its quotes.
std::optional<int> compareValues(const QJsonValue &a, const QJsonValue &b) {
  if (a.isNull() || a.isUndefined() || b.isNull() || b.isUndefined()) return std::nullopt;
  if (a.isDouble() && b.isDouble()) {
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.isBool() && b.isBool()) return int(a.toBool()) - int(b.toBool());
  if (a.isString() && b.isString()) return compareStrings(a.toString(), b.toString());
  return sign(QString::compare(QString::fromUtf8(jsonText(a)), QString::fromUtf8(jsonText(b))));
}

// ---------------------------------------------------------------- select list

struct SelectItem {
  // The key the value gets in the answer; it equals name when the request gives no alias.
  QString alias;
  QString name;
  bool embed = false;
  QList<SelectItem> children;
};

// Embedding deeper than this is refused: the program embeds two levels, and
// each level costs a step of recursion here and when the rows are projected.
constexpr int kMaxSelectDepth = 16;

PgError selectError(const QString &details) {
  return PgError{400,
                 QStringLiteral("PGRST100"),
                 QStringLiteral("\"failed to parse select parameter\""),
                 details,
                 {}};
}

// Reads one select list of text from `at`, up to the ')' that closes it (or
// the end at depth 0), in one pass over the text: positions, not copies.
QList<SelectItem> parseSelectList(QStringView text, qsizetype &at, int depth) {
  if (depth > kMaxSelectDepth)
    throw selectError(
        QStringLiteral("embedding is nested more than %1 levels deep").arg(kMaxSelectDepth));
  QList<SelectItem> items;
  // The test includes the end of the text so that an empty last item still reaches the checks
  // below; an unclosed embedding such as "a(b," is refused there instead of ending the loop
  // quietly.
  while (at <= text.size()) {
    const qsizetype start = at;
    while (at < text.size() && text[at] != QLatin1Char(',') && text[at] != QLatin1Char('(') &&
           text[at] != QLatin1Char(')'))
      ++at;
    // The head is taken before any recursion, because the nested call moves the shared position
    // past the children.
    QStringView head = text.sliced(start, at - start).trimmed();
    SelectItem item;
    if (at < text.size() && text[at] == QLatin1Char('(')) {
      ++at;
      item.embed = true;
      item.children = parseSelectList(text, at, depth + 1);
      if (at >= text.size() || text[at] != QLatin1Char(')'))
        throw selectError(QStringLiteral("unclosed embedding"));
      ++at;
      while (at < text.size() && text[at] != QLatin1Char(',') && text[at] != QLatin1Char(')'))
        ++at; // nothing but blanks is expected between ')' and the next item
    }
    const qsizetype colon = head.indexOf(QLatin1Char(':'));
    // A single colon sets an alias, a double one a cast. "id::text" has no alias, while
    // "n:total::text" gives the alias "n" and leaves "total::text", from which the cast is cut
    // below.
    if (colon > 0 && head.sliced(colon).left(2) != QLatin1String("::")) {
      item.alias = head.first(colon).toString();
      head = head.sliced(colon + 1);
    }
    const qsizetype cast = head.indexOf(QLatin1String("::"));
    if (cast > 0) head = head.first(cast);
    const qsizetype bang = head.indexOf(QLatin1Char('!')); // hint of the foreign key: not needed
    if (bang > 0) head = head.first(bang);
    item.name = head.toString();
    if (item.alias.isEmpty()) item.alias = item.name;
    // Empty items, as left by a doubled or trailing comma, are dropped without a refusal.
    if (!item.name.isEmpty()) items << item;
    if (at >= text.size()) {
      if (depth > 0) throw selectError(QStringLiteral("unclosed embedding"));
      break;
    }
    if (text[at] == QLatin1Char(')')) {
      if (depth == 0) throw selectError(QStringLiteral("unexpected \")\""));
      break;
    }
    ++at; // ','
  }
  return items;
}

// Embeddings in one select, at every depth: each one reads its table once for
// every row it projects (the program embeds a handful).
constexpr int kMaxSelectEmbeds = 64;

// Counts embeddings through all levels: "a(b(c)),d(e)" gives 3, for a, b and d. The recursion is
// bounded because parseSelectList has already limited the depth.
int embedsIn(const QList<SelectItem> &items) {
  int n = 0;
  for (const SelectItem &item : items)
    if (item.embed) n += 1 + embedsIn(item.children);
  return n;
}

QList<SelectItem> parseSelect(const QString &text) {
  qsizetype at = 0;
  QList<SelectItem> items = parseSelectList(text, at, 0);
  if (embedsIn(items) > kMaxSelectEmbeds)
    throw selectError(QStringLiteral("more than %1 embeddings").arg(kMaxSelectEmbeds));
  return items;
}

// Names the column of `table` that points at the embedded table. An entry relations[table][embed]
// wins; without one the name is built by dropping one trailing "s" and adding "_id", so "rooms"
// gives "room_id". A table whose column does not follow that pattern needs an entry.
QString fkColumn(const QJsonObject &relations, const QString &table, const QString &embed) {
  const QString fk = relations.value(table).toObject().value(embed).toString();
  if (!fk.isEmpty()) return fk;
  QString base = embed;
  if (base.endsWith(QLatin1Char('s'))) base.chop(1);
  return base + QStringLiteral("_id");
}

// What one answer projects with: each embedded table is read and indexed by
// id once, however many rows and embeddings ask for it, so the work of one
// select grows with the rows it answers, not with the size of the tables it
// embeds.
struct Projection {
  Store &store;
  const QJsonObject &relations;
  const RowRules &rules;
  // Table name, then the id's text, then the row.
  QHash<QString, QHash<QString, QJsonObject>> byId;

  // Used for the stored ids and for the keys that look them up, so both sides agree on the text. A
  // string loses its quotes, and so the id 5 and the key "5" meet.
  static QString keyText(const QJsonValue &v) {
    return v.isString() ? v.toString() : QString::fromUtf8(jsonText(v));
  }
  // Rows without an id or hidden by rules.visible are left out, so embedding them gives null just
  // as a missing row does. The returned reference points into byId, and inserting another table
  // may move it: look up what is needed before a nested projection runs.
  const QHash<QString, QJsonObject> &index(const QString &table) {
    auto it = byId.find(table);
    if (it != byId.end()) return *it;
    QHash<QString, QJsonObject> ids;
    for (const QJsonObject &r : store.rows(table)) {
      const QJsonValue id = r.value(QLatin1String("id"));
      if (id.isNull() || id.isUndefined()) continue;
      if (rules.visible && !rules.visible(table, r)) continue;
      const QString key = keyText(id);
      if (!ids.contains(key)) ids.insert(key, r); // the first stored one, as a scan finds it
    }
    return *byId.insert(table, ids);
  }
};

// Builds the answer for one row. Items are applied in order, and a later one with the same key
// replaces an earlier one, so an alias after "*" can override a column. The embedded row goes
// through the same function and thereby through rules.shown for its own table.
QJsonObject project(Projection &p, const QString &table, const QJsonObject &stored,
                    const QList<SelectItem> &items) {
  // From here on only the shown form is read, for the foreign key too: if rules.shown removes that
  // column, the embedding is null.
  const QJsonObject row = p.rules.shown ? p.rules.shown(table, stored) : stored;
  QJsonObject out;
  for (const SelectItem &item : items) {
    if (item.name == QLatin1String("*")) {
      for (auto it = row.begin(); it != row.end(); ++it)
        out.insert(it.key(), it.value());
    } else if (!item.embed) {
      // A column the row does not have is answered as null, not refused, since rows are free-form
      // JSON and may lack a key.
      out.insert(item.alias, row.value(item.name).isUndefined() ? QJsonValue(QJsonValue::Null)
                                                                : row.value(item.name));
    } else {
      const QJsonValue key = row.value(fkColumn(p.relations, table, item.name));
      // An embedding yields one object or null, never a list; the null stays when the key is empty
      // or its row is absent or hidden.
      QJsonValue embedded = QJsonValue::Null;
      if (!key.isNull() && !key.isUndefined()) {
        const QHash<QString, QJsonObject> &ids = p.index(item.name);
        const auto it = ids.constFind(Projection::keyText(key));
        if (it != ids.constEnd()) embedded = project(p, item.name, *it, item.children);
      }
      out.insert(item.alias, embedded);
    }
  }
  return out;
}

// ---------------------------------------------------------------- filters

struct Filter {
  QString column;
  QString op;
  QString value;
  bool negated = false;
  // An "in" filter's list, read once for every row it is tried on, and the same items as a set:
  // a text value that is not a date equals only the very same text.
  QStringList items;
  QSet<QString> itemSet;
};

// Splits the list of an "in" filter. (a,"b,c") gives two items, a and b,c: quotes protect commas,
// and a backslash inside quotes takes the next character literally. Text without the enclosing
// parentheses gives an empty list, which matches no row.
QStringList parseInList(const QString &text) {
  QStringList items;
  QString inner = text.trimmed();
  if (!inner.startsWith(QLatin1Char('(')) || !inner.endsWith(QLatin1Char(')'))) return {};
  inner = inner.mid(1, inner.size() - 2);
  QString cur;
  // wasQuoted outlives the closing quote until the comma, because it decides whether blanks are
  // trimmed and whether an empty item counts.
  bool quoted = false, wasQuoted = false;
  for (int i = 0; i < inner.size(); ++i) {
    const QChar c = inner[i];
    if (quoted) {
      if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
        cur += inner[++i];
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = wasQuoted = true;
    } else if (c == QLatin1Char(',')) {
      items << (wasQuoted ? cur : cur.trimmed());
      cur.clear();
      wasQuoted = false;
    } else {
      cur += c;
    }
  }
  // Tells an empty list from an empty item: () gives nothing, ("") gives one empty string, and
  // (a,) gives "a" and an empty string.
  if (!cur.isEmpty() || wasQuoted || !items.isEmpty()) items << (wasQuoted ? cur : cur.trimmed());
  return items;
}

// Tells whether the condition is true for a value, leaving negation to passes(). Apart from "is",
// an operator is false when the comparison is unknown, so "neq" does not match a null column
// either.
bool holds(const Filter &f, const QJsonValue &value) {
  if (f.op == QLatin1String("is")) {
    const QString v = f.value.toLower();
    if (v == QLatin1String("null")) return value.isNull() || value.isUndefined();
    if (v == QLatin1String("true")) return value.isBool() && value.toBool();
    if (v == QLatin1String("false")) return value.isBool() && !value.toBool();
    return false;
  }
  if (f.op == QLatin1String("in")) {
    // The set answers at once for plain text. Dates, numbers and booleans need the loop, since
    // differing texts can be equal there, as 5 and "5.0" are.
    if (value.isString() && !looksLikeDate(value.toString()))
      return f.itemSet.contains(value.toString());
    for (const QString &item : f.items)
      if (compareWithText(value, item) == 0) return true;
    return false;
  }
  const auto c = compareWithText(value, f.value);
  if (!c) return false;
  if (f.op == QLatin1String("eq")) return *c == 0;
  if (f.op == QLatin1String("neq")) return *c != 0;
  if (f.op == QLatin1String("gt")) return *c > 0;
  if (f.op == QLatin1String("gte")) return *c >= 0;
  if (f.op == QLatin1String("lt")) return *c < 0;
  if (f.op == QLatin1String("lte")) return *c <= 0;
  return false;
}

bool passes(const Filter &f, const QJsonValue &value) {
  if (!f.negated) return holds(f, value);
  // NOT of a comparison with NULL is still NULL: the row does not pass.
  if (f.op != QLatin1String("is") && (value.isNull() || value.isUndefined())) return false;
  return !holds(f, value);
}

// parseFilters refuses operators missing here, and holds() needs a branch for each one listed: an
// operator added only here would be accepted and then match nothing.
const QSet<QString> kOps = {QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("gt"),
                            QStringLiteral("gte"), QStringLiteral("lt"),  QStringLiteral("lte"),
                            QStringLiteral("in"),  QStringLiteral("is")};

// Turns the query pairs that are not reserved into filters, which matches() joins with AND. The
// same column may appear twice, so "total=gte.10&total=lt.20" makes a range.
QList<Filter> parseFilters(const HttpRequest &req) {
  QList<Filter> out;
  for (const auto &[key, raw] : req.query) {
    if (kReservedParams.contains(key)) continue;
    Filter f;
    f.column = key;
    QString rest = raw;
    if (rest.startsWith(QLatin1String("not."))) {
      f.negated = true;
      rest = rest.mid(4);
    }
    // Only the first dot ends the operator, so the value may hold dots: "eq.1.5" has the value
    // "1.5".
    const int dot = rest.indexOf(QLatin1Char('.'));
    f.op = dot < 0 ? rest : rest.left(dot);
    f.value = dot < 0 ? QString() : rest.mid(dot + 1);
    // A known operator without a dot, such as "eq", is refused as well, because it has no value
    // part.
    if (!kOps.contains(f.op) || dot < 0)
      throw PgError{400,
                    QStringLiteral("PGRST100"),
                    QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(raw),
                    QStringLiteral("unexpected \"%1\" expecting operator").arg(rest.left(1)),
                    {}};
    if (f.op == QLatin1String("in")) {
      f.items = parseInList(f.value);
      f.itemSet = QSet<QString>(f.items.begin(), f.items.end());
    }
    out << f;
  }
  return out;
}

// An empty filter list matches every row, which is why restTable refuses PATCH and DELETE without
// filters. A column the row lacks counts as null.
bool matches(const QJsonObject &row, const QList<Filter> &filters) {
  for (const Filter &f : filters)
    if (!passes(f, row.value(f.column))) return false;
  return true;
}

QList<QJsonObject> matching(const QList<QJsonObject> &rows, const QList<Filter> &filters) {
  QList<QJsonObject> out;
  for (const QJsonObject &r : rows)
    if (matches(r, filters)) out << r;
  return out;
}

// Sorts by an order text such as "check_in.desc.nullslast,id". The sort moves positions, not rows,
// and is stable, so rows equal on all keys keep their stored order.
void sortRows(QList<QJsonObject> &rows, const QString &orderText) {
  struct Key {
    QString column;
    bool asc = true;
    bool nullsFirst = false;
  };
  QList<Key> keys;
  for (const QString &part : orderText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList bits = part.split(QLatin1Char('.'));
    Key k;
    k.column = bits.value(0);
    k.asc = !bits.contains(QStringLiteral("desc"));
    k.nullsFirst = !k.asc; // the database's default: nulls count as the largest value
    if (bits.contains(QStringLiteral("nullsfirst"))) k.nullsFirst = true;
    if (bits.contains(QStringLiteral("nullslast"))) k.nullsFirst = false;
    keys << k;
  }
  // Each row's keys are read once: reading a value out of a row costs more
  // than comparing it, and a sort compares each row many times.
  const qsizetype width = keys.size();
  // One flat list, row after row: key i of row a is at a * width + i. With two keys, the second
  // key of row 2 is at 2 * 2 + 1 = 5.
  QList<QJsonValue> values;
  QStringList texts; // the text of a text value, read once too
  values.reserve(rows.size() * width);
  texts.reserve(rows.size() * width);
  for (const QJsonObject &r : rows)
    for (const Key &k : keys) {
      values << r.value(k.column);
      texts << (values.last().isString() ? values.last().toString() : QString());
    }
  std::vector<qsizetype> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    for (qsizetype i = 0; i < width; ++i) {
      const Key &k = keys[i];
      const QJsonValue &x = values[a * width + i], &y = values[b * width + i];
      const bool xn = x.isNull() || x.isUndefined(), yn = y.isNull() || y.isUndefined();
      if (xn || yn) {
        if (xn && yn) continue;
        // The place of nulls is independent of the direction: nullsFirst already includes the
        // default for "desc", so it must not be reversed again.
        return xn ? k.nullsFirst : !k.nullsFirst;
      }
      const int c = x.isString() && y.isString()
                        ? compareStrings(texts[a * width + i], texts[b * width + i]).value_or(0)
                        : compareValues(x, y).value_or(0);
      if (c != 0) return k.asc ? c < 0 : c > 0;
    }
    return false;
  });
  QList<QJsonObject> sorted;
  sorted.reserve(rows.size());
  for (const qsizetype at : order)
    sorted << rows[at];
  rows = sorted;
}

// ---------------------------------------------------------------- writes

constexpr qint64 kMaxRows = 1000;

// offset= or limit=: a whole number, never negative (the service refuses
// what the database would: LIMIT and OFFSET must not be negative).
qint64 rangeValue(const HttpRequest &req, const QString &name, qint64 absent) {
  const QString text = req.queryValue(name);
  if (text.isEmpty()) return absent;
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  if (!ok || v < 0)
    throw PgError{400,
                  QStringLiteral("PGRST103"),
                  QStringLiteral("Requested range not satisfiable"),
                  QStringLiteral("%1 should be a whole number greater than or equal to zero.")
                      .arg(name == QLatin1String("limit") ? QStringLiteral("Limit")
                                                          : QStringLiteral("Offset")),
                  {}};
  return v;
}

// Enforces the single-object form: no row is refused just like two or more. The write branches
// call it inside the transaction; a read gets its check only when the answer is built.
void requireOneRow(bool objectShape, const QList<QJsonObject> &rows) {
  if (objectShape && rows.size() != 1)
    throw PgError{406,
                  QStringLiteral("PGRST116"),
                  QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                  QStringLiteral("The result contains %1 rows").arg(rows.size()),
                  {}};
}

// A value as the database prints it in a refusal's details.
QString valueText(const QJsonValue &v) {
  if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
  return QString::fromUtf8(jsonText(v)).remove(QLatin1Char('"'));
}

// The details name the columns and the refused row's values, for example "Key (provider_id,
// room_number)=(p1, 101) already exists."
PgError duplicate(const QString &name, const QStringList &cols, const QJsonObject &row) {
  QStringList values;
  for (const QString &c : cols)
    values << valueText(row.value(c));
  return PgError{409,
                 QStringLiteral("23505"),
                 QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(name),
                 QStringLiteral("Key (%1)=(%2) already exists.")
                     .arg(cols.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                 {}};
}

// The final word on whether two rows share a key; the indexes only narrow down whom to ask. The
// row being looked up goes in as `a`, because compareStrings lets the left side choose between a
// date and an instant comparison.
bool sameOn(const QJsonObject &a, const QJsonObject &b, const QStringList &cols) {
  for (const QString &c : cols) {
    const QJsonValue x = a.value(c), y = b.value(c);
    // NULLs never collide in a unique index.
    if (x.isNull() || x.isUndefined() || y.isNull() || y.isUndefined()) return false;
    if (compareValues(x, y) != 0) return false;
  }
  return true;
}

// The date range [from, to) that a row's two columns make, as daterange(from,
// to) makes it: a NULL bound is unbounded (an invalid date here).
struct DateRange {
  QDate from, to;

  // A range that starts and ends on the same day contains no day, so it overlaps nothing. An
  // unbounded side never makes a range empty.
  bool empty() const { return from.isValid() && to.isValid() && from >= to; }
  // The end day is not part of the range. [1 March, 3 March) and [3 March, 5 March) do not
  // overlap, since the second starts on the first's end and 3 < 3 is false; with a start on 2
  // March they would.
  bool overlaps(const DateRange &o) const {
    return !empty() && !o.empty() && (!from.isValid() || !o.to.isValid() || from < o.to) &&
           (!o.from.isValid() || !to.isValid() || o.from < to);
  }
  // Prints "[2024-03-01,2024-03-03)"; an unbounded start is written "(,".
  QString text() const {
    return (from.isValid() ? QStringLiteral("[") + from.toString(Qt::ISODate)
                           : QStringLiteral("(")) +
           QLatin1Char(',') + (to.isValid() ? to.toString(Qt::ISODate) : QString()) +
           QLatin1Char(')');
  }
};

// A row's range; nullopt when a bound is not a date (the database takes no
// such row).
std::optional<DateRange> rangeOf(const QJsonObject &row, const QString &from, const QString &to) {
  DateRange r;
  for (auto [column, bound] : {std::pair{&from, &r.from}, std::pair{&to, &r.to}}) {
    const QJsonValue v = row.value(*column);
    // Leaves the bound as an invalid date, which the range reads as unbounded.
    if (v.isNull() || v.isUndefined()) continue;
    if (!v.isString() || !looksLikeDate(v.toString())) return std::nullopt;
    *bound = QDate::fromString(v.toString().left(10), Qt::ISODate);
    if (!bound->isValid()) return std::nullopt;
  }
  return r;
}

// The refusal of an exclusion constraint on a column and a date range that
// `row` breaks against `other`.
PgError exclusion(const RowConstraint &c, const QJsonObject &row, const DateRange &mine,
                  const QJsonObject &other, const DateRange &theirs) {
  const auto keyOf = [&](const QJsonObject &r, const DateRange &range) {
    return QStringLiteral("(%1, daterange(%2, %3))=(%4, %5)")
        .arg(c.columns[0], c.columns[1], c.columns[2], valueText(r.value(c.columns[0])),
             range.text());
  };
  return PgError{
      409,
      QStringLiteral("23P01"),
      QStringLiteral("conflicting key value violates exclusion constraint \"%1\"").arg(c.name),
      QStringLiteral("Key %1 conflicts with existing key %2.")
          .arg(keyOf(row, mine), keyOf(other, theirs)),
      {}};
}

// The values are listed in the order the JSON object iterates, which is sorted by key and not the
// order in which the caller sent them.
PgError checkViolation(const QString &table, const RowConstraint &c, const QJsonObject &row) {
  QStringList values;
  for (auto it = row.begin(); it != row.end(); ++it)
    values << valueText(it.value());
  return PgError{
      400,
      QStringLiteral("23514"),
      QStringLiteral("new row for relation \"%1\" violates check constraint \"%2\"")
          .arg(table, c.name),
      QStringLiteral("Failing row contains (%1).").arg(values.join(QStringLiteral(", "))),
      {}};
}

// Completes a row for insertion. Given values win over defaults, with three exceptions: a null id
// is refused, a null created_at is replaced, and updated_at is overwritten whatever the caller
// sent.
QJsonObject newRow(const QString &table, const QJsonObject &given) {
  QJsonObject row = given;
  // The columns the caller leaves out take the service's defaults; a null given stays null.
  if (const auto d = columnDefaults().constFind(table); d != columnDefaults().constEnd()) {
    for (auto it = d->values.begin(); it != d->values.end(); ++it)
      if (!row.contains(it.key())) row.insert(it.key(), it.value());
    // Taken in UTC at each insertion; the default table is built once per process and so names
    // only the columns, not the day.
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    for (const QString &c : d->today)
      if (!row.contains(c)) row.insert(c, today);
  }
  if (!row.contains(QLatin1String("id"))) row.insert(QStringLiteral("id"), newUuid());
  if (row.value(QLatin1String("id")).isNull())
    throw PgError{400,
                  QStringLiteral("23502"),
                  QStringLiteral("null value in column \"id\" violates not-null constraint"),
                  {},
                  {}};
  const QString now = nowIso();
  if (!row.contains(QLatin1String("created_at")) || row.value(QLatin1String("created_at")).isNull())
    row.insert(QStringLiteral("created_at"), now);
  row.insert(QStringLiteral("updated_at"), now);
  return row;
}

// Accepts one object or an array of objects and gives a list either way. An empty array gives an
// empty list, with which a POST writes nothing. One element that is not an object refuses the
// whole body.
QList<QJsonObject> bodyRows(const HttpRequest &req) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(req.body, &err);
  if (err.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
    throw PgError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"), {}, {}};
  if (doc.isObject()) return {doc.object()};
  QList<QJsonObject> rows;
  for (const QJsonValue &v : doc.array()) {
    if (!v.isObject())
      throw PgError{
          400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"), {}, {}};
    rows << v.toObject();
  }
  return rows;
}

// Splits "return=representation, resolution=merge-duplicates" into trimmed parts, which callers
// match exactly. Without the header the list holds one empty string, which matches no preference.
QStringList preferences(const HttpRequest &req) {
  QStringList out;
  for (const QString &p : QString::fromUtf8(req.header("prefer")).split(QLatin1Char(',')))
    out << p.trimmed();
  return out;
}

} // namespace

// Only builds the refusal; the caller throws it.
PgError rowRuleRefusal(const QString &table) {
  return PgError{403,
                 QStringLiteral("42501"),
                 QStringLiteral("new row violates row-level security policy for table \"%1\"")
                     .arg(table),
                 {},
                 {}};
}

// A null string becomes JSON null and an empty but non-null one stays "". The {} used for details
// and hint throughout this code therefore reaches the client as null.
HttpResponse PgError::response() const {
  QJsonObject o{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
  o.insert(QStringLiteral("details"), details.isNull() ? QJsonValue() : QJsonValue(details));
  o.insert(QStringLiteral("hint"), hint.isNull() ? QJsonValue() : QJsonValue(hint));
  return HttpResponse::json(status, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The unique key a table has besides its id, or an empty list. It serves twice: on_conflict
// accepts these columns, and TableRows::check enforces them on each write. A change here therefore
// affects both.
QStringList keyColumns(const QString &table) {
  static const QHash<QString, QStringList> keys{
      {QStringLiteral("hotel_system_settings"), {QStringLiteral("provider_id")}},
      {QStringLiteral("hotel_staff_profiles"), {QStringLiteral("employee_id")}},
      {QStringLiteral("hotel_shift_types"),
       {QStringLiteral("provider_id"), QStringLiteral("code")}},
      {QStringLiteral("hotel_staff_roles"),
       {QStringLiteral("provider_id"), QStringLiteral("employee_id")}},
      {QStringLiteral("hotel_role_perms"),
       {QStringLiteral("provider_id"), QStringLiteral("role"), QStringLiteral("perm")}},
      // One attendance row and one plan entry per employee and work date.
      {QStringLiteral("hotel_attendance"),
       {QStringLiteral("employee_id"), QStringLiteral("work_date")}},
      {QStringLiteral("hotel_shift_assignments"),
       {QStringLiteral("employee_id"), QStringLiteral("work_date")}},
  };
  return keys.value(table);
}

// `holds` has a meaning per kind: for Check it must be true of a valid row, for Exclusion it picks
// the rows that take part, and for Unique it is left empty and not called. An Exclusion lists its
// columns as the key that must be equal, then the start and the end of the date range.
const QList<RowConstraint> &rowConstraints() {
  using K = RowConstraint::Kind;
  // The predicates below capture this helper by value, because the static list keeps them long
  // after the call that built it has returned.
  const auto text = [](const QJsonObject &row, const char *column) {
    return row.value(QLatin1String(column)).toString();
  };
  static const QList<RowConstraint> all{
      {K::Unique,
       QStringLiteral("hotel_rooms"),
       QStringLiteral("hotel_rooms_provider_id_room_number_key"),
       {QStringLiteral("provider_id"), QStringLiteral("room_number")},
       {}},
      {K::Unique,
       QStringLiteral("hotel_agencies"),
       QStringLiteral("hotel_agencies_provider_id_name_key"),
       {QStringLiteral("provider_id"), QStringLiteral("name")},
       {}},
      {K::Unique,
       QStringLiteral("hotel_guest_categories"),
       QStringLiteral("hotel_guest_categories_provider_id_name_key"),
       {QStringLiteral("provider_id"), QStringLiteral("name")},
       {}},
      {K::Unique,
       QStringLiteral("hotel_day_closes"),
       QStringLiteral("hotel_day_closes_provider_id_business_date_key"),
       {QStringLiteral("provider_id"), QStringLiteral("business_date")},
       {}},
      // A room's night is sold once: confirmed and in-house stays of one room
      // never share a night.
      {K::Exclusion,
       QStringLiteral("hotel_stays"),
       QStringLiteral("hotel_stays_no_room_overlap"),
       {QStringLiteral("room_id"), QStringLiteral("check_in"), QStringLiteral("check_out")},
       [text](const QJsonObject &row) {
         // A stay with any other status neither blocks a room nor is blocked, but it is checked
         // again when an update brings it to one of these two.
         const QString status = text(row, "status");
         return status == QLatin1String("confirmed") || status == QLatin1String("in_house");
       }},
      // Agency credit is owed by an agency.
      {K::Check,
       QStringLiteral("hotel_payments"),
       QStringLiteral("hotel_payments_agency_credit_check"),
       {QStringLiteral("method"), QStringLiteral("agency_id")},
       [text](const QJsonObject &row) {
         // Reads as an implication: another payment method passes without an agency, while
         // "agency_credit" needs a non-null agency_id.
         const QJsonValue agency = row.value(QLatin1String("agency_id"));
         return text(row, "method") != QLatin1String("agency_credit") ||
                !(agency.isNull() || agency.isUndefined());
       }},
  };
  return all;
}

// Values that newRow fills in for absent columns, by table. A default of null is not idle: it
// makes the key exist in the stored row. The second member lists the columns that get the current
// day.
const QHash<QString, ColumnDefaults> &columnDefaults() {
  const auto values = [](std::initializer_list<std::pair<const char *, QJsonValue>> list) {
    QJsonObject o;
    for (const auto &[column, value] : list)
      o.insert(QLatin1String(column), value);
    return o;
  };
  static const QHash<QString, ColumnDefaults> all{
      {QStringLiteral("hotel_rooms"), {values({{"floor", 0}, {"status", "available"}}), {}}},
      {QStringLiteral("hotel_stays"),
       {values({{"status", "confirmed"},
                {"total", 0},
                {"paid", 0},
                {"source", "internal"},
                {"contract_no", QJsonValue::Null},
                {"discount_percent", 0}}),
        {}}},
      {QStringLiteral("hotel_agencies"),
       {values({{"is_active", true},
                {"contract_type", "none"},
                {"discount_percent", 0},
                {"fixed_prices", QJsonObject()},
                {"credit_limit", 0},
                {"pay_days", 30}}),
        {}}},
      {QStringLiteral("hotel_guest_categories"),
       {values({{"is_active", true}, {"discount_percent", 0}}), {}}},
      {QStringLiteral("hotel_price_rules"),
       {values({{"days", "all"}, {"kind", "pct"}, {"priority", 1}, {"is_active", true}}), {}}},
      {QStringLiteral("hotel_booking_groups"),
       {values({{"bill_mode", "single"}, {"rooms_count", 0}}), {}}},
      {QStringLiteral("hotel_stay_changes"),
       {values({{"delta", 0}, {"fee", 0}, {"refund", 0}}), {}}},
      {QStringLiteral("hotel_attendance"), {values({{"source", "manual"}}), {}}},
      {QStringLiteral("hotel_day_closes"),
       {values({{"room_revenue", 0},
                {"extras_total", 0},
                {"receipts_total", 0},
                {"expected", QJsonObject()},
                {"actual", QJsonObject()},
                {"difference", 0}}),
        {}}},
      {QStringLiteral("hotel_expenses"), {{}, {QStringLiteral("expense_date")}}},
      {QStringLiteral("hotel_work_orders"),
       {values({{"priority", "normal"}, {"status", "open"}}), {}}},
      {QStringLiteral("hotel_system_settings"),
       {values({{"enabled", false},
                {"accept_platform_requests", true},
                {"gov_fee_percent", 0},
                {"gov_fee_per_night", 0},
                {"gov_fee_base", "room"},
                {"discount_limit_reception", 50},
                {"discount_limit_accountant", 100},
                {"early_checkout_nights", 0},
                {"dyn_on", false},
                {"dyn_steps", QJsonArray{QJsonObject{{"occ", 60}, {"up", 5}},
                                         QJsonObject{{"occ", 75}, {"up", 10}},
                                         QJsonObject{{"occ", 90}, {"up", 20}}}},
                {"dyn_floor", 80},
                {"dyn_ceil", 160}}),
        {}}},
  };
  return all;
}

namespace {

// Ends each column's text within a combined key, so that ("ab", "c") and ("a", "bc") do not run
// together. Even if two keys did coincide, sameOn would still separate the rows.
constexpr QChar kColumnBreak(0x1f);

// The day a date or an instant stands under: a date's own, an instant's in UTC, so that one
// instant written with any offset stands under one day. Text that reads as no instant (compared
// as text) stands under its first ten characters.
QString dayText(const QString &s) {
  // "2024-03-01T23:30:00-02:00" is 01:30 UTC on the next day and stands under "d2024-03-02".
  if (s.size() > 10)
    if (const auto at = instant(s)) return u'd' + at->toUTC().date().toString(Qt::ISODate);
  return u'd' + s.left(10);
}

// The text a value is indexed under: values that compare equal share it. A date is compared
// with an instant's day as written, which is its UTC day or one beside it (an offset is less
// than a day), so a date is looked up under the days beside it too; an instant equals only an
// instant of its UTC day or the date of that day (its midnight in UTC).
std::optional<QString> indexText(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return std::nullopt;
  case QJsonValue::Double: {
    const double d = v.toDouble();
    // The leading letter keeps the types apart, so the number 5 and the text "5" do not share an
    // entry. Zero and negative zero compare equal and must give one text; 17 digits are enough to
    // tell any two different doubles apart.
    return u'n' + QString::number(d == 0 ? 0.0 : d, 'g', 17);
  }
  case QJsonValue::Bool:
    return QString::fromLatin1(v.toBool() ? "b1" : "b0");
  case QJsonValue::String: {
    const QString s = v.toString();
    return looksLikeDate(s) ? dayText(s) : u's' + s;
  }
  default:
    return u'j' + QString::fromUtf8(jsonText(v));
  }
}

// The texts under which equal stored values may stand; an empty list means that null equals
// nothing. "2024-03-01" gives the days 2024-02-29, 2024-03-01 and 2024-03-02, while other values
// give just their own text.
QStringList lookupTexts(const QJsonValue &v) {
  const std::optional<QString> own = indexText(v);
  if (!own) return {};
  const bool date = own->startsWith(u'd') && v.toString().size() == 10;
  const QDate day = date ? QDate::fromString(own->mid(1), Qt::ISODate) : QDate();
  // Covers values that are not bare dates, and also date-shaped text that names no real day and so
  // has no neighbours.
  if (!day.isValid()) return {*own};
  return {u'd' + day.addDays(-1).toString(Qt::ISODate), *own,
          u'd' + day.addDays(1).toString(Qt::ISODate)};
}

// The combined index text of a row, or nullopt as soon as one column is null. Such a row is absent
// from that index, which is right because it cannot collide on those columns.
std::optional<QString> rowText(const QJsonObject &row, const QStringList &columns) {
  QString out;
  for (const QString &c : columns) {
    const std::optional<QString> t = indexText(row.value(c));
    if (!t) return std::nullopt;
    out += *t + kColumnBreak;
  }
  return out;
}

} // namespace

// Works on the list it is given and does not write to the store; a caller that writes a row must
// also put() it here for later checks to see it.
TableRows::TableRows(QString table, QList<QJsonObject> rows)
    : table_(std::move(table)), rows_(std::move(rows)) {}

// Builds the index for a set of columns on first use and keeps it, so a list of many rows scans
// the table once per key and not once per row. Column order is part of the name. Positions are
// appended in ascending order, and the other methods rely on that.
TableRows::Index &TableRows::index(const QStringList &columns) const {
  const QString name = columns.join(kColumnBreak);
  auto it = indexes_.find(name);
  if (it != indexes_.end()) return *it;
  Index built{columns, {}};
  for (qsizetype i = 0; i < rows_.size(); ++i)
    if (const auto text = rowText(rows_[i], columns)) built.at[*text].append(i);
  return *indexes_.insert(name, built);
}

// Gives the positions that might equal the row on these columns, in stored order. It may give too
// many but must not miss one, so callers confirm with sameOn.
QList<qsizetype> TableRows::candidates(const QJsonObject &row, const QStringList &columns) const {
  QStringList keys{QString()};
  for (const QString &c : columns) {
    const QStringList texts = lookupTexts(row.value(c));
    if (texts.isEmpty()) return {}; // NULLs never collide in a unique index
    QStringList longer;
    // Combines each key so far with each text of the next column: an employee id with a bare work
    // date gives 1 * 3 = 3 keys, and two bare dates would give 9.
    for (const QString &k : std::as_const(keys))
      for (const QString &t : texts)
        longer << k + t + kColumnBreak;
    keys = longer;
  }
  const Index &found = index(columns);
  QList<qsizetype> out;
  for (const QString &k : std::as_const(keys))
    out += found.at.value(k);
  // Several buckets have to be merged back into ascending order. A single bucket is already
  // sorted, so the usual case skips this.
  if (keys.size() > 1) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  return out;
}

// Gives the first stored match or -1, including when one of the columns is null in the row.
qsizetype TableRows::find(const QJsonObject &row, const QStringList &columns) const {
  for (qsizetype i : candidates(row, columns))
    if (sameOn(row, rows_[i], columns)) return i;
  return -1;
}

// Records a written row: a negative position appends, another replaces, and the position used is
// returned. The indexes built so far are updated in place, and ones built later read rows_ as it
// is by then.
qsizetype TableRows::put(const QJsonObject &row, qsizetype at) {
  const bool added = at < 0;
  if (added) at = rows_.size();
  for (Index &kept : indexes_) {
    // The old entry is found through the old row's text, so this must happen before rows_[at] is
    // overwritten. Emptied buckets are removed.
    if (!added)
      if (const auto old = rowText(rows_[at], kept.columns)) {
        auto bucket = kept.at.find(*old);
        bucket->removeOne(at);
        if (bucket->isEmpty()) kept.at.erase(bucket);
      }
    if (const auto text = rowText(row, kept.columns)) {
      QList<qsizetype> &bucket = kept.at[*text];
      // Inserts at the sorted place instead of appending, because a changed row can move into a
      // bucket that already holds later positions.
      bucket.insert(std::lower_bound(bucket.begin(), bucket.end(), at) - bucket.begin(), at);
    }
  }
  if (added)
    rows_.append(row);
  else
    rows_[at] = row;
  return at;
}

// Throws the refusal for the first rule the row breaks: its own checks, then the id, the table's
// key and the unique constraints, then the exclusions. `self` is the position of the row being
// replaced, so that it does not collide with its former version; -1 excludes none.
void TableRows::check(const QJsonObject &row, qsizetype self) const {
  QList<RowConstraint> rules;
  for (const RowConstraint &c : rowConstraints())
    if (c.table == table_) rules << c;
  // The database checks the row itself before it looks at the others.
  for (const RowConstraint &c : rules)
    if (c.kind == RowConstraint::Kind::Check && !c.holds(row)) throw checkViolation(table_, c, row);
  QList<std::pair<QString, QStringList>> keys{
      {table_ + QStringLiteral("_pkey"), {QStringLiteral("id")}}};
  // The constraint name is derived from the columns, for example
  // "hotel_attendance_employee_id_work_date_key".
  if (const QStringList cols = keyColumns(table_); !cols.isEmpty())
    keys.append(
        {table_ + QLatin1Char('_') + cols.join(QLatin1Char('_')) + QStringLiteral("_key"), cols});
  for (const RowConstraint &c : rules)
    if (c.kind == RowConstraint::Kind::Unique) keys.append({c.name, c.columns});
  for (const auto &[name, cols] : keys)
    for (qsizetype i : candidates(row, cols))
      if (i != self && sameOn(row, rows_[i], cols)) throw duplicate(name, cols, row);
  for (const RowConstraint &c : rules) {
    // Both rows must take part for a conflict: the written one is tested here and the stored one
    // in the loop below.
    if (c.kind != RowConstraint::Kind::Exclusion || !c.holds(row)) continue;
    const auto mine = rangeOf(row, c.columns[1], c.columns[2]);
    // A range that cannot be read as dates is not compared, so this rule passes the row.
    if (!mine) continue;
    for (qsizetype i : candidates(row, {c.columns[0]})) {
      const QJsonObject &o = rows_[i];
      if (i == self || !sameOn(row, o, {c.columns[0]}) || !c.holds(o)) continue;
      const auto theirs = rangeOf(o, c.columns[1], c.columns[2]);
      if (theirs && mine->overlaps(*theirs)) throw exclusion(c, row, *mine, o, *theirs);
    }
  }
}

// A one-off check against a plain list. A null selfId means a new row; otherwise the first row
// with that id is left out of the comparison. Each call builds its indexes afresh, so for many
// rows one TableRows is the cheaper way.
void checkRow(const QString &table, const QJsonObject &row, const QList<QJsonObject> &others,
              const QString &selfId) {
  qsizetype self = -1;
  if (!selfId.isNull())
    for (qsizetype i = 0; i < others.size() && self < 0; ++i)
      if (rowId(others[i]) == selfId) self = i;
  TableRows(table, others).check(row, self);
}

// Compares a stored value with text from a query, letting the stored type decide how the text is
// read. Text that does not fit gives nullopt, and the filter then does not hold: a number against
// "abc" is neither equal nor unequal. Objects and arrays compare by their compact JSON text.
std::optional<int> compareWithText(const QJsonValue &value, const QString &text) {
  switch (value.type()) {
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return std::nullopt;
  case QJsonValue::Double: {
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    const double v = value.toDouble();
    return v < d ? -1 : v > d ? 1 : 0;
  }
  case QJsonValue::Bool: {
    const QString t = text.toLower();
    if (t != QLatin1String("true") && t != QLatin1String("false")) return std::nullopt;
    return int(value.toBool()) - int(t == QLatin1String("true"));
  }
  case QJsonValue::String:
    return compareStrings(value.toString(), text);
  default:
    return sign(QString::compare(QString::fromUtf8(jsonText(value)), text));
  }
}

// Applies the query's filters alone, with no RowRules, and throws PgError on a filter it cannot
// parse.
QList<QJsonObject> rowsMatching(const Store &store, const QString &table, const HttpRequest &req) {
  return matching(store.rows(table), parseFilters(req));
}

// The service's rule of a work order on a room, run as the order is stored: a new urgent
// order that is not done takes its room out of sale ("maintenance"), and an order finished
// ("done") hands a room under maintenance to housekeeping ("cleaning").
void workOrderMovesRoom(Store &store, const QString &table, const QJsonObject *previous,
                        const QJsonObject &written) {
  if (table != QLatin1String("hotel_work_orders")) return;
  const QJsonValue roomId = written.value(QLatin1String("room_id"));
  if (!roomId.isString()) return;
  const QString rooms = QStringLiteral("hotel_rooms");
  std::optional<QJsonObject> room = store.row(rooms, roomId.toString());
  if (!room) return;
  const QString status = QStringLiteral("status");
  const QLatin1String done("done");
  QString next;
  // Only an insertion can take the room out of sale; raising the priority of an existing order to
  // urgent does not.
  if (!previous) {
    if (written.value(QLatin1String("priority")) == QLatin1String("urgent") &&
        written.value(status) != done)
      next = QStringLiteral("maintenance");
  } else if (previous->value(status) != done && written.value(status) == done &&
             room->value(status) == QLatin1String("maintenance")) {
    next = QStringLiteral("cleaning");
  }
  // Without a real change nothing is written, and so the room's updated_at does not move.
  if (next.isEmpty() || room->value(status) == next) return;
  room->insert(status, next);
  room->insert(QStringLiteral("updated_at"), nowIso());
  store.updateRow(rooms, roomId.toString(), *room);
}

// Handles one request on one table. The members of `rules` are optional: visible hides rows, shown
// alters what is answered, stamp fills in a new row, and writable is asked before each write. A
// missing one imposes nothing.
HttpResponse restTable(Store &store, const QString &table, const HttpRequest &req,
                       const QJsonObject &relations, const RowRules &rules) {
  try {
    const QList<Filter> filters = parseFilters(req);
    const QStringList prefer = preferences(req);
    const bool objectShape = req.header("accept").contains("application/vnd.pgrst.object+json");
    const QString selectText = req.queryValue(QStringLiteral("select"));
    // Parsed before any write, so a malformed select list cannot refuse a request whose rows are
    // already stored.
    const QList<SelectItem> select =
        parseSelect(selectText.isEmpty() ? QStringLiteral("*") : selectText);
    QList<QJsonObject> result;
    int okStatus = 200;
    bool returning = true;

    if (req.method == "GET" || req.method == "HEAD") {
      result = matching(store.rows(table), filters);
      // Hidden rows are removed before sorting and paging; otherwise they would use up places
      // within offset and limit.
      if (rules.visible)
        result.removeIf([&](const QJsonObject &r) { return !rules.visible(table, r); });
      const QString order = req.queryValue(QStringLiteral("order"));
      if (!order.isEmpty()) sortRows(result, order);
      const qint64 offset = rangeValue(req, QStringLiteral("offset"), 0);
      // The service caps every answer (max-rows), so readers must page.
      const qint64 limit = qMin(rangeValue(req, QStringLiteral("limit"), kMaxRows), kMaxRows);
      // An offset past the end gives an empty page, not an error. With 2500 matching rows and no
      // limit, offset 1000 gives 1000 rows and offset 2400 gives the last 100.
      result = result.mid(qMin<qint64>(offset, result.size()), limit);
    } else {
      returning = prefer.contains(QStringLiteral("return=representation"));
      if (req.method == "POST") {
        okStatus = 201;
        const QList<QJsonObject> given = bodyRows(req);
        const bool upsert = prefer.contains(QStringLiteral("resolution=merge-duplicates")) ||
                            prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
        // Ignoring duplicates also sets upsert, because both modes must first find the existing
        // row.
        const bool ignore = prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
        QStringList conflict{QStringLiteral("id")};
        const QString onConflict = req.queryValue(QStringLiteral("on_conflict"));
        if (!onConflict.isEmpty()) {
          conflict = onConflict.split(QLatin1Char(','), Qt::SkipEmptyParts);
          for (QString &c : conflict)
            c = c.trimmed();
          // Compared as sets, so the order of the columns in on_conflict does not matter. Besides
          // the id, only the table's own key from keyColumns is accepted.
          const QSet<QString> want(conflict.begin(), conflict.end());
          const QStringList keys = keyColumns(table);
          if (want != QSet<QString>{QStringLiteral("id")} &&
              want != QSet<QString>(keys.begin(), keys.end()))
            throw PgError{400,
                          QStringLiteral("42P10"),
                          QStringLiteral("there is no unique or exclusion constraint matching the "
                                         "ON CONFLICT columns"),
                          {},
                          {}};
        }
        store.tx([&] {
          // Read once; each row of a list sees the rows written before it.
          TableRows current(table, store.rows(table));
          for (const QJsonObject &g : given) {
            // Without an upsert preference no row is looked up, and a duplicate is then refused by
            // check().
            const qsizetype existing = upsert ? current.find(g, conflict) : -1;
            if (existing >= 0) {
              const QJsonObject &before = current.rows()[existing];
              // A row the caller may not see is not theirs to overwrite.
              if (rules.visible && !rules.visible(table, before)) throw rowRuleRefusal(table);
              // The ignored row is not added to the result, so it is missing from the answer too.
              if (ignore) continue;
              // Only the columns that were sent replace stored ones; the others keep their values,
              // and no defaults are filled in.
              QJsonObject merged = before;
              for (auto it = g.begin(); it != g.end(); ++it)
                merged.insert(it.key(), it.value());
              merged.insert(QStringLiteral("updated_at"), nowIso());
              if (rules.writable) rules.writable(table, &before, &merged);
              current.check(merged, existing);
              // A copy, because `before` refers into the snapshot, where put() replaces that very
              // row.
              const QJsonObject previous = before;
              store.updateRow(table, rowId(previous), merged);
              workOrderMovesRoom(store, table, &previous, merged);
              current.put(merged, existing);
              result << merged;
            } else {
              // The order matters: defaults and stamp complete the row before writable judges it,
              // and the constraints then see the values that are about to be stored.
              QJsonObject row = newRow(table, g);
              if (rules.stamp) rules.stamp(table, row);
              if (rules.writable) rules.writable(table, nullptr, &row);
              current.check(row);
              // The row as the store returns it is what the snapshot and the answer go on with.
              row = store.insertRow(table, row);
              workOrderMovesRoom(store, table, nullptr, row);
              current.put(row);
              result << row;
            }
          }
          requireOneRow(objectShape, result); // refused inside, so nothing stays written
        });
      } else if (req.method == "PATCH" || req.method == "DELETE") {
        if (filters.isEmpty())
          throw PgError{
              400,
              QStringLiteral("21000"),
              QStringLiteral("%1 requires a WHERE clause")
                  .arg(req.method == "PATCH" ? QStringLiteral("UPDATE") : QStringLiteral("DELETE")),
              {},
              {}};
        store.tx([&] {
          // Read once: every matched row is checked against the rows as the ones changed
          // before it left them.
          TableRows current(table, store.rows(table));
          // The matching positions are fixed before the first change. A PATCH that alters a column
          // it filters on therefore still reaches each row that matched at the start.
          QList<qsizetype> hits;
          for (qsizetype i = 0; i < current.rows().size(); ++i) {
            const QJsonObject &r = current.rows()[i];
            if (matches(r, filters) && (!rules.visible || rules.visible(table, r))) hits << i;
          }
          if (req.method == "DELETE") {
            // The snapshot is not updated here, so the remaining positions stay valid, and
            // deletions need no constraint check.
            for (qsizetype i : std::as_const(hits)) {
              const QJsonObject &r = current.rows()[i];
              if (rules.writable) rules.writable(table, &r, nullptr);
              store.deleteRow(table, rowId(r));
              result << r;
            }
            requireOneRow(objectShape, result);
            return;
          }
          // A PATCH applies one object to all the matched rows. Of an array only the first element
          // counts, and an empty array changes nothing but updated_at.
          const QJsonObject values = bodyRows(req).value(0);
          for (qsizetype i : std::as_const(hits)) {
            const QJsonObject r = current.rows()[i];
            QJsonObject changed = r;
            for (auto it = values.begin(); it != values.end(); ++it)
              changed.insert(it.key(), it.value());
            changed.insert(QStringLiteral("updated_at"), nowIso());
            if (rules.writable) rules.writable(table, &r, &changed);
            // Passing the position keeps the row from colliding with itself. A PATCH that gives
            // two rows the same unique key is refused at the second, because put() has already
            // recorded the first.
            current.check(changed, i);
            store.updateRow(table, rowId(r), changed);
            workOrderMovesRoom(store, table, &r, changed);
            current.put(changed, i);
            result << changed;
          }
          requireOneRow(objectShape, result);
        });
      } else {
        throw PgError{
            405,
            QStringLiteral("PGRST117"),
            QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(req.method)),
            {},
            {}};
      }
    }

    // A write that did not ask for its rows back gets a bare status; asking for the single-object
    // form counts as asking for the row.
    if (!returning && !objectShape) {
      HttpResponse r;
      r.status = req.method == "POST" ? 201 : 204;
      return r;
    }
    QJsonArray out;
    // Made after the writes, so embedded rows show the state they left, including a room moved by
    // a work order.
    Projection projection{store, relations, rules, {}};
    for (const QJsonObject &r : result)
      out << project(projection, table, r, select);
    if (objectShape) {
      // For reads this is the first check of the row count, and it also guarantees that element 0
      // exists on the next line.
      requireOneRow(true, result);
      return HttpResponse::json(okStatus, jsonText(out.at(0)));
    }
    return HttpResponse::json(okStatus, jsonText(out));
  } catch (const PgError &e) {
    return e.response();
  }
}

} // namespace standin
