/*
 * Builds one outlet's settings as a stack of cards and saves each change as soon as it is made.
 * load fetches the employees, and rebuild makes all the cards anew from the members, so state
 * changes first and the widgets follow. A save passes its request to saving, which sets busy_ and
 * rebuilds, then updates the local copy on success and ends with settle. busy_ lets one save run
 * at a time: setRole, addMod, removeMod and toggleSvc return at once while it is set. After each
 * wait a QPointer tells whether the view still exists.
 */
#include "features/outlets/screens/outlet_settings_view.h"

#include "core/ui/drop_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/outlets/outlet_manage.h"
#include "features/outlets/screens/outlet_view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One entry of the role box: the value sent to the backend and its label. No value means no access
// to the outlet.
struct Role {
  std::optional<QString> value;
  QString label;
};
// The order matters: staffCard fills the box from this list and reads the chosen role back by its
// position.
const QList<Role> &roles() {
  static const QList<Role> list = {{std::nullopt, u"بلا وصول"_s},
                                   {u"cashier"_s, u"كاشير"_s},
                                   {u"provider"_s, u"مقدّم خدمة"_s},
                                   {u"manager"_s, u"مدير النقطة"_s}};
  return list;
}

Text *cardTitle(const QString &text) {
  auto *t = new Text(text);
  HsStyle::sheet(t, u"font-weight:700;font-size:11.5pt;color:#14213D;"_s);
  return t;
}

// Returns the label it was given, so a call can sit inside addWidget.
QLabel *wrapped(QLabel *label) {
  label->setWordWrap(true);
  return label;
}

} // namespace

// mods_ is copied from outlet_ and not from the parameter, which has been moved from by then; this
// needs outlet_ to be declared before mods_. The cards are built before load, so the view shows
// the outlet's data while the employees are still on their way.
OutletSettingsView::OutletSettingsView(HOutlet outlet, QString pid, QSet<QString> svcOff,
                                       bool canManageAll, std::function<void()> onEdit,
                                       std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), outlet_(std::move(outlet)), pid_(std::move(pid)),
      canManageAll_(canManageAll), onEdit_(std::move(onEdit)), onChanged_(std::move(onChanged)),
      off_(std::move(svcOff)), mods_(outlet_.mods) {
  setObjectName(u"outletSettings"_s);
  setLayoutDirection(Qt::RightToLeft);
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  rebuild();
  load();
}

// Reads the employees, at the start and again after a role was saved. loading_ is never set back
// to true, so a later read shows no progress bar, and a failed one keeps the employees already
// known.
QCoro::Task<void> OutletSettingsView::load() {
  QPointer<OutletSettingsView> self(this);
  const QString pid = pid_;
  try {
    QList<HOEmp> list = co_await HotelOutletService::staffList(pid);
    if (!self) co_return;
    employees_ = std::move(list);
    loading_ = false;
    // Takes away the message of an earlier failed read.
    error_.reset();
  } catch (...) {
    if (!self) co_return;
    loading_ = false;
    error_ = HotelOutletService::err(std::current_exception());
  }
  rebuild();
}

// Throws the cards away and builds them again. Typed text would be lost with its field, so it is
// stored first and modsCard puts it into the new one.
void OutletSettingsView::rebuild() {
  if (newMod_) typedMod_ = newMod_->text();
  // The old field goes with the old body, and modsCard may not run this time; null tells addMod
  // that there is no field.
  newMod_ = nullptr;
  QVBoxLayout *col = outlet_parts::freshBody(this, root_, body_, 0);
  col->addWidget(identityCard());
  col->addWidget(staffCard());
  // Exceptions belong to items, so an outlet of another kind gets no such card, nor does a user
  // who can't manage this one.
  if (outlet_.canManage() && outlet_.kind == u"items"_s) col->addWidget(modsCard());
  if (canManageAll_) col->addWidget(svcCard());
  col->addStretch(1);
}

// Shows the outlet's name, receipt code, kind, treasury and revenue account. An unset treasury
// reads as the reception cash box and an unset revenue account as created automatically. Editing
// is left to onEdit_.
QWidget *OutletSettingsView::identityCard() {
  auto *box = new QWidget;
  auto *h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  auto *icon = new QLabel(outlet_.icon);
  HsStyle::sheet(icon, u"font-size:26pt;"_s);
  h->addWidget(icon);
  auto *v = new QVBoxLayout;
  v->setSpacing(2);
  v->addWidget(cardTitle(outlet_.name));
  QLabel *line = oSmall(u"رمز الإيصال: "_s + outlet_.code + u" · "_s +
                        (outlet_.kind == u"items"_s ? u"أصناف"_s : u"مواعيد"_s) +
                        u" · الخزينة: "_s + outlet_.treasury.value_or(u"صندوق الاستقبال"_s) +
                        u" · الإيراد: "_s + outlet_.revenue.value_or(u"يُنشأ تلقائيًا"_s));
  line->setObjectName(u"identityLine"_s);
  v->addWidget(wrapped(line));
  h->addLayout(v, 1);
  QPushButton *edit = oBtn(u"تعديل النقطة"_s, onEdit_, {.icon = QIcon::fromTheme(u"document-edit"_s)});
  edit->setObjectName(u"editOutlet"_s);
  h->addWidget(edit, 0, Qt::AlignVCenter);
  return oCard(box);
}

// Lists the employees, each with a box for the role held in this outlet. Picking an entry saves at
// once; there is no save button.
QWidget *OutletSettingsView::staffCard() {
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(cardTitle(u"موظفو هذه النقطة"_s));
  v->addWidget(wrapped(oSmall(
      u"يرى كل موظف نقطته فقط. «كاشير» يبيع ويرى مبيعاته، «مدير النقطة» يدير الأصناف والتقارير والإلغاء."_s)));
  if (loading_) {
    auto *bar = outlet_parts::busyBar(160);
    // Lifts the width limits on the bar, so it can spread across the card.
    bar->setMaximumWidth(QWIDGETSIZE_MAX);
    bar->setMinimumWidth(0);
    v->addWidget(bar);
  }
  if (error_) {
    auto *e = new Text(*error_);
    e->setObjectName(u"staffError"_s);
    e->setWordWrap(true);
    HsStyle::sheet(e, u"color:#DC2626;"_s);
    v->addWidget(e);
  }
  // Waits for the first reply, because the list is empty before it too.
  if (!loading_ && employees_.isEmpty())
    v->addWidget(wrapped(
        oSmall(u"لا يوجد موظفون مسجلون. أضفهم أولًا من صفحة الأدوار والصلاحيات."_s)));
  for (const HOEmp &e : std::as_const(employees_)) {
    auto *row = new QHBoxLayout;
    auto *name = new Text(e.name);
    HsStyle::sheet(name, u"font-weight:600;color:#14213D;"_s);
    row->addWidget(name, 1);
    auto *choice = new DropBox;
    choice->setObjectName(u"role"_s);
    choice->setProperty("employee", e.id);
    choice->setPlaceholderText(u"بلا وصول"_s);
    // The role in this outlet only. An empty one matches the first entry, whose missing value also
    // becomes an empty string below.
    const QString current = e.roles.value(outlet_.id);
    for (int i = 0; i < roles().size(); ++i) {
      choice->addItem(roles().at(i).label, roles().at(i).value.value_or(QString()));
      if (roles().at(i).value.value_or(QString()) == current) choice->setCurrentIndex(i);
    }
    // Locked during a save; the rebuild in settle makes the boxes usable again.
    choice->setEnabled(!busy_);
    choice->setMinimumWidth(150);
    // activated comes only from a user's pick, so selecting the current role above saves nothing.
    // The employee is captured as a copy, since load replaces employees_.
    connect(choice, &QComboBox::activated, this, [this, e](int i) {
      setRole(e, roles().value(i).value);
    });
    row->addWidget(choice);
    v->addLayout(row);
  }
  return oCard(box);
}

// Shows the outlet's exceptions as chips, with a field below to add one. The chips come from
// mods_, which changes only after a successful save.
QWidget *OutletSettingsView::modsCard() {
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(cardTitle(u"استثناءات الأصناف"_s));
  v->addWidget(wrapped(oSmall(
      u"قائمة واحدة لهذه النقطة، مثل: بدون مايونيز، بدون كاتشب، بدون بصل. يختارها الكاشير لأي صنف عند الطلب وتظهر في تذكرة المطبخ والإيصال، ولا تؤثر على السعر."_s)));
  if (mods_.isEmpty()) v->addWidget(oSmall(u"لم تُضف استثناءات بعد."_s));
  auto *chips = new QWidget;
  chips->setObjectName(u"modChips"_s);
  auto *flow = new FlowLayout(chips, 6, 6);
  for (const QString &m : std::as_const(mods_)) {
    auto *chip = new QWidget;
    chip->setObjectName(u"modChip"_s);
    chip->setAttribute(Qt::WA_StyledBackground);
    HsStyle::sheet(chip, u"QWidget#modChip{background:#F1F4FB;border:1px solid #DDE4F5;"
                         "border-radius:14px;}"_s);
    auto *h = new QHBoxLayout(chip);
    h->setContentsMargins(10, 3, 6, 3);
    h->setSpacing(4);
    auto *t = new QLabel(m);
    HsStyle::sheet(t, u"color:#14213D;"_s);
    h->addWidget(t);
    // No remove button during a save, when removeMod would ignore the click anyway.
    if (!busy_) {
      auto *x = new QPushButton(u"✕"_s);
      x->setObjectName(u"removeMod"_s);
      x->setToolTip(u"حذف"_s);
      x->setCursor(Qt::PointingHandCursor);
      HsStyle::sheet(x, u"QPushButton{border:none;background:transparent;color:#DC2626;"
                        "font-size:9pt;padding:0 2px;}"_s);
      connect(x, &QPushButton::clicked, this, [this, m] { removeMod(m); });
      h->addWidget(x);
    }
    flow->addWidget(chip);
  }
  if (!mods_.isEmpty()) v->addWidget(chips);
  auto *row = new QHBoxLayout;
  // Starts with the text saved by rebuild, so a reload or a save elsewhere in the tab doesn't wipe
  // what was being typed.
  newMod_ = new QLineEdit(typedMod_);
  newMod_->setObjectName(u"newMod"_s);
  newMod_->setPlaceholderText(u"استثناء جديد (مثل: بدون مايونيز)"_s);
  newMod_->setMaxLength(outlet::kModLength);
  connect(newMod_, &QLineEdit::returnPressed, this, [this] { addMod(); });
  row->addWidget(newMod_, 1);
  // During a save the button gets an empty handler. Enter in the field still calls addMod, which
  // then returns at once.
  QPushButton *add = oBtn(u"إضافة"_s, busy_ ? std::function<void()>() : [this] { addMod(); },
                          {.icon = QIcon::fromTheme(u"list-add"_s)});
  add->setObjectName(u"addMod"_s);
  row->addWidget(add);
  v->addLayout(row);
  return oCard(box);
}

// Shows the payment services with those in off_ switched off. A tap goes to toggleSvc, which
// ignores it during a save.
QWidget *OutletSettingsView::svcCard() {
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(cardTitle(u"خدمات الدفع المفعّلة في نقاط البيع"_s));
  v->addWidget(wrapped(oSmall(
      u"اضغط على الخدمة لتفعيلها أو إيقافها. الخدمات لتسجيل وسيلة الدفع فقط، ولا يتم اتصال بأي بوابة دفع."_s)));
  auto *grid = new OSvcGrid(off_, std::nullopt, [this](const QString &key) { toggleSvc(key); },
                            true);
  grid->setObjectName(u"svcGrid"_s);
  v->addWidget(grid);
  return oCard(box);
}

// Waits for a request already made, with the controls locked, and turns an exception into a
// message and false. busy_ stays set on return, so the caller must end with settle, after checking
// that the view still exists.
QCoro::Task<bool> OutletSettingsView::saving(QCoro::Task<void> work) {
  QPointer<OutletSettingsView> self(this);
  busy_ = true;
  rebuild();
  bool ok = true;
  try {
    co_await std::move(work);
  } catch (...) {
    ok = false;
    if (self) oToast(this, HotelOutletService::err(std::current_exception()));
  }
  co_return ok;
}

// onChanged_ comes last, after the view is back in a usable state, because the page may respond by
// replacing this view. Callers likewise touch no member afterwards.
void OutletSettingsView::settle(bool changed) {
  busy_ = false;
  rebuild();
  if (changed) onChanged_();
}

// Saves one employee's role, where nullopt takes the access away. The employee is taken by value
// because the coroutine outlives the call that started it.
QCoro::Task<void> OutletSettingsView::setRole(HOEmp employee, std::optional<QString> role) {
  if (busy_) co_return;
  QPointer<OutletSettingsView> self(this);
  const QString outletId = outlet_.id;
  QCoro::Task<void> work = HotelOutletService::staffSet(outletId, employee.id, role);
  const bool ok = co_await saving(std::move(work));
  if (!self) co_return;
  // The new role is read back from the backend, with busy_ still set so the boxes stay locked.
  // After a failed save there is no read; settle rebuilds and the box returns to the old role.
  if (ok) co_await load();
  if (self) settle(ok);
}

QCoro::Task<void> OutletSettingsView::addMod() {
  if (busy_ || !newMod_) co_return;
  // Only works out what to do with the text; nothing is stored until saveMods succeeds.
  const outlet::ModAdd a = outlet::addMod(mods_, newMod_->text());
  switch (a.kind) {
  case outlet::ModAdd::Nothing:
    co_return;
  case outlet::ModAdd::Refused:
    // The text stays in the field so the user can correct it.
    oToast(this, a.message);
    co_return;
  case outlet::ModAdd::Duplicate:
    newMod_->clear();
    co_return;
  case outlet::ModAdd::Add:
    // Must come before saveMods, whose rebuild would otherwise carry the added text into the new
    // field.
    newMod_->clear();
    co_await saveMods(a.mods);
  }
}

// Sends the list without this exception; removeAll drops every equal entry.
QCoro::Task<void> OutletSettingsView::removeMod(QString mod) {
  if (busy_) co_return;
  QStringList rest = mods_;
  rest.removeAll(mod);
  co_await saveMods(rest);
}

// Sends the complete list, which replaces the outlet's exceptions, and not a single addition or
// removal. On failure mods_ is untouched, so the chips stay as they were.
QCoro::Task<void> OutletSettingsView::saveMods(QStringList mods) {
  QPointer<OutletSettingsView> self(this);
  const QString outletId = outlet_.id;
  QCoro::Task<void> work = HotelOutletService::setMods(outletId, mods);
  const bool ok = co_await saving(std::move(work));
  if (!self) co_return;
  // The chips change only once the backend took the list.
  if (ok) mods_ = mods;
  settle(ok);
}

// Switches one service on or off for the whole hotel, as the request carries pid and not the
// outlet.
QCoro::Task<void> OutletSettingsView::toggleSvc(QString key) {
  if (busy_) co_return;
  QPointer<OutletSettingsView> self(this);
  QSet<QString> next = off_;
  // off_ holds the services that are off, so removing a key switches it on. remove returns false
  // when the key wasn't there, and it is then added: with {a, b} off, toggling a leaves {b} and
  // toggling c gives {a, b, c}.
  if (!next.remove(key)) next.insert(key);
  const QString pid = pid_;
  QCoro::Task<void> work = HotelOutletService::setSvc(pid, next);
  const bool ok = co_await saving(std::move(work));
  if (!self) co_return;
  // The tile changes only once the backend took the set.
  if (ok) off_ = next;
  settle(ok);
}
