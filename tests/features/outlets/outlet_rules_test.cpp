/*
 * Checks the outlet rules that need no view, server or event loop: the code made from an outlet's
 * name, the keys of cart lines, the tabs for a level and kind, and the order of categories. Inputs
 * are built in place and the tests share no state, so they can run in any order. The key functions
 * are tested as a pair of directions: what kmake() joins, kid() and kmods() must take apart again.
 */
#include "features/outlets/outlet_rules.h"

#include "support/qstring_print.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(OutletRules, AutomaticCode) {
  // CAFE and CAFE2 to CAFE99 are all taken here. Numbering ends at 99, so CAFE99 is the answer
  // although it is in the set: past that point the code is not unique.
  QSet<QString> tenTaken{u"CAFE"_s};
  for (int n = 2; n <= 99; ++n)
    tenTaken.insert(u"CAFE%1"_s.arg(n));
  struct Case {
    QString name;
    QSet<QString> taken;
    QString code;
  };
  // A code has at most four characters, and the first number added is 2, not 1. Spaces, emoji and
  // the lone hamza add nothing while digits count, so "x9 ☕ y" gives X9Y. A single usable letter
  // is too short and gives an empty code.
  const QList<Case> cases = {
      {u"مطعم البحر"_s, {}, u"MTAM"_s},
      {u"مطعم البحر"_s, {u"MTAM"_s}, u"MTAM2"_s},
      {u"مطعم البحر"_s, {u"MTAM"_s, u"MTAM2"_s}, u"MTAM3"_s},
      {u"Cafe 1"_s, {}, u"CAFE"_s},
      {u"Cafe"_s, tenTaken, u"CAFE99"_s},
      {u"A"_s, {}, u""_s},
      {u"☕🍔"_s, {}, u""_s},
      {u"  ءحلاق "_s, {}, u"HLAQ"_s},
      {u"x9 ☕ y"_s, {}, u"X9Y"_s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(outlet::autoCode(c.name, c.taken), c.code);
  }
}

TEST(OutletRules, CartKeys) {
  // Four exceptions go in and two come out: they are trimmed, the blank one is dropped and the
  // repeated one is kept once. U+0001 ends the item's id and U+0002 parts the exceptions.
  const QString k = outlet::kmake(u"i1"_s, {u" حار"_s, u"بدون بصل"_s, u"حار "_s, u" "_s});
  EXPECT_EQ(k, u"i1\u0001بدون بصل\u0002حار"_s);
  EXPECT_EQ(outlet::kmake(u"i1"_s, {u"حار"_s, u"بدون بصل"_s}), k); // order does not matter
  EXPECT_EQ(outlet::kmake(u"i1"_s, {u"  "_s}), u"i1"_s);
  EXPECT_EQ(outlet::kid(k), u"i1"_s);
  EXPECT_EQ(outlet::kmods(k), (QStringList{u"بدون بصل"_s, u"حار"_s}));
  EXPECT_EQ(outlet::kid(u"i7"_s), u"i7"_s);
  EXPECT_TRUE(outlet::kmods(u"i7"_s).isEmpty());
  // Sorted by code units: Latin before Arabic, capitals before small letters.
  EXPECT_EQ(outlet::kmods(outlet::kmake(u"x"_s, {u"ب"_s, u"b"_s, u"B"_s})),
            (QStringList{u"B"_s, u"b"_s, u"ب"_s}));
}

TEST(OutletRules, TabsByLevelAndKind) {
  struct Case {
    const char *level;
    const char *kind;
    QStringList ids;
    QString workLabel;
  };
  const QList<Case> cases = {
      {"view", "items", {u"rep"_s}, {}},
      {"sell", "items", {u"work"_s, u"day"_s, u"rep"_s}, u"🧾 طلب جديد"_s},
      {"manage", "items", {u"work"_s, u"day"_s, u"items"_s, u"rep"_s, u"set"_s}, u"🧾 طلب جديد"_s},
      {"sell", "appt", {u"work"_s, u"day"_s, u"rep"_s}, u"📅 المواعيد"_s},
      {"manage", "appt", {u"work"_s, u"day"_s, u"items"_s, u"rep"_s, u"set"_s}, u"📅 المواعيد"_s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.level) + " " + c.kind);
    const HOutlet o = HOutlet::from(QJsonObject{{"level", c.level}, {"kind", c.kind}});
    QStringList ids;
    for (const outlet::Tab &t : outlet::tabs(o))
      ids << t.id;
    EXPECT_EQ(ids, c.ids);
    // The view level has no work tab, so its case leaves the label empty. Where the tab exists it
    // comes first, hence at(0).
    if (!c.workLabel.isEmpty()) {
      EXPECT_EQ(outlet::tabs(o).at(0).label, c.workLabel);
    }
  }
  const HOutlet appt = HOutlet::from(QJsonObject{{"level", "manage"}, {"kind", "appt"}});
  // For a manager the third tab is "items" in both kinds; only its label changes for appointments,
  // not its id.
  EXPECT_EQ(outlet::tabs(appt).at(2).label, u"✂️ الخدمات"_s);
}

TEST(OutletRules, CategoriesByCountThenFirstSeen) {
  const auto item = [](const char *cat) {
    return HOItem::from(QJsonObject{{"category", QString::fromUtf8(cat)}});
  };
  // Two categories have two items and two have one. Ties go to the category seen first, not to the
  // one that reached its count first: the sweets lead because they open the list, although the
  // drinks get their second item earlier.
  EXPECT_EQ(outlet::categoryOrder({item("حلويات"), item("مشروبات"), item("مشروبات"),
                                   item("أطباق"), item("حلويات"), item("سلطات")}),
            (QStringList{u"حلويات"_s, u"مشروبات"_s, u"أطباق"_s, u"سلطات"_s}));
}

} // namespace
