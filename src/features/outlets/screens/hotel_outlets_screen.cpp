/*
 * Draws the outlets page from a few fields: the loaded list, the loading and error states, the
 * chosen outlet and the chosen tab. Each action changes those fields and calls rebuild(), which
 * makes a whole new page and swaps it into the scroll area. load() fills the list and settles the
 * choice, and the tab views call changed() to have it read again silently. The two "work" views
 * are the exception to building anew: they are moved from page to page while their outlet and tab
 * stay chosen. Coroutines and stored callbacks hold the screen through a QPointer, as it may be
 * destroyed before they resume.
 */
#include "features/outlets/screens/hotel_outlets_screen.h"

#include "core/ui/flow_layout.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/outlets/outlet_rules.h"
#include "features/outlets/screens/outlet_appt_view.h"
#include "features/outlets/screens/outlet_dialog.h"
#include "features/outlets/screens/outlet_items_view.h"
#include "features/outlets/screens/outlet_day_view.h"
#include "features/outlets/screens/outlet_pos_view.h"
#include "features/outlets/screens/outlet_report_view.h"
#include "features/outlets/screens/outlet_settings_view.h"
#include "features/stays/outlet_nav_bus.h"
#include "features/treasury/hotel_treasury_service.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Shared by the chip row and the side bar, so an outlet reads the same in both; a suspended one is
// marked.
QString chipLabel(const HOutlet &o) {
  return o.icon + u" "_s + o.name + (o.active ? QString() : u" (موقوفة)"_s);
}

QWidget *centred(QWidget *w) {
  auto *holder = new QWidget;
  auto *h = new QHBoxLayout(holder);
  h->setContentsMargins(0, 0, 0, 0);
  h->addStretch(1);
  h->addWidget(w);
  h->addStretch(1);
  return holder;
}

} // namespace

HotelOutletsScreen::HotelOutletsScreen(QString pid, QString, bool, bool sideNav, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), sideNav_(sideNav) {
  setObjectName(u"outlets_embedded"_s);
  setLayoutDirection(Qt::RightToLeft);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->addWidget(scroll_);
  rebuild();
  load();
}

HotelOutletsScreen::~HotelOutletsScreen() {
  // The bus is shared and still holds the chips and callbacks this screen published.
  if (sideNav_) OutletNavBus::I().clear();
}

// A silent load leaves the current page up until the reply is in; otherwise the loading text
// replaces it at once. A failure keeps the old list_ but sets error_, which rebuild() shows
// instead of the outlets.
QCoro::Task<void> HotelOutletsScreen::load(bool silent) {
  QPointer<HotelOutletsScreen> self(this);
  if (!silent) {
    loading_ = true;
    rebuild();
  }
  const QString pid = pid_;
  try {
    HOutletList l = co_await HotelOutletService::list(pid);
    if (!self) co_return;
    list_ = std::move(l);
    loading_ = false;
    error_.reset();
    // The choice survives only if its outlet is still listed and active. Otherwise the first
    // active outlet is taken, or none if there is no active one.
    bool keep = false;
    for (const HOutlet &o : list_->outlets)
      keep = keep || (o.active && selected_ && o.id == *selected_);
    if (!keep) {
      selected_.reset();
      for (const HOutlet &o : list_->outlets)
        if (o.active) {
          selected_ = o.id;
          break;
        }
    }
  } catch (...) {
    if (!self) co_return;
    loading_ = false;
    error_ = HotelOutletService::err(std::current_exception());
  }
  rebuild();
}

// Null unless the "work" tab of an "items" outlet is on the page, since rebuild() drops the view
// otherwise.
OutletPosView *HotelOutletsScreen::posView() const {
  return pos_;
}

void HotelOutletsScreen::changed() {
  ++changes_;
  load(true);
}

void HotelOutletsScreen::selectOutlet(const QString &id) {
  selected_ = id;
  // Safe to set for a user who may not sell too: rebuild() replaces a tab that is not allowed.
  tab_ = u"work"_s;
  rebuild();
}

void HotelOutletsScreen::setTab(const QString &tab) {
  tab_ = tab;
  rebuild();
}

// Suspended outlets are shown only to managers of all outlets. Empty before the first reply.
QList<HOutlet> HotelOutletsScreen::visible() const {
  QList<HOutlet> out;
  if (!list_) return out;
  for (const HOutlet &o : list_->outlets)
    if (o.active || list_->canManageAll) out << o;
  return out;
}

// The pointer leads into list_ and dies when a load replaces the list, so it must not be kept
// across a co_await or in a callback.
const HOutlet *HotelOutletsScreen::find(const QString &id) const {
  if (!list_) return nullptr;
  for (const HOutlet &o : list_->outlets)
    if (o.id == id) return &o;
  return nullptr;
}

// Needs list_ to be set; rebuild() calls it only after visible() has returned something, which
// proves that.
QWidget *HotelOutletsScreen::outletRow() {
  auto *row = new QWidget;
  row->setObjectName(u"outletRow"_s);
  auto *flow = new FlowLayout(row, 6, 6);
  for (const HOutlet &o : visible()) {
    const QString id = o.id;
    QPushButton *chip =
        oChip(chipLabel(o), selected_ && *selected_ == id, [this, id] { selectOutlet(id); },
              oCol(o.color));
    chip->setProperty("outlet", id);
    flow->addWidget(chip);
  }
  if (list_->canManageAll)
    flow->addWidget(oBtn(u"نقطة جديدة"_s, [this] { outletDialog(std::nullopt); },
                         {.icon = QIcon::fromTheme(u"list-add"_s)}));
  auto *refresh = new QToolButton;
  refresh->setObjectName(u"refresh"_s);
  refresh->setText(u"⟳"_s);
  refresh->setToolTip(u"تحديث"_s);
  refresh->setCursor(Qt::PointingHandCursor);
  HsStyle::sheet(refresh, u"QToolButton{border:1px solid #DDE4F5;border-radius:10px;"
                          "background:#FFFFFF;color:#1E4FD8;font-size:12pt;padding:2px 8px;}"_s);
  connect(refresh, &QToolButton::clicked, this, [this] { load(); });
  flow->addWidget(refresh);
  return row;
}

QWidget *HotelOutletsScreen::tabRow(const HOutlet &outlet) {
  auto *row = new QWidget;
  row->setObjectName(u"tabRow"_s);
  auto *flow = new FlowLayout(row, 6, 6);
  for (const outlet::Tab &t : outlet::tabs(outlet)) {
    const QString id = t.id;
    QPushButton *chip = oChip(t.label, tab_ == id, [this, id] { setTab(id); }, oCol(outlet.color));
    chip->setProperty("tab", id);
    flow->addWidget(chip);
  }
  return row;
}

QWidget *HotelOutletsScreen::tabBody(const HOutlet &outlet) {
  if (tab_ == u"work"_s && outlet.kind == u"items"_s) {
    // A view belongs to one outlet. For another it is dropped and a new one made below; for the
    // same one only the outlet's data is refreshed, so the view itself lives on.
    if (pos_ && pos_->outlet().id != outlet.id) {
      pos_->deleteLater();
      pos_ = nullptr;
    }
    if (!pos_)
      pos_ = new OutletPosView(outlet, pid_, list_->svcOff, [this] { changed(); });
    else
      pos_->setOutlet(outlet);
    return pos_;
  }
  if (tab_ == u"work"_s) {
    if (appt_ && appt_->outlet().id != outlet.id) {
      appt_->deleteLater();
      appt_ = nullptr;
    }
    if (!appt_)
      appt_ = new OutletApptView(outlet, pid_, list_->svcOff, [this] { changed(); });
    else
      appt_->setOutlet(outlet, list_->svcOff);
    return appt_;
  }
  if (tab_ == u"items"_s) return new OutletItemsView(outlet);
  // The callback captures the outlet by value, because the reference points into list_, which the
  // next load replaces.
  if (tab_ == u"set"_s)
    return new OutletSettingsView(
        outlet, pid_, list_->svcOff, list_->canManageAll, [this, outlet] { outletDialog(outlet); },
        [this] { changed(); });
  if (tab_ == u"day"_s) return new OutletDayView(outlet, [this] { changed(); });
  // "rep", the last tab: the outlet's own report, that outlet only.
  return new OutletReportView(pid_, {outlet});
}

void HotelOutletsScreen::rebuild() {
  // The selling view outlives the page's builds; it is taken out first.
  if (pos_) pos_->setParent(nullptr);
  // Both views are children of the old page and would be deleted with it. Taking them out also
  // hides them, hence the show() calls further down.
  if (appt_) appt_->setParent(nullptr);
  auto *page = new QWidget;
  page->setObjectName(u"outletsPage"_s);
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(10);
  bool published = false;
  bool fills = false; // a view with its own scrolling list takes the page's height
  // The order of the branches matters: loading hides an earlier error, and an error hides an older
  // list that is still in list_.
  if (loading_) {
    auto *t = oSmall(u"جارٍ تحميل نقاط الخدمة…"_s);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
  } else if (error_) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    auto *t = new Text(*error_);
    t->setObjectName(u"errorText"_s);
    t->setWordWrap(true);
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    QPushButton *retry = oBtn(u"إعادة المحاولة"_s, [this] { load(); }, {.primary = true});
    retry->setObjectName(u"retry"_s);
    v->addWidget(retry, 0, Qt::AlignHCenter);
    col->addWidget(centred(oCard(box)));
  } else if (visible().isEmpty()) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    auto *title = new Text(u"نقاط الخدمة"_s);
    HsStyle::sheet(title, u"font-weight:700;font-size:13pt;color:#14213D;"_s);
    v->addWidget(title);
    v->addWidget(oSmall(list_->canManageAll
                            ? u"أضف مطعمًا أو كافيه أو صالون حلاقة وغيرها، ثم عيّن موظفًا لكل نقطة."_s
                            : u"لم تُسند إليك أي نقطة خدمة بعد. اطلب من المدير تعيينك."_s));
    if (list_->canManageAll) {
      QPushButton *add = oBtn(u"إضافة نقطة خدمة"_s, [this] { outletDialog(std::nullopt); },
                              {.primary = true, .icon = QIcon::fromTheme(u"list-add"_s)});
      add->setObjectName(u"addOutlet"_s);
      v->addWidget(add, 0, Qt::AlignLeading);
    }
    col->addWidget(oCard(box));
  } else {
    if (!list_->accounting) {
      auto *warn = oSmall(u"تنبيه: لم يُفعَّل التقويم المحاسبي بعد، فستُسجَّل المبيعات والإيصالات لكن دون قيود محاسبية حتى يحدد المدير بداية المحاسبة."_s);
      warn->setObjectName(u"accountingNote"_s);
      col->addWidget(oCard(warn, QColor::fromRgba(0xFFD97706)));
    }
    QWidget *header = new QWidget;
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(8);
    if (!sideNav_) hv->addWidget(outletRow());
    const HOutlet *chosen = selected_ ? find(*selected_) : nullptr;
    if (chosen) {
      // A tab the user may not open falls back to the first allowed one: with level "view" and
      // tab_ "work", the list holds just "rep", so tab_ becomes "rep". This must come before
      // tabRow and tabBody, which both read tab_.
      const QList<outlet::Tab> tabs = outlet::tabs(*chosen);
      if (std::none_of(tabs.cbegin(), tabs.cend(),
                       [this](const outlet::Tab &t) { return t.id == tab_; }))
        tab_ = tabs.first().id;
      hv->addWidget(tabRow(*chosen));
      QWidget *view = tabBody(*chosen);
      // The selling view takes the header into itself; the other views get it above them.
      if (view == pos_) {
        pos_->setHeader(header);
        col->addWidget(pos_);
        pos_->show();
      } else {
        col->addWidget(header);
        fills = qobject_cast<OutletDayView *>(view) != nullptr;
        col->addWidget(view, fills ? 1 : 0);
        view->show(); // a kept view was taken out of the last build
      }
    } else {
      col->addWidget(header);
    }
    published = sideNav_;
  }
  // Without a view that fills the page, the stretch keeps the content at the top.
  if (!fills) col->addStretch(1);
  // Adding a view to the layout gave it the page as parent, so one still without a parent was not
  // used in this build.
  if (pos_ && !pos_->parent()) {
    // Another tab or outlet: the selling view starts afresh next time.
    pos_->deleteLater();
    pos_ = nullptr;
  }
  if (appt_ && !appt_->parent()) {
    appt_->deleteLater();
    appt_ = nullptr;
  }
  // Taken out before setWidget, which would delete the old page on the spot. The call may come
  // from a click on one of that page's own chips, so the deletion waits for the event loop.
  QWidget *old = scroll_->takeWidget();
  scroll_->setWidget(page);
  if (old) old->deleteLater();
  // Published from the event loop, after this build is over; the screen may be gone by then.
  if (published)
    QTimer::singleShot(0, this, [self = QPointer<HotelOutletsScreen>(this)] {
      if (self) self->publishNav();
    });
}

void HotelOutletsScreen::publishNav() {
  // The state can have changed between the build that set the timer and this call.
  if (!list_ || loading_ || error_) return;
  QList<OutletNavBus::Item> items;
  for (const HOutlet &o : visible())
    items << OutletNavBus::Item{oCol(o.color), o.id, chipLabel(o)};
  if (items.isEmpty()) return;
  QPointer<HotelOutletsScreen> self(this);
  // Left empty for users who may not create outlets.
  std::function<void()> onAdd;
  if (list_->canManageAll)
    onAdd = [self] {
      if (self) self->outletDialog(std::nullopt);
    };
  OutletNavBus::I().publish(
      items, selected_,
      [self](const QString &id) {
        if (self) self->selectOutlet(id);
      },
      [self] {
        if (self) self->load();
      },
      onAdd);
}

QCoro::Task<void> HotelOutletsScreen::outletDialog(std::optional<HOutlet> outlet) {
  QPointer<HotelOutletsScreen> self(this);
  // In capitals, because autoCode makes capitals and compares them exactly.
  QSet<QString> taken;
  if (list_)
    for (const HOutlet &o : list_->outlets)
      taken.insert(o.code.toUpper());
  QList<OutletDialog::CashBox> boxes;
  try {
    const QString pid = pid_;
    const HTreSummary s = co_await HotelTreasuryService::summary(pid);
    for (const HTre &t : s.treasuries)
      if (t.active) boxes << OutletDialog::CashBox{t.id, t.name, true};
  } catch (...) {
    // The dialog opens with the main reception cash box alone.
  }
  if (!self) co_return;
  auto *dialog = new OutletDialog(outlet, taken, boxes, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Shared with the submit callback, which fills it; it is read only after the dialog has reported
  // success.
  auto saved = std::make_shared<HotelOutletService::Saved>();
  const QString pid = pid_;
  dialog->setSubmit(
      [dialog, saved, pid]() -> QCoro::Task<void> {
        const HotelOutletService::OutletEdit e = dialog->edit();
        *saved = co_await HotelOutletService::saveOutlet(pid, e);
      },
      &HotelOutletService::err);
  const std::optional<bool> ok = co_await dialog->ask();
  if (!self || !ok || !*ok) co_return;
  // Set before the reload, so that load() finds the new outlet as the current choice and keeps it
  // if it is listed as active.
  if (!outlet) selected_ = saved->id;
  changed();
  oToast(this, saved->treasuryMade ? u"تم الحفظ وإنشاء خزينة النقطة"_s
                                   : saved->note.value_or(u"تم الحفظ"_s));
}
