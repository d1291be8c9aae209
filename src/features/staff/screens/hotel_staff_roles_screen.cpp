/*
 * Shows a hotel's employees as cards, with role, login, treasury and suspension controls, a
 * permission matrix and, for the owner, two small settings forms. Data flows one way: load()
 * copies server answers into the members, and redraw() discards the whole page and builds a new
 * one from them, so a handler changes state and redraws instead of patching widgets. Most saves
 * pass through run(), which raises busy_, awaits the action and reloads; toggleActive() follows
 * its own sequence. Because a page can be closed while a request is pending, the coroutines hold a
 * QPointer to it and test it after awaiting, before touching members. The embedded activity page
 * is the one widget carried from one redraw to the next.
 */
#include "features/staff/screens/hotel_staff_roles_screen.h"

#include "core/page_registry.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/hotel_perms.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/stays/stay_edit_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The name becomes the object name, which is what rules such as QLabel#empName in the
// constructor's sheet match; a text without a name gets none of those styles.
Text *text(const QString &t, const QString &name = {}) {
  auto *l = new Text(t);
  if (!name.isEmpty()) l->setObjectName(name);
  l->setWordWrap(true);
  return l;
}

// The label doubles as the object name, so the same button on several employee cards shares one
// name. A caller that needs another name sets it afterwards, as earlyCard() does.
QPushButton *button(const QString &label, std::function<void()> action, bool outlined = false,
                    const QColor &color = HsC::blue) {
  vk::BtnLook look;
  look.outlined = outlined;
  look.small = true;
  look.color = color;
  auto *b = vk::btn(label, std::move(action), look);
  b->setObjectName(label);
  return b;
}

// Drops a finished task: the screen hears of its end through its own state.
void start(QCoro::Task<void> task) {
  // QCoro tasks start running when called, and destroying the handle doesn't cancel one that is
  // still suspended. It carries on after this returns, possibly beyond the life of the screen,
  // hence the QPointer guards in the coroutines.
  Q_UNUSED(task);
}

// Rounds to a whole number, halves away from zero: 12.5 becomes "13" and 12.4 becomes "12".
QString amountText(double v) {
  return QString::number(std::llround(v));
}

} // namespace

// The object name set here has to agree with the selectors in the sheet, and column_ has to exist
// before redraw() adds a page to it. As loading_ starts out true, that first redraw shows the
// progress bar, and load() replaces it when it ends.
HotelStaffRolesScreen::HotelStaffRolesScreen(QString pid, bool isOwner, bool embedded,
                                             std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), isOwner_(isOwner), embedded_(embedded),
      onBack_(std::move(onBack)) {
  setObjectName(u"staffScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  setAutoFillBackground(true);
  HsStyle::sheet(this, HsStyle::withPalette(
                           u"QWidget#staffScreen,QWidget#staffBody{background:$bg;}"
                           u"QLabel#cardTitle{font-size:11pt;font-weight:700;color:$ink;}"
                           u"QLabel#pageTitle{font-size:13pt;font-weight:800;color:$navy;}"
                           u"QLabel#empName{font-weight:700;color:$ink;}"
                           u"QLabel#empJob{color:$muted;}"
                           u"QLabel#matrixHead{font-weight:700;color:$ink;}"
                           u"QLineEdit{border:1px solid $line;border-radius:8px;padding:7px;"
                           u"background:white;}"_s));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  redraw();
  start(load());
}

// For anyone but the owner the rights hang on access_, which is empty until load() has fetched it.
// Until then, or if that fetch fails the first time, this and the two checks below answer false
// and their controls stay hidden.
bool HotelStaffRolesScreen::canCreate() const {
  return isOwner_ || (access_ && access_->role == u"manager"_s);
}
bool HotelStaffRolesScreen::canTre() const {
  return isOwner_ || (access_ && access_->can(u"set"_s));
}
bool HotelStaffRolesScreen::canAudit() const {
  return isOwner_ || (access_ && access_->can(kPermAudit));
}
bool HotelStaffRolesScreen::roleAllowed(const QString &role) const {
  return staff::roleAllowed(isOwner_, access_, rolePerms_, role);
}

// Tabs: 0 is the activity log, 2 the suspended employees, and any other value draws the staff
// list. A request for 0 without the audit right is dropped silently, leaving the current tab in
// place.
void HotelStaffRolesScreen::setTab(int tab) {
  if (tab == 0 && !canAudit()) return;
  tab_ = tab;
  redraw();
}

void HotelStaffRolesScreen::toast(const QString &t) {
  hs::toast(this, t);
}

// --- loading

QCoro::Task<void> HotelStaffRolesScreen::load() {
  // Becomes null when the screen is destroyed. Every await below is followed by a test of it,
  // since resuming on a deleted screen would write into freed memory.
  QPointer<HotelStaffRolesScreen> self = this;
  const QString pid = pid_;
  try {
    QList<HotelStaffMember> listed = co_await HotelStaffRoles::fetchStaff(pid);
    if (!self) co_return;
    QSet<QString> ids;
    for (const HotelStaffMember &m : listed)
      ids.insert(m.id);
    // fresh_ holds employees to show even when the fetched list lacks them. Those now listed are
    // dropped from it and the rest appended, so nobody appears twice: listed {a, b} with fresh_
    // {b, c} leaves fresh_ {c} and staff_ {a, b, c}.
    fresh_.removeIf([&](const HotelStaffMember &m) { return ids.contains(m.id); });
    listed.append(fresh_);
    staff_ = listed;

    auto perms = co_await HotelStaffRoles::fetchRolePerms(pid);
    if (!self) co_return;
    rolePerms_ = perms;

    // Has to come before the canCreate() and canTre() tests further down, which read access_. A
    // failure in this or another inner try block is swallowed and keeps the earlier values, while
    // a failure outside them ends the loading with a toast.
    if (!isOwner_) {
      try {
        auto access = co_await HotelRolesService::fetchMyAccess(pid);
        if (!self) co_return;
        access_ = access;
      } catch (...) {
      }
    }
    if (isOwner_) {
      try {
        const StaffTreInfo info = co_await StaffAccountsService::treInfo(pid);
        if (!self) co_return;
        treName_ = info.names;
      } catch (...) {
      }
    }
    if (isOwner_ || StaffAccountsService::currentUserIsAdmin()) {
      try {
        const StaffLogins l = co_await StaffAccountsService::logins(pid);
        if (!self) co_return;
        unames_ = l.unames;
        locks_ = l.locks;
      } catch (...) {
      }
    }
    // The swallowed exception may have arrived after the screen was destroyed, and the catch block
    // doesn't look, so the test is repeated before members are read again.
    if (!self) co_return;
    if (canCreate()) {
      try {
        auto jobs = co_await HotelJobsService::list(pid);
        if (!self) co_return;
        // Stored before the second request, so if staffInfo() fails the new job list is kept
        // beside the previous staffJobs_.
        jobs_ = jobs;
        auto staffJobs = co_await HotelJobsService::staffInfo(pid);
        if (!self) co_return;
        staffJobs_ = staffJobs;
      } catch (...) {
      }
    }
    if (!self) co_return;
    if (canTre()) {
      try {
        const HTreStaff tre = co_await HotelTreasuryService::staffGet(pid);
        if (!self) co_return;
        assignable_ = tre.assignable;
        byEmp_ = tre.byEmp;
      } catch (...) {
      }
    }
    // By now the employees and roles are already stored, so a failure here still leaves them to be
    // drawn. The limit strings also back the text fields, so a reload puts the stored amounts
    // there.
    const HotelDiscountLimits limits = co_await HotelStaffRoles::fetchLimits(pid);
    if (!self) co_return;
    recLimit_ = amountText(limits.reception);
    accLimit_ = amountText(limits.accountant);
    const int nights = co_await StayEditService::earlyCheckoutNights(pid);
    if (!self) co_return;
    earlyNights_ = QString::number(nights);
  } catch (...) {
    if (!self) co_return;
    toast(u"تعذّر تحميل البيانات"_s);
  }
  if (!self) co_return;
  // Reached after success and after failure alike, so the progress bar can't stay up forever.
  // Nothing here sets loading_ back to true, which means later reloads keep the present content
  // visible until the new data is in.
  loading_ = false;
  redraw();
}

// The action is taken by value so that it lives in the coroutine's frame while its task is
// suspended; the widget whose handler created it is discarded by the first redraw.
QCoro::Task<void> HotelStaffRolesScreen::run(Action action, std::optional<QString> ok) {
  // There is no suspension point between this test and setting the flag, so of two quick clicks on
  // the GUI thread the second finds busy_ set and does nothing, without a message.
  if (busy_) co_return;
  QPointer<HotelStaffRolesScreen> self = this;
  busy_ = true;
  redraw();
  try {
    co_await action();
    if (!self) co_return;
    // load() handles its own failures, so the ok text appears whenever the action succeeded, even
    // if the reload did not. The catch below therefore deals with the action's failure, after
    // which no reload takes place.
    co_await load();
    if (self && ok) toast(*ok);
  } catch (...) {
    if (self) toast(kRunFailed);
  }
  if (!self) co_return;
  busy_ = false;
  // Rebuilding from the members also undoes a rejected change: a matrix box or role menu the user
  // moved returns to the stored value, because state changes through a reload and not through the
  // click.
  redraw();
}

// Separate from run() because the page is released as soon as the server accepts the change, and
// the sync and reload follow in the background. The member is passed by value since the redraw
// discards the card whose handler held it.
QCoro::Task<void> HotelStaffRolesScreen::toggleActive(HotelStaffMember member, bool active) {
  if (busy_) co_return;
  QPointer<HotelStaffRolesScreen> self = this;
  busy_ = true;
  redraw();
  const QString pid = pid_;
  try {
    co_await StaffAccountsService::setActive(pid, member.id, active);
    // Comes before the test of self on purpose: it needs just the copied ids, so the local data of
    // a suspended employee is dropped even if the page was closed meanwhile.
    if (!active) StaffAccountsService::forgetHere(pid, member.id);
  } catch (...) {
    if (!self) co_return;
    busy_ = false;
    redraw();
    toast(u"تعذّر تغيير الحالة، تأكد من الاتصال بالإنترنت"_s);
    co_return;
  }
  if (!self) co_return;
  // A copy left in fresh_ would carry the old isActive, and load() could append it again if the
  // fetched list lacks this employee.
  fresh_.removeIf([&](const HotelStaffMember &m) { return m.id == member.id; });
  // Changing the copy in staff_ moves the card between the active and suspended lists at once,
  // before the reload.
  for (HotelStaffMember &m : staff_)
    if (m.id == member.id) m.isActive = active;
  busy_ = false;
  redraw();
  toast(active ? u"فُعّل %1. أعد تعيين رمزه ليدخل على هذا الجهاز"_s.arg(member.name)
               : u"أُوقف %1 ونُقل إلى «الموظفون الموقوفون»"_s.arg(member.name));
  // The pointer is a parameter and not a capture: a coroutine's parameters are copied into its
  // frame, whereas captures stay in the lambda object, which is gone once toggleActive() returns.
  // The sync is awaited first so that the list is read after it.
  const auto after = [](QPointer<HotelStaffRolesScreen> s) -> QCoro::Task<void> {
    co_await StaffAccountsService::syncNow();
    if (s) co_await s->load();
  };
  start(after(self));
}

QCoro::Task<void> HotelStaffRolesScreen::saveLimits() {
  // Reads the strings the fields keep up to date, not the widgets. Both amounts must parse,
  // otherwise neither is sent.
  const auto limits = staff::parseLimits(recLimit_, accLimit_);
  if (!limits) {
    toast(u"أدخل مبلغين صحيحين"_s);
    co_return;
  }
  const QString pid = pid_;
  const double reception = limits->first, accountant = limits->second;
  // Captures copies, so the save doesn't depend on the screen or on the strings that the reload
  // overwrites.
  const Action save = [pid, reception, accountant]() {
    return HotelStaffRoles::saveLimits(pid, reception, accountant);
  };
  const std::optional<QString> ok = u"حُفظت الحدود"_s;
  co_await run(save, ok);
}

QCoro::Task<void> HotelStaffRolesScreen::saveEarly() {
  // Empty when the text isn't acceptable, in which case the user is told the range 0 to 10 and
  // nothing is sent.
  const auto nights = staff::parseEarlyNights(earlyNights_);
  if (!nights) {
    toast(u"أدخل عددًا من 0 إلى 10"_s);
    co_return;
  }
  const QString pid = pid_;
  const int n = *nights;
  const Action save = [pid, n]() { return StayEditService::setEarlyCheckoutNights(pid, n); };
  const std::optional<QString> ok = u"حُفظ رسم المغادرة المبكرة"_s;
  co_await run(save, ok);
}

// --- drawing

void HotelStaffRolesScreen::redraw() {
  if (content_) {
    // Taken out at once (a handler of one of its buttons may still be running).
    content_->hide();
    // Losing its parent takes the old page out of column_ immediately, while deletion waits for
    // the event loop. activity_ may still be a child of that page, so the code below has to move
    // it elsewhere before returning, or it would be deleted too.
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  auto *page = new QWidget;
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto *bar = new QWidget;
  bar->setObjectName(u"titleBar"_s);
  bar->setStyleSheet(u"QWidget#titleBar{background:white;border-bottom:1px solid #DDE4F5;}"_s);
  auto *barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 10, 16, 10);
  // Needs both: an embedded page without a callback has nowhere to return to, and calling an empty
  // std::function throws.
  if (embedded_ && onBack_) {
    auto *back = new QToolButton;
    back->setObjectName(u"back"_s);
    back->setText(u"→"_s);
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] { onBack_(); });
    barRow->addWidget(back);
  }
  barRow->addWidget(text(u"الموظفون والصلاحيات"_s, u"pageTitle"_s));
  barRow->addStretch();
  col->addWidget(bar);
  col->addWidget(chips());

  if (canAudit() && tab_ == 0) {
    // Created the first time the log is opened and reused from then on, so it keeps its own state
    // between tabs. If make() gives null, the sentence below is shown and the next redraw tries
    // again.
    if (!activity_) {
      PageContext ctx;
      ctx.providerId = pid_;
      ctx.embedded = true;
      activity_ = PageRegistry::global().make(u"activity"_s, ctx);
    }
    if (activity_) {
      // An earlier visit to another tab hid it explicitly, and a widget hidden that way doesn't
      // reappear just because its new parent is shown.
      activity_->show();
      col->addWidget(activity_, 1);
    } else {
      col->addWidget(text(u"سجل النشاط غير متاح في هذه النسخة."_s), 1);
    }
  } else {
    if (activity_) {
      activity_->hide();
      // Hands it to the screen itself, out of the old page that is waiting to be deleted.
      activity_->setParent(this);
    }
    if (loading_) {
      auto *wait = new QProgressBar;
      wait->setObjectName(u"loading"_s);
      // Equal minimum and maximum put the bar in its endless busy animation, as the duration isn't
      // known.
      wait->setRange(0, 0);
      wait->setMaximumWidth(240);
      auto *holder = new QWidget;
      auto *h = new QVBoxLayout(holder);
      h->addStretch();
      h->addWidget(wait, 0, Qt::AlignHCenter);
      h->addStretch();
      col->addWidget(holder, 1);
    } else {
      auto *scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidget(body());
      col->addWidget(scroll, 1);
    }
  }
  column_->addWidget(page);
  content_ = page;
}

QWidget *HotelStaffRolesScreen::chips() {
  auto *band = new QWidget;
  auto *row = new QHBoxLayout(band);
  row->setContentsMargins(16, 10, 16, 6);
  row->setSpacing(8);
  int suspended = 0;
  for (const HotelStaffMember &m : staff_)
    if (!m.isActive) ++suspended;
  // Captures by reference are fine for this helper, which is used just within chips(); the click
  // handler outlives the call and so copies its tab number.
  const auto chip = [&](int tab, const QString &label) {
    auto *p = new HsPill(label, tab_ == tab, [this, tab] { setTab(tab); });
    p->setObjectName(u"tab%1"_s.arg(tab));
    row->addWidget(p);
  };
  if (canAudit()) chip(0, u"سجل النشاط"_s);
  chip(1, u"الموظفون وأدوارهم"_s);
  // The count is left out at zero: three suspended employees give "(3)" after the label, none
  // gives the plain label.
  chip(2, suspended > 0 ? u"الموظفون الموقوفون (%1)"_s.arg(suspended)
                        : u"الموظفون الموقوفون"_s);
  row->addStretch();
  return band;
}

QWidget *HotelStaffRolesScreen::body() {
  auto *w = new QWidget;
  w->setObjectName(u"staffBody"_s);
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(16, 10, 16, 20);
  col->setSpacing(14);
  // Same employees, split by isActive: suspendedCard() takes the inactive ones and staffCard() the
  // active ones, both through empCard().
  if (tab_ == 2) {
    col->addWidget(suspendedCard());
  } else {
    col->addWidget(staffCard());
    col->addWidget(matrixCard());
    if (isOwner_) {
      col->addWidget(limitsCard());
      col->addWidget(earlyCard());
    }
  }
  col->addStretch();
  // Disabling the parent disables everything inside it, so no second change can begin during a
  // save. The title bar and the tab pills lie outside this widget and still respond.
  w->setEnabled(!busy_);
  return w;
}

QWidget *HotelStaffRolesScreen::suspendedCard() {
  auto *card = new Card;
  card->setObjectName(u"suspendedCard"_s);
  card->addHeading(u"الموظفون الموقوفون"_s);
  card->column()->addWidget(note(u"الموظف الموقوف لا يستطيع الدخول ولا ينفّذ شيئاً. فعّله بالمفتاح "
                                 u"في بطاقته ليعود إلى «الموظفون وأدوارهم»."_s));
  bool any = false;
  for (const HotelStaffMember &m : staff_)
    if (!m.isActive) {
      card->column()->addWidget(empCard(m));
      any = true;
    }
  if (!any) card->column()->addWidget(text(u"لا يوجد موظفون موقوفون."_s, u"empty"_s));
  return card;
}

QWidget *HotelStaffRolesScreen::staffCard() {
  auto *card = new Card;
  card->setObjectName(u"staffCard"_s);
  card->addHeading(u"الموظفون وأدوارهم"_s);
  if (canCreate()) {
    QList<QWidget *> items;
    items << button(u"إنشاء موظف"_s, [this] { start(addEmployee()); });
    items << button(u"وظائفي"_s, [this] { start(manageJobs()); }, true);
    if (isOwner_)
      items << button(u"إنشاء مدير الفندق"_s, [this] { start(addManager()); }, true, HsC::navy);
    card->column()->addLayout(actionRow(items));
  }
  bool any = false;
  for (const HotelStaffMember &m : staff_)
    if (m.isActive) {
      card->column()->addWidget(empCard(m));
      any = true;
    }
  if (!any)
    card->column()->addWidget(
        text(u"لا يوجد موظفون بعد. اضغط «إنشاء موظف» لإضافة أول موظف."_s, u"empty"_s));
  card->column()->addWidget(note(u"الموظف بلا دور يعمل بصلاحياته القديمة (حجوزات/مالية) كما كان."_s));
  return card;
}

QWidget *HotelStaffRolesScreen::empCard(const HotelStaffMember &m) {
  static const QColor palette[] = {QColor(0x1E4FD8), QColor(0x7C3AED), QColor(0xD97706),
                                   QColor(0x0D9488), QColor(0x475569)};
  const auto job = staffJobs_.constFind(m.id);
  const bool hasJob = job != staffJobs_.constEnd();
  // An employee without a job record counts as able to log in, so a missing or failed job list
  // doesn't hide the role menu or the login row.
  const bool noLogin = hasJob && !job->hasLogin;
  const bool isManager = m.role == u"manager"_s;

  auto *card = new QFrame;
  card->setObjectName(u"emp:"_s + m.id);
  // The colon in the object name has to be escaped, or the sheet would read it as the start of a
  // pseudo-state. Selecting by name keeps the border off other frames nested in the card.
  card->setStyleSheet(u"QFrame#emp\\:%1{background:#FAFBFF;border:1px solid #E6EBF7;"
                      u"border-radius:12px;}"_s.arg(m.id));
  auto *col = new QVBoxLayout(card);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(8);

  auto *head = new QHBoxLayout;
  const QString trimmed = m.name.trimmed();
  auto *badge = new QLabel(trimmed.isEmpty() ? u"؟"_s : trimmed.left(1));
  badge->setObjectName(u"badge"_s);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(38, 38);
  // The colour follows the id, not the position, so an employee keeps it when the list changes.
  // The 5 must equal the number of palette entries.
  badge->setStyleSheet(u"background:%1;color:white;border-radius:19px;font-weight:800;"_s.arg(
      palette[qHash(m.id) % 5].name()));
  head->addWidget(badge);
  auto *who = new QVBoxLayout;
  who->setSpacing(2);
  who->addWidget(text(m.isActive ? m.name : m.name + u" (موقوف)"_s, u"empName"_s));
  QString jobLine;
  // The job title wins; without one the role's label is shown, and with neither a sentence says
  // that no job is set.
  if (hasJob && !job->label.isEmpty())
    jobLine = job->label;
  else if (!m.role)
    jobLine = u"بلا وظيفة محددة"_s;
  else
    jobLine = kRoleLabels.value(*m.role);
  who->addWidget(text(jobLine, u"empJob"_s));
  head->addLayout(who, 1);
  if (isOwner_) {
    auto *active = new QCheckBox;
    active->setObjectName(u"activeSwitch"_s);
    // Set before the signal is connected, otherwise drawing an active employee's card would itself
    // call toggleActive().
    active->setChecked(m.isActive);
    active->setToolTip(m.isActive ? u"إيقاف الموظف"_s : u"تفعيل الموظف"_s);
    connect(active, &QCheckBox::toggled, this,
            [this, m](bool on) { start(toggleActive(m, on)); });
    head->addWidget(active);
  }
  col->addLayout(head);

  auto *tags = new QHBoxLayout;
  tags->setSpacing(6);
  if (noLogin) {
    tags->addWidget(new Chip(u"🚫 بلا دخول للمنظومة"_s, HsC::muted));
  } else {
    tags->addWidget(new Chip(u"🔑 يدخل للمنظومة"_s, HsC::green));
    // A manager's role can be changed by the owner alone; other viewers get a fixed chip instead.
    if (isOwner_ || !isManager) {
      auto *menu = new QComboBox;
      menu->setObjectName(u"roleMenu"_s);
      menu->setPlaceholderText(u"بلا دور"_s);
      menu->addItem(u"بلا دور (صلاحيات قديمة)"_s, QString());
      for (const QString &role : kHotelRoles)
        if (m.role == role || roleAllowed(role))
          menu->addItem(u"الدور: "_s + kRoleLabels.value(role), role);
      // Entry 0 stands for no role. A role that isn't in the menu gives -1, which selects nothing
      // and shows the placeholder.
      menu->setCurrentIndex(m.role ? menu->findData(*m.role) : 0);
      // activated reports a choice made by the user, not a change from code. Empty data is turned
      // back into "no role", and picking the present role again ends without a save.
      connect(menu, &QComboBox::activated, this, [this, menu, m](int index) {
        const QString key = menu->itemData(index).toString();
        const std::optional<QString> role = key.isEmpty() ? std::nullopt : std::optional(key);
        if (role == m.role) return;
        const QString pid = pid_, id = m.id;
        start(run([pid, id, role] { return HotelStaffRoles::setRole(pid, id, role); },
                  u"حُدّث الدور"_s));
      });
      tags->addWidget(menu);
    } else {
      tags->addWidget(new Chip(u"الدور: المدير"_s, HsC::blue));
    }
  }
  if (hasJob)
    tags->addWidget(job->track ? new Chip(u"🖐️ يسجّل البصمة"_s, HsC::green)
                               : new Chip(u"⛔ مستثنى من البصمة"_s, HsC::amber));
  tags->addStretch();
  col->addLayout(tags);

  if (const QString tre = treName_.value(m.id); !tre.isEmpty())
    col->addWidget(text(u"الخزينة: "_s + tre, u"treLine"_s));
  if (canTre() && !byEmp_.value(m.id).isEmpty()) {
    QStringList parts;
    for (const HTreAssign &a : byEmp_.value(m.id)) {
      // Stays as the general word when the assignment's treasury isn't among assignable_, so the
      // level is still shown.
      QString name = u"خزينة"_s;
      for (const HTreDest &d : assignable_)
        if (d.id == a.treasuryId) {
          name = d.name;
          break;
        }
      parts << name + u" ("_s + staff::treLevelLabel(a.level) + u")"_s;
    }
    col->addWidget(text(u"خزائنه: "_s + parts.join(u"، "_s), u"treasuriesLine"_s));
  }
  if (!noLogin)
    if (QWidget *login = pinRow(m)) col->addWidget(login);

  QList<QWidget *> actions;
  if (canCreate() && !isManager)
    actions << button(u"الوظيفة والبصمة"_s, [this, m] { start(editJob(m)); }, true);
  // The test that a role exists has to precede the dereference at the end. Employees without a
  // role, managers and accountants don't get this button.
  if (canTre() && !assignable_.isEmpty() && m.role && !isManager && *m.role != u"accountant"_s)
    actions << button(u"خزائنه"_s, [this, m] { start(editTreasuries(m)); }, true);
  if (isOwner_ && isManager)
    actions << button(u"صلاحيات المدير"_s, [this, m] { start(editManagerPerms(m)); }, true,
                      HsC::navy);
  if (!actions.isEmpty()) col->addLayout(actionRow(actions));

  if (!m.isActive) {
    // Fades the whole card, its controls included, but leaves them working, so the switch can
    // still reactivate the employee.
    auto *faded = new QGraphicsOpacityEffect(card);
    faded->setOpacity(0.6);
    card->setGraphicsEffect(faded);
  }
  return card;
}

QWidget *HotelStaffRolesScreen::matrixCard() {
  auto *card = new Card;
  card->setObjectName(u"matrixCard"_s);
  card->addHeading(u"مصفوفة الصلاحيات"_s);
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(0, 3);
  // Column 0 holds the permission names, so the role at index c - 1 goes in column c. Column 1 is
  // drawn as fixed manager marks and the boxes start at column 2, which relies on the manager
  // being first in kHotelRoles.
  for (int c = 1; c <= kHotelRoles.size(); ++c) {
    grid->setColumnStretch(c, 1);
    auto *h = text(kRoleLabels.value(kHotelRoles.at(c - 1)), u"matrixHead"_s);
    h->setAlignment(Qt::AlignCenter);
    grid->addWidget(h, 0, c);
  }
  int r = 1;
  for (const HotelPerm &p : kHotelPerms) {
    grid->addWidget(text(p.label), r, 0);
    const bool reservation = staff::kReservationKeys.contains(p.key);
    // Reservation permissions show an eye for the manager, meaning view only, and the others a
    // tick; neither can be clicked.
    auto *fixed = new QLabel(reservation ? u"👁"_s : u"☑"_s);
    fixed->setObjectName(u"perm:manager:"_s + p.key);
    fixed->setToolTip(reservation ? u"عرض فقط"_s : QString());
    fixed->setStyleSheet(u"color:#9AA3B8;font-size:15px;"_s);
    fixed->setAlignment(Qt::AlignCenter);
    grid->addWidget(fixed, r, 1);
    for (int c = 2; c <= kHotelRoles.size(); ++c) {
      const QString role = kHotelRoles.at(c - 1);
      auto *box = new QCheckBox;
      box->setObjectName(u"perm:%1:%2"_s.arg(role, p.key));
      // Set before connecting, so that filling the matrix doesn't trigger a save per ticked box.
      // Viewers who may not edit still see the value in a disabled box.
      box->setChecked(staff::rolePerm(rolePerms_, role, p.key));
      box->setEnabled(staff::matrixEditable(isOwner_, role, p.key));
      const QString pid = pid_, key = p.key;
      connect(box, &QCheckBox::toggled, this, [this, pid, role, key](bool on) {
        // Passes no ok text: the redrawn box is the confirmation, and just a failure brings a
        // message.
        start(run([pid, role, key, on] { return HotelStaffRoles::setRolePerm(pid, role, key, on); }));
      });
      auto *cell = new QWidget;
      auto *h = new QHBoxLayout(cell);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(box, 0, Qt::AlignCenter);
      grid->addWidget(cell, r, c);
    }
    ++r;
  }
  card->column()->addLayout(grid);
  if (isOwner_) {
    card->column()->addWidget(note(
        u"الصلاحيات تُفرض في قاعدة البيانات نفسها، وكل تغيير يُسجَّل. صلاحيات الحجوزات (الحجوزات، "
        u"الوصول والمغادرة، كشف الحساب، المقبوضات، الخصم) تُمنح لموظف الاستقبال فقط، والمدير "
        u"يشاهدها دون عمل عليها."_s));
    const QString pid = pid_;
    card->column()->addLayout(actionRow({button(u"استعادة الافتراضي"_s, [this, pid] {
      start(run([pid] { return HotelStaffRoles::resetRolePerms(pid); },
                u"أُعيدت الإعدادات الافتراضية"_s));
    }, true)}));
  } else {
    card->column()->addWidget(note(u"تعديل المصفوفة للمالك فقط."_s));
  }
  return card;
}

QWidget *HotelStaffRolesScreen::limitsCard() {
  auto *card = new Card;
  card->setObjectName(u"limitsCard"_s);
  card->addHeading(u"حدّ الخصم والاسترداد دون المدير (%1)"_s.arg(HotelProfile::currencySymbol()));
  auto *row = new QHBoxLayout;
  // value points at a member string, which outlives the field and serves as its buffer. Typed text
  // goes there at once, so a redraw before saving recreates the field with it. The edit pointer is
  // renewed each time because the previous field goes away with the old page.
  const auto field = [&](const QString &label, QString *value, QLineEdit **edit, const char *name) {
    auto *box = new QVBoxLayout;
    box->addWidget(text(label));
    auto *e = new QLineEdit(*value);
    e->setObjectName(QLatin1String(name));
    e->setLayoutDirection(Qt::LeftToRight);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(e, &QLineEdit::textEdited, this, [value](const QString &t) { *value = t; });
    *edit = e;
    box->addWidget(e);
    row->addLayout(box);
  };
  field(u"الاستقبال"_s, &recLimit_, &recEdit_, "recLimit");
  field(u"المحاسب"_s, &accLimit_, &accEdit_, "accLimit");
  card->column()->addLayout(row);
  card->column()->addLayout(
      actionRow({button(u"حفظ الحدود"_s, [this] { start(saveLimits()); })}));
  card->column()->addWidget(note(u"ما يتجاوز الحد يرفضه النظام ويلزم أن ينفّذه المدير أو المالك."_s));
  return card;
}

QWidget *HotelStaffRolesScreen::earlyCard() {
  auto *card = new Card;
  card->setObjectName(u"earlyCard"_s);
  card->addHeading(u"رسم المغادرة المبكرة (عدد ليالٍ)"_s);
  card->column()->addWidget(text(u"ليالٍ تُحتسب عند تقصير إقامة النزيل المقيم"_s));
  auto *row = new QHBoxLayout;
  earlyEdit_ = new QLineEdit(earlyNights_);
  earlyEdit_->setObjectName(u"earlyNights"_s);
  earlyEdit_->setLayoutDirection(Qt::LeftToRight);
  earlyEdit_->setMaximumWidth(120);
  // Keeps what was typed across redraws and is where saveEarly() reads it.
  connect(earlyEdit_, &QLineEdit::textEdited, this, [this](const QString &t) { earlyNights_ = t; });
  row->addWidget(earlyEdit_);
  auto *save = button(u"حفظ"_s, [this] { start(saveEarly()); });
  // Replaces the name taken from the label, a general word for saving, with one specific to this
  // card.
  save->setObjectName(u"saveEarly"_s);
  row->addWidget(save);
  row->addStretch();
  card->column()->addLayout(row);
  card->column()->addWidget(note(u"0 = بلا رسم. يُطبَّق على التقصير بعد الوصول فقط."_s));
  return card;
}
