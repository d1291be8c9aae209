/*
 * Manages a hotel's nightly prices on three tabs: seasonal rules, a month calendar of resulting
 * prices, and a ladder that raises prices with occupancy. Loading fetches rules, policy and room
 * types, and also hands the first two to the desk's shared data, so new reservations are priced
 * with them. The calendar computes each day from that loaded data and the controller's occupancy.
 * The ladder form keeps its typed text in members, separate from the loaded policy, until the
 * owner saves it. Changes run through one runner and end in a full reload, and handlers and
 * coroutines guard against the screen having been closed.
 */
#include "features/front_desk/screens/rates/pricing_screen.h"

#include "core/ui/drop_box.h"
#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/front_desk/screens/rates/rates_kit.h"
#include "features/front_desk/screens/rates/rule_editor.h"
#include "features/hotel_common/service_values.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kLoadFailed = QStringLiteral("تعذّر تحميل التسعير، تحقق من الاتصال.");
// Pairs of occupancy and increase, both in percent: from 60% full the price rises by 5%. They fill
// the form when no steps are stored and take effect for the hotel only once saved.
const QList<DynStep> kProposedSteps = {{60, 5}, {75, 10}, {90, 20}};
// Indexed from 0, while QDate months count from 1, so readers subtract 1.
const char *const kMonths[] = {"يناير",  "فبراير", "مارس",   "أبريل",  "مايو",   "يونيو",
                               "يوليو",  "أغسطس", "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"};
// Sunday comes first, in the same order as the calendar's columns.
const char *const kWeekdays[] = {"أحد", "اثنين", "ثلاثاء", "أربعاء", "خميس", "جمعة", "سبت"};

// Any code other than the two known ones reads as all days.
QString daysLabel(const QString &days) {
  if (days == QLatin1String("we")) return QStringLiteral("الجمعة والسبت");
  if (days == QLatin1String("wd")) return QStringLiteral("أيام العمل");
  return QStringLiteral("كل الأيام");
}

QLabel *muted(const QString &text) {
  auto *l = new Text(text);
  l->setWordWrap(true);
  HsStyle::sheet(l, QStringLiteral("color:%1;").arg(HsC::muted.name()));
  return l;
}

QLabel *bold(const QString &text, int pt = 11) {
  auto *l = new Text(text);
  HsStyle::sheet(l, QStringLiteral("font-weight:800;font-size:%1pt;color:%2;")
                        .arg(pt)
                        .arg(HsC::ink.name()));
  return l;
}

// A whole number typed left to right.
QLineEdit *numberField(const QString &objectName, const QString &text, bool enabled, int width) {
  auto *e = new QLineEdit(text);
  e->setObjectName(objectName);
  e->setLayoutDirection(Qt::LeftToRight);
  e->setAlignment(Qt::AlignCenter);
  // This is just a hint for on-screen keyboards and does not stop other characters, so saveDyn()
  // checks each value itself.
  e->setInputMethodHints(Qt::ImhDigitsOnly);
  e->setFixedWidth(width);
  e->setEnabled(enabled);
  return e;
}

QPushButton *primary(const QString &text, const QString &objectName) {
  auto *b = new QPushButton(text);
  b->setObjectName(objectName);
  HsC::primaryBtn().applyTo(b);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

} // namespace

// The controller may be null, in which case the calendar counts every day as empty. The owner flag
// decides whether the ladder can be changed; rules can be edited either way.
HotelPricingScreen::HotelPricingScreen(QString providerId, HsController *controller, bool owner,
                                       QWidget *parent)
    : QWidget(parent), providerId_(std::move(providerId)), controller_(controller), owner_(owner) {
  setObjectName(QStringLiteral("pricingScreen"));
  setStyleSheet(HsStyle::withPalette(QStringLiteral(
      "#pricingScreen{background:$bg;} QLineEdit{background:white;border:1px solid $line;"
      "border-radius:8px;padding:6px 8px;} QComboBox{background:white;border:1px solid $line;"
      "border-radius:8px;padding:5px 10px;min-width:140px;} QComboBox::drop-down{border:none;}")));
  const QDate today = HsController::today();
  // month_ holds the first day of a month; the calendar's day loop and its first column both rely
  // on that.
  month_ = QDate(today.year(), today.month(), 1);
  // Redraws so that buttons pick up the runner's current busy state. A load in progress is left
  // alone, as it draws its own result.
  runner_ = new BusyRunner(this, [this] {
    if (!loading_) rebuild();
  });
  runner_->setMessageFirst(true);
  body_ = rates::pageFrame(this, QStringLiteral("التسعير الموسمي والديناميكي"));
  // Called last because load() begins by drawing, which needs both the runner and body_ in place.
  auto started = load();
}

bool HotelPricingScreen::busy() const {
  return runner_->busy();
}

// --- Loading ---

QCoro::Task<void> HotelPricingScreen::load() {
  // The screen can be closed during any of the three requests, so each result goes into a local
  // and self is tested before a member is written.
  QPointer<HotelPricingScreen> self(this);
  loading_ = true;
  rebuild();
  const QString pid = providerId_;
  try {
    QList<PriceRule> rules = co_await HotelPricingService::rules(pid);
    if (!self) co_return;
    rules_ = rules;
    DynPolicy policy = co_await HotelPricingService::policy(pid);
    if (!self) co_return;
    policy_ = policy;
    const Rows rows = co_await HotelSystemService::fetchRoomTypes(pid);
    if (!self) co_return;
    // The fields are filled by position: id, name, then base price per night.
    QList<PricingRoomType> types;
    for (const Row &r : rows)
      types.append({sv::text(r.value(QStringLiteral("id"))),
                    sv::text(r.value(QStringLiteral("name"))),
                    sv::n(r.value(QStringLiteral("price_per_night")))});
    types_ = types;
    // The choice survives reloads; the first type is taken just when nothing was chosen yet. A
    // chosen type that has since disappeared is handled in shownType().
    if (!chosenType_ && !types_.isEmpty()) chosenType_ = types_.first().id;
    // The desk prices its next reservation with what was loaded here.
    HsData::priceRules = rules_;
    // Both shared values are set after all three requests have succeeded, so a failed load leaves
    // the desk with its previous pair rather than new rules beside an old policy.
    HsData::dyn = policy_;
    // A successful load replaces whatever stood in the ladder form with the stored policy,
    // including text not yet saved.
    fillDynForm();
  } catch (...) {
    if (!self) co_return;
    hs::toast(this, kLoadFailed);
  }
  loading_ = false;
  rebuild();
}

// Copies the policy into the text the form edits. The two step lists are filled together and must
// keep equal length, because the form and saveDyn() use one index for both.
void HotelPricingScreen::fillDynForm() {
  dynOn_ = policy_.on;
  const QList<DynStep> steps = policy_.steps.isEmpty() ? kProposedSteps : policy_.steps;
  dynOcc_.clear();
  dynUp_.clear();
  for (const DynStep &s : steps) {
    dynOcc_ << QString::number(s.occ);
    dynUp_ << QString::number(s.up);
  }
  dynFloor_ = QString::number(policy_.floor);
  dynCeil_ = QString::number(policy_.ceiling);
}

// --- Drawing ---

void HotelPricingScreen::setTab(const QString &tab) {
  tab_ = tab;
  rebuild();
}

// Any date is accepted and brought back to the first of its month, which keeps the rule the
// calendar depends on.
void HotelPricingScreen::setMonth(const QDate &firstDay) {
  month_ = QDate(firstDay.year(), firstDay.month(), 1);
  rebuild();
}

// Prices are computed while drawing, so a redraw is enough to show the new type; nothing is
// fetched.
void HotelPricingScreen::chooseType(const QString &id) {
  chosenType_ = id;
  rebuild();
}

// Builds just the tab in view. Widgets are thrown away on each redraw, so anything that must last,
// such as the month, the type and the ladder text, lives in members.
void HotelPricingScreen::rebuild() {
  QVBoxLayout *col = rates::freshPart(body_, content_);
  if (loading_) {
    col->addWidget(rates::loadingBar());
    return;
  }
  QPointer<HotelPricingScreen> self(this);
  col->addLayout(rates::tabPills({{QStringLiteral("rules"), QStringLiteral("القواعد الموسمية")},
                                  {QStringLiteral("cal"), QStringLiteral("تقويم الأسعار")},
                                  {QStringLiteral("dyn"), QStringLiteral("الإشغال الديناميكي")}},
                                 tab_, [self](const QString &key) {
                                   if (self) self->setTab(key);
                                 }));
  if (tab_ == QLatin1String("cal"))
    col->addWidget(calTab());
  else if (tab_ == QLatin1String("dyn"))
    col->addWidget(dynTab());
  else
    col->addWidget(rulesTab());
}

// --- Rules ---

QWidget *HotelPricingScreen::rulesTab() {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *head = new QHBoxLayout;
  head->addWidget(muted(QStringLiteral("عند تداخل قاعدتين تُطبَّق الأعلى أولوية فقط ولا تُجمعان.")), 1);
  auto *add = primary(QStringLiteral("قاعدة جديدة"), QStringLiteral("newRule"));
  // Set once while drawing; the runner's callback redraws the page when its state changes.
  add->setEnabled(!busy());
  QPointer<HotelPricingScreen> self(this);
  connect(add, &QPushButton::clicked, this, [self] {
    if (self) auto t = self->editRule(std::nullopt);
  });
  head->addWidget(add);
  col->addLayout(head);
  if (rules_.isEmpty()) {
    auto *card = new Card;
    card->setObjectName(QStringLiteral("noRules"));
    card->column()->addWidget(muted(QStringLiteral(
        "لا توجد قواعد. أضف موسمًا (رمضان، الصيف، الأعياد) أو قاعدة لنهاية الأسبوع.")));
    col->addWidget(card);
  }
  for (const PriceRule &r : rules_)
    col->addWidget(ruleCard(r));
  return w;
}

QWidget *HotelPricingScreen::ruleCard(const PriceRule &rule) {
  auto *card = new Card(nullptr, 14, QMargins(16, 12, 16, 12), 6);
  card->setObjectName(QStringLiteral("rule_") + rule.id);
  auto *top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(bold(rule.name));
  // Every kind except "pct" is treated as a fixed price.
  const bool fixed = rule.kind != QLatin1String("pct");
  // Blue marks a fixed price, amber an increase, green a decrease. A change of 0% counts as amber.
  const QColor tone = fixed ? HsC::blue : rule.value >= 0 ? HsC::amber : HsC::green;
  top->addWidget(rates::tag(rule.valueLabel(), tone, QStringLiteral("ruleValueTag")));
  if (!rule.active) top->addWidget(rates::tag(QStringLiteral("موقوفة"), HsC::muted));
  top->addStretch(1);
  auto *edit = HsStyle::button(QStringLiteral("تعديل"), HsStyle::Button::Ghost);
  edit->setObjectName(QStringLiteral("editRule"));
  edit->setEnabled(!busy());
  QPointer<HotelPricingScreen> self(this);
  // The rule is copied into the handler, so the editor opens with it even if rules_ is replaced by
  // a reload in the meantime.
  connect(edit, &QPushButton::clicked, this, [self, rule] {
    if (self) auto t = self->editRule(rule);
  });
  top->addWidget(edit);
  card->column()->addLayout(top);
  QString type = QStringLiteral("كل الأنواع");
  // A rule without a room type applies to all of them. A rule whose type is no longer in the
  // loaded list is labelled as belonging to a deleted type, and the loop overwrites that label
  // when it finds a match.
  if (rule.roomTypeId) {
    type = QStringLiteral("نوع محذوف");
    for (const PricingRoomType &t : types_)
      if (t.id == *rule.roomTypeId) type = t.name;
  }
  // Each date is wrapped in a left-to-right isolate so its parts keep their order, while the arrow
  // between them follows the Arabic line from start to end.
  const QString dates = QChar(0x2066) + sv::d(rule.from) + QChar(0x2069) + QStringLiteral(" ← ") +
                        QChar(0x2066) + sv::d(rule.to) + QChar(0x2069);
  auto *line = muted(dates + QStringLiteral(" · ") + daysLabel(rule.days) + QStringLiteral(" · ") +
                     type + QStringLiteral(" · أولوية ") + QString::number(rule.priority));
  line->setObjectName(QStringLiteral("ruleLine"));
  card->column()->addWidget(line);
  return card;
}

// Opens the editor for a new or existing rule. Saving happens inside the dialog, but deleting is
// only requested there and carried out here once it has closed.
QCoro::Task<void> HotelPricingScreen::editRule(std::optional<PriceRule> rule) {
  QPointer<HotelPricingScreen> self(this);
  if (busy()) co_return;
  QList<std::pair<QString, QString>> types;
  for (const PricingRoomType &t : types_)
    types.append({t.id, t.name});
  auto *dialog = new RuleEditor(rule, types, HsController::today(), this);
  const QString pid = providerId_;
  // The form is read into values first, and the save action keeps those alone, so it does not
  // depend on the dialog still existing.
  rates::saveInside(
      dialog, runner_,
      [dialog, pid]() -> BusyRunner::Action {
        const PriceRule typed = dialog->rule();
        const bool isNew = dialog->isNew();
        return [pid, typed, isNew] { return HotelPricingService::saveRule(pid, typed, isNew); };
      },
      rates::pricingSaveFailure);
  const std::optional<bool> answer = co_await dialog->ask();
  if (!self || !answer || !*answer) co_return;
  // A rule that was never stored has nothing to delete, so without an original the answer counts
  // as a save. The dialog is read here after ask() has returned and must still exist at that
  // point.
  if (!dialog->deleteAsked() || !rule) {
    hs::toast(this, QStringLiteral("تم حفظ القاعدة"));
    co_await load();
    co_return;
  }
  const QString id = rule->id;
  const BusyRunner::Action action = [id] { return HotelPricingService::deleteRule(id); };
  // The captures of a coroutine lambda live in the lambda object, not in the coroutine, so the
  // object has to stay alive until the reload is finished. It tests self because the screen may
  // close during the deletion.
  const BusyRunner::Action reload = [self]() -> QCoro::Task<void> {
    if (self) co_await self->load();
  };
  const BusyRunner::Message message = [] { return QStringLiteral("تم حذف القاعدة"); };
  try {
    co_await runner_->runThen(action, reload, message);
  } catch (...) {
    // The exception is turned into a text for the user; if the screen is gone there is nowhere to
    // show it.
    if (self) hs::toast(this, rates::pricingSaveFailure(std::current_exception()));
  }
}

// --- Calendar ---

std::optional<PricingRoomType> HotelPricingScreen::shownType() const {
  // Gives the type the calendar shows: the chosen one if it is still loaded, otherwise the first.
  // There is no value only when no types are loaded, and callers must handle that.
  if (types_.isEmpty()) return std::nullopt;
  for (const PricingRoomType &t : types_)
    if (chosenType_ && t.id == *chosenType_) return t;
  return types_.first();
}

// Computes one entry per day of month_ for the shown type, without drawing anything; calTab()
// turns the entries into cells. Without a room type the list is empty.
QList<PricingDay> HotelPricingScreen::monthDays() const {
  QList<PricingDay> out;
  const std::optional<PricingRoomType> type = shownType();
  if (!type) return out;
  // Offsets count from the business date, so between midnight and the day
  // start hour the evening's night is still "today".
  const QDate today = HsController::today();
  // Starts on the first and stops when the month number changes, so months of 28 to 31 days need
  // no special case.
  for (QDate d = month_; d.month() == month_.month(); d = d.addDays(1)) {
    PricingDay day;
    day.date = d;
    // Negative for days before the business date, 0 for today, and positive after it.
    day.offset = int(today.daysTo(d));
    // Occupancy is asked for from today onwards. Past days use 0 and so carry no occupancy
    // increase, which the line above the grid tells the user.
    const double occupancy =
        day.offset >= 0 && controller_ ? controller_->occupancyOn(day.offset) : 0.0;
    day.night = HotelPricingService::night(d, policy_, rules_, type->id, type->base, occupancy);
    // Rounded to a whole amount for display, with halves away from zero: 127.5 shows as 128. The
    // tone below is judged on the exact price.
    day.shown = std::llround(day.night.price);
    // A rule's name takes the note's place even when occupancy also changed the price, so the
    // percentage is shown just on days without a rule.
    if (day.night.rule)
      day.note = *day.night.rule;
    else if (day.night.up == 0)
      day.note = QStringLiteral("أساسي");
    else
      day.note = QStringLiteral("إشغال +") + QString::number(day.night.up) + QLatin1Char('%');
    // A difference of up to half a unit from the base counts as unchanged, so tiny fractions do
    // not colour a day. With a base of 100, 100.4 stays neutral, 100.6 is raised and 99.4 is
    // lowered.
    day.tone = day.night.price > type->base + 0.5 ? 1 : day.night.price < type->base - 0.5 ? -1 : 0;
    out.append(day);
  }
  return out;
}

QWidget *HotelPricingScreen::calTab() {
  const std::optional<PricingRoomType> type = shownType();
  auto *card = new Card;
  card->setObjectName(QStringLiteral("calendar"));
  // shownType() is empty when no room types are loaded, and everything below reads type, so the
  // card ends here with a notice.
  if (!type) {
    card->column()->addWidget(muted(QStringLiteral("لا توجد أنواع غرف.")));
    return card;
  }
  QPointer<HotelPricingScreen> self(this);
  auto *head = new QHBoxLayout;
  // The arrows follow a right-to-left page: the previous month lies to the right, the next to the
  // left.
  auto *prev = HsStyle::button(QStringLiteral("→"), HsStyle::Button::Ghost);
  prev->setObjectName(QStringLiteral("prevMonth"));
  connect(prev, &QPushButton::clicked, this, [self] {
    if (self) self->setMonth(self->month_.addMonths(-1));
  });
  auto *next = HsStyle::button(QStringLiteral("←"), HsStyle::Button::Ghost);
  next->setObjectName(QStringLiteral("nextMonth"));
  connect(next, &QPushButton::clicked, this, [self] {
    if (self) self->setMonth(self->month_.addMonths(1));
  });
  auto *title = bold(QString::fromUtf8(kMonths[month_.month() - 1]) + QLatin1Char(' ') +
                         QString::number(month_.year()),
                     13);
  title->setObjectName(QStringLiteral("monthTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setMinimumWidth(140);
  auto *types = new DropBox;
  types->setObjectName(QStringLiteral("calType"));
  for (const PricingRoomType &t : types_)
    types->addItem(t.name, t.id);
  // The shown type is looked up by id, and max guards against -1 when it is not found.
  types->setCurrentIndex(std::max(0, types->findData(type->id)));
  // activated fires when the user picks an entry, not when the index is set in code, so the
  // selection above does not cause another redraw. The id is read from the box before chooseType()
  // rebuilds the page that holds it.
  connect(types, &QComboBox::activated, this, [self, types](int index) {
    if (self) self->chooseType(types->itemData(index).toString());
  });
  head->addWidget(prev);
  head->addWidget(title);
  head->addWidget(next);
  head->addStretch(1);
  head->addWidget(types);
  card->column()->addLayout(head);
  auto *baseLine = muted(QStringLiteral("السعر الأساسي لـ ") + type->name + QStringLiteral(": ") +
                         rates::number(type->base, 1) +
                         QStringLiteral(" د.ل — الأيام الماضية تُعرض دون زيادة الإشغال."));
  baseLine->setObjectName(QStringLiteral("baseLine"));
  card->column()->addWidget(baseLine);

  auto *grid = new QGridLayout;
  grid->setSpacing(6);
  // Row 0 holds the weekday names, so the days start in row 1. Equal stretch keeps all seven
  // columns the same width.
  for (int c = 0; c < 7; ++c) {
    auto *h = new QLabel(QString::fromUtf8(kWeekdays[c]));
    h->setAlignment(Qt::AlignCenter);
    HsStyle::sheet(h, QStringLiteral("color:%1;font-weight:700;").arg(HsC::muted.name()));
    grid->addWidget(h, 0, c);
    grid->setColumnStretch(c, 1);
  }
  // Sunday first: Qt numbers Monday 1 .. Sunday 7.
  int slot = month_.dayOfWeek() % 7;
  for (const PricingDay &day : monthDays()) {
    auto *cell = new QFrame;
    // The name becomes part of the style sheet selector below, so it has to stay usable as an
    // identifier there.
    cell->setObjectName(QStringLiteral("day_") + sv::d(day.date));
    cell->setProperty("price", day.shown);
    cell->setProperty("tone", day.tone);
    const QColor tone = day.tone > 0 ? HsC::amber : day.tone < 0 ? HsC::green : HsC::line;
    // An unchanged day is plain white; the others get a background derived from their tone.
    const QColor fill = day.tone == 0 ? QColor(Qt::white) : HsC::tagBg(tone);
    // Naming the cell in the selector keeps its border off the labels inside, which are frames as
    // well.
    cell->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;"
                                       "border-radius:8px;}")
                            .arg(cell->objectName(), fill.name(), tone.name()));
    cell->setMinimumHeight(74);
    auto *cc = new QVBoxLayout(cell);
    cc->setContentsMargins(6, 4, 6, 4);
    cc->setSpacing(1);
    auto *num = new QLabel(QString::number(day.date.day()));
    HsStyle::sheet(num, QStringLiteral("color:%1;font-size:8pt;").arg(HsC::muted.name()));
    auto *price = new QLabel(QString::number(day.shown));
    price->setObjectName(QStringLiteral("dayPrice"));
    price->setAlignment(Qt::AlignCenter);
    HsStyle::sheet(price, QStringLiteral("font-weight:800;font-size:12pt;color:%1;")
                              .arg((day.tone == 0 ? HsC::ink : HsC::tagFg(tone)).name()));
    auto *note = new Text(day.note);
    note->setObjectName(QStringLiteral("dayNote"));
    // Rule names can be longer than a cell, so the note is cut to fit rather than widening its
    // column.
    note->setElided(true);
    note->setAlignment(Qt::AlignCenter);
    HsStyle::sheet(note, QStringLiteral("color:%1;font-size:8pt;").arg(HsC::muted.name()));
    cc->addWidget(num);
    cc->addWidget(price);
    cc->addWidget(note);
    // Slot counts cells from the Sunday of the first week. For a month starting on Wednesday, day
    // 1 has slot 3 and goes to row 1, column 3; day 5 has slot 7 and opens row 2 at column 0.
    grid->addWidget(cell, 1 + slot / 7, slot % 7);
    ++slot;
  }
  card->column()->addLayout(grid);
  return card;
}

// --- Occupancy ladder ---

QWidget *HotelPricingScreen::dynTab() {
  // Draws the ladder form from the typed text, not from policy_, so a redraw caused by the runner
  // does not wipe unsaved input. Others than the owner see the same values with every input
  // disabled.
  auto *card = new Card;
  card->setObjectName(QStringLiteral("ladder"));
  auto *head = new QHBoxLayout;
  head->addWidget(bold(QStringLiteral("سلّم الإشغال"), 12), 1);
  auto *on = new QCheckBox(QStringLiteral("مفعّل"));
  on->setObjectName(QStringLiteral("dynSwitch"));
  on->setChecked(dynOn_);
  on->setEnabled(owner_);
  // Capturing this directly is sound because this is also the connection's context: Qt drops the
  // connection when the screen is destroyed.
  connect(on, &QCheckBox::toggled, this, [this](bool v) { dynOn_ = v; });
  head->addWidget(on);
  card->column()->addLayout(head);
  card->column()->addWidget(muted(QStringLiteral(
      "كلما امتلأ الفندق في الليلة ارتفع سعرها تلقائيًا. الإشغال يُحسب من الحجوزات المؤكدة "
      "والمقيمة.")));
  for (int i = 0; i < dynOcc_.size(); ++i) {
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *occ = numberField(QStringLiteral("stepOcc%1").arg(i), dynOcc_[i], owner_, 64);
    auto *up = numberField(QStringLiteral("stepUp%1").arg(i), dynUp_[i], owner_, 64);
    // Each edit is written straight to its list, so saving needs no access to the inputs. The
    // index stays valid because the lists change length only in fillDynForm(), and load() redraws
    // after that.
    connect(occ, &QLineEdit::textEdited, this, [this, i](const QString &t) { dynOcc_[i] = t; });
    connect(up, &QLineEdit::textEdited, this, [this, i](const QString &t) { dynUp_[i] = t; });
    row->addWidget(new QLabel(QStringLiteral("عند إشغال")));
    row->addWidget(occ);
    row->addWidget(new QLabel(QStringLiteral(" % فأكثر، زِد السعر ")));
    row->addWidget(up);
    row->addWidget(new QLabel(QStringLiteral(" %")));
    row->addStretch(1);
    card->column()->addLayout(row);
  }
  auto *bounds = new QHBoxLayout;
  bounds->setSpacing(6);
  auto *floor = numberField(QStringLiteral("dynFloor"), dynFloor_, owner_, 72);
  auto *ceil = numberField(QStringLiteral("dynCeil"), dynCeil_, owner_, 72);
  connect(floor, &QLineEdit::textEdited, this, [this](const QString &t) { dynFloor_ = t; });
  connect(ceil, &QLineEdit::textEdited, this, [this](const QString &t) { dynCeil_ = t; });
  bounds->addWidget(new QLabel(QStringLiteral("حد أدنى % من الأساسي")));
  bounds->addWidget(floor);
  bounds->addSpacing(16);
  bounds->addWidget(new QLabel(QStringLiteral("حد أعلى % من الأساسي")));
  bounds->addWidget(ceil);
  bounds->addStretch(1);
  card->column()->addLayout(bounds);
  // Without the owner flag the card ends here, before the save button is made.
  if (!owner_) {
    auto *note = new Text(QStringLiteral("حفظ سلّم الإشغال لمالك الحساب فقط."));
    note->setObjectName(QStringLiteral("dynOwnerOnly"));
    HsStyle::sheet(note, QStringLiteral("color:%1;font-weight:700;").arg(HsC::amber.name()));
    card->column()->addWidget(note);
    return card;
  }
  auto *save = primary(QStringLiteral("حفظ"), QStringLiteral("dynSave"));
  save->setEnabled(!busy());
  QPointer<HotelPricingScreen> self(this);
  connect(save, &QPushButton::clicked, this, [self] {
    if (self) auto t = self->saveDyn();
  });
  card->column()->addLayout(actionRow({save}));
  return card;
}

// The owner and busy tests are repeated here, so the method keeps these rules whoever calls it and
// not just behind its button.
QCoro::Task<void> HotelPricingScreen::saveDyn() {
  QPointer<HotelPricingScreen> self(this);
  if (!owner_ || busy()) co_return;
  DynPolicy p;
  p.on = dynOn_;
  // Steps are saved in the order of the rows; they are not sorted or checked against one another.
  // The first bad row stops the save, and nothing has been sent by then.
  for (int i = 0; i < dynOcc_.size(); ++i) {
    const std::optional<int> occ = rates::whole(dynOcc_[i]);
    const std::optional<int> up = rates::whole(dynUp_[i]);
    // Blank or unreadable text gives no value and is refused like one out of range. An occupancy
    // of 0 is refused, while an increase of 0 is allowed.
    if (!occ || *occ < 1 || *occ > 100 || !up || *up < 0 || *up > 300) {
      hs::toast(this, QStringLiteral("تحقق من قيم السلّم: الإشغال 1-100 والزيادة 0-300"));
      co_return;
    }
    p.steps.append({*occ, *up});
  }
  const std::optional<int> floor = rates::whole(dynFloor_);
  const std::optional<int> ceil = rates::whole(dynCeil_);
  // Both limits are percentages of the base price and meet at 100, so the floor cannot exceed the
  // ceiling and the base price always lies between them. For a base of 200, limits of 80 and 150
  // mean 160 to 300.
  if (!floor || *floor < 10 || *floor > 100 || !ceil || *ceil < 100 || *ceil > 500) {
    hs::toast(this, QStringLiteral("الحد الأدنى بين 10 و100 والأعلى بين 100 و500"));
    co_return;
  }
  p.floor = *floor;
  p.ceiling = *ceil;
  const QString pid = providerId_;
  // The action holds its own copy of the policy, so typing on while it is being saved does not
  // alter what is stored.
  const BusyRunner::Action action = [pid, p] { return HotelPricingService::savePolicy(pid, p); };
  // Reloading after the save also refreshes the shared policy the desk prices with, and refills
  // the form from what was stored.
  const BusyRunner::Action reload = [self]() -> QCoro::Task<void> {
    if (self) co_await self->load();
  };
  const BusyRunner::Message message = [] { return QStringLiteral("تم حفظ سلّم الإشغال"); };
  try {
    co_await runner_->runThen(action, reload, message);
  } catch (...) {
    // The form's text is not touched here, so the owner can correct it and try again.
    if (self) hs::toast(this, rates::pricingSaveFailure(std::current_exception()));
  }
}
