#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class HsController;

// A group of the main screen's side bar. A single group shows one row.
struct HsSideGroup {
  QString key;
  QString label;
  QStringList ids;
  bool single = false;
  QString icon;
};

// How the main screen's sections are offered: which exist in this build,
// which the user may open, where each role lands.
namespace HsSections {

// The side bar's groups, in order.
const QList<HsSideGroup> &sideGroups();
// The bottom bar of a narrow window: home, board, res, acc, more.
const QStringList &bottomIds();
// The icon of a section's row.
QString iconOf(const QString &id);

// Whether the section exists in this build: the screen's own "more" page, or
// a section whose area has given the page registry its view.
bool offered(const QString &id);
// Offered and allowed to the user (the more page is always allowed).
bool opens(const HsController &c, const QString &id);
// The ids of the list that the user may open, in order.
QStringList visible(const HsController &c, const QStringList &ids);
// The bottom bar's items: the offered ones of bottomIds().
QStringList bottomItems();
// The rows of the more page: every offered side-bar section the user may open,
// in side-bar order, except those on the bottom bar.
QStringList moreRows(const HsController &c);

// The section a role lands on ("home" for a role that names none).
QString landingOf(const std::optional<QString> &role);
// Where the user lands: the role's section, else "home", else the first
// section of the side bar the user may open; none when nothing opens.
std::optional<QString> landing(const HsController &c);

} // namespace HsSections
