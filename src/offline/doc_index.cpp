#include "offline/doc_index.h"

#include "offline/value_rules.h"

#include <QCborValue>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace DocIndex {
namespace {
using Op = BackendFilter::Op;

bool isNullish(const QJsonValue &v) {
  return v.isNull() || v.isUndefined();
}

// Seconds with the sign bit flipped, then microseconds, both big-endian: the
// bytes compare as the instants do.
QByteArray instantBytes(const ValueRules::Instant &i) {
  QByteArray out(12, Qt::Uninitialized);
  const quint64 s = quint64(i.secs) ^ (quint64(1) << 63);
  for (int b = 0; b < 8; ++b)
    out[b] = char((s >> (56 - 8 * b)) & 0xff);
  const quint32 m = quint32(i.micros);
  for (int b = 0; b < 4; ++b)
    out[8 + b] = char((m >> (24 - 8 * b)) & 0xff);
  return out;
}

constexpr double kTwo63 = 9223372036854775808.0;

// A double that is no integer of Qt's equals every integer that rounds to it:
// beyond 2^53 those are many. Their range, when there is more than one.
std::optional<std::pair<qint64, qint64>> integersRoundingTo(const QJsonValue &v) {
  if (!v.isDouble() || QCborValue::fromJsonValue(v).isInteger()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) < 9007199254740992.0 ||
      std::abs(d) > kTwo63)
    return std::nullopt;
  // Halfway to each neighbour, ends included (ties may round either way).
  using Wide = __int128;
  const Wide at = Wide(d);
  const Wide below = Wide(std::nextafter(d, -HUGE_VAL));
  const Wide above = Wide(std::nextafter(d, HUGE_VAL));
  const Wide lo = at - (at - below) / 2;
  const Wide hi = at + (above - at) / 2;
  const Wide least = std::numeric_limits<qint64>::min(), most = std::numeric_limits<qint64>::max();
  if (hi < least || lo > most) return std::nullopt;
  return std::pair{qint64(std::max(lo, least)), qint64(std::min(hi, most))};
}

// Other text forms of numbers equal to this one (5 and 5.0 are equal numbers);
// the integers a large double equals come apart (integersRoundingTo).
QStringList numberTexts(const QJsonValue &v) {
  QStringList out{ValueRules::textForm(v)};
  const double d = v.toDouble();
  out << ValueRules::textForm(QJsonValue(d));
  if (std::trunc(d) == d && d >= -kTwo63 && d < kTwo63)
    out << ValueRules::textForm(QJsonValue(qint64(d)));
  out.removeDuplicates();
  return out;
}

// The texts of the integers lo..hi, as intervals of texts: one per count of
// digits, in which texts order as their numbers do (with a sign, reversed).
Span integerTexts(qint64 lo, qint64 hi) {
  Span out;
  const auto add = [&out](const QString &a, const QString &b) {
    out << Interval{End{Cell::text(a), true}, End{Cell::text(b), true}};
  };
  // A range never holds more than a few thousand numbers: walked one by one.
  for (qint64 from = lo;;) {
    const qsizetype width = QString::number(from).size();
    qint64 to = from;
    while (to < hi && QString::number(to + 1).size() == width)
      ++to;
    const QString first = QString::number(from), last = QString::number(to);
    from < 0 ? add(last, first) : add(first, last);
    if (to == hi) break;
    from = to + 1;
  }
  return out;
}

// How far a date-time kept without its zone may lie from the instant a read
// gives it under the zone in force: more than any zone's offset.
constexpr qint64 kZoneMarginSecs = 24 * 3600;

// UTF-8 bytes order texts as QString does (by UTF-16 code units) as long as
// one side holds no unit from the surrogates up.
bool ordersAlike(const QString &t) {
  return std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0xD800; });
}

const Cell kFirstText{Cell::Kind::Text, QByteArray("")};
const Cell kFirstInstant{Cell::Kind::Instant, QByteArray("")};

// Lower ends: open first; at one cell an included end starts earlier.
bool loBefore(const std::optional<End> &a, const std::optional<End> &b) {
  if (!a || !b) return !a && b;
  const auto c = a->cell <=> b->cell;
  if (c != 0) return c < 0;
  return a->included && !b->included;
}

// Upper ends: open last; at one cell an excluded end stops earlier.
bool hiBefore(const std::optional<End> &a, const std::optional<End> &b) {
  if (!a || !b) return a && !b;
  const auto c = a->cell <=> b->cell;
  if (c != 0) return c < 0;
  return !a->included && b->included;
}

bool nonEmpty(const std::optional<End> &lo, const std::optional<End> &hi) {
  if (!lo || !hi) return true;
  const auto c = lo->cell <=> hi->cell;
  return c < 0 || (c == 0 && lo->included && hi->included);
}

// Sorted by lower end, overlapping and touching intervals merged.
Span normalized(const Span &span) {
  // Sorted by position: moving the intervals themselves trips GCC's warnings
  // about optional members.
  std::vector<qsizetype> order(size_t(span.size()));
  for (qsizetype i = 0; i < span.size(); ++i)
    order[size_t(i)] = i;
  std::sort(order.begin(), order.end(),
            [&](qsizetype a, qsizetype b) { return loBefore(span[a].lo, span[b].lo); });
  Span out;
  for (const qsizetype at : order) {
    const Interval &i = span[at];
    if (!out.isEmpty()) {
      Interval &last = out.last();
      const bool touches = !last.hi || !i.lo || [&] {
        const auto c = last.hi->cell <=> i.lo->cell;
        return c > 0 || (c == 0 && (last.hi->included || i.lo->included));
      }();
      if (touches) {
        if (hiBefore(last.hi, i.hi)) last.hi = i.hi;
        continue;
      }
    }
    out << i;
  }
  return out;
}

Interval point(const Cell &c) {
  return {End{c, true}, End{c, true}};
}

QString comparison(const QString &column, const End &e, bool lower) {
  const char *op = lower ? (e.included ? " >= ?" : " > ?") : (e.included ? " <= ?" : " < ?");
  return column + QLatin1String(op);
}
} // namespace

std::strong_ordering operator<=>(const Cell &a, const Cell &b) {
  if (a.kind != b.kind) return int(a.kind) <=> int(b.kind);
  const int c = std::memcmp(a.bytes.constData(), b.bytes.constData(),
                            size_t(std::min(a.bytes.size(), b.bytes.size())));
  if (c != 0) return c <=> 0;
  return a.bytes.size() <=> b.bytes.size();
}

Cell Cell::text(const QString &t) {
  const bool lone = [&t] {
    for (qsizetype i = 0; i < t.size(); ++i) {
      if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
        ++i;
      else if (t[i].isSurrogate())
        return true;
    }
    return false;
  }();
  if (!lone) return {Kind::Text, t.toUtf8()};
  QByteArray out;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const bool pair = t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate();
    if (pair || !t[i].isSurrogate()) {
      out += QStringView(t).sliced(i, pair ? 2 : 1).toUtf8();
      if (pair) ++i;
      continue;
    }
    const char16_t u = t[i].unicode();
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
  return {Kind::Text, out};
}

Cell cellOf(const QJsonValue &v) {
  if (isNullish(v)) return {};
  if (v.isString()) {
    if (const auto instant = ValueRules::zoneFreeInstant(v.toString()))
      return {Cell::Kind::Instant, instantBytes(*instant)};
    return Cell::text(v.toString());
  }
  return Cell::text(ValueRules::textForm(v));
}

Span equalTo(const QJsonArray &values) {
  Span out;
  for (const QJsonValue &v : values) {
    out << point(cellOf(v));
    if (v.isDouble())
      for (const QString &t : numberTexts(v))
        out << point(Cell::text(t));
    if (const auto range = integersRoundingTo(v)) out << integerTexts(range->first, range->second);
  }
  return normalized(out);
}

std::optional<Span> passing(BackendFilter::Op op, const QJsonValue &value) {
  if (!value.isString()) return std::nullopt;
  const bool above = op == Op::Gt || op == Op::Gte;
  if (!above && op != Op::Lt && op != Op::Lte) return std::nullopt;
  const bool included = op == Op::Gte || op == Op::Lte;
  const QString text = value.toString();
  // Cells that are no instants compare with the bound by their texts.
  Interval texts{End{kFirstText, true}, End{kFirstInstant, false}};
  if (ordersAlike(text)) (above ? texts.lo : texts.hi) = End{Cell::text(text), included};
  // Instants compare as instants with an instant bound, and by their own
  // texts (not kept) with any other text: then every instant may pass.
  Interval instants{End{kFirstInstant, true}, std::nullopt};
  if (auto bound = ValueRules::SortKey::of(value).instant) {
    // A date-time kept without its zone lies within a day of its instant.
    bound->secs += above ? -kZoneMarginSecs : kZoneMarginSecs;
    const End e{{Cell::Kind::Instant, instantBytes(*bound)}, true};
    (above ? instants.lo : instants.hi) = e;
  }
  Span out;
  for (const Interval &i : {texts, instants})
    if (nonEmpty(i.lo, i.hi)) out << i;
  return normalized(out);
}

Span intersect(const Span &a, const Span &b) {
  Span out;
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const std::optional<End> lo = loBefore(a[i].lo, b[j].lo) ? b[j].lo : a[i].lo;
    const bool aEndsFirst = hiBefore(a[i].hi, b[j].hi);
    const std::optional<End> hi = aEndsFirst ? a[i].hi : b[j].hi;
    if (nonEmpty(lo, hi)) out << Interval{lo, hi};
    aEndsFirst ? ++i : ++j;
  }
  return out;
}

std::optional<QList<QByteArray>> keyTexts(const QJsonArray &values) {
  QList<QByteArray> out;
  for (const QJsonValue &v : values) {
    if (isNullish(v) || integersRoundingTo(v)) return std::nullopt;
    const QStringList texts = v.isDouble() ? numberTexts(v) : QStringList{ValueRules::textForm(v)};
    for (const QString &t : texts)
      out << t.toUtf8();
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QList<Sql> pieces(const QString &column, const Span &span) {
  QList<Sql> out;
  Sql points;
  for (const Interval &i : span) {
    if (i.isPoint()) {
      if (i.lo->cell.kind == Cell::Kind::Null)
        out << Sql{column + QStringLiteral(" IS NULL"), {}};
      else
        points.params << i.lo->cell;
      continue;
    }
    Sql s;
    QStringList parts;
    if (i.lo) {
      parts << comparison(column, *i.lo, true);
      s.params << i.lo->cell;
    }
    if (i.hi) {
      parts << comparison(column, *i.hi, false);
      s.params << i.hi->cell;
    }
    // An open lower end takes nulls too, which no comparison passes.
    if (!i.lo)
      s.where = parts.isEmpty() ? QStringLiteral("1")
                                : QStringLiteral("(%1 IS NULL OR %2)").arg(column, parts.first());
    else
      s.where = parts.join(QStringLiteral(" AND "));
    out << s;
  }
  if (!points.params.isEmpty()) {
    QStringList marks(points.params.size(), QStringLiteral("?"));
    points.where = points.params.size() == 1 ? column + QStringLiteral(" = ?")
                                             : column + QStringLiteral(" IN (") +
                                                   marks.join(QLatin1Char(',')) + QLatin1Char(')');
    out.prepend(points);
  }
  return out;
}

Sql condition(const QString &column, const Span &span) {
  const QList<Sql> parts = pieces(column, span);
  if (parts.isEmpty()) return {QStringLiteral("0"), {}};
  Sql out;
  QStringList wheres;
  for (const Sql &p : parts) {
    wheres << p.where;
    out.params << p.params;
  }
  out.where = QLatin1Char('(') + wheres.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  return out;
}
} // namespace DocIndex
