/*
 * Works out which sections the desk shows, lets the user open and starts on, from fixed tables of
 * ids, the page registry and the controller's rights. offered() is the base test and opens() adds
 * the user's right; the list builders and landing() pass the tables through one or the other. The
 * tables are built on first use and then only read, and their order carries into the results.
 */
#include "features/front_desk/screens/hs_sections.h"

#include "core/page_registry.h"
#include "features/stays/hs_controller.h"

namespace HsSections {

const QList<HsSideGroup> &sideGroups() {
  // moreRows() and landing() walk this table too, so an id missing here gets no row on the more
  // page and is no fallback for landing.
  static const QList<HsSideGroup> groups = {
      {"home", "الرئيسية", {"home"}, true, "🏠"},
      {"stay", "الإقامة", {"board", "res", "house"}, false, "🛏"},
      {"sales", "المبيعات", {"zv", "direct", "channels"}, false, "🛎"},
      {"fin", "المالية", {"acc", "tre", "cus"}, false, "💰"},
      {"ops", "التشغيل", {"out", "shf"}, false, "☕"},
      {"staff", "الموظفون", {"staff", "att", "pay"}, false, "👥"},
      {"rep", "التقارير", {"rep"}, true, "📊"},
      {"sys", "النظام", {"profile", "set"}, false, "⚙"},
  };
  return groups;
}

const QStringList &bottomIds() {
  static const QStringList ids = {"home", "board", "res", "acc", "more"};
  return ids;
}

QString iconOf(const QString &id) {
  static const QHash<QString, QString> icons = {
      {"home", "🏠"},  {"board", "🛏"}, {"res", "📅"},    {"house", "🧹"}, {"acc", "🧾"},
      {"tre", "🏦"},   {"cus", "🤝"},   {"out", "☕"},    {"shf", "⏱"},      {"att", "🕘"},
      {"rep", "📊"},   {"staff", "👥"},    {"direct", "🌐"}, {"channels", "🔗"}, {"pay", "💵"},
      {"zv", "🧳"}, {"profile", "👤"},  {"set", "⚙"},    {"more", "☰"}};
  return icons.value(id, QStringLiteral("•"));
}

bool offered(const QString &id) {
  return id == QLatin1String("more") || PageRegistry::global().isBuilt(id);
}

bool opens(const HsController &c, const QString &id) {
  if (id == QLatin1String("more")) return true;
  return offered(id) && c.canPage(id);
}

QStringList visible(const HsController &c, const QStringList &ids) {
  QStringList out;
  for (const QString &id : ids)
    if (opens(c, id)) out << id;
  return out;
}

// Rights are not tested, so an item stays listed even when canPage() would refuse it.
QStringList bottomItems() {
  QStringList out;
  for (const QString &id : bottomIds())
    if (offered(id)) out << id;
  return out;
}

QStringList moreRows(const HsController &c) {
  QStringList out;
  for (const HsSideGroup &g : sideGroups())
    for (const QString &id : g.ids)
      if (!bottomIds().contains(id) && opens(c, id)) out << id;
  return out;
}

QString landingOf(const std::optional<QString> &role) {
  static const QHash<QString, QString> table = {{"reception", "board"},
                                                {"accountant", "acc"},
                                                {"housekeeping", "house"},
                                                {"maintenance", "house"},
                                                {"outlet", "out"}};
  return role ? table.value(*role, QStringLiteral("home")) : QStringLiteral("home");
}

std::optional<QString> landing(const HsController &c) {
  // For the role "outlet" the order is out, home, then the side bar's ids. If "out" and "home" are
  // refused, "board" is tried next; the repeated ids only cost a second test.
  QStringList order = {landingOf(c.access.role), QStringLiteral("home")};
  for (const HsSideGroup &g : sideGroups())
    order << g.ids;
  for (const QString &id : order)
    if (opens(c, id)) return id;
  return std::nullopt;
}

} // namespace HsSections
