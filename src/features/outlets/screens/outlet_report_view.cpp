/*
 * Shows the sales figures of a hotel's outlets for a chosen period, together with the page that
 * first fetches the outlets. OutletReportsPage::load reads the list and puts an OutletReportView,
 * a hint or an error text in place of its loading pane. In the view, a new period or outlet is
 * stored and load runs; it asks the service, sets report_, error_ and loading_, and render
 * rebuilds the body from those. Both load coroutines can resume after their widget is gone, so
 * they check a QPointer before touching a member again.
 */
#include "features/outlets/screens/outlet_report_view.h"

#include "core/ui/flow_layout.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/state_pane.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/stays/hs_controller.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A list row's amount in thousandths; none or no number counts 0.
qint64 millisIn(const QJsonObject &row, const char *key) {
  return Money::fromReplyOrZero(row.value(QLatin1String(key))).millis();
}

QString textIn(const QJsonObject &row, const char *key) {
  const QJsonValue v = row.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  return {};
}

// Any key other than "7" and "month" reads as today, the same fallback rangeOf uses for the dates.
// The texts repeat those of the chips in drawChips, so a change belongs in both places.
QString perLabel(const QString &period) {
  if (period == u"7"_s) return u"آخر 7 أيام"_s;
  if (period == u"month"_s) return u"هذا الشهر"_s;
  return u"اليوم"_s;
}

// A key figure, 150 wide or as wide as its texts: the label small and grey over the value in
// bold.
QWidget *kpi(const QString &label, const QString &value) {
  auto *tile = new QFrame;
  tile->setObjectName(u"outletKpi"_s);
  tile->setMinimumWidth(150);
  // The id selector keeps the border on the tile itself; a bare property list would also reach the
  // labels inside it.
  tile->setStyleSheet(u"#outletKpi{background:white;border:1px solid %1;border-radius:12px;}"_s.arg(
      kOLine.name()));
  auto *col = new QVBoxLayout(tile);
  col->setContentsMargins(12, 8, 12, 8);
  col->setSpacing(2);
  col->addWidget(oSmall(label));
  auto *v = new QLabel(value);
  v->setObjectName(u"kpiValue"_s);
  v->setStyleSheet(u"font-weight:bold;font-size:15px;color:#14213D;border:none;"_s);
  col->addWidget(v);
  return tile;
}

// A thin two-tone bar under a table row: the light colour over the full width, the strong one over
// the given share of it.
class Bar : public QWidget {
public:
  // The clamp keeps the fill inside the track, so a negative share, which a negative total can
  // produce in shares(), draws as empty.
  Bar(double share, QColor light, QColor strong)
      : share_(std::clamp(share, 0.0, 1.0)), light_(light), strong_(strong) {
    setFixedHeight(5);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(light_);
    p.drawRoundedRect(rect(), 2.5, 2.5);
    // With nothing to fill, only the light track stays.
    if (share_ <= 0) return;
    // A share of 0.25 on a bar 200 wide fills 50. The rectangle starts at the left, so in a
    // right-to-left layout it is moved over to make the bar grow from the right like the text.
    QRectF fill = rect();
    fill.setWidth(fill.width() * share_);
    if (layoutDirection() == Qt::RightToLeft) fill.moveRight(rect().right());
    p.setBrush(strong_);
    p.drawRoundedRect(fill, 2.5, 2.5);
  }

private:
  double share_;
  QColor light_, strong_;
};

} // namespace

// Builds the fixed frame once: the row of choices on top and the empty body_ below, which render
// fills again and again. The first request starts here, so the creator need not call load.
OutletReportView::OutletReportView(QString providerId, QList<HOutlet> outlets, QWidget *parent)
    : QWidget(parent), providerId_(std::move(providerId)), outlets_(std::move(outlets)) {
  setObjectName(u"OutletReportView"_s);
  setLayoutDirection(Qt::RightToLeft);
  // The only outlet becomes the filter for good, as chooseOutlet ignores calls when there is just
  // one.
  if (outlets_.size() == 1) filter_ = outlets_.first().id;
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *bar = new QHBoxLayout;
  bar->setSpacing(6);
  // The chips have a layout of their own, so drawChips can empty it without removing the outlet
  // box beside it.
  chips_ = new QHBoxLayout;
  chips_->setSpacing(6);
  bar->addLayout(chips_);
  drawChips();
  if (outlets_.size() > 1) {
    auto *pick = new QComboBox;
    pick->setObjectName(u"outletPick"_s);
    // Same text as the first entry, so the box reads as all outlets whether or not an entry is
    // selected.
    pick->setPlaceholderText(u"كل النقاط"_s);
    pick->addItem(u"كل النقاط"_s, QString());
    for (const HOutlet &o : std::as_const(outlets_))
      pick->addItem(o.icon + u" "_s + o.name, o.id);
    // activated fires only on a user's pick, not on changes made by code. The first entry carries
    // no id, which becomes nullopt, meaning no outlet filter.
    connect(pick, &QComboBox::activated, this, [this, pick](int) {
      const QString id = pick->currentData().toString();
      chooseOutlet(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    bar->addWidget(pick);
  }
  bar->addStretch(1);
  col->addLayout(bar);
  body_ = new QVBoxLayout;
  body_->setSpacing(10);
  col->addLayout(body_);
  col->addStretch(1);
  render();
  load();
}

// Both ends are inclusive, hence -6 for seven days: on the 10th, "7" gives the 4th to the 10th and
// "month" the 1st to the 10th. An unknown key gives today alone.
std::pair<QDate, QDate> OutletReportView::rangeOf(const QString &period, const QDate &today) {
  if (period == u"7"_s) return {today.addDays(-6), today};
  if (period == u"month"_s) return {QDate(today.year(), today.month(), 1), today};
  return {today, today};
}

// Keeps the order of the rows, since table() matches bars to rows by index. Totals of 200, 50 and
// 0 give 1, 0.25 and 0.
QList<double> OutletReportView::shares(const QList<QJsonObject> &bySvc) {
  QList<double> values;
  double max = 0;
  for (const QJsonObject &row : bySvc) {
    values << double(millisIn(row, "total"));
    max = std::max(max, values.last());
  }
  // The largest total starts at 0, so the test avoids dividing by zero when no row has a positive
  // total.
  for (double &v : values)
    v = max > 0 ? v / max : 0;
  return values;
}

// Replaces all the chips, because the selected look is given to a chip when it is made.
void OutletReportView::drawChips() {
  // takeAt hands over the layout item, which is deleted here, but not its widget. The chip goes
  // through deleteLater because its own click may have led here through choosePeriod, and it must
  // outlive that handler.
  while (QLayoutItem *item = chips_->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  const QList<std::pair<QString, QString>> periods{
      {u"today"_s, u"اليوم"_s}, {u"7"_s, u"آخر 7 أيام"_s}, {u"month"_s, u"هذا الشهر"_s}};
  for (const auto &[key, label] : periods) {
    // The key is copied into the handler, as the list it comes from ends with this method while
    // the chip lives on.
    QPushButton *chip = oChip(label, key == period_, [this, k = key] { choosePeriod(k); });
    chip->setObjectName(u"period:"_s + key);
    chips_->addWidget(chip);
  }
}

// period_ must be set first: drawChips marks the chip that matches it and load reads it for the
// request.
void OutletReportView::choosePeriod(const QString &period) {
  period_ = period;
  drawChips();
  load();
}

// nullopt asks for all outlets. With a single outlet the call does nothing, so the filter set in
// the constructor stays.
void OutletReportView::chooseOutlet(std::optional<QString> outletId) {
  if (outlets_.size() <= 1) return;
  filter_ = std::move(outletId);
  load();
}

// Asks for the report of the current choice and shows the outcome. Calls may overlap when the user
// picks quickly; every call remembers its own choice and compares it with the members once the
// reply is there.
QCoro::Task<void> OutletReportView::load() {
  QPointer<OutletReportView> self(this);
  // Copies of the choice, since period_ and filter_ can change during the wait.
  const QString period = period_;
  const std::optional<QString> filter = filter_;
  loading_ = true;
  // Shows the progress bar and takes the old figures away before the wait begins.
  render();
  const auto [from, to] = rangeOf(period, HsController::today());
  const QString pid = providerId_;
  try {
    auto asking = HotelOutletService::report(pid, from, to, filter);
    HOReport answer = co_await std::move(asking);
    // A reply for a period or outlet no longer chosen is not this view's any more.
    if (!self || period != period_ || filter != filter_) co_return;
    report_ = std::move(answer);
    error_.clear();
  } catch (...) {
    // The same test as for a reply, with self first because the members can't be read once the
    // view is gone. Leaving here keeps loading_ true, so the newer request's progress bar stays
    // until its own reply.
    if (!self || period != period_ || filter != filter_) co_return;
    error_ = HotelOutletService::err(std::current_exception());
  }
  loading_ = false;
  render();
}

// Builds a card with a heading and one line per row, each row giving three cells: name, detail and
// amount. ranked puts a number before each row, and bars may be shorter than rows or empty.
QWidget *OutletReportView::table(const QString &title, const QList<QStringList> &rows,
                                 const QString &badge, const QColor &light, const QColor &strong,
                                 const QString &icon, bool ranked, const QList<double> &bars) {
  auto *box = new QWidget;
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto *head = new QHBoxLayout;
  auto *sign = new QLabel(icon);
  sign->setFixedSize(28, 28);
  sign->setAlignment(Qt::AlignCenter);
  sign->setStyleSheet(u"background:%1;border-radius:8px;color:white;border:none;"_s.arg(
      strong.name()));
  head->addWidget(sign);
  auto *name = new QLabel(title);
  name->setStyleSheet(u"font-weight:bold;color:%1;border:none;"_s.arg(strong.name()));
  head->addWidget(name, 1);
  head->addWidget(oTag(badge, light, strong));
  col->addLayout(head);
  for (int i = 0; i < rows.size(); ++i) {
    auto *line = new QHBoxLayout;
    if (ranked) {
      // The rank is just the row's position, so the caller must pass the rows best first.
      auto *n = new QLabel(QString::number(i + 1));
      n->setFixedSize(22, 22);
      n->setAlignment(Qt::AlignCenter);
      n->setStyleSheet(u"background:%1;color:%2;border-radius:11px;font-weight:bold;"
                       "border:none;"_s.arg(light.name(), strong.name()));
      line->addWidget(n);
    }
    // value() gives an empty string for a cell the row lacks, where an index would be out of
    // bounds.
    auto *first = new QLabel(rows[i].value(0));
    first->setStyleSheet(u"border:none;"_s);
    line->addWidget(first, 1);
    QLabel *second = oSmall(rows[i].value(1));
    line->addWidget(second);
    auto *third = new QLabel(rows[i].value(2));
    third->setStyleSheet(u"font-weight:bold;color:%1;border:none;"_s.arg(strong.name()));
    line->addWidget(third);
    col->addLayout(line);
    // Only rows that have a fraction get a bar; an empty list draws none.
    if (i < bars.size()) col->addWidget(new Bar(bars[i], light, strong));
    // Separates neighbouring rows, leaving no line after the last.
    if (i + 1 < rows.size()) {
      auto *rule = new QFrame;
      rule->setFrameShape(QFrame::HLine);
      rule->setStyleSheet(u"color:%1;"_s.arg(kOLine.name()));
      col->addWidget(rule);
    }
  }
  return oCard(box);
}

// Rebuilds the whole body from loading_, error_ and report_, so it must run after each change to
// them. It keeps no pointers to what it builds.
void OutletReportView::render() {
  while (QLayoutItem *item = body_->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  if (loading_) {
    auto *busy = new QProgressBar;
    busy->setObjectName(u"loading"_s);
    // A range of 0 to 0 makes Qt show a moving bar with no percentage.
    busy->setRange(0, 0);
    busy->setFixedHeight(4);
    busy->setTextVisible(false);
    body_->addWidget(busy);
  }
  // An earlier error stays visible during the next request, as load clears it only on success.
  if (!error_.isEmpty()) {
    auto *text = new QLabel(error_);
    text->setObjectName(u"error"_s);
    text->setWordWrap(true);
    text->setStyleSheet(u"color:#DC2626;border:none;"_s);
    body_->addWidget(oCard(text, QColor::fromRgb(0xFCA5A5u)));
  }
  // Before the first answer there is nothing to show, and during a request the figures would
  // belong to the previous choice.
  if (!report_ || loading_) return;
  const HOReport &r = *report_;
  body_->addWidget(oSmall(perLabel(period_)));

  // The tiles wrap onto further rows when the page is narrower than their row.
  auto *tiles = new QWidget;
  auto *flow = new FlowLayout(tiles, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  // Cancelled receipts are added in brackets only when there are some: a count of 12 with 2 voided
  // shows 12 followed by the bracketed 2.
  QString receipts = QString::number(r.count);
  if (r.voided > 0) receipts += u" (ملغاة "_s + QString::number(r.voided) + u")"_s;
  flow->addWidget(kpi(u"إجمالي المبيعات"_s, oMoney(r.total)));
  flow->addWidget(kpi(u"الإيصالات"_s, receipts));
  flow->addWidget(kpi(u"نقدًا"_s, oMoney(r.cash)));
  if (r.outsideCount > 0)
    flow->addWidget(
        kpi(u"ضيف خارجي ("_s + QString::number(r.outsideCount) + u")"_s, oMoney(r.outside)));
  flow->addWidget(kpi(u"خدمات"_s, oMoney(r.svc)));
  flow->addWidget(kpi(u"على الغرفة"_s, oMoney(r.room)));
  flow->addWidget(kpi(u"عربون مخصوم"_s, oMoney(r.deposit)));
  body_->addWidget(tiles);

  // Maps each record to its three cells and keeps the backend's order, which the ranks and the
  // bars rely on.
  const auto rowsOf = [](const QList<QJsonObject> &list, auto make) {
    QList<QStringList> rows;
    for (const QJsonObject &o : list)
      rows << make(o);
    return rows;
  };
  // Each table is left out when its list is empty, so no heading stands without rows.
  if (!r.byOutlet.isEmpty())
    body_->addWidget(table(
        u"حسب النقطة"_s, rowsOf(r.byOutlet, [](const QJsonObject &o) {
          return QStringList{textIn(o, "icon") + u" "_s + textIn(o, "name"),
                             textIn(o, "count") + u" إيصال"_s, oMoney(millisIn(o, "total"))};
        }),
        QString::number(r.byOutlet.size()) + u" نقطة"_s, QColor::fromRgb(0xDBEAFEu), QColor::fromRgb(0x1D4ED8u),
        u"🏪"_s, false, {}));
  if (!r.byStaff.isEmpty())
    body_->addWidget(table(
        u"حسب الموظف"_s, rowsOf(r.byStaff, [](const QJsonObject &o) {
          return QStringList{textIn(o, "name"), textIn(o, "count") + u" إيصال"_s,
                             oMoney(millisIn(o, "total"))};
        }),
        QString::number(r.byStaff.size()) + u" موظف"_s, QColor::fromRgb(0xEDE9FEu), QColor::fromRgb(0x6D28D9u),
        u"👤"_s, false, {}));
  if (!r.bySvc.isEmpty())
    body_->addWidget(table(
        u"حسب خدمة الدفع"_s, rowsOf(r.bySvc, [](const QJsonObject &o) {
          const QString key = textIn(o, "svc");
          // A service key that oSvcMethod doesn't know is shown as the key itself, so its amount
          // still appears.
          const std::optional<HotelPayMethod> m = oSvcMethod(key);
          return QStringList{m ? m->label : key, textIn(o, "count") + u" عملية"_s,
                             oMoney(millisIn(o, "total"))};
        }),
        QString::number(r.bySvc.size()) + u" خدمة"_s, QColor::fromRgb(0xD1FAE5u), QColor::fromRgb(0x047857u),
        u"👛"_s, false, shares(r.bySvc)));
  if (!r.topItems.isEmpty())
    body_->addWidget(table(
        u"الأكثر مبيعًا"_s, rowsOf(r.topItems, [](const QJsonObject &o) {
          return QStringList{textIn(o, "name"), u"× "_s + textIn(o, "qty"),
                             oMoney(millisIn(o, "amount"))};
        }),
        u"أعلى "_s + QString::number(r.topItems.size()), QColor::fromRgb(0xFFEDD5u), QColor::fromRgb(0xC2410Cu),
        u"🔥"_s, true, {}));
  // Depends on the receipt count alone and comes in addition to the tiles, which then show their
  // zeros.
  if (r.count == 0) {
    auto *none = oSmall(u"لا توجد مبيعات في هذه الفترة."_s);
    none->setObjectName(u"noSales"_s);
    body_->addWidget(oCard(none));
  }
}

// Starts with a loading pane as the only content; load takes it out when the list or an error
// arrives.
OutletReportsPage::OutletReportsPage(QString providerId, QWidget *parent)
    : QWidget(parent), providerId_(std::move(providerId)) {
  setObjectName(u"OutletReportsPage"_s);
  setLayoutDirection(Qt::RightToLeft);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(14, 14, 14, 14);
  auto *pane = new StatePane;
  pane->showLoading();
  column_->addWidget(pane);
  load();
}

// Fetches the outlets, builds one widget for the outcome and swaps it in. Nothing is removed
// before the reply, so the old content stays up during the wait.
QCoro::Task<void> OutletReportsPage::load() {
  QPointer<OutletReportsPage> self(this);
  const QString pid = providerId_;
  // Set on each path that reaches the swap below; the early returns come before a widget is made,
  // so none is left without an owner.
  QWidget *next = nullptr;
  try {
    auto listing = HotelOutletService::list(pid);
    const HOutletList list = co_await std::move(listing);
    if (!self) co_return;
    if (list.outlets.isEmpty()) {
      auto *hint = new QLabel(u"لا توجد نقاط بيع بعد. أضفها من قسم التشغيل ← نقاط البيع."_s);
      hint->setObjectName(u"noOutlets"_s);
      hint->setAlignment(Qt::AlignCenter);
      hint->setWordWrap(true);
      next = hint;
    } else {
      auto *area = new QScrollArea;
      area->setFrameShape(QFrame::NoFrame);
      // Makes the report follow the width of the scroll area, which is what lets its tiles wrap on
      // a narrow page.
      area->setWidgetResizable(true);
      area->setWidget(new OutletReportView(pid, list.outlets));
      next = area;
    }
  } catch (...) {
    if (!self) co_return;
    auto *text = new QLabel(HotelOutletService::err(std::current_exception()));
    text->setObjectName(u"error"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    next = text;
  }
  while (QLayoutItem *item = column_->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  // The new widget gets its parent here and, by its stretch, all the free height.
  column_->addWidget(next, 1);
}
