/*
 * Describes each section of the main screen in one table and hands it to the page registry.
 * registerDeskSections is the way in, and the table is walked on its first call only, so screens
 * can call it in whatever order they are built.
 */
#include "features/stays/desk_sections.h"

#include "core/page_registry.h"

namespace {

// Rows follow PageInfo's field order, from the key to the access rule; {} leaves that text empty,
// as for sections with no short label.
void defineSections(PageRegistry &r) {
  using R = PageRule;
  const QString home = QStringLiteral("الرئيسية");
  const PageInfo sections[] = {
      {"home", home, home, home, "home", R::everyone()},
      {"board", "لوحة الغرف", "لوحة الغرف", "الغرف", "stay", R::anyOf({"rooms", "res", "ci"})},
      {"res", "الحجوزات", "الحجوزات والجدول", "الحجوزات", "stay", R::anyOf({"res", "ci", "folio"})},
      {"house", "التنظيف والصيانة", "التنظيف والصيانة", {}, "stay", R::anyOf({"rooms", "wo"})},
      {"acc", "الحسابات", "الحسابات والمصاريف", "الحسابات", "fin",
       R::anyOf({"close", "pay", "agency", "acct"})},
      {"tre", "الخزائن", "الخزائن", {}, "fin", R::anyOf({"tre", "trer", "set"})},
      {"cus", "العهد", "العهد", {}, "fin", R::everyone()},
      // A user given an outlet reaches it without the outlet keys.
      {"out", "نقاط الخدمة", "نقاط الخدمة", {}, "ops", R::anyOf({"out", "outr"}, {"outlet"})},
      {"shf", "الورديات", "الورديات", {}, "ops", R::anyOf({"shf", "outr"})},
      {"att", "الحضور والورديات", "الحضور والورديات", {}, "staff", R::anyOf({"att", "myatt"})},
      {"rep", "التقارير", "التقارير", {}, "rep", R::anyOf({"rep"})},
      {"staff",
       "الموظفون والصلاحيات",
       "الموظفون والصلاحيات",
       {},
       "staff",
       R::anyOf({"set", "audit"})},
      {"direct", "الحجز المباشر", "الحجز المباشر", {}, "sales", R::anyOf({"res", "set"})},
      {"channels", "قنوات البيع", "قنوات البيع", {}, "sales", R::anyOf({"set"})},
      {"pay", "الرواتب والإجازات", "الرواتب والإجازات", {}, "staff", R::anyOf({"pay_staff"})},
      {"zv", "حجوزات زنتافو", "حجوزات زنتافو", {}, "sales", R::anyOf({"res", "set"})},
      {"profile", "الملف الشخصي", "الملف الشخصي", {}, "sys", R::owner()},
      {"set", "الإعدادات", "الإعدادات", {}, "sys", R::anyOf({"set"})},
      {"more", "المزيد", {}, "المزيد", {}, R::everyone()},
  };
  for (const PageInfo &p : sections)
    r.define(p);
}

} // namespace

void registerDeskSections() {
  // A function-local static is initialised once, even with several threads calling. The comma runs
  // defineSections for its effect and gives true as the stored value, so later calls define
  // nothing again.
  static const bool once = (defineSections(PageRegistry::global()), true);
  Q_UNUSED(once);
}
