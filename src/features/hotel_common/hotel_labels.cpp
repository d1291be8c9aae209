/*
 * Rewrites Arabic texts worded for a hotel into the vocabulary of another property type. of picks
 * a built-in word set by key, and withCustom lays the owner's words over it and derives the dual
 * and the gender from them. current does both from the present profile, so a changed profile shows
 * at the next call. tr then swaps the nouns and, for a masculine unit word, corrects the words
 * that must agree with it. That second step searches for the new unit word, so it has to follow
 * the first.
 */
#include "features/hotel_common/hotel_labels.h"

#include "features/hotel_common/hotel_profile.h"

#include <QRegularExpression>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Replaces every non-overlapping match, left to right, by what build gives for it.
QString replaceEach(const QString &text, const QRegularExpression &re,
                    const std::function<QString(const QRegularExpressionMatch &)> &build) {
  auto it = re.globalMatch(text);
  if (!it.hasNext()) return text;
  QString out;
  qsizetype last = 0;
  while (it.hasNext()) {
    const auto match = it.next();
    // last marks the end of the previous match, so the text between two matches is copied
    // unchanged; the tail after the loop is copied the same way.
    out += QStringView(text).mid(last, match.capturedStart() - last);
    out += build(match);
    last = match.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

// The three agreement patterns of one unit word. Every text element relabels
// its text on every build, so the compiled patterns of the last word are kept.
struct AgreementPatterns {
  QString unit;
  QRegularExpression demonstrative;
  QRegularExpression oneWord;
  QRegularExpression adjective;
};

const AgreementPatterns &patternsFor(const QString &one) {
  // One entry is kept, for the last unit word. The returned reference points to it, and a call
  // with another word overwrites what it refers to.
  static AgreementPatterns cached;
  static bool ready = false;
  if (ready && cached.unit == one) return cached;
  // The owner's word is matched literally.
  const QString unit = QRegularExpression::escape(one);
  cached.unit = one;
  // Group 2 takes the unit with or without its article, so the replacement can put it back as it
  // was found.
  cached.demonstrative = QRegularExpression(u"(هذه|تلك) ((?:ال)?"_s + unit + u")"_s);
  cached.oneWord = QRegularExpression(u"((?:ال)?"_s + unit + u") واحدة"_s);
  cached.adjective = QRegularExpression(
      u"((?:ال)?"_s + unit +
      u") ((?:ال)?(?:متاحة|مشغولة|محجوزة|نظيفة|جاهزة|مغلقة|فارغة|خالية|متسخة|مؤكدة|مسكنة|مُسكَّنة|مغادرة|مستلمة|مسلّمة|شاغرة))"_s);
  ready = true;
  return cached;
}

} // namespace

const HotelLabels &HotelLabels::hotel() {
  static const HotelLabels v{u"hotel"_s,  u"غرفة"_s,    u"غرف"_s,  u"غرفتين"_s,
                             u"الطابق"_s, u"الطوابق"_s, u"نزيل"_s, u"نزلاء"_s,
                             u"الفندق"_s, false,        false};
  return v;
}

const HotelLabels &HotelLabels::resort() {
  static const HotelLabels v{u"resort"_s,  u"شاليه"_s,   u"شاليهات"_s, u"شاليهين"_s,
                             u"المنطقة"_s, u"المناطق"_s, u"ضيف"_s,     u"ضيوف"_s,
                             u"المنتجع"_s, true,         false};
  return v;
}

const HotelLabels &HotelLabels::summerResort() {
  static const HotelLabels v{u"summer_resort"_s, u"شاليه"_s,   u"شاليهات"_s, u"شاليهين"_s,
                             u"الموقع"_s,        u"المواقع"_s, u"نزيل"_s,    u"نزلاء"_s,
                             u"المصيف"_s,        true,         false};
  return v;
}

const HotelLabels &HotelLabels::apartment() {
  static const HotelLabels v{u"apartment"_s, u"شقة"_s,     u"شقق"_s,  u"شقتين"_s,
                             u"الطابق"_s,    u"الطوابق"_s, u"مقيم"_s, u"مقيمين"_s,
                             u"المنشأة"_s,   false,        false};
  return v;
}

const HotelLabels &HotelLabels::of(const QString &propertyType) {
  if (propertyType == QLatin1String("resort")) return resort();
  if (propertyType == QLatin1String("summer_resort") || propertyType == QLatin1String("summer"))
    return summerResort();
  if (propertyType == QLatin1String("apartment") || propertyType == QLatin1String("apt"))
    return apartment();
  return hotel();
}

HotelLabels HotelLabels::current() {
  const HotelProfileData p = HotelProfile::current();
  const HotelLabels &base = of(p.get(u"property_type"_s));
  const QString unitOne = p.get(u"unit_one"_s).trimmed();
  const QString unitMany = p.get(u"unit_many"_s).trimmed();
  const QString groupOne = p.get(u"group_one"_s).trimmed();
  const QString groupMany = p.get(u"group_many"_s).trimmed();
  // Without any word from the owner the built-in set is returned as it is, with custom still
  // false.
  if (unitOne.isEmpty() && unitMany.isEmpty() && groupOne.isEmpty() && groupMany.isEmpty())
    return base;
  return base.withCustom(unitOne, unitMany, groupOne, groupMany);
}

HotelLabels HotelLabels::withCustom(const QString &unitOne, const QString &unitMany,
                                    const QString &groupOne, const QString &groupMany) const {
  // A form the owner left empty borrows the other form before the built-in word is used: with
  // unitOne "جناح" and no unitMany, both one and many become "جناح".
  const auto pick = [](const QString &first, const QString &second, const QString &base) {
    return !first.isEmpty() ? first : !second.isEmpty() ? second : base;
  };
  HotelLabels out = *this;
  out.one = pick(unitOne, unitMany, one);
  out.many = pick(unitMany, unitOne, many);
  // Group words are stored with the article, so al adds it where the owner typed none: "مبنى"
  // becomes "المبنى".
  out.floor = !groupOne.isEmpty() ? al(groupOne) : !groupMany.isEmpty() ? al(groupMany) : floor;
  out.floors = !groupMany.isEmpty() ? al(groupMany) : !groupOne.isEmpty() ? al(groupOne) : floors;
  // Dual and gender follow the owner's unit word; with group words alone the built-in ones stay
  // right. An ending in ة, ا or ى counts as feminine, so "فيلا" leaves the texts in the feminine
  // and "جناح" makes them masculine.
  if (!unitOne.isEmpty() || !unitMany.isEmpty()) {
    out.two = dual(out.one);
    out.masculine = !(out.one.endsWith(u'ة') || out.one.endsWith(u'ا') || out.one.endsWith(u'ى'));
  }
  // tr needs this flag: a hotel's texts skip rewriting unless the owner has words of his own.
  out.custom =
      !unitOne.isEmpty() || !unitMany.isEmpty() || !groupOne.isEmpty() || !groupMany.isEmpty();
  return out;
}

QString HotelLabels::tr(const QString &text) const {
  if (text.isEmpty() || (key == QLatin1String("hotel") && !custom)) return text;
  QString s = text;
  // Longer words first, so "غرفتين" is not read as "غرف" + "تين".
  s.replace(u"غرفتين"_s, two);
  s.replace(u"غرفة"_s, one);
  s.replace(u"غرف"_s, many);
  s.replace(u"الطوابق"_s, floors);
  s.replace(u"الطابق"_s, floor);
  s.replace(u"نزلاء"_s, guests);
  s.replace(u"نزيل"_s, guest);
  s.replace(u"الفندق"_s, property);
  // The source texts are feminine, after "غرفة", so a feminine unit needs nothing more. For a
  // resort "هذه الغرفة متاحة" has become "هذه الشاليه متاحة" here, and the steps below make it
  // "هذا الشاليه متاح".
  if (!masculine) return s;

  // A masculine unit word takes masculine demonstratives, numerals and adjectives.
  const AgreementPatterns &p = patternsFor(one);
  s = replaceEach(s, p.demonstrative, [](const QRegularExpressionMatch &m) {
    return (m.captured(1) == u"هذه"_s ? u"هذا"_s : u"ذلك"_s) + u' ' + m.captured(2);
  });
  s = replaceEach(s, p.oneWord,
                  [](const QRegularExpressionMatch &m) { return m.captured(1) + u" واحد"_s; });
  s = replaceEach(s, p.adjective, [](const QRegularExpressionMatch &m) {
    QString adj = m.captured(2);
    if (adj.endsWith(u'ة')) adj.chop(1);
    return m.captured(1) + u' ' + adj;
  });
  return s;
}

QString HotelLabels::al(const QString &word) {
  return word.startsWith(u"ال"_s) ? word : u"ال"_s + word;
}

QString HotelLabels::dual(const QString &word) {
  // The feminine ending turns into ت before the dual ending: "شقة" gives "شقتين", while "شاليه"
  // gives "شاليهين".
  if (word.endsWith(u'ة')) return word.chopped(1) + u"تين"_s;
  return word + u"ين"_s;
}
