#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class DeskHandle; // the hotel's desk, defined by the area that owns the stays
class QWidget;

// What a page rule may ask of the person who would open a page. The areas
// answer it from their own idea of a user; the registry knows nothing more.
class PageAccess {
public:
  virtual ~PageAccess() = default;
  virtual bool isOwner() const = 0;
  // A permission key; one the user lacks (or that does not exist) is refused.
  virtual bool can(const QString &key) const = 0;
  // A named fact about the user that a rule may accept instead of a key.
  virtual bool flag(const QString &name) const = 0;
};

// Who may open a page: the owner always; others when they hold one of the keys
// or one of the flags. A rule with neither is open to everyone, unless it is
// for the owner only.
struct PageRule {
  QStringList keys;
  QStringList flags;
  bool ownerOnly = false;

  static PageRule everyone() { return {}; }
  static PageRule owner() { return {{}, {}, true}; }
  static PageRule anyOf(QStringList keys, QStringList flags = {}) {
    return {std::move(keys), std::move(flags), false};
  }

  bool allows(const PageAccess &who) const;
};

// What a page is given when it is made.
struct PageContext {
  QString providerId;
  QString hotelName;
  bool embedded = false;
  bool wide = false;
  // Leaves the page (the main screen returns to its previous section).
  std::function<void()> back;
  // The desk the page is shown in (its controller and what a page may ask of
  // the main screen), or null when the page stands alone.
  DeskHandle *desk = nullptr;
  // Moves the frame to another page by id, when the user may open it.
  std::function<void(const QString &id)> open;
  // What the opener hands to a page it opens for one thing (the folio: its
  // stay and the user's rights there); empty for a section.
  QVariantMap args;
};

using PageFactory = std::function<QWidget *(const PageContext &, QWidget *parent)>;

// A page of the main screen as the frame shows it. An empty label keeps the
// page out of that bar.
struct PageInfo {
  QString id;
  QString title;       // in the header when the page is open
  QString sideLabel;   // in the side bar
  QString bottomLabel; // in the bottom bar of a narrow window
  QString group;       // side-bar group
  PageRule rule;
};

// The pages of the program. Each business area registers at start-up the
// pages it knows of and the factories of the pages it builds, so that the
// frame and the areas below never name one another's screens. A page whose
// area is not built has a definition (its rule still answers) but no factory.
class PageRegistry {
public:
  // The process-wide registry the areas register into.
  static PageRegistry &global();

  // Adds a page, or replaces the one with the same id in its place.
  void define(const PageInfo &page);
  // Registers the factory of a page; the last one given wins.
  void provide(const QString &id, PageFactory make);
  // Takes a page's factory back: the page is no longer built (tests).
  void withdraw(const QString &id) { factories_.remove(id); }

  bool contains(const QString &id) const { return index_.contains(id); }
  // The page's definition, or nullptr.
  const PageInfo *find(const QString &id) const;
  bool isBuilt(const QString &id) const { return factories_.contains(id); }
  // Every defined page, in the order of registration.
  const QList<PageInfo> &pages() const { return pages_; }
  // The defined pages that can be made, in the order of registration.
  QList<PageInfo> builtPages() const;

  // Whether `who` may open the page; an id without a definition is open.
  bool allows(const QString &id, const PageAccess &who) const;
  // Makes the page, or returns nullptr when it is not built.
  QWidget *make(const QString &id, const PageContext &context, QWidget *parent = nullptr) const;

private:
  QList<PageInfo> pages_;
  QHash<QString, qsizetype> index_;
  QHash<QString, PageFactory> factories_;
};
