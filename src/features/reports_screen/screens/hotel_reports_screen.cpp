/*
 * Lets the user pick a period, loads its report and shows it in tabs that are built when first
 * needed. load is the one place that replaces report_: it reads the day start hour, resolves
 * range(), awaits the figures and calls rebuild, which remakes the tab in sight. Writes go through
 * run, which locks the tabs, awaits the action and loads again. refreshHeader derives the header
 * from period_, report_, loading_ and working_ and has to follow a change of these. The screen may
 * be destroyed during an await, so coroutines check a QPointer before touching it again.
 */
#include "features/reports_screen/screens/hotel_reports_screen.h"

#include "core/page_registry.h"
#include "core/ui/card.h"
#include "core/ui/date_pick.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/page_bar.h"
#include "core/ui/state_pane.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/reports/hotel_reports_service.h"
#include "features/ready_reports/ready_output.h"
#include "features/ready_reports/ready_reports_pages.h"
#include "features/ready_reports/report_format.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Empty unless setBuilderForTests has filled it; load then uses HotelReportsService::build.
HotelReportsScreen::Builder &builderHook() {
  static HotelReportsScreen::Builder hook;
  return hook;
}

// The order here is the order of the pills, and refreshHeader matches the two lists by index.
// "last" and "custom" are resolved by range(); the other keys go to MetricsPeriod::range as they
// are.
const QList<std::pair<QString, QString>> &periodKeys() {
  static const QList<std::pair<QString, QString>> keys{
      {u"day"_s, u"اليوم"_s},          {u"week"_s, u"هذا الأسبوع"_s}, {u"month"_s, u"هذا الشهر"_s},
      {u"last"_s, u"الشهر الماضي"_s}, {u"year"_s, u"هذه السنة"_s},   {u"custom"_s, u"مخصص"_s}};
  return keys;
}

// Amounts in rows may be numbers or text: 12.5 and "12.5" both give 12.5, while null or other text
// gives 0.
double num(const QJsonValue &v) {
  if (v.isDouble()) return v.toDouble();
  bool ok = false;
  const double d = v.toString().toDouble(&ok);
  return ok ? d : 0;
}

// A decimal number typed in a field: 0 when empty, nothing when it is no number.
std::optional<double> typedNumber(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0.0;
  bool ok = false;
  const double d = t.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

// The shortest decimal text of a setting, empty for 0.
QString settingText(double v) {
  // Pairs with typedNumber: 0 becomes an empty field, and an empty field is read back as 0. 2.5
  // shows as "2.5" without trailing zeros.
  return v == 0 ? QString() : QString::number(v, 'g', 12);
}

// A page that scrolls its column of cards.
QWidget *scrolled(QWidget *content) {
  auto *area = new QScrollArea;
  // Lets the cards follow the width of the window; otherwise the content would keep its own size
  // inside the area.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(content);
  return area;
}

QVBoxLayout *column(QWidget *w) {
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(12);
  return col;
}

// A titled card with its rows.
QWidget *titled(const QString &title, const QList<QWidget *> &rows) {
  QList<QWidget *> content{vk::heading(title)};
  content += rows;
  return vk::card(content);
}

// A label and its value. The screen reads right to left: a label in Latin letters (a service
// named "spa") starts at the right like the Arabic ones instead of following its own direction.
QWidget *kvLine(const QString &label, const QString &value, bool boldLabel = false,
              const QColor &color = {}) {
  QWidget *row = vk::kv(label, value, boldLabel, color);
  // In a right-to-left layout Qt mirrors AlignRight to the left, so AlignAbsolute is needed to pin
  // the label to the right edge.
  if (auto *l = row->findChild<QLabel *>(u"kvLabel"_s))
    l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  return row;
}

QFrame *divider() {
  auto *line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(u"color:%1;"_s.arg(HsC::line.name()));
  return line;
}

// A thin bar filled to the fraction (0..1).
class ShareBar : public QWidget {
public:
  // Clamped so that a share above 1 fills the bar and does not run past its end.
  ShareBar(double fraction, QColor colour) : fraction_(std::clamp(fraction, 0.0, 1.0)), c_(colour) {
    setFixedHeight(8);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(HsC::soft);
    p.drawRoundedRect(rect(), 4, 4);
    // For an empty share only the track painted above remains.
    if (fraction_ <= 0) return;
    QRectF fill = rect();
    fill.setWidth(fill.width() * fraction_);
    // In a right-to-left layout the fill grows from the right edge: a quarter of a 200 pixel bar
    // covers the 50 pixels on the right.
    if (layoutDirection() == Qt::RightToLeft) fill.moveRight(rect().right());
    p.setBrush(c_);
    p.drawRoundedRect(fill, 4, 4);
  }

private:
  double fraction_;
  QColor c_;
};

QWidget *tilesRow(const QList<QWidget *> &tiles) {
  auto *w = new QWidget;
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // Equal stretch gives the tiles equal widths whatever their content.
  for (QWidget *t : tiles)
    row->addWidget(t, 1);
  return w;
}

} // namespace

// The hook is shared by the screens of the whole process and is read during each load, so it stays
// in force until replaced. An empty builder brings the service back.
void HotelReportsScreen::setBuilderForTests(Builder builder) {
  builderHook() = std::move(builder);
}

HotelReportsScreen::HotelReportsScreen(QString providerId, QString hotelName, bool embedded,
                                       std::function<void()> back, QWidget *parent)
    : QWidget(parent), providerId_(std::move(providerId)), hotelName_(std::move(hotelName)),
      embedded_(embedded), back_(std::move(back)) {
  setObjectName(u"HotelReportsScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  // Has to come before load, which calls refreshHeader at once and so needs the header's widgets
  // and the pane.
  buildFrame();
  // The returned task is dropped: a QCoro task starts at once and goes on by itself after its
  // first suspension. load catches its own failures, so none is lost with the task.
  load();
}

// Expects currency units. Metrics fields hold thousandths and must be divided by 1000 first, as
// revenue() does.
QString HotelReportsScreen::money(double units) const {
  return Money::fromUnits(units).document();
}

void HotelReportsScreen::toast(const QString &text) {
  hs::toast(this, text);
}

void HotelReportsScreen::buildFrame() {
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto *bar = new QWidget;
  bar->setObjectName(u"reportsBar"_s);
  bar->setStyleSheet(u"#reportsBar{background:white;border-bottom:1px solid %1;}"_s.arg(
      HsC::line.name()));
  auto *barCol = new QVBoxLayout(bar);
  barCol->setContentsMargins(14, 10, 14, 10);
  barCol->setSpacing(8);
  auto *head = new QHBoxLayout;
  // Both conditions matter: calling an empty std::function would throw.
  if (embedded_ && back_) {
    auto *backBtn = HsStyle::button(u"→"_s, HsStyle::Button::Text);
    backBtn->setObjectName(u"back"_s);
    backBtn->setToolTip(u"رجوع"_s);
    connect(backBtn, &QPushButton::clicked, this, [this] { back_(); });
    head->addWidget(backBtn);
  }
  auto *title = new QLabel(u"التقارير والمؤشرات"_s);
  title->setStyleSheet(u"font-size:17px;font-weight:bold;color:%1;"_s.arg(HsC::ink.name()));
  head->addWidget(title, 1);
  printBtn_ = HsStyle::button(u"🖨 طباعة مباشرة"_s, HsStyle::Button::Ghost);
  printBtn_->setObjectName(u"printReport"_s);
  connect(printBtn_, &QPushButton::clicked, this, [this] { exportPdf(HotelOut::direct); });
  pdfBtn_ = HsStyle::button(u"حفظ PDF"_s, HsStyle::Button::Ghost);
  pdfBtn_->setObjectName(u"saveReport"_s);
  connect(pdfBtn_, &QPushButton::clicked, this, [this] { exportPdf(HotelOut::save); });
  xlsxBtn_ = HsStyle::button(u"تصدير Excel (التقرير الشامل)"_s, HsStyle::Button::Primary);
  xlsxBtn_->setObjectName(u"xlsxReport"_s);
  connect(xlsxBtn_, &QPushButton::clicked, this, [this] { xlsxOverview(); });
  head->addWidget(printBtn_);
  head->addWidget(pdfBtn_);
  head->addWidget(xlsxBtn_);
  barCol->addLayout(head);

  auto *pills = new QHBoxLayout;
  pills->setSpacing(6);
  // pills_ is filled in the order of periodKeys(), on which refreshHeader relies.
  for (const auto &[key, label] : periodKeys()) {
    auto *pill = new HsPill(label, key == period_, [this, k = key] { choosePeriod(k); });
    pill->setObjectName(u"period:"_s + key);
    pills_ << pill;
    pills->addWidget(pill);
  }
  pills->addStretch(1);
  barCol->addLayout(pills);

  customBar_ = new QWidget;
  auto *custom = new QHBoxLayout(customBar_);
  custom->setContentsMargins(0, 0, 0, 0);
  const QDate min(2020, 1, 1), max(2100, 1, 1);
  fromPick_ = new DatePickButton(u"من "_s, std::nullopt, min, max);
  fromPick_->setEmptyText(u"من  اختر التاريخ"_s);
  toPick_ = new DatePickButton(u"إلى "_s, std::nullopt, min, max);
  toPick_->setEmptyText(u"إلى  اختر التاريخ"_s);
  // Keeps the first day from passing the last. With the end at 5 May, picking 10 May as the start
  // moves the end to 10 May as well.
  connect(fromPick_, &DatePickButton::picked, this,
          [this](const QDate &d) { setCustomDays(d, customTo_ && *customTo_ < d ? d : customTo_); });
  // The mirror case: an end picked before the start pulls the start back to it. Neither picker
  // loads anything; that waits for the run button.
  connect(toPick_, &DatePickButton::picked, this, [this](const QDate &d) {
    setCustomDays(customFrom_ && *customFrom_ > d ? d : customFrom_, d);
  });
  runCustom_ = HsStyle::button(u"عرض التقرير"_s, HsStyle::Button::Primary);
  runCustom_->setObjectName(u"runCustom"_s);
  connect(runCustom_, &QPushButton::clicked, this, [this] { runCustom(); });
  custom->addWidget(fromPick_);
  custom->addWidget(toPick_);
  custom->addWidget(runCustom_);
  custom->addStretch(1);
  barCol->addWidget(customBar_);

  periodLine_ = new QLabel;
  periodLine_->setObjectName(u"periodLine"_s);
  periodLine_->setStyleSheet(u"color:%1;font-size:12px;"_s.arg(HsC::muted.name()));
  barCol->addWidget(periodLine_);
  note_ = vk::note(QString());
  note_->setObjectName(u"replicaNote"_s);
  note_->setWordWrap(true);
  note_->setStyleSheet(u"background:#FEF3C7;color:#92400E;border-radius:8px;padding:6px 10px;"_s);
  barCol->addWidget(note_);
  col->addWidget(bar);

  pane_ = new StatePane;
  col->addWidget(pane_, 1);
  // Hides the custom bar, period line and note that do not apply before a first report.
  refreshHeader();
}

// Sets the whole header from the current fields. It starts no load, so it can be called after
// whatever changes them, but not before buildFrame has made the widgets.
void HotelReportsScreen::refreshHeader() {
  for (int i = 0; i < pills_.size(); ++i)
    pills_[i]->setSelected(periodKeys()[i].first == period_);
  const bool custom = period_ == u"custom"_s;
  customBar_->setVisible(custom);
  fromPick_->setDate(customFrom_);
  toPick_->setDate(customTo_);
  runCustom_->setEnabled(!loading_);
  periodLine_->setVisible(report_.has_value());
  if (report_)
    // A right-to-left mark first: the line holds no Arabic letter, yet reads from the right.
    periodLine_->setText(QChar(0x200F) + report_->from.toString(u"yyyy-MM-dd"_s) + u" ← "_s +
                         report_->to.toString(u"yyyy-MM-dd"_s));
  QString note;
  // The note follows the period of the report on show, not the one being picked, so it keeps
  // matching the figures below it.
  if (report_) {
    const QDate today = BusinessClock::businessDate(dayStartHour_);
    note = HotelReportsService::replicaNote(report_->from, today);
  }
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
  // Outputs take their figures from report_, so they wait for a report and stay off while another
  // is loading. The Excel button is also off while an action runs.
  const bool ready = report_.has_value() && !loading_;
  printBtn_->setEnabled(ready);
  pdfBtn_->setEnabled(ready);
  xlsxBtn_->setEnabled(ready && !working_);
}

QString HotelReportsScreen::replicaNote() const {
  // isHidden looks at the note's own flag. isVisible would also be false while the window itself
  // is not shown, and the text would seem to be missing.
  return note_->isHidden() ? QString() : note_->text();
}

// Turns the chosen pill into two dates, both included. "Today" is the hotel's business date, so
// dayStartHour_ has to be set before this is asked.
std::pair<QDate, QDate> HotelReportsScreen::range() const {
  const QDate today = MetricsPeriod::businessDate(dayStartHour_);
  if (period_ == u"custom"_s && customFrom_ && customTo_) return {*customFrom_, *customTo_};
  // "last" is read from the month's range through its previous-period fields: on 2025-03-15 it
  // gives 2025-02-01 to 2025-02-28. "custom" falls back to the current month while one of its days
  // is missing.
  const bool month = period_ == u"last"_s || period_ == u"custom"_s;
  const PeriodRange r = MetricsPeriod::range(month ? u"month"_s : period_, today);
  if (period_ == u"last"_s) return {r.prevFrom, r.prevTo};
  // The whole period is returned, later days included: "month" on 15 March ends on 31 March.
  return {r.from, r.to};
}

void HotelReportsScreen::choosePeriod(const QString &key) {
  // Choosing the custom period only opens its bar; the report on show stays until runCustom loads
  // another.
  if (key == u"custom"_s) {
    const QDate today = MetricsPeriod::businessDate(dayStartHour_);
    period_ = key;
    // The pickers start from the period on show, or from the first of the month up to today when
    // there is no report. Days picked earlier are kept.
    if (!customFrom_) customFrom_ = report_ ? report_->from : QDate(today.year(), today.month(), 1);
    if (!customTo_) customTo_ = report_ ? report_->to : today;
    refreshHeader();
    return;
  }
  period_ = key;
  refreshHeader();
  load();
}

// Stores the two days as given and redraws. The pickers' handlers keep them in order before
// calling this.
void HotelReportsScreen::setCustomDays(std::optional<QDate> first, std::optional<QDate> last) {
  customFrom_ = first;
  customTo_ = last;
  refreshHeader();
}

void HotelReportsScreen::runCustom() {
  if (!customFrom_ || !customTo_) {
    toast(u"اختر تاريخ البداية والنهاية"_s);
    return;
  }
  // The limit concerns custom periods alone; the fixed ones span a year at most.
  if (customFrom_->daysTo(*customTo_) > 400) {
    toast(u"الفترة أطول من 400 يوم، اختر فترة أقصر"_s);
    return;
  }
  load();
}

// Exceptions end here: a failed load keeps the earlier report and its tabs and shows a toast. run
// awaits this task and so does not see such a failure.
QCoro::Task<void> HotelReportsScreen::load() {
  // Only the load of the period chosen last may show its figures: one that ends after a newer
  // choice is dropped.
  const int ticket = ++loadTicket_;
  QPointer<HotelReportsScreen> self(this);
  loading_ = true;
  refreshHeader();
  // Only a load without an earlier report shows the waiting state; later ones leave the old
  // figures in sight until the new ones arrive.
  if (!report_) pane_->showLoading();
  const QString pid = providerId_;
  try {
    auto reading = HotelMetricsService::dayStartHour(pid);
    const int hour = co_await std::move(reading);
    // Checked after each await: the screen may be gone, or a newer load may have begun. loading_
    // is left alone here, because it then belongs to the newer load.
    if (!self || ticket != loadTicket_) co_return;
    // Stored before range() is called, which needs it to find today's business date.
    dayStartHour_ = hour;
    const auto [first, last] = range();
    const Builder builder = builderHook();
    auto building = builder ? builder(pid, first, last)
                            : HotelReportsService::build(pid, first, last);
    HotelReport report = co_await std::move(building);
    if (!self || ticket != loadTicket_) co_return;
    report_ = std::move(report);
    // Set before rebuild, because fees() selects its entry from it. A choice made in the box but
    // not saved is replaced by the stored one.
    feeBase_ = report_->feeBase == u"rooms_services"_s ? report_->feeBase : u"rooms"_s;
    loading_ = false;
    rebuild();
  } catch (...) {
    // The failure of an outdated load is dropped in silence, since the newer one reports for
    // itself.
    if (!self || ticket != loadTicket_) co_return;
    loading_ = false;
    toast(u"تعذّر تحميل التقارير"_s);
  }
  refreshHeader();
}

// The position of an entry is its index in the pill row, in tabs_ and in built_. A tab's page is
// made by calling the member function stored with it.
const QList<HotelReportsScreen::Tab> &HotelReportsScreen::tabList() {
  static const QList<Tab> tabs{{u"kpis"_s, u"المؤشرات"_s, &HotelReportsScreen::kpis},
                               {u"revenue"_s, u"الإيرادات"_s, &HotelReportsScreen::revenue},
                               {u"cash"_s, u"الصندوق"_s, &HotelReportsScreen::cash},
                               {u"agencies"_s, u"ذمم الوكالات"_s, &HotelReportsScreen::agencies},
                               {u"fees"_s, u"الرسوم الحكومية"_s, &HotelReportsScreen::fees},
                               {u"adjust"_s, u"الخصومات والإلغاءات"_s, &HotelReportsScreen::adjust},
                               {u"outlets"_s, u"نقاط البيع"_s, &HotelReportsScreen::outlets},
                               {u"profit"_s, u"الأرباح"_s, &HotelReportsScreen::profit},
                               {u"ready"_s, u"تقارير جاهزة"_s, &HotelReportsScreen::ready}};
  return tabs;
}

// Puts the page at index i of the stack in place of what stood there; an empty holder stands
// for a tab that is made when first shown.
void HotelReportsScreen::placeTab(int i, QWidget *page, bool built) {
  QWidget *old = tabs_->widget(i);
  // The new page goes in first, which pushes the old one to the next index; the stack is not empty
  // in between.
  tabs_->insertWidget(i, page);
  if (old) {
    tabs_->removeWidget(old);
    // removeWidget does not delete the page. The deletion is left to the event loop, because a
    // handler of one of the page's own widgets may still be running.
    old->deleteLater();
  }
  built_[i] = built;
  // A page made while an action runs has to start locked like the others; setWorking(false)
  // unlocks it.
  page->setEnabled(!working_);
}

// The first report makes the tab row and the stack; later ones only swap pages, so the chosen tab
// and the scroll strip stay in place.
void HotelReportsScreen::rebuild() {
  if (!report_) return;
  const QList<Tab> &bodies = tabList();
  if (!tabs_) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QList<std::pair<QString, QString>> keys;
    for (const Tab &b : bodies)
      keys.append({b.key, b.label});
    tabRow_ = vk::pillTabs(keys, tab_, [this](const QString &key) { chooseTab(key); });
    tabRow_->setObjectName(u"reportTabs"_s);
    // A narrow window scrolls the row sideways instead of squeezing the pills.
    auto *strip = new QScrollArea;
    strip->setObjectName(u"reportTabStrip"_s);
    strip->setWidget(tabRow_);
    strip->setWidgetResizable(true);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    strip->viewport()->setAutoFillBackground(false);
    tabRow_->setAutoFillBackground(false);
    tabRow_->layout()->setContentsMargins(14, 10, 14, 4);
    strip->setFixedHeight(tabRow_->sizeHint().height() + 8);
    col->addWidget(strip);
    tabs_ = new QStackedWidget;
    // Empty holders fill the stack at first, so that indices match tabList() before a tab has been
    // opened.
    built_ = QList<bool>(bodies.size(), false);
    for (qsizetype i = 0; i < bodies.size(); ++i)
      tabs_->addWidget(new QWidget);
    col->addWidget(tabs_, 1);
    // Builds the page of the starting tab, so the pane receives a body that already has its
    // figures.
    chooseTab(tab_);
    pane_->showContent(body);
    return;
  }
  // Only the tab in sight is made again; the others are made when next shown. The outlets
  // page chooses its own period and loads once; the ready reports follow the new figures.
  for (int i = 0; i < int(bodies.size()); ++i) {
    QWidget *page = tabs_->widget(i);
    // A tab not opened yet still has its holder and will read the new report when it is first
    // shown.
    if (!built_[i] || (page && page == outletsPage_.data())) continue;
    // When the ready page takes over the new figures itself, it is kept as it is; otherwise it is
    // remade like the other tabs.
    if (bodies[i].key == u"ready"_s && followReadyReports(page, *report_)) continue;
    // For a tab out of sight an empty holder is put in place and marked as not built, so its old
    // figures are gone and chooseTab makes it afresh.
    if (bodies[i].key == tab_)
      placeTab(i, (this->*bodies[i].make)(), true);
    else
      placeTab(i, new QWidget, false);
  }
  chooseTab(tab_);
  // Applies the lock again over the swapped pages, because rebuild also runs inside run, while
  // working_ is still set.
  setWorking(working_);
}

void HotelReportsScreen::chooseTab(const QString &key) {
  // Before the first report there are no tabs, and the key is not remembered either.
  if (!tabs_) return;
  // The pills must come in the order of tabList(), since the index found here is used for the
  // stack and for built_ as well.
  const QList<HsPill *> pills = tabRow_->findChildren<HsPill *>();
  for (int i = 0; i < pills.size(); ++i) {
    const bool shown = pills[i]->objectName() == u"tab_"_s + key;
    pills[i]->setSelected(shown);
    if (shown) {
      tab_ = key;
      // Pages are made on first showing. They read *report_ without a check, which holds because
      // tabs_ only exists once rebuild has run with a report.
      if (!built_[i]) placeTab(i, (this->*tabList()[i].make)(), true);
      tabs_->setCurrentIndex(i);
    }
  }
}

// working_ is the lock that run, printKind and xlsxOverview test before they start. The pages are
// disabled with it, while the tab pills stay usable; refreshHeader then updates the Excel button.
void HotelReportsScreen::setWorking(bool on) {
  working_ = on;
  if (tabs_)
    for (int i = 0; i < tabs_->count(); ++i)
      tabs_->widget(i)->setEnabled(!on);
  refreshHeader();
}

// --- Indicators, revenue, cash -----------------------------------------------------------------

QWidget *HotelReportsScreen::kpis() {
  const HotelReport &r = *report_;
  auto *page = new QWidget;
  auto *col = column(page);
  auto *grid = new QGridLayout;
  grid->setSpacing(10);
  // Occupancy is a fraction in the metrics, so 0.6667 is shown as 66.7%. The money tiles use the
  // report's derived figures, which are already in currency units.
  const QList<KpiTile *> tiles{
      vk::kpi(QString::number(r.metrics.current.occupancy * 100, 'f', 1) + u"%"_s,
              u"نسبة الإشغال"_s, HsC::blue),
      vk::kpi(money(r.adr()), u"متوسط سعر الليلة (ADR)"_s, HsC::green),
      vk::kpi(money(r.revPar()), u"إيراد الغرفة المتاحة (RevPAR)"_s, HsC::amber),
      vk::kpi(money(r.totalRevenue()), u"إجمالي الإيرادات"_s, HsC::navy)};
  for (int i = 0; i < tiles.size(); ++i) {
    tiles[i]->setMaximumSize(360, 110);
    // Two tiles to a row: indices 0 and 1 on the first, 2 and 3 on the second.
    grid->addWidget(tiles[i], i / 2, i % 2);
  }
  col->addLayout(grid);

  QList<QWidget *> rows;
  for (const TypeOccupancy &t : r.occupancy()) {
    auto *block = new QWidget;
    auto *b = new QVBoxLayout(block);
    b->setContentsMargins(0, 2, 0, 2);
    b->setSpacing(4);
    // Reads, for example, "30%  (12/40)": the rounded share, then nights sold over nights
    // available.
    const QString figure = QString::number(std::round(t.occPercent)) + u"%  ("_s +
                           QString::number(t.soldNights) + u"/"_s +
                           QString::number(t.availableNights) + u")"_s;
    b->addWidget(kvLine(t.name, figure));
    // occPercent runs to 100 and the bar expects a fraction, hence the division.
    b->addWidget(new ShareBar(t.occPercent / 100, HsC::blue));
    rows << block;
  }
  if (rows.isEmpty()) rows << vk::note(u"لا توجد غرف مسجّلة"_s);
  col->addWidget(titled(u"الإشغال حسب نوع الغرفة"_s, rows));
  col->addStretch(1);
  return scrolled(page);
}

QWidget *HotelReportsScreen::revenue() {
  const HotelReport &r = *report_;
  auto *page = new QWidget;
  auto *col = column(page);
  // A source without bookings comes back with zeros, so both lines appear in every period.
  const SourceMetrics platform = r.metrics.source(u"platform"_s);
  const SourceMetrics internal = r.metrics.source(u"internal"_s);
  // The source figures are thousandths: 1250000 becomes 1250 before it is formatted. The total
  // below them is already in currency units.
  col->addWidget(titled(
      u"مصادر إيراد الغرف"_s,
      {kvLine(u"حجوزات زنتافو ("_s + QString::number(platform.soldRoomNights) + u" ليلة)"_s,
              money(double(platform.roomRevenue) / 1000)),
       kvLine(u"حجوزات داخلية ("_s + QString::number(internal.soldRoomNights) + u" ليلة)"_s,
              money(double(internal.roomRevenue) / 1000)),
       divider(), kvLine(u"إيراد الغرف"_s, money(r.roomRevenue()), true)}));
  QList<QWidget *> extras;
  for (const auto &[key, amount] : r.extras)
    extras << kvLine(rf::service(key), money(amount));
  if (extras.isEmpty()) extras << vk::note(u"لا توجد خدمات في الفترة"_s);
  // The total covers the rooms too, not only the services listed above it.
  extras << divider() << kvLine(u"إجمالي الإيرادات"_s, money(r.totalRevenue()), true);
  col->addWidget(titled(u"إيراد الخدمات"_s, extras));
  // The commission is charged on bookings of the platform alone, but the net line takes it off the
  // total revenue.
  col->addWidget(titled(
      u"عمولة زنتافو"_s,
      {kvLine(u"نسبة العمولة"_s, QString::number(r.commissionRate, 'f', 0) + u"%"_s),
       kvLine(u"العمولة على حجوزات المنصة"_s, money(r.commission()), false, HsC::red),
       kvLine(u"صافي بعد العمولة"_s, money(r.totalRevenue() - r.commission()), true,
              HsC::green)}));
  col->addStretch(1);
  return scrolled(page);
}

QWidget *HotelReportsScreen::cash() {
  const HotelReport &r = *report_;
  auto *page = new QWidget;
  auto *col = column(page);
  QList<QWidget *> rows;
  double received = 0;
  for (const auto &[key, amount] : r.receipts) {
    // Agency credit is listed in its own colour and kept out of the sum: 300 in cash and 200 on
    // credit give 300 received.
    const bool credit = key == u"agency_credit"_s;
    rows << kvLine(rf::pay(key), money(amount), false, credit ? HsC::amber : QColor());
    if (!credit) received += amount;
  }
  if (rows.isEmpty()) rows << vk::note(u"لا توجد مقبوضات في الفترة"_s);
  rows << divider()
       << kvLine(u"المقبوض فعلياً (بدون الآجل)"_s, money(received), true, HsC::green);
  col->addWidget(titled(u"المقبوضات حسب الوسيلة"_s, rows));

  QList<QWidget *> closes;
  for (const Row &d : r.dayCloses) {
    const double diff = num(d.value(u"difference"_s));
    const QString label = d.value(u"business_date"_s).toString() + u"  ·  "_s +
                          money(num(d.value(u"receipts_total"_s)));
    // A difference smaller than 0.009 counts as matching, which absorbs the remainders of binary
    // sums: 0.005 matches, 0.01 is shown as a difference.
    if (std::abs(diff) < 0.009)
      closes << kvLine(label, u"مطابق"_s, false, HsC::green);
    else
      closes << kvLine(label, u"فرق "_s + money(diff), false, HsC::red);
  }
  if (closes.isEmpty()) closes << vk::note(u"لا توجد يوميات مغلقة في الفترة"_s);
  col->addWidget(titled(u"إغلاق اليومية"_s, closes));
  col->addStretch(1);
  return scrolled(page);
}

// --- Agencies, fees, discounts ---------------------------------------------------------------

QWidget *HotelReportsScreen::agencies() {
  const HotelReport &r = *report_;
  auto *page = new QWidget;
  auto *col = column(page);
  // Decides the colour of the tile as well: red as soon as something is older than 30 days.
  const double over30 = r.ledgerOver30();
  col->addWidget(tilesRow({vk::kpi(money(r.ledgerTotal()), u"إجمالي الذمم"_s, HsC::blue),
                           vk::kpi(money(over30), u"متأخر أكثر من 30 يوماً"_s,
                                   over30 > 0 ? HsC::red : HsC::green)}));
  QList<QWidget *> boxes;
  // Agencies that owe nothing have a row too, so the empty message below means that no active
  // agency exists.
  for (const AgencyLedgerRow &row : r.ledger) {
    auto *box = new QFrame;
    box->setObjectName(u"agencyBox"_s);
    // The selector by object name limits the style to the frame; a plain rule would pass to the
    // labels inside it.
    box->setStyleSheet(u"#agencyBox{background:%1;border-radius:10px;}"_s.arg(HsC::bg.name()));
    auto *b = new QVBoxLayout(box);
    b->setContentsMargins(12, 8, 12, 8);
    b->setSpacing(4);
    b->addWidget(kvLine(row.agency.name, money(row.total()), true));
    b->addWidget(kvLine(u"0 – 30 يوماً"_s, money(row.upTo30)));
    b->addWidget(kvLine(u"31 – 60 يوماً"_s, money(row.from31To60), false,
                        row.from31To60 > 0 ? HsC::amber : QColor()));
    b->addWidget(kvLine(u"أكثر من 60 يوماً"_s, money(row.over60), false,
                        row.over60 > 0 ? HsC::red : QColor()));
    boxes << box;
  }
  if (boxes.isEmpty()) boxes << vk::note(u"لا توجد وكالات مسجّلة"_s);
  auto *add = vk::btn(u"＋ إضافة وكالة"_s, [this] { addAgencyDialog(); }, {.outlined = true});
  add->setObjectName(u"addAgency"_s);
  auto *settle =
      vk::btn(u"تسجيل سداد"_s, [this] { settleDialog(); }, {.color = HsC::green});
  settle->setObjectName(u"settle"_s);
  // The buttons stand in the same card, below the agencies or the empty message, so a first agency
  // can be added from here.
  boxes << tilesRow({add, settle});
  boxes << vk::note(u"الآجل يُسجَّل من كشف حساب النزيل بوسيلة «حساب آجل (وكالة)». السداد يُخصم "
                    "من الأقدم أولاً."_s);
  col->addWidget(titled(u"ذمم الوكالات (أعمار الديون)"_s, boxes));
  col->addStretch(1);
  return scrolled(page);
}

QWidget *HotelReportsScreen::fees() {
  const HotelReport &r = *report_;
  auto *page = new QWidget;
  auto *col = column(page);
  const QString symbol = HotelProfile::currencySymbol();
  // Shown from the saved settings. The page is remade after a load, so text typed but not saved is
  // replaced then.
  feePercent_ = new QLineEdit(settingText(r.feePercent));
  feePercent_->setObjectName(u"feePercent"_s);
  feePerNight_ = new QLineEdit(settingText(r.feePerNight));
  feePerNight_->setObjectName(u"feePerNight"_s);
  for (QLineEdit *e : {feePercent_.data(), feePerNight_.data()}) {
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Keeps the digits and the decimal point in left-to-right order inside the right-to-left page.
    e->setLayoutDirection(Qt::LeftToRight);
    e->setMinimumHeight(34);
  }
  auto *base = new QComboBox;
  base->setObjectName(u"feeBase"_s);
  base->addItem(u"أجور الغرف فقط"_s, u"rooms"_s);
  base->addItem(u"الغرف والخدمات"_s, u"rooms_services"_s);
  // Selected before the signal is connected, so that setting up the page does not count as a
  // choice of the user. The indices follow the two addItem calls above.
  base->setCurrentIndex(feeBase_ == u"rooms_services"_s ? 1 : 0);
  connect(base, &QComboBox::currentIndexChanged, this, [this, base](int) {
    const QString v = base->currentData().toString();
    // The choice is only held in feeBase_ until saveFees writes it. An index without data leaves
    // it unchanged.
    if (!v.isEmpty()) feeBase_ = v;
  });
  auto field = [](const QString &label, QWidget *input) {
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    c->addWidget(vk::note(label));
    c->addWidget(input);
    return w;
  };
  auto *save = vk::btn(u"حفظ الإعداد"_s, [this] { saveFees(); });
  save->setObjectName(u"saveFees"_s);
  col->addWidget(titled(u"إعداد الرسوم الحكومية"_s,
                        {tilesRow({field(u"نسبة الرسم (%)"_s, feePercent_),
                                   field(u"مبلغ ثابت عن كل ليلة ("_s + symbol + u")"_s,
                                         feePerNight_)}),
                         field(u"وعاء الاحتساب"_s, base), save}));
  // The amounts use the stored settings, not what is being typed; saving loads the report again
  // and updates them. With a base of 1000, 5 percent, 10 nights and 2 per night, the lines show 50
  // and 20.
  const qint64 nights = r.metrics.current.soldRoomNights;
  col->addWidget(titled(
      u"المستحق عن الفترة"_s,
      {kvLine(u"الوعاء الخاضع"_s, money(r.feeTaxable())),
       kvLine(u"الرسم النسبي"_s, money(r.feeTaxable() * r.feePercent / 100)),
       kvLine(u"الرسم الثابت ("_s + QString::number(nights) + u" ليلة)"_s,
              money(double(nights) * r.feePerNight)),
       divider(), kvLine(u"المستحق للجهة الحكومية"_s, money(r.feeDue()), true, HsC::red)}));
  col->addStretch(1);
  return scrolled(page);
}

QWidget *HotelReportsScreen::adjust() {
  const HotelReport &r = *report_;
  auto *page = new QWidget;
  auto *col = column(page);
  col->addWidget(
      tilesRow({vk::kpi(money(r.discountsTotal()), u"الخصومات"_s, HsC::amber),
                vk::kpi(money(r.refundsTotal()), u"الاستردادات"_s, HsC::red),
                vk::kpi(QString::number(r.cancellations), u"الإلغاءات"_s, HsC::muted)}));
  QList<QWidget *> rows;
  for (const Row &a : r.adjustments) {
    // Only "discount" is told apart; the remaining kinds are labelled as refunds.
    const QString kind = a.value(u"kind"_s).toString() == u"discount"_s ? u"خصم"_s : u"استرداد"_s;
    rows << kvLine(kind + u" · "_s + a.value(u"reason"_s).toString(),
                   money(num(a.value(u"amount"_s))), false, HsC::red);
  }
  if (rows.isEmpty()) rows << vk::note(u"لا توجد عمليات في الفترة"_s);
  col->addWidget(titled(u"سجل الخصومات والاستردادات"_s, rows));
  col->addStretch(1);
  return scrolled(page);
}

QWidget *HotelReportsScreen::outlets() {
  // Made once and handed out again while it exists, which keeps the period the user chose on that
  // page; rebuild skips it for the same reason.
  if (outletsPage_) return outletsPage_;
  PageContext ctx;
  ctx.providerId = providerId_;
  ctx.hotelName = hotelName_;
  ctx.embedded = true;
  QWidget *page = PageRegistry::global().make(u"out.report"_s, ctx);
  // Without a page from the registry a short note takes its place, so the tab still has content.
  if (!page) {
    auto *w = new QWidget;
    auto *col = column(w);
    col->addWidget(vk::note(u"تقارير نقاط البيع غير متاحة في هذه النسخة."_s));
    col->addStretch(1);
    page = w;
  }
  // The note is remembered as well, so a rebuild leaves either page alone.
  outletsPage_ = page;
  return page;
}

// Shows no profit figures itself: it names the period and offers two outputs, both made by
// printKind from the report on show.
QWidget *HotelReportsScreen::profit() {
  const HotelReport &r = *report_;
  auto *page = new QWidget;
  auto *col = column(page);
  auto *print = vk::btn(u"طباعة مباشرة"_s, [this] { printKind(u"pnl"_s, HotelOut::direct); });
  print->setObjectName(u"pnlPrint"_s);
  auto *save = vk::btn(u"حفظ PDF"_s, [this] { printKind(u"pnl"_s, HotelOut::save); },
                       {.color = HsC::red, .outlined = true});
  save->setObjectName(u"pnlSave"_s);
  auto *line = vk::bold(u"للفترة "_s + r.from.toString(u"yyyy-MM-dd"_s) + u" ← "_s +
                        r.to.toString(u"yyyy-MM-dd"_s) +
                        u": صافي الإيرادات ثم إجمالي الربح ثم الربح التشغيلي ثم صافي الربح، مع "
                        "مقارنة بفترة سابقة بنفس المدة."_s);
  line->setWordWrap(true);
  auto *note = vk::note(u"يعتمد على القيود المحاسبية المرحّلة، فيلزم تفعيل المحاسبة. العرض التفاعلي "
                        "بالأرقام في: المالية ← المحاسبة ← صافي الأرباح."_s);
  note->setWordWrap(true);
  col->addWidget(titled(u"📈 تقرير صافي الأرباح التفصيلي"_s,
                        {line, note, tilesRow({print, save})}));
  col->addStretch(1);
  return scrolled(page);
}

QWidget *HotelReportsScreen::ready() {
  PageContext ctx;
  ctx.providerId = providerId_;
  ctx.hotelName = hotelName_;
  ctx.embedded = true;
  // The whole report travels as a copy inside a QVariant, for which its header declares the
  // metatype. The page therefore does not see later changes to report_; rebuild passes new figures
  // on through followReadyReports.
  ctx.args.insert(u"report"_s, QVariant::fromValue(*report_));
  if (QWidget *page = PageRegistry::global().make(u"rep.ready"_s, ctx)) return page;
  auto *w = new QWidget;
  column(w)->addWidget(vk::note(u"التقارير الجاهزة غير متاحة في هذه النسخة."_s));
  return w;
}

// --- Writes ------------------------------------------------------------------------------------

QCoro::Task<void> HotelReportsScreen::run(std::function<QCoro::Task<void>()> action,
                                          QString success) {
  // A second action asked for while one runs is dropped, not queued, so a double click does not
  // write twice.
  if (working_) co_return;
  QPointer<HotelReportsScreen> self(this);
  setWorking(true);
  try {
    // action is a by-value parameter and lives in this coroutine's frame, so what its closure
    // captured stays valid for the whole await.
    auto doing = action();
    co_await std::move(doing);
    if (!self) co_return;
    // The figures are loaded again before the message, so the user reads of success with the new
    // state in view.
    auto reloading = load();
    co_await std::move(reloading);
    if (!self) co_return;
    toast(success);
  } catch (...) {
    if (self) toast(u"تعذّر تنفيذ العملية، حاول مرة أخرى"_s);
  }
  // Reached after success and failure alike; leaving it out would keep the tabs locked for good.
  if (self) setWorking(false);
}

QCoro::Task<void> HotelReportsScreen::saveFees() {
  // Both are cleared when the fees page is destroyed, as happens when its tab is replaced.
  if (!feePercent_ || !feePerNight_) co_return;
  const std::optional<double> percent = typedNumber(feePercent_->text());
  const std::optional<double> perNight = typedNumber(feePerNight_->text());
  // An empty field counts as 0 and is accepted. Text that is no number, a percentage outside 0 to
  // 100 and a negative amount are refused before anything is written.
  if (!percent || !perNight || *percent < 0 || *percent > 100 || *perNight < 0) {
    toast(u"تحقق من القيم المدخلة"_s);
    co_return;
  }
  // Taken from the widgets now, because run loads the report again and thereby replaces the page
  // that holds the fields.
  const QString pid = providerId_, base = feeBase_;
  const double p = *percent, n = *perNight;
  // The service takes the nightly amount before the percentage. Both are doubles, so swapping them
  // would still compile.
  co_await run([pid, base, p, n] { return HotelReportsService::saveFees(pid, base, n, p); },
               u"حُفظت إعدادات الرسوم"_s);
}

QCoro::Task<void> HotelReportsScreen::settleDialog() {
  if (!report_ || working_) co_return;
  // A copy, since a load that ends while the dialog is open replaces report_.
  const QList<AgencyLedgerRow> ledger = report_->ledger;
  if (ledger.isEmpty()) {
    toast(u"أضف وكالة أولاً"_s);
    co_return;
  }
  QPointer<HotelReportsScreen> self(this);
  auto *dialog = new FormDialog(u"تسجيل سداد وكالة"_s, this);
  dialog->setObjectName(u"settleDialog"_s);
  auto *agency = new QComboBox;
  agency->setObjectName(u"agency"_s);
  // Each entry carries the agency's id as its data; the name and balance are only for reading, so
  // agencies of the same name stay apart.
  for (const AgencyLedgerRow &row : ledger)
    agency->addItem(row.agency.name + u" ("_s + money(row.total()) + u")"_s, row.agency.id);
  dialog->addField(u"الوكالة"_s, agency);
  QLineEdit *amount = dialog->addLine(u"amount"_s,
                                      u"المبلغ المسدّد ("_s + HotelProfile::currencySymbol() + u")"_s,
                                      true);
  auto *method = new QComboBox;
  method->setObjectName(u"method"_s);
  method->addItem(u"نقداً"_s, u"cash"_s);
  method->addItem(u"بطاقة مصرفية"_s, u"card"_s);
  method->addItem(u"محفظة رقمية"_s, u"wallet"_s);
  method->addItem(u"تحويل على حساب شركة"_s, u"company_transfer"_s);
  dialog->addField(u"وسيلة السداد"_s, method);
  dialog->setButtons(u"إلغاء"_s, u"تسجيل"_s);
  // Captures the ledger by value because the dialog's check goes on using it while this coroutine
  // is suspended. An unknown id has a balance of 0.
  const auto balanceOf = [ledger](const QString &id) {
    for (const AgencyLedgerRow &row : ledger)
      if (row.agency.id == id) return row.total();
    return 0.0;
  };
  dialog->setCheck([this, amount, agency, balanceOf]() -> QString {
    bool ok = false;
    const double v = amount->text().trimmed().toDouble(&ok);
    // Written as !(v > 0) so that a NaN is refused along with zero and negative amounts.
    if (!ok || !(v > 0)) return u"أدخل مبلغاً صحيحاً"_s;
    const double balance = balanceOf(agency->currentData().toString());
    // The small allowance lets the full balance be paid despite binary remainders: with 100 owed,
    // 100.005 passes and 100.01 does not.
    if (v > balance + 0.009) return u"المبلغ أكبر من رصيد الوكالة ("_s + money(balance) + u")"_s;
    return {};
  });
  auto asking = dialog->ask();
  const std::optional<bool> confirmed = co_await std::move(asking);
  // No answer and a refusal both end here without a write.
  if (!self || !confirmed || !*confirmed) co_return;
  const QString pid = providerId_, agencyId = agency->currentData().toString(),
                way = method->currentData().toString();
  const double paid = amount->text().trimmed().toDouble();
  // run tests working_ again, which matters because another action may have started while the
  // dialog was open.
  co_await run([pid, agencyId, way, paid] {
    return HotelReportsService::addSettlement(pid, agencyId, way, paid);
  }, u"سُجّل السداد"_s);
}

QCoro::Task<void> HotelReportsScreen::addAgencyDialog() {
  if (working_) co_return;
  QPointer<HotelReportsScreen> self(this);
  auto *dialog = new FormDialog(u"إضافة وكالة"_s, this);
  dialog->setObjectName(u"agencyDialog"_s);
  QLineEdit *name = dialog->addLine(u"name"_s, u"اسم الوكالة"_s);
  QLineEdit *phone = dialog->addLine(u"phone"_s, u"الهاتف (اختياري)"_s, true);
  phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  dialog->setButtons(u"إلغاء"_s, u"حفظ"_s);
  dialog->setCheck([name]() -> QString {
    // Counts characters after trimming, so spaces alone do not make a name.
    return name->text().trimmed().size() < 2 ? u"أدخل اسم الوكالة"_s : QString();
  });
  auto asking = dialog->ask();
  const std::optional<bool> confirmed = co_await std::move(asking);
  if (!self || !confirmed || !*confirmed) co_return;
  // The phone may be empty here; the service stores it as null.
  const QString pid = providerId_, n = name->text().trimmed(), p = phone->text().trimmed();
  co_await run([pid, n, p] { return HotelReportsService::addAgency(pid, n, p); },
               u"أُضيفت الوكالة"_s);
}

// --- Outputs -----------------------------------------------------------------------------------

QCoro::Task<void> HotelReportsScreen::exportPdf(HotelOut out) {
  if (!report_) co_return;
  QPointer<HotelReportsScreen> self(this);
  const HotelReport r = *report_;
  // Captures nothing, unlike the member of the same name, and so does not depend on the screen.
  auto money = [](double v) { return Money::fromUnits(v).document(); };
  QList<HotelReportSection> sections;
  sections << HotelReportSection{
      u"المؤشرات"_s,
      {{u"نسبة الإشغال"_s, QString::number(r.metrics.current.occupancy * 100, 'f', 1) + u"%"_s},
       {u"متوسط سعر الليلة (ADR)"_s, money(r.adr())},
       {u"إيراد الغرفة المتاحة (RevPAR)"_s, money(r.revPar())},
       {u"الليالي المباعة / المتاحة"_s, QString::number(r.metrics.current.soldRoomNights) +
                                             u" / "_s +
                                             QString::number(r.metrics.current.availableRoomNights)}}};
  HotelReportSection income{u"الإيرادات"_s, {{u"إيراد الغرف"_s, money(r.roomRevenue())}}};
  for (const auto &[key, amount] : r.extras)
    income.rows << HotelReportRow{rf::service(key), money(amount)};
  income.rows << HotelReportRow{u"إجمالي الإيرادات"_s, money(r.totalRevenue())}
              << HotelReportRow{u"عمولة زنتافو ("_s + QString::number(r.commissionRate, 'f', 0) +
                                    u"% من حجوزات المنصة)"_s,
                                money(r.commission())};
  sections << income;
  HotelReportSection receipts{u"المقبوضات حسب الوسيلة"_s, {}};
  // Agency credit is listed among the methods here, and the section carries no total.
  for (const auto &[key, amount] : r.receipts)
    receipts.rows << HotelReportRow{rf::pay(key), money(amount)};
  sections << receipts;
  HotelReportSection ledger{u"ذمم الوكالات الآجلة"_s, {}};
  // One line per agency with its total; the ages are summed up only in the overdue line below.
  for (const AgencyLedgerRow &row : r.ledger)
    ledger.rows << HotelReportRow{row.agency.name, money(row.total())};
  ledger.rows << HotelReportRow{u"الإجمالي"_s, money(r.ledgerTotal())}
              << HotelReportRow{u"متأخر أكثر من 30 يوماً"_s, money(r.ledgerOver30())};
  sections << ledger;
  sections << HotelReportSection{u"الرسوم الحكومية"_s,
                                 {{u"المستحق عن الفترة"_s, money(r.feeDue())}}};
  sections << HotelReportSection{
      u"الخصومات والإلغاءات"_s,
      {{u"إجمالي الخصومات"_s, money(r.discountsTotal())},
       {u"إجمالي الاستردادات"_s, money(r.refundsTotal())},
       {u"عدد الإلغاءات"_s, QString::number(r.cancellations)}}};
  const QString period =
      r.from.toString(u"yyyy-MM-dd"_s) + u" ← "_s + r.to.toString(u"yyyy-MM-dd"_s);
  QString message;
  try {
    const QString name = hotelName_;
    auto printing = HotelDocumentsPdfService::printReport(name, out, period, sections);
    // An empty text means there is nothing to tell the user, and the toast below is skipped.
    message = ReadyOutput::printMessage(co_await std::move(printing));
  } catch (...) {
    message = u"تعذّر إنشاء التقرير، تحقق من الاتصال بالإنترنت"_s;
  }
  if (self && !message.isEmpty()) toast(message);
}

// Prints or saves one ready report by its key, holding the lock meanwhile so that a write, an
// Excel export or another such print cannot start beside it.
QCoro::Task<void> HotelReportsScreen::printKind(QString key, HotelOut out) {
  if (!report_ || working_) co_return;
  QPointer<HotelReportsScreen> self(this);
  setWorking(true);
  QString message;
  try {
    auto printing = ReadyOutput::print(key, *report_, hotelName_, providerId_, out);
    message = co_await std::move(printing);
  } catch (...) {
    message = u"تعذّر إنشاء التقرير"_s;
  }
  // The document may be finished after the screen is gone; then there is no lock to release and
  // nowhere to show the message.
  if (!self) co_return;
  setWorking(false);
  if (!message.isEmpty()) toast(message);
}

// Follows the steps of printKind for the workbook with key "overview". The lock also turns off its
// own button through refreshHeader, so a second click starts nothing.
QCoro::Task<void> HotelReportsScreen::xlsxOverview() {
  if (!report_ || working_) co_return;
  QPointer<HotelReportsScreen> self(this);
  setWorking(true);
  QString message;
  try {
    auto saving = ReadyOutput::xlsx(u"overview"_s, *report_, hotelName_, providerId_);
    message = co_await std::move(saving);
  } catch (...) {
    message = u"تعذّر إنشاء ملف Excel"_s;
  }
  if (!self) co_return;
  // Released on failure too, since the exception was caught above and turned into a message.
  setWorking(false);
  if (!message.isEmpty()) toast(message);
}
