/*
 * Checks that registering the front desk fills the global page registry with its sections in a
 * fixed order, and that the controller decides access by the rule the registry holds when it is
 * asked. The registry is shared by the whole process, so registration has to bear repeating and a
 * test that redefines a page must put it back.
 */
#include "core/page_registry.h"
#include "features/front_desk/front_desk_pages.h"
#include "features/stays/hs_controller.h"

#include <gtest/gtest.h>

TEST(FrontDeskPages, DefinesEverySectionOnceInTheMainScreenOrder) {
  registerFrontDeskPages();
  // The second call must neither duplicate nor reorder the sections.
  registerFrontDeskPages();
  QStringList ids;
  for (const PageInfo &p : PageRegistry::global().pages())
    ids << p.id;
  const QStringList sections = {"home", "board", "res",     "house", "acc",   "tre",    "cus",
                                "out",  "shf",   "att",     "rep",   "staff", "direct", "channels",
                                "pay",  "zv",    "profile", "set",   "more"};
  // Other areas may define pages after these.
  EXPECT_EQ(ids.mid(0, sections.size()), sections);
  const PageInfo *res = PageRegistry::global().find("res");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->title, "الحجوزات");
  EXPECT_EQ(res->sideLabel, "الحجوزات والجدول");
  EXPECT_EQ(res->group, "stay");
  EXPECT_TRUE(PageRegistry::global().find("house")->bottomLabel.isEmpty());
  EXPECT_TRUE(PageRegistry::global().find("more")->sideLabel.isEmpty());
}

TEST(FrontDeskPages, CanPageAnswersFromTheRegisteredRule) {
  registerFrontDeskPages();
  PageRegistry &registry = PageRegistry::global();
  // Held by value, so redefining the page cannot alter the copy that is restored at the end.
  const PageInfo saved = *registry.find("rep");
  HsController c;
  c.access.role = "reception";
  c.access.perms = {{"set", true}};
  EXPECT_FALSE(c.canPage("rep"));
  PageInfo changed = saved;
  changed.rule = PageRule::anyOf({"set"});
  registry.define(changed);
  EXPECT_TRUE(c.canPage("rep"));
  registry.define(saved);
  EXPECT_FALSE(c.canPage("rep"));
}
