#include "features/outlets/outlet_drafts.h"

#include "offline/reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString textOf(const QJsonObject &o, const QString &key) {
  const QJsonValue v = o.value(key);
  if (reply::absent(v)) return {};
  if (!v.isString()) reply::bad(key, "not text");
  return v.toString();
}

// Invoice numbers stay exact in a JSON number and never overflow when counted on.
constexpr double kMaxNumber = 9007199254740992.0; // 2^53

// A number's integer part, none when null or absent; FormatError otherwise.
std::optional<double> wholeOf(const QJsonObject &o, const QString &key) {
  const QJsonValue v = o.value(key);
  if (reply::absent(v)) return std::nullopt;
  if (!v.isDouble() || !std::isfinite(v.toDouble())) reply::bad(key, "not a whole number");
  return std::trunc(v.toDouble());
}

// An invoice number as the program gives them, else 0.
qint64 numberOf(double n) {
  return n >= 1 && n < kMaxNumber ? qint64(n) : 0;
}

} // namespace

QJsonObject OutletDraft::toJson() const {
  // Pairs of key and quantity, in the order the lines were taken (an object
  // would sort its keys).
  QJsonArray c;
  for (const OutletCart::Line &l : cart.lines())
    c.append(QJsonArray{l.key, double(l.qty)});
  QJsonObject o{{"n", double(n)},   {"cart", c},        {"table", table},
          {"note", note},     {"mode", mode},     {"svc", reply::orNull(svc)},
          {"ref", ref},       {"recv", recv},     {"guest", guest}};
  if (unsure) o.insert("unsure", true);
  if (sent) o.insert("sent", true);
  return o;
}

OutletDraft OutletDraft::fromJson(const QJsonObject &o) {
  OutletDraft d;
  d.n = numberOf(wholeOf(o, u"n"_s).value_or(1));
  const auto line = [&d](const QString &key, const QJsonValue &q) {
    if (!reply::absent(q) && !q.isDouble()) reply::bad(u"cart"_s, "not a number");
    // A line holds what taps can give it; any other quantity drops the line.
    const double qty = q.isDouble() ? std::trunc(q.toDouble()) : 0;
    if (qty >= 1 && qty <= double(OutletCart::kMaxQty)) d.cart.put(key, qint64(qty));
  };
  const QJsonValue cart = o.value("cart"_L1);
  if (cart.isArray()) {
    for (const QJsonValue &pair : cart.toArray()) {
      const QJsonArray p = pair.toArray();
      if (!pair.isArray() || p.size() != 2 || !p.at(0).isString()) reply::bad(u"cart"_s, "not a line");
      line(p.at(0).toString(), p.at(1));
    }
  } else if (cart.isObject()) {
    // Invoices stored before the order was kept.
    const QJsonObject c = cart.toObject();
    for (auto it = c.begin(); it != c.end(); ++it)
      line(it.key(), it.value());
  }
  d.table = textOf(o, u"table"_s);
  d.note = textOf(o, u"note"_s);
  d.ref = textOf(o, u"ref"_s);
  d.recv = textOf(o, u"recv"_s);
  d.guest = textOf(o, u"guest"_s);
  const QString mode = reply::absent(o.value("mode"_L1)) ? u"cash"_s : textOf(o, u"mode"_s);
  static const QStringList modes{u"cash"_s, u"svc"_s, u"room"_s, u"outside"_s};
  d.mode = modes.contains(mode) ? mode : u"cash"_s;
  d.svc = reply::optText(o, u"svc"_s);
  // A sale sent without its reply seen may have been recorded.
  d.unsure = o.value("unsure"_L1).toBool(false) || o.value("sent"_L1).toBool(false);
  return d;
}

OutletDrafts::OutletDrafts() : drafts_{OutletDraft{}} {}

void OutletDrafts::add() {
  OutletDraft d;
  d.n = next_++;
  drafts_.append(d);
  cur_ = int(drafts_.size()) - 1;
}

bool OutletDrafts::switchTo(int index) {
  if (index == cur_ || index < 0 || index >= drafts_.size()) return false;
  cur_ = index;
  return true;
}

void OutletDrafts::removeCurrent() {
  const QString mode = cur().mode;
  drafts_.removeAt(cur_);
  if (drafts_.isEmpty()) {
    OutletDraft d;
    d.mode = mode;
    drafts_.append(d);
    next_ = 2;
  }
  cur_ = std::clamp(cur_ - 1, 0, int(drafts_.size()) - 1);
}

void OutletDrafts::keepItems(const std::function<bool(const QString &itemId)> &known) {
  for (OutletDraft &d : drafts_)
    d.cart.keepItems(known);
}

OutletDraft *OutletDrafts::byNumber(qint64 n) {
  for (OutletDraft &d : drafts_)
    if (d.n == n) return &d;
  return nullptr;
}

bool OutletDrafts::removeNumber(qint64 n) {
  for (int i = 0; i < drafts_.size(); ++i) {
    if (drafts_.at(i).n != n) continue;
    if (i == cur_) {
      removeCurrent();
    } else {
      drafts_.removeAt(i);
      if (i < cur_) --cur_;
    }
    return true;
  }
  return false;
}

QByteArray OutletDrafts::encode() const {
  QJsonArray list;
  for (const OutletDraft &d : drafts_)
    list.append(d.toJson());
  const QJsonObject o{{"cur", cur_}, {"next", double(next_)}, {"drafts", list}};
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool OutletDrafts::decode(const QByteArray &stored) {
  if (stored.isEmpty()) return false;
  try {
    const QJsonDocument doc = QJsonDocument::fromJson(stored);
    if (!doc.isObject()) return false;
    const QJsonObject o = doc.object();
    QList<OutletDraft> read;
    for (const QJsonObject &d : reply::maps(o.value("drafts"_L1), u"drafts"_s))
      read << OutletDraft::fromJson(d);
    if (read.isEmpty()) return false;
    // Each number once, as the program numbers them: an invoice whose number
    // is taken or out of range gets the next one free.
    qint64 high = 0;
    for (const OutletDraft &d : read)
      high = std::max(high, d.n);
    QSet<qint64> seen;
    for (OutletDraft &d : read) {
      if (d.n == 0 || seen.contains(d.n)) d.n = ++high;
      seen.insert(d.n);
    }
    const double cur = wholeOf(o, u"cur"_s).value_or(0);
    const qint64 next = numberOf(wholeOf(o, u"next"_s).value_or(0));
    drafts_ = read;
    cur_ = int(std::clamp<double>(cur, 0, double(drafts_.size() - 1)));
    next_ = std::max(next, high + 1);
    return true;
  } catch (const reply::FormatError &) {
    return false;
  }
}
