/*
 * Checks a registry built afresh in each test: how definitions and factories are kept, what a
 * factory is handed, and whom a page's rule admits. Definitions and factories arrive by separate
 * calls joined by the page id, so a page can be listed without being buildable. Rules are asked
 * through Who, whose answers are fixed when it is made, so no sign-in is needed.
 */
#include "core/page_registry.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// A user as a rule sees them, written out.
class Who final : public PageAccess {
public:
  Who(bool owner, QStringList keys, QStringList flags = {})
      : owner_(owner), keys_(std::move(keys)), flags_(std::move(flags)) {}
  bool isOwner() const override { return owner_; }
  bool can(const QString &key) const override { return keys_.contains(key); }
  bool flag(const QString &name) const override { return flags_.contains(name); }

private:
  bool owner_;
  QStringList keys_, flags_;
};

// Reduces pages to their ids, so one comparison checks both which pages are there and their order.
QStringList idsOf(const QList<PageInfo> &pages) {
  QStringList ids;
  for (const PageInfo &p : pages)
    ids << p.id;
  return ids;
}

} // namespace

TEST(PageRegistry, KeepsPagesInOrderAndTellsWhichAreBuilt) {
  PageRegistry r;
  r.define({"a", "A", "side A", {}, "g1", PageRule::everyone()});
  r.define({"b", "B", {}, "bottom B", "g2", PageRule::anyOf({"k"})});
  r.define({"c", "C", "side C", {}, "g1", PageRule::everyone()});
  // A redefinition replaces the page in its place.
  r.define({"a", "A2", "side A", {}, "g1", PageRule::everyone()});
  // A factory may come before the page is defined.
  r.provide("c", [](const PageContext &, QWidget *parent) { return new QLabel("c", parent); });

  EXPECT_EQ(idsOf(r.pages()), QStringList({"a", "b", "c"}));
  ASSERT_TRUE(r.find("a"));
  EXPECT_EQ(r.find("a")->title, "A2");
  EXPECT_EQ(r.find("b")->bottomLabel, "bottom B");
  EXPECT_FALSE(r.find("zz"));
  EXPECT_FALSE(r.isBuilt("a"));
  EXPECT_TRUE(r.isBuilt("c"));
  EXPECT_EQ(idsOf(r.builtPages()), QStringList({"c"}));
  // Page a is defined but has no factory, so make gives null instead of a widget.
  EXPECT_EQ(r.make("a", {}), nullptr);
}

// Page p is provided but never defined: a factory alone is enough for make. The factory copies its
// context into seen, so the fields can be compared after make has returned.
TEST(PageRegistry, FactoryGetsTheContextAndTheParent) {
  PageRegistry r;
  PageContext seen;
  r.provide("p", [&](const PageContext &c, QWidget *parent) {
    seen = c;
    return new QLabel(c.hotelName, parent);
  });
  bool wentBack = false;
  PageContext ctx;
  ctx.providerId = "h1";
  ctx.hotelName = "فندق";
  ctx.embedded = true;
  ctx.back = [&] { wentBack = true; };
  QWidget host;
  auto *page = qobject_cast<QLabel *>(r.make("p", ctx, &host));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->parent(), &host);
  EXPECT_EQ(page->text(), "فندق");
  EXPECT_EQ(seen.providerId, "h1");
  EXPECT_TRUE(seen.embedded);
  EXPECT_FALSE(seen.wide);
  // Called through the copy, which shows that the callback travels with the context.
  seen.back();
  EXPECT_TRUE(wentBack);
}

TEST(PageRegistry, RulesGrantOnAnyKeyOrFlagAndAlwaysToTheOwner) {
  PageRegistry r;
  r.define({"open", {}, {}, {}, {}, PageRule::everyone()});
  r.define({"keys", {}, {}, {}, {}, PageRule::anyOf({"x", "y"}, {"f"})});
  r.define({"mine", {}, {}, {}, {}, PageRule::owner()});
  struct Case {
    const char *who;
    Who access;
    QStringList allowed, refused;
  };
  // An id missing from both lists of a row is not checked for it. One match is enough: the user
  // with only y passes the rule {x, y}, and flag f passes it without a key. The id "undefined" has
  // no definition and is still allowed, even to a user without keys.
  const Case cases[] = {
      {"owner without keys", Who(true, {}), {"open", "keys", "mine", "undefined"}, {}},
      {"no keys", Who(false, {}), {"open", "undefined"}, {"keys", "mine"}},
      {"second key", Who(false, {"y"}), {"keys"}, {"mine"}},
      {"flag only", Who(false, {}, {"f"}), {"keys"}, {"mine"}},
      {"other key and flag", Who(false, {"z"}, {"g"}), {}, {"keys"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.who);
    for (const QString &id : k.allowed)
      EXPECT_TRUE(r.allows(id, k.access)) << id.toStdString();
    for (const QString &id : k.refused)
      EXPECT_FALSE(r.allows(id, k.access)) << id.toStdString();
  }
}
