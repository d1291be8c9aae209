#pragma once

#include "features/stays/hs_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

class HotelSystemScreen;
class HsController;
class QVBoxLayout;
struct PageContext;

// A tab of the accounts view.
struct AccTab {
  QString id;
  QString icon;
  QString label;
};

// The registry ids of the pages the accounts view shows from other areas: the
// day close (pushed as a page) and the accounting books (shown in place). The
// books page answers the slots setSection(int) (0 to 11) and openNewAccount().
inline const QString kDayClosePage = QStringLiteral("dayclose");
inline const QString kBooksPage = QStringLiteral("books");

// The tabs the user may open, in order; a page that is not built has no tab.
QList<AccTab> accountsTabs(const HsController &controller);
// The tab shown: the chosen one while it is listed, else the summary.
QString accountsTabShown(const QString &chosen, const QList<AccTab> &tabs);

// Each category's total: the default categories first (at 0 without
// expenses), then the others in the order they first appear.
QList<std::pair<QString, double>> expenseTotals(const QList<HsExpense> &expenses);
// The category with the strictly greatest total, the earlier on a tie; "—"
// when none is above 0.
QString largestCategory(const QList<std::pair<QString, double>> &totals);

// The "acc" section of the main screen: a grid of tabs over the summary of
// revenue against expenses, the expense register, the entry to the day close
// and the hotel's accounting books. Rebuilt whenever the controller changes.
class AccountsView : public QWidget {
  Q_OBJECT
public:
  explicit AccountsView(HotelSystemScreen &host, QWidget *parent = nullptr);

  // Draws the grid and the chosen tab's content again.
  void rebuild();

private:
  QWidget *tabGrid(const QList<AccTab> &tabs, const QString &shown);
  QWidget *summary();
  QWidget *expensesTab();
  QWidget *dayCloseEntry();
  QWidget *books(int section);
  void choose(const QString &id);

  HotelSystemScreen &host_;
  QVBoxLayout *column_;
  QPointer<QWidget> content_;
  // Kept while the chosen tab stays one of the books, so that their loaded
  // books survive a move between the books' sections.
  QPointer<QWidget> books_;
};

// The registry's factory of "acc".
QWidget *makeAccountsPage(const PageContext &context, QWidget *parent);
