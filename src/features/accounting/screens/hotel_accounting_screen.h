#pragma once

#include "features/accounting/screens/books_sections.h"
#include "features/hotel_common/business_clock.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <exception>

class AccountChartView;
class BusyRunner;
class StatePane;

// What a change of the books touches, so that only that is read again.
enum class BooksPart {
  Accounts, // the chart alone
  All,
  Synced, // the chart and journal as a sync left them; the health note stays as read
};

// The journal's choices, kept while the screen lives (reloads included).
struct JournalView {
  QString filter = QStringLiteral("all"); // "all", "posted", "draft", "reversed"
  QSet<QString> expanded;                 // entries whose lines are open
  int scroll = 0;                         // how far the list is scrolled within its table
};

// One line of the manual entry form, as typed.
struct EntryFormLine {
  QString accountId; // empty: none chosen
  QString debit;
  QString credit;
};

// The manual entry being typed; it outlives section changes and reloads.
struct EntryForm {
  QDate date = BusinessClock::today();
  QString description;
  QList<EntryFormLine> lines{EntryFormLine{}, EntryFormLine{}};
};

// The books of one hotel: loads the chart and journal from the replica (and
// the backend's health note), runs every change through one busy runner and
// shows the chosen section (0..11) under the health banner. What a sync writes
// to the books' tables, or a write of them the backend refused, is read again
// through the same runner once no load or change runs, and shown in place.
class HotelAccountingScreen : public QWidget, public BooksScreenHost {
  Q_OBJECT
public:
  HotelAccountingScreen(QString pid, bool isOwner, bool embedded, int section,
                        QWidget *parent = nullptr);

  // --- BooksScreenHost ---
  QString pid() const override { return pid_; }
  bool isOwner() const override { return isOwner_; }
  const AcctBundle &bundle() const override;
  const std::optional<BooksHealth> &health() const override { return health_; }
  BooksView &view() override { return view_; }
  bool busy() const override;
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString message) override;
  void rebuild() override;
  void toast(const QString &text) override;

  bool embedded() const { return embedded_; }
  int section() const { return section_; }
  bool loading() const { return loading_; }
  bool loaded() const { return bundle_.has_value(); }
  JournalView &journal() { return journal_; }
  EntryForm &entryForm() { return entryForm_; }
  // The user's owner flag, once the page has read it.
  void setOwner(bool owner);

  // Loads the books, then the health note, showing the loading state meanwhile.
  QCoro::Task<void> load();
  // Runs one change (as run) that touches only that part of the books: the
  // part is read again and the shown section follows in place where it can.
  QCoro::Task<void> runOn(BooksPart part, std::function<QCoro::Task<void>()> action,
                          QString message);
  // The sentence shown for a failed action.
  static QString err(std::exception_ptr error);
  // Marks a button that is disabled while an action runs.
  void followBusy(QWidget *button) const;

public slots:
  void setSection(int section);
  // Opens the new-account dialog once the books are loaded and kept.
  void openNewAccount();

private:
  // Reads the part again after a change, the shown section staying as it is.
  QCoro::Task<void> reload(BooksPart part);
  // Shows the books after a change: in place where the section can, else afresh.
  void follow();
  // A sync wrote to the books' tables: one read of them follows, once nothing else runs;
  // whatever is told meanwhile is read by it or by the read that ends it.
  void pulled();
  void followPulls();
  QCoro::Task<void> readSynced();
  // Shows the books a sync brought: only a section that shows what changed is drawn again,
  // with its choices kept (the journal's filter, open entries and scroll; the typed entry).
  void showSynced();
  QWidget *build();
  QWidget *enableView();
  QWidget *sectionView();

  QString pid_;
  bool isOwner_;
  bool embedded_;
  int section_;
  std::optional<AcctBundle> bundle_;
  std::optional<BooksHealth> health_;
  bool loading_ = true;
  BooksView view_;
  JournalView journal_;
  EntryForm entryForm_;
  BusyRunner *runner_;
  StatePane *pane_;
  // The chart while it is the shown section; the health lines it was built under.
  QPointer<AccountChartView> chart_;
  QStringList shownHealth_;
  bool syncTold_ = false;   // a sync changed the books since they were last read
  bool syncQueued_ = false; // their read is asked for on the next turn
  bool following_ = false;  // the runner runs that read
  bool chartMoved_ = false; // it found the chart changed
  bool startMoved_ = false; // it found the books enabled or no longer
};

// The banner's lines for books the backend finds incomplete: unclosed days,
// then the first five overstays.
QStringList healthLines(const BooksHealth &health);
