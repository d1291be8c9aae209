/*
 * Keeps page definitions in a list that holds the order of registration, with a hash from id to
 * list position for lookup. Factories sit in a separate hash under the same ids, so a definition
 * and its factory can arrive in either order. Rules are answered from the definition, pages are
 * made from the factory.
 */
#include "core/page_registry.h"

#include <algorithm>

bool PageRule::allows(const PageAccess &who) const {
  if (who.isOwner()) return true;
  if (ownerOnly) return false;
  if (keys.isEmpty() && flags.isEmpty()) return true;
  return std::any_of(keys.cbegin(), keys.cend(), [&](const QString &k) { return who.can(k); }) ||
         std::any_of(flags.cbegin(), flags.cend(), [&](const QString &f) { return who.flag(f); });
}

PageRegistry &PageRegistry::global() {
  static PageRegistry registry;
  return registry;
}

void PageRegistry::define(const PageInfo &page) {
  const auto at = index_.constFind(page.id);
  if (at != index_.cend()) {
    // Overwriting in place keeps the page's position, so index_ stays right.
    pages_[*at] = page;
    return;
  }
  index_.insert(page.id, pages_.size());
  pages_.append(page);
}

void PageRegistry::provide(const QString &id, PageFactory make) {
  factories_.insert(id, std::move(make));
}

const PageInfo *PageRegistry::find(const QString &id) const {
  const auto at = index_.constFind(id);
  // The pointer leads into pages_, so a later define() that appends may invalidate it.
  return at == index_.cend() ? nullptr : &pages_[*at];
}

QList<PageInfo> PageRegistry::builtPages() const {
  QList<PageInfo> built;
  for (const PageInfo &p : pages_)
    if (isBuilt(p.id)) built.append(p);
  return built;
}

bool PageRegistry::allows(const QString &id, const PageAccess &who) const {
  const PageInfo *page = find(id);
  return !page || page->rule.allows(who);
}

QWidget *PageRegistry::make(const QString &id, const PageContext &context, QWidget *parent) const {
  const auto at = factories_.constFind(id);
  return at == factories_.cend() ? nullptr : (*at)(context, parent);
}
