/*
 * Shows a month's pay sheet, the leave requests and the salary files on three tabs, and sends the
 * user's decisions to the payroll service. load() fetches the data into members, redraw() builds
 * the whole widget tree anew from them, and the tab and card builders just read them. A leave
 * decision runs through act(), which hands the runner the change and a reload. Buttons take their
 * enabled state when they are built, so a change of state needs a redraw to be seen. The screen
 * may be gone when a callback or an awaited reply arrives, so it is held by QPointer and checked
 * first.
 */
#include "features/staff/screens/hotel_payroll_screen.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/page_bar.h"
#include "core/ui/state_pane.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/staff/payroll_rules.h"
#include "features/treasury/hotel_treasury_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The $ names are placeholders that HsStyle::withPalette fills in before the sheet is applied.
// Rules match by object name, so a label gets its look from the name given to it, and renaming it
// on one side drops that look.
const char *kCss = R"(
  #payrollScreen { background: $bg; }
  QScrollArea, #payBody { background: transparent; border: none; }
  QLabel#piece { color: $muted; font-size: 12px; }
  QLabel#pieceRed { color: $red; font-size: 12px; }
  QLabel#pieceBlue { color: $blue; font-size: 12px; font-weight: 600; }
  QLabel#runError { color: $red; }
  QLabel#monthTitle { color: $ink; font-size: 15px; font-weight: 700; }
  QLabel#net { color: $ink; font-weight: 700; }
  QLabel#totalNet { color: $blue; font-size: 18px; font-weight: 800; }
  QLabel#noSalary { color: $amber; font-size: 12px; }
  QLabel#small { color: $muted; font-size: 11px; }
  QToolButton#prevMonth, QToolButton#nextMonth { border: none; color: $blue; font-size: 20px;
                                                 font-weight: 700; padding: 2px 10px; }
)";

QLabel *piece(const QString &text, const QString &name = u"piece"_s) {
  auto *l = new QLabel(text);
  l->setObjectName(name);
  return l;
}

// A date read left to right inside an Arabic line.
QString ltrDate(const QDate &d) {
  // U+2066 and U+2069 open and close a left-to-right isolate, so the parts of 2027-03-05 keep
  // their order whatever Arabic text stands on either side.
  return QChar(0x2066) + d.toString(Qt::ISODate) + QChar(0x2069);
}

QWidget *flow(const QList<QWidget *> &items) {
  auto *w = new QWidget;
  auto *f = new FlowLayout(w, 14, 4);
  f->setContentsMargins(0, 0, 0, 0);
  for (QWidget *i : items)
    f->addWidget(i);
  return w;
}

QWidget *spread(QWidget *start, QWidget *end) {
  auto *w = new QWidget;
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(start, 1);
  line->addWidget(end);
  return w;
}

QPushButton *outlined(const QString &text, std::function<void()> action, bool enabled) {
  vk::BtnLook look;
  look.outlined = true;
  look.small = true;
  QPushButton *b = vk::btn(text, std::move(action), look);
  b->setEnabled(enabled);
  return b;
}

} // namespace

// Sets up what redraw() and load() rely on before calling them: root_ takes the content, month_
// must be a valid date for the title, and runner_ must exist because building the buttons asks
// busy().
HotelPayrollScreen::HotelPayrollScreen(QString pid, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), onBack_(std::move(onBack)) {
  setObjectName(u"payrollScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  // A QWidget subclass does not paint a style sheet background without this attribute, so the
  // #payrollScreen rule would not show.
  setAttribute(Qt::WA_StyledBackground, true);
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(0);
  HsStyle::sheet(this, HsStyle::withPalette(QString::fromUtf8(kCss)));
  month_ = payroll::shiftMonth(BusinessClock::hotelDate(), 0);
  QPointer<HotelPayrollScreen> self = this;
  runner_ = new BusyRunner(this, [self] {
    if (self) self->redraw();
  });
  runner_->setMessageFirst(true);
  redraw();
  load(); // runs on; the body shows the progress until it ends
}

bool HotelPayrollScreen::busy() const {
  return runner_->busy();
}

// Only redraws, since load() fetches the data for all three tabs at once; a key other than "leave"
// and "file" shows the sheet.
void HotelPayrollScreen::setTab(const QString &key) {
  tab_ = key;
  redraw();
}

// load() reads month_, so it has to move first. The loading view then replaces the month bar,
// which puts the arrows out of reach until the load ends.
void HotelPayrollScreen::moveMonth(int by) {
  month_ = payroll::shiftMonth(month_, by);
  load();
}

// Fetches the lists first and then the sheet for month_. When any of the three lists fails, the
// first error is shown as a toast, none of the three is replaced and the sheet is not asked for.
// When just the sheet fails, the new lists stay usable and the error appears on the sheet's tab.
QCoro::Task<void> HotelPayrollScreen::load() {
  QPointer<HotelPayrollScreen> self = this;
  loading_ = true;
  redraw();
  const QString pid = pid_;
  // The three lists at once; each is awaited whatever the others did.
  auto staffCall = HotelPayrollService::staff(pid);
  // A QCoro task starts running when it is made, so all three requests are under way before the
  // first co_await.
  auto leavesCall = HotelPayrollService::leaves(pid);
  auto policyCall = HotelPayrollService::policy(pid);
  std::exception_ptr failure;
  QList<PayStaff> files;
  QList<PayLeave> leaves;
  PayPolicy policy;
  try {
    files = co_await std::move(staffCall);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    leaves = co_await std::move(leavesCall);
  } catch (...) {
    // The earlier error stays: if the leaves and the policy both fail, the toast speaks of the
    // leaves.
    if (!failure) failure = std::current_exception();
  }
  try {
    policy = co_await std::move(policyCall);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // The screen may be destroyed during any await above, so no member is touched between the first
  // await and this check; the results wait in locals, which belong to the coroutine.
  if (!self) co_return;
  if (failure) {
    hs::toast(this, HotelTreasuryService::err(failure));
  } else {
    files_ = std::move(files);
    leaves_ = std::move(leaves);
    policy_ = policy;
    runError_.reset();
    const QDate month = month_;
    std::optional<PayRun> run;
    std::optional<QString> runError;
    try {
      auto prepared = HotelPayrollService::run(pid, month);
      run = co_await std::move(prepared);
    } catch (...) {
      runError = HotelTreasuryService::err(std::current_exception());
    }
    if (!self) co_return;
    // After an error `run` is still empty, so the former sheet goes away and runTab() shows the
    // error alone. Empty without an error means there is no sheet for the month.
    run_ = std::move(run);
    runError_ = std::move(runError);
  }
  loading_ = false;
  redraw();
}

// Runs a change through the runner together with a reload and the success message. Errors that
// leave runThen() end here as a toast, so callers can drop the returned task, as leaveCard() does.
QCoro::Task<void> HotelPayrollScreen::act(std::function<QCoro::Task<void>()> action,
                                          QString success) {
  QPointer<HotelPayrollScreen> self = this;
  // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame.
  // Holding it in a local keeps `self` readable until runThen() has ended.
  const BusyRunner::Action reload = [self]() -> QCoro::Task<void> {
    if (self) co_await self->load();
  };
  const BusyRunner::Message message = [success] { return std::optional<QString>(success); };
  try {
    co_await runner_->runThen(action, reload, message);
  } catch (...) {
    if (self) hs::toast(this, HotelTreasuryService::err(std::current_exception()));
  }
}

void HotelPayrollScreen::redraw() {
  // A click may be what asked for the redraw: the old tree goes later.
  if (content_) {
    // Hidden at once because deleteLater() waits for the event loop; until then the old tree would
    // take up room next to the new one.
    content_->hide();
    content_->deleteLater();
  }
  auto *content = new QWidget(this);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(appBar());
  if (loading_) {
    auto *pane = new StatePane;
    pane->showLoading();
    col->addWidget(pane, 1);
  } else {
    auto *body = new QWidget;
    body->setObjectName(u"payBody"_s);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(20, 16, 20, 16);
    list->setSpacing(12);
    list->addWidget(tabs());
    list->addWidget(tab_ == u"leave"_s ? leaveTab() : tab_ == u"file"_s ? fileTab() : runTab());
    list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
  }
  content_ = content;
  root_->addWidget(content);
  content->show(); // at once, not when the layout gets round to it
}

QWidget *HotelPayrollScreen::appBar() {
  QPointer<HotelPayrollScreen> self = this;
  std::function<void()> back;
  if (onBack_)
    back = [self] {
      if (self && self->onBack_) self->onBack_();
    };
  return vk::appBar(u"الرواتب والإجازات"_s, back);
}

QWidget *HotelPayrollScreen::tabs() {
  QPointer<HotelPayrollScreen> self = this;
  return vk::pillTabs(
      {{u"run"_s, u"كشف الرواتب"_s}, {u"leave"_s, u"الإجازات"_s}, {u"file"_s, u"ملف الموظف"_s}},
      tab_, [self](const QString &key) {
        if (self) self->setTab(key);
      });
}

// ---------------------------------------------------------------- the sheet

QWidget *HotelPayrollScreen::runTab() {
  // Four cases: an error, no sheet, a sheet without lines, and a sheet with lines. The last two
  // both end with the total card; for a sheet without lines canApprove() keeps its approve button
  // disabled.
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(monthBar());
  col->addWidget(policyCard());
  if (runError_) {
    QLabel *error = piece(*runError_, u"runError"_s);
    error->setWordWrap(true);
    Card *c = vk::card({error});
    c->setObjectName(u"runErrorCard"_s);
    col->addWidget(c);
  } else if (!run_) {
    // Comes after the error check because run_ is empty after an error too, and this note would
    // then give the wrong reason.
    Card *c = vk::card({vk::note(u"لا موظفين براتب محدد. حدّد الرواتب من تبويب «ملف الموظف»."_s)});
    c->setObjectName(u"noRun"_s);
    col->addWidget(c);
  }
  if (run_) {
    if (run_->lines.isEmpty()) {
      Card *c = vk::card({vk::note(u"لا موظفين براتب محدد لهذا الشهر."_s)});
      c->setObjectName(u"noLines"_s);
      col->addWidget(c);
    }
    for (const PayLine &line : std::as_const(run_->lines))
      col->addWidget(lineCard(line));
    col->addWidget(totalCard(*run_));
  }
  return w;
}

QWidget *HotelPayrollScreen::monthBar() {
  QPointer<HotelPayrollScreen> self = this;
  const auto chevron = [&](const char *name, const QString &glyph, const QString &tip, int by) {
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(glyph);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    // `self` and `by` are copied because the slot outlives this function; the outer lambda may
    // capture by reference as it is called only here.
    connect(b, &QToolButton::clicked, this, [self, by] {
      if (self) self->moveMonth(by);
    });
    return b;
  };
  auto *bar = new QWidget;
  auto *line = new QHBoxLayout(bar);
  line->setContentsMargins(0, 0, 0, 0);
  // Right to left: the previous month at the start (the right), the next at the end.
  line->addWidget(chevron("prevMonth", u"›"_s, u"الشهر السابق"_s, -1));
  auto *title = new QLabel(payroll::monthTitle(month_));
  title->setObjectName(u"monthTitle"_s);
  title->setAlignment(Qt::AlignCenter);
  line->addWidget(title, 1);
  line->addWidget(chevron("nextMonth", u"‹"_s, u"الشهر التالي"_s, 1));
  Card *c = vk::card({bar});
  c->setObjectName(u"monthBar"_s);
  return c;
}

QWidget *HotelPayrollScreen::policyCard() {
  // A loaded sheet's own basis, days and factor come before the hotel's policy, so the card states
  // the rule that belongs to the figures below it. If the sheet has 30 work days and policy_ has
  // 26, the card says 30.
  const bool fromRun = run_.has_value();
  const QString basis = fromRun ? run_->basis : policy_.basis;
  const qint64 days = fromRun ? run_->workDays : policy_.workDays;
  const double factor = fromRun ? run_->absenceFactor : policy_.factor;
  QPointer<HotelPayrollScreen> self = this;
  // Editing is closed while the runner is busy and when the sheet shown is approved; with no sheet
  // it stays open.
  QPushButton *edit = outlined(
      u"تعديل"_s,
      [self] {
        if (self) self->editPolicy();
      },
      !busy() && !(run_ && run_->approved()));
  edit->setObjectName(u"editPolicy"_s);
  QLabel *rule = piece(payroll::policyLine(basis, days, factor));
  rule->setObjectName(u"policyLine"_s);
  rule->setWordWrap(true);
  Card *c = vk::card({spread(vk::bold(u"سياسة الخصم"_s), edit), rule});
  c->setObjectName(u"policyCard"_s);
  return c;
}

QWidget *HotelPayrollScreen::lineCard(const PayLine &line) {
  using payroll::amountText;
  QLabel *net = piece(amountText(line.net), u"net"_s);
  QList<QWidget *> pieces{
      piece(u"أساسي "_s + amountText(line.base)), piece(u"بدلات "_s + amountText(line.allowances)),
      piece(u"غياب "_s + QString::number(line.absentDays) + u" يوم · بلا أجر "_s +
            QString::number(line.unpaidDays) + u" يوم"_s),
      piece(u"خصم "_s + amountText(line.deduction) + u" (أجر اليوم "_s +
                amountText(line.dailyRate) + u")"_s,
            line.deduction > Money() ? u"pieceRed"_s : u"piece"_s)};
  // A zero adjustment is left out. amountText() writes only a minus, so the plus is added here:
  // 300 reads "+300" and -200 reads "-200", followed by the note in brackets if there is one.
  if (!line.adjust.isZero()) {
    const QString note = line.adjustNote.value_or(QString());
    pieces << piece(u"تسوية "_s + (line.adjust > Money() ? u"+"_s : QString()) +
                        amountText(line.adjust) +
                        (note.isEmpty() ? QString() : u" ("_s + note + u")"_s),
                    u"pieceBlue"_s);
  }
  QList<QWidget *> content{spread(vk::bold(line.employeeName), net), flow(pieces)};
  if (run_ && !run_->approved()) {
    QPointer<HotelPayrollScreen> self = this;
    QPushButton *b = HsStyle::button(u"تسوية يدوية (مكافأة / سلفة)"_s, HsStyle::Button::Text);
    b->setObjectName(u"adjust"_s);
    b->setEnabled(!busy());
    // `line` is copied since a reload replaces run_, and a reference into its lines would dangle.
    connect(b, &QPushButton::clicked, this, [self, line] {
      if (self) self->adjust(line);
    });
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(b);
    h->addStretch(1);
    content << row;
  }
  Card *c = vk::card(content);
  c->setObjectName(u"line_"_s + line.id);
  return c;
}

QWidget *HotelPayrollScreen::totalCard(const PayRun &run) {
  QLabel *total = piece(payroll::amountText(run.totalNet), u"totalNet"_s);
  QList<QWidget *> content{spread(vk::bold(u"صافي الرواتب"_s), total)};
  // An approved sheet gets the tag in place of the button, so it cannot be approved a second time
  // from here.
  if (run.approved()) {
    auto *tag = new Chip(u"معتمد ومُرحَّل كمصروف رواتب"_s, HsC::green);
    tag->setObjectName(u"approvedTag"_s);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(tag);
    h->addStretch(1);
    content << row;
  } else {
    QPointer<HotelPayrollScreen> self = this;
    vk::BtnLook look;
    look.full = true;
    QPushButton *b = vk::btn(
        u"اعتماد الكشف وصرفه من خزينة"_s,
        [self] {
          if (self) self->approve();
        },
        look);
    b->setObjectName(u"approve"_s);
    b->setEnabled(payroll::canApprove(busy(), run));
    content << b;
  }
  Card *c = vk::card(content);
  c->setObjectName(u"totalCard"_s);
  return c;
}

// ---------------------------------------------------------------- leave

QWidget *HotelPayrollScreen::leaveTab() {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  QPointer<HotelPayrollScreen> self = this;
  QPushButton *add = vk::btn(u"إجازة جديدة"_s, [self] {
    if (self) self->newLeave();
  });
  add->setObjectName(u"newLeave"_s);
  // A leave request carries an employee's id, so a new one needs at least one employee in files_.
  add->setEnabled(!busy() && !files_.isEmpty());
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(add);
  h->addStretch(1);
  col->addWidget(row);
  if (leaves_.isEmpty()) {
    Card *c = vk::card({vk::note(u"لا توجد إجازات مسجلة."_s)});
    c->setObjectName(u"noLeaves"_s);
    col->addWidget(c);
  }
  for (const PayLeave &leave : std::as_const(leaves_))
    col->addWidget(leaveCard(leave));
  return w;
}

QWidget *HotelPayrollScreen::leaveCard(const PayLeave &leave) {
  auto *tag = new Chip(payroll::statusLabel(leave.status), payroll::statusColor(leave.status));
  tag->setObjectName(u"status"_s);
  const QString note = leave.note.value_or(QString());
  // A leave from 10 to 12 March 2027 shows both dates and 3 days, as the last day counts.
  QLabel *line = piece(payroll::kindLabel(leave.kind) + u" · "_s + ltrDate(leave.firstDay) +
                       u" إلى "_s + ltrDate(leave.lastDay) + u" ("_s +
                       QString::number(payroll::leaveDays(leave.firstDay, leave.lastDay)) +
                       u" يوم)"_s + (note.isEmpty() ? QString() : u" · "_s + note));
  line->setObjectName(u"leaveLine"_s);
  line->setWordWrap(true);
  QList<QWidget *> content{spread(vk::bold(leave.name), tag), line};
  if (leave.status == u"pending"_s) {
    QPointer<HotelPayrollScreen> self = this;
    const QString id = leave.id;
    // Holds copies of the id and the guarded screen pointer, so both click handlers work without
    // `leave`, which a reload replaces. The action passed to act() needs just the id and the
    // answer.
    const auto decide = [self, id](bool yes) {
      if (!self) return;
      self->act([id, yes] { return HotelPayrollService::decide(id, yes); },
                yes ? u"تم اعتماد الإجازة"_s : u"تم رفض الإجازة"_s);
    };
    QPushButton *reject = HsStyle::button(u"رفض"_s, HsStyle::Button::Text);
    reject->setObjectName(u"reject"_s);
    // The colour is added after the button's own sheet, so it wins over an earlier rule of equal
    // weight while the rest of the look stays.
    reject->setStyleSheet(reject->styleSheet() + u"QPushButton{color:#DC2626;}"_s);
    connect(reject, &QPushButton::clicked, this, [decide] { decide(false); });
    vk::BtnLook look;
    look.small = true;
    look.color = HsC::green;
    QPushButton *yes = vk::btn(
        u"اعتماد"_s, [decide] { decide(true); }, look);
    yes->setObjectName(u"approveLeave"_s);
    // Both go off together while the runner is busy, so a second answer cannot be sent on top of
    // the first.
    reject->setEnabled(!busy());
    yes->setEnabled(!busy());
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(reject);
    h->addWidget(yes);
    content << row;
  }
  Card *c = vk::card(content);
  c->setObjectName(u"leave_"_s + leave.id);
  return c;
}

// ---------------------------------------------------------------- salary files

QWidget *HotelPayrollScreen::fileTab() {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  if (files_.isEmpty()) {
    Card *c = vk::card({vk::note(u"لا يوجد موظفون. أضف الموظفين من «الموظفون والصلاحيات»."_s)});
    c->setObjectName(u"noFiles"_s);
    col->addWidget(c);
  }
  for (const PayStaff &file : std::as_const(files_))
    col->addWidget(fileCard(file));
  return w;
}

QWidget *HotelPayrollScreen::fileCard(const PayStaff &file) {
  using payroll::amountText;
  QPointer<HotelPayrollScreen> self = this;
  // The click handler gets its own copy of `file`, because load() replaces files_ while the button
  // may still exist.
  QPushButton *edit = outlined(
      u"تعديل"_s,
      [self, file] {
        if (self) self->editFile(file);
      },
      !busy());
  edit->setObjectName(u"editFile"_s);
  QList<QWidget *> content{spread(vk::bold(file.name), edit)};
  // Goes by the base alone: a file with allowances but a base of 0 gets the no-salary note. With
  // base 3000, housing 500 and transport 300 the line reads 3000 + 800 = 3800; that sum is for
  // display and is not sent.
  if (file.baseSalary > Money()) {
    content << piece(u"أساسي "_s + amountText(file.baseSalary) + u" + بدلات "_s +
                     amountText(file.allowances()) + u" = "_s +
                     amountText(file.baseSalary + file.allowances()));
  } else {
    content << piece(u"لم يُحدَّد راتب (لن يظهر في الكشف)"_s, u"noSalary"_s);
  }
  // The contract end is added to the hire date's line, so a file with an end but no hire date
  // shows neither.
  if (file.hireDate) {
    QString dates = u"التعيين: "_s + ltrDate(*file.hireDate);
    if (file.contractEnd) dates += u"  ·  نهاية العقد: "_s + ltrDate(*file.contractEnd);
    content << piece(dates, u"small"_s);
  }
  Card *c = vk::card(content);
  c->setObjectName(u"file_"_s + file.employeeId);
  return c;
}
