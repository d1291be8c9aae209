/*
 * Shows a hotel's books and keeps them in step with local changes and with syncs. load() and
 * reload() fill the cached bundle and health note, and rebuild() turns that state into a loading
 * pane, an error with a retry, the enabling card or the chosen section. Changes enter through
 * runOn() and a sync's news through pulled(); both end in one BusyRunner, whose callback then
 * picks follow() or showSynced(). The flags loading_, following_ and syncTold_ decide who draws
 * next and whether another read is due.
 */
#include "features/accounting/screens/hotel_accounting_screen.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/state_pane.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/account_chart.h"
#include "features/accounting/screens/entry_form_section.h"
#include "features/accounting/screens/journal_section.h"
#include "features/hotel_common/business_clock.h"
#include "offline/failure_text.h"
#include "platform/backend/backend_error.h"
#include "platform/system/signal_wait.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace {

// Set by followBusy(); the runner's callback and showSynced() find the buttons to switch through
// this property, so no list of buttons has to survive a rebuild.
const char *const kFollowsBusy = "followsBusy";

QString dayText(const QDate &d) {
  return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QStringList healthLines(const BooksHealth &health) {
  QStringList lines;
  if (!health.unclosed.isEmpty()) {
    const qsizetype count = health.unclosed.size();
    // Up to six days are listed in full. From seven on five are listed, so the remainder told is
    // at least two: 6 days give 6 dates, 7 give 5 dates and "2".
    const qsizetype listed = count > 6 ? 5 : count;
    QStringList days;
    for (qsizetype i = 0; i < listed; ++i)
      days << dayText(health.unclosed[i]);
    QString list = days.join(QStringLiteral("، "));
    // listed falls below count only when it is 5, hence the fixed 5 in the subtraction: 9 days
    // leave 4.
    if (listed < count)
      list += QStringLiteral(" و") + QString::number(count - 5) + QStringLiteral(" أيام أخرى");
    lines << QStringLiteral("⚠ ") + QString::number(count) +
                 QStringLiteral(" يوم لم تُقفل يوميته، فإيراد غرفه غير مرحَّل في الدفاتر: ") + list +
                 QStringLiteral(". أقفلها من «إغلاق اليومية».");
  }
  for (qsizetype i = 0; i < health.overstays.size() && i < 5; ++i) {
    const BooksOverstay &o = health.overstays[i];
    lines << QStringLiteral("⚠ النزيل ") + o.guest + QStringLiteral(" (غرفة ") + o.room +
                 QStringLiteral(") ما زال «مقيمًا» بعد تاريخ مغادرته ") +
                 dayText(o.checkOut.date()) + QStringLiteral(" — سجّل مغادرته أو مدّد إقامته.");
  }
  return lines;
}

HotelAccountingScreen::HotelAccountingScreen(QString pid, bool isOwner, bool embedded, int section,
                                             QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), isOwner_(isOwner), embedded_(embedded),
      section_(section) {
  setObjectName(QStringLiteral("booksScreen"));
  setLayoutDirection(Qt::RightToLeft);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pane_ = new StatePane(this);
  column->addWidget(pane_);
  // One sheet for the fields of every section and dialog, set once.
  HsStyle::sheet(this, HsStyle::withPalette(QStringLiteral(
                           "QLineEdit, QComboBox { border: 1px solid $line; border-radius: 8px; "
                           "padding: 7px 9px; background: white; color: $ink; }"
                           "QLineEdit:focus, QComboBox:focus { border-color: $blue; }"
                           "QComboBox::drop-down { border: none; }")));
  // Handles both the start and the end of an action. One that ends while load() is still reading
  // draws nothing here, because load() draws when it finishes.
  runner_ = new BusyRunner(this, [this] {
    if (runner_->busy()) {
      for (QWidget *w : findChildren<QWidget *>())
        if (w->property(kFollowsBusy).toBool()) w->setEnabled(false);
      if (chart_) chart_->update(); // its action cells grey
    } else if (!loading_) {
      // The reload waited for the action's end to show the section.
      if (following_)
        showSynced();
      else
        follow();
      // What a sync told after the reload began is read now.
      if (syncTold_) pulled();
    }
  });
  HotelAccountingService::followPulls(this, [this] { pulled(); });
  rebuild();
  // A QCoro task starts at once and runs on after its Task object is dropped, so the load outlasts
  // the constructor.
  auto loading = load();
}

const AcctBundle &HotelAccountingScreen::bundle() const {
  static const AcctBundle none;
  return bundle_ ? *bundle_ : none;
}

bool HotelAccountingScreen::busy() const {
  return runner_->busy();
}

// A button made while an action runs starts disabled. The mark is needed as well, since the
// runner's callback touches marked widgets only.
void HotelAccountingScreen::followBusy(QWidget *button) const {
  button->setProperty(kFollowsBusy, true);
  button->setEnabled(!busy());
}

void HotelAccountingScreen::toast(const QString &text) {
  hs::toast(this, text);
}

void HotelAccountingScreen::setOwner(bool owner) {
  if (owner == isOwner_) return;
  isOwner_ = owner;
  if (!loading_) rebuild();
}

void HotelAccountingScreen::setSection(int section) {
  if (section == section_) return;
  section_ = section;
  if (!loading_) rebuild();
}

void HotelAccountingScreen::openNewAccount() {
  if (!bundle_ || !bundle_->start) return;
  auto opening = accountDialog(*this, std::nullopt);
}

// Serves the first load and the error pane's retry. While loading_ is set, setOwner(),
// setSection() and the runner's callback leave the drawing to this method.
QCoro::Task<void> HotelAccountingScreen::load() {
  QPointer<HotelAccountingScreen> self = this;
  loading_ = true;
  rebuild();
  co_await reload(BooksPart::All);
  if (!self) co_return;
  loading_ = false;
  // With an action still running, its end draws the section through the runner's callback, as
  // loading_ is now false.
  if (!runner_->busy()) rebuild();
  // News of a sync that came during the load was turned away by followPulls() and is asked for
  // again here.
  if (syncTold_) pulled();
}

// Failures end here instead of reaching the caller; whatever was not yet replaced keeps its old
// value.
QCoro::Task<void> HotelAccountingScreen::reload(BooksPart part) {
  QPointer<HotelAccountingScreen> self = this;
  const QString pid = pid_;
  // A chart-only read needs a bundle to put the accounts in; without one it becomes a full read.
  const bool whole = part != BooksPart::Accounts || !bundle_;
  // This read sees whatever a sync wrote before it began.
  if (whole) syncTold_ = false;
  try {
    if (!whole) {
      QList<HAccount> accounts = co_await HotelAccountingService::fetchAccounts(pid);
      if (!self) co_return;
      bundle_->accounts = std::move(accounts);
    } else {
      AcctBundle books = co_await HotelAccountingService::fetch(pid);
      if (!self) co_return;
      // Compared before bundle_ is overwritten below, and joined with || so that a difference
      // found by an earlier read stays noted until showSynced() takes it.
      if (part == BooksPart::Synced && bundle_) {
        chartMoved_ = chartMoved_ || books.accounts != bundle_->accounts;
        startMoved_ = startMoved_ || books.start != bundle_->start;
      }
      bundle_ = std::move(books);
    }
    if (part == BooksPart::Synced) co_return;
    // Asked for after the books are stored, so if this call fails the new books stay and health_
    // keeps its previous value.
    std::optional<BooksHealth> health = co_await HotelAccountingService::health(pid);
    if (!self) co_return;
    health_ = std::move(health);
  } catch (...) {
    if (!self) co_return;
    // Unasked for, a failed read after a sync leaves what shows as it was, quietly.
    if (part != BooksPart::Synced) toast(QStringLiteral("تعذّر تحميل بيانات المحاسبة"));
  }
}

// May be called many times in a row: syncTold_ is set even when a read is already queued, while
// syncQueued_ lets a single timer through.
void HotelAccountingScreen::pulled() {
  syncTold_ = true;
  if (syncQueued_) return;
  // The tables a push refused and then those its pull wrote, told in one turn, make one read.
  syncQueued_ = true;
  QPointer<HotelAccountingScreen> self = this;
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before the read begins, so news that arrives during it can queue another.
    self->syncQueued_ = false;
    self->followPulls();
  });
}

// Turning back here loses nothing: syncTold_ stays set, and the ends of load() and of the runner's
// action call pulled() again.
void HotelAccountingScreen::followPulls() {
  // A load or a change that runs reads the books after it or is followed once it ends; after a
  // failed first load the retry reads them.
  if (!syncTold_ || loading_ || !bundle_ || runner_->busy()) return;
  auto reading = readSynced();
}

// following_ must be true before the run starts, because the runner's callback chooses by it at
// the end and runOn() waits on it.
QCoro::Task<void> HotelAccountingScreen::readSynced() {
  QPointer<HotelAccountingScreen> self = this;
  following_ = true;
  // A coroutine lambda reads its captures from the closure object, so the closure is a local that
  // lives through the wait below.
  const BusyRunner::Action read = [self]() -> QCoro::Task<void> {
    if (self) co_await self->reload(BooksPart::Synced);
  };
  co_await runner_->run(read);
  if (self) following_ = false;
}

void HotelAccountingScreen::showSynced() {
  // Nothing ran but the read: what waited for it is offered again.
  for (QWidget *w : findChildren<QWidget *>())
    if (w->property(kFollowsBusy).toBool()) w->setEnabled(true);
  // Both flags are taken and reset before any return, so the next sync is judged by its own
  // changes.
  const bool chartMoved = std::exchange(chartMoved_, false);
  if (std::exchange(startMoved_, false)) {
    rebuild(); // enabled on another desk: the books in the place of the enabling card
    return;
  }
  if (!bundle_ || !bundle_->start) return;
  switch (section_) {
  case 0:
    follow();
    break;
  case 2: // the entry being typed needs only the chart
    if (chartMoved) rebuild();
    break;
  case 8:
  case 9:
  case 10:
  case 11: // their figures are the backend's, read by the sections themselves
    break;
  default:
    rebuild();
  }
}

// The banner lies outside the chart, so refreshing the chart alone is enough only while the health
// lines match those it was built under. Closing one of two open days changes the first line and so
// rebuilds the whole.
void HotelAccountingScreen::follow() {
  const QStringList health = health_ ? healthLines(*health_) : QStringList();
  if (chart_ && bundle_ && bundle_->start && health == shownHealth_) {
    chart_->refresh();
    return;
  }
  rebuild();
}

QCoro::Task<void> HotelAccountingScreen::run(std::function<QCoro::Task<void>()> action,
                                             QString message) {
  return runOn(BooksPart::All, std::move(action), std::move(message));
}

// A failure ends as a toast and the returned task completes normally, so a caller cannot tell from
// it whether the change succeeded.
QCoro::Task<void> HotelAccountingScreen::runOn(BooksPart part,
                                               std::function<QCoro::Task<void>()> action,
                                               QString message) {
  QPointer<HotelAccountingScreen> self = this;
  // A change asked for while the books a sync brought are read runs once that read ends.
  const std::chrono::milliseconds noLimit(-1);
  // The signal tells of a change, not of which one, so following_ is tested again after each.
  while (following_) {
    QCoro::Task<bool> ended = SignalWait::within(runner_, &BusyRunner::busyChanged, noLimit);
    co_await std::move(ended);
    if (!self) co_return;
  }
  const BusyRunner::Action reload = [self, part]() -> QCoro::Task<void> {
    if (self) co_await self->reload(part);
  };
  const BusyRunner::Message shown = [message]() -> std::optional<QString> {
    if (message.isEmpty()) return std::nullopt;
    return message;
  };
  const BusyRunner::Action act = std::move(action);
  try {
    co_await runner_->runThen(act, reload, shown);
  } catch (...) {
    const QString text = err(std::current_exception());
    if (self) self->toast(text);
  }
}

QString HotelAccountingScreen::err(std::exception_ptr error) {
  static const FailureText books = [] {
    const QString fallback = QStringLiteral("تعذّر تنفيذ العملية");
    FailureText f;
    // An entry's own check speaks whole; other refusals up to their first clause.
    f.codes = {{QStringLiteral("23514"), std::nullopt}};
    f.cut = bx::firstClause;
    // Another failure that carries a backend message in its text shows that message.
    f.own = [](std::exception_ptr e) -> std::optional<QString> {
      // Rethrowing is how an exception_ptr gives up its type. BackendError is caught first and
      // yields none, which leaves it to the other rules of this table.
      try {
        std::rethrow_exception(e);
      } catch (const BackendError &) {
      } catch (const std::exception &x) {
        // Takes the text after "message: " up to the first comma or closing brace: "{code: 7,
        // message: Day closed, hint: x}" gives "Day closed".
        static const QRegularExpression carried(QStringLiteral("message: ([^,}]+)"));
        const auto match = carried.match(QString::fromUtf8(x.what()));
        if (match.hasMatch()) return match.captured(1);
      } catch (...) {
      }
      return std::nullopt;
    };
    f.unavailable = bx::kUnavailable;
    f.blank = f.unknown = fallback;
    f.network = f.other = fallback;
    return f;
  }();
  return books(error);
}

void HotelAccountingScreen::rebuild() {
  if (loading_) {
    pane_->showLoading();
  } else if (!bundle_) {
    QPointer<HotelAccountingScreen> self = this;
    pane_->showError(QStringLiteral("تعذّر تحميل بيانات المحاسبة"), [self] {
      if (self) auto again = self->load();
    });
  } else {
    // Forgets the chart about to be replaced. sectionView() sets it again for section 0; for the
    // others follow() must find none.
    chart_ = nullptr;
    pane_->showContent(build());
  }
}

QWidget *HotelAccountingScreen::build() {
  if (!bundle_->start) return enableView();
  shownHealth_ = health_ ? healthLines(*health_) : QStringList();

  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("booksBody"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  if (health_ && !health_->ok()) {
    auto *banner = new QFrame(w);
    banner->setObjectName(QStringLiteral("healthBanner"));
    banner->setStyleSheet(
        QStringLiteral("QFrame#healthBanner{background:#FFF4E0;border-radius:10px;}"
                       "QLabel{color:#8A4B00;}"));
    auto *lines = new QVBoxLayout(banner);
    lines->setContentsMargins(14, 10, 14, 10);
    lines->setSpacing(6);
    const QStringList texts = healthLines(*health_);
    for (qsizetype i = 0; i < texts.size(); ++i) {
      auto *l = new Text(texts[i], banner); // "غرفة" in the hotel's own word
      l->setWordWrap(true);
      // The unclosed days come first and in bold.
      if (i == 0 && !health_->unclosed.isEmpty())
        l->setStyleSheet(QStringLiteral("font-weight:700;"));
      lines->addWidget(l);
    }
    col->addWidget(banner);
  }
  // Named after its number, so that a change of section is a new widget.
  auto *holder = new QWidget(w);
  holder->setObjectName(QStringLiteral("sec") + QString::number(section_));
  auto *inside = new QVBoxLayout(holder);
  inside->setContentsMargins(0, 0, 0, 0);
  inside->addWidget(sectionView());
  col->addWidget(holder);
  col->addStretch(1);
  return w;
}

// Sections 8 to 10 get just the hotel's id, the rest get this screen as their host. A rebuild
// makes new widgets, so InventoryPanel, for one, starts over and reads its data again. The default
// takes 11 and any number outside the range.
QWidget *HotelAccountingScreen::sectionView() {
  switch (section_) {
  case 0:
    chart_ = new AccountChartView(*this);
    return chart_;
  case 1:
    return journalSection(*this);
  case 2:
    return entryFormSection(*this);
  case 3:
    return ledgerSection(*this);
  case 4:
    return trialBalanceSection(*this);
  case 5:
    return incomeSection(*this);
  case 6:
    return profitLossSection(*this);
  case 7:
    return balanceSheetSection(*this);
  case 8:
    return inventoryPanel(pid_);
  case 9:
    return fixedAssetsPanel(pid_);
  case 10:
    return bankReconPanel(pid_);
  default:
    return autoPostingSection(*this);
  }
}

// Shown while start is empty. After enabling, run() reads the whole books again, and the start
// found there makes build() show the sections instead.
QWidget *HotelAccountingScreen::enableView() {
  QList<QWidget *> content{
      vk::heading(QStringLiteral("📒 تفعيل نظام المحاسبة")),
      vk::note(QStringLiteral(
          "يُنشأ دليل الحسابات الافتراضي، ثم تُرحَّل الحركات المالية تلقائياً (خدمات النزلاء، "
          "المقبوضات، الخصومات، المصروفات، تسويات الوكالات، إغلاق اليوم) ابتداءً من تاريخ "
          "التفعيل. لا تُرحَّل الحركات السابقة؛ سجّل الأرصدة الافتتاحية بقيد يدوي."))};
  if (isOwner_) {
    QPointer<HotelAccountingScreen> self = this;
    QPushButton *enable = vk::btn(QStringLiteral("تفعيل المحاسبة من اليوم"), [self] {
      if (!self) return;
      const QString pid = self->pid_;
      // today() is evaluated when the action runs, not when the button is made, so a screen left
      // open for days uses the date then current.
      auto running =
          self->run([pid]() { return HotelAccountingService::enable(pid, BusinessClock::today()); },
                    QStringLiteral("تم تفعيل المحاسبة"));
    });
    enable->setObjectName(QStringLiteral("enableBooks"));
    followBusy(enable);
    auto *row = new QWidget;
    row->setLayout(actionRow({enable}));
    content << row;
  } else {
    content << vk::note(QStringLiteral("التفعيل من صلاحيات مالك الفندق."));
  }
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("enableView"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(vk::card(content));
  col->addStretch(1);
  return w;
}
