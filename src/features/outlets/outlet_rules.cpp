/*
 * Works out what the outlet screens need without touching a widget: receipt codes, cart keys, tab
 * lists, the order of categories and rooms, and shift times. The functions keep no state between
 * calls apart from a constant letter table. kmake builds a cart key, and kid and kmods take it
 * apart again, relying on the same two separators. The shift functions move times to the hotel's
 * clock before they read a date or an hour from them.
 */
#include "features/outlets/outlet_rules.h"

#include "features/hotel_common/business_clock.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace outlet {

namespace {

const QChar kKeySep(0x0001);
const QChar kModSep(0x0002);

// The table is built once, on the first call. It is asked first, then ASCII letters and digits;
// other characters give a null QChar, which autoCode drops.
QChar latinOf(char32_t c) {
  static const QHash<char32_t, QChar> table = [] {
    QHash<char32_t, QChar> t;
    const QList<std::pair<const char16_t *, char>> rows = {
        {u"اأإآع", 'A'}, {u"ب", 'B'},  {u"تثط", 'T'}, {u"ج", 'J'},  {u"حهة", 'H'},
        {u"خك", 'K'},    {u"دذض", 'D'}, {u"ر", 'R'},   {u"زظ", 'Z'},  {u"سشص", 'S'},
        {u"غ", 'G'},     {u"ف", 'F'},   {u"ق", 'Q'},   {u"ل", 'L'},   {u"م", 'M'},
        {u"ن", 'N'},     {u"وؤ", 'W'},  {u"يىئ", 'Y'}};
    for (const auto &[letters, latin] : rows)
      for (const char16_t *p = letters; *p; ++p)
        t.insert(*p, QLatin1Char(latin));
    return t;
  }();
  if (const auto it = table.constFind(c); it != table.cend()) return *it;
  if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return QChar(char16_t(c));
  if (c >= U'a' && c <= U'z') return QChar(char16_t(c - U'a' + U'A'));
  return {};
}

} // namespace

QString autoCode(const QString &name, const QSet<QString> &taken) {
  QString code;
  for (const char32_t c : name.trimmed().toUcs4()) {
    const QChar latin = latinOf(c);
    if (!latin.isNull()) code += latin;
  }
  // The cut to four comes before the check against `taken`, so a numbered code can be longer:
  // "مطعم" gives MTAM, and MTAM2 if MTAM is taken. The comparison is exact, so `taken` must hold
  // capitals.
  code = code.left(4);
  if (code.size() < 2) return {};
  if (!taken.contains(code)) return code;
  for (int n = 2; n <= 99; ++n) {
    const QString next = code + QString::number(n);
    if (!taken.contains(next)) return next;
  }
  return code + u"99"_s;
}

QString kmake(const QString &itemId, const QStringList &mods) {
  QStringList kept;
  for (const QString &m : mods) {
    const QString t = m.trimmed();
    if (!t.isEmpty() && !kept.contains(t)) kept << t;
  }
  if (kept.isEmpty()) return itemId;
  // QString's operator< compares UTF-16 code units.
  std::sort(kept.begin(), kept.end());
  // Sorting first makes the order of choosing irrelevant: item x with "b", " a" and "a" gives x,
  // U+0001, a, U+0002, b, the same key as x with "a" and "b".
  return itemId + kKeySep + kept.join(kModSep);
}

QString kid(const QString &key) {
  const qsizetype at = key.indexOf(kKeySep);
  return at < 0 ? key : key.left(at);
}

QStringList kmods(const QString &key) {
  const qsizetype at = key.indexOf(kKeySep);
  if (at < 0) return {};
  return key.mid(at + 1).split(kModSep, Qt::SkipEmptyParts);
}

QList<Tab> tabs(const HOutlet &o) {
  const bool items = o.kind == u"items"_s;
  QList<Tab> out;
  if (o.canSell()) {
    out << Tab{u"work"_s, items ? u"🧾 طلب جديد"_s : u"📅 المواعيد"_s};
    out << Tab{u"day"_s, u"📋 مبيعات اليوم"_s};
  }
  if (o.canManage()) out << Tab{u"items"_s, items ? u"🍽️ الأصناف"_s : u"✂️ الخدمات"_s};
  // Added whatever the level, so the list is never empty; the outlets screen takes its first entry
  // when the current tab is not allowed.
  out << Tab{u"rep"_s, u"📊 التقارير"_s};
  if (o.canManage()) out << Tab{u"set"_s, u"⚙️ الإعدادات"_s};
  return out;
}

QStringList categoryOrder(const QList<HOItem> &items) {
  QStringList cats;
  QHash<QString, int> counts;
  for (const HOItem &i : items) {
    if (!counts.contains(i.category)) cats << i.category;
    ++counts[i.category];
  }
  std::stable_sort(cats.begin(), cats.end(), [&counts](const QString &a, const QString &b) {
    return counts.value(a) > counts.value(b);
  });
  return cats;
}

bool roomBefore(const QString &a, const QString &b) {
  const auto digitsEnd = [](const QString &s, qsizetype i) {
    while (i < s.size() && s[i].isDigit())
      ++i;
    return i;
  };
  // Stops before the last digit, so that "000" still counts as the number 0.
  const auto zerosEnd = [](const QString &s, qsizetype i, qsizetype end) {
    while (i + 1 < end && s[i].digitValue() == 0)
      ++i;
    return i;
  };
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (!a[i].isDigit() || !b[j].isDigit()) {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i, ++j;
      continue;
    }
    // Two numbers: without their leading zeros, the shorter is the smaller.
    const qsizetype endA = digitsEnd(a, i), endB = digitsEnd(b, j);
    i = zerosEnd(a, i, endA), j = zerosEnd(b, j, endB);
    if (endA - i != endB - j) return endA - i < endB - j;
    for (; i < endA; ++i, ++j)
      if (a[i].digitValue() != b[j].digitValue()) return a[i].digitValue() < b[j].digitValue();
  }
  // What is left is compared, not the whole length, since leading zeros may have moved the two
  // positions apart: "007" and "7" both end with nothing left and count as equal.
  return a.size() - i < b.size() - j;
}

void sortByRoom(QList<HOStay> &stays) {
  std::stable_sort(stays.begin(), stays.end(),
                   [](const HOStay &x, const HOStay &y) { return roomBefore(x.room, y.room); });
}

} // namespace outlet

namespace outlet {

qint64 earlyNow(const HOShift &s, const QDateTime &now) {
  if (!s.schedStart || !s.schedEnd) return 0;
  const QStringList a = s.schedStart->split(u':');
  const QStringList b = s.schedEnd->split(u':');
  if (a.size() < 2 || b.size() < 2) return 0;
  const int start = a.at(0).toInt() * 60 + a.at(1).toInt();
  const int endH = b.at(0).toInt(), endM = b.at(1).toInt();
  // The schedule is on the hotel's clock, whatever zone the device is set to.
  const QDateTime opened = BusinessClock::onHotelClock(s.openedAt);
  QDateTime end = BusinessClock::midnightUtc(opened.date());
  end = end.addSecs(qint64(endH) * 3600 + qint64(endM) * 60);
  const int openedMin = opened.time().hour() * 60 + opened.time().minute();
  // For 22:00 to 06:00, a shift opened at 22:10 ends the next day, so at 05:30 there are 30
  // minutes left; one opened at 00:10 already has the end's date and gets no extra day.
  if (start >= endH * 60 + endM && openedMin >= start) end = end.addSecs(86400);
  const qint64 mins = now.secsTo(end) / 60;
  return mins > 0 ? mins : 0;
}

QString shDt(const std::optional<QDateTime> &at) {
  if (!at) return QStringLiteral("—");
  return BusinessClock::onHotelClock(*at).toString(QStringLiteral("yyyy-MM-dd  HH:mm"));
}

} // namespace outlet
