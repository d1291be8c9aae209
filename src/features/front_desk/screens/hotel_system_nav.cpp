// The main screen's chrome: header and user menu, side bar, bottom bar, the
// more page, and the body for the current section.
#include "features/front_desk/screens/hotel_system_screen.h"

#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/screens/sync_center_screen.h"
#include "core/ui/card.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "core/vel_update.h"
#include "features/front_desk/screens/bell/hotel_notifications.h"
#include "features/front_desk/screens/change_pin_dialog.h"
#include "features/front_desk/screens/desk_gate.h"
#include "features/front_desk/screens/hs_sections.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/hotel_logo.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/stays/hs_controller.h"
#include "features/stays/outlet_nav_bus.h"
#include "offline/desktop_auth.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Sections whose page rebuildContent() puts inside its own scroll area. makeSection() makes two
// exceptions: the owner's home is left out, and the board is added in the narrow layout.
const QStringList kListViews = {"home", "res", "house", "acc", "set", "more"};

// An id the registry does not know gives an empty string, which rebuildHeader() takes as the sign
// to show home's title.
QString titleOf(const QString &id) {
  const PageInfo *p = PageRegistry::global().find(id);
  return p ? p->title : QString();
}

// Falls back on the id itself when the page is unknown or has no side label, so that its row still
// has a text to tap.
QString sideLabelOf(const QString &id) {
  const PageInfo *p = PageRegistry::global().find(id);
  return p && !p->sideLabel.isEmpty() ? p->sideLabel : id;
}

// An unknown or empty group gives blue. morePage() relies on this for an id that is in no side
// group.
QColor accentOf(const QString &group) {
  static const QHash<QString, QColor> colours = {
      {"home", HsC::blue},       {"stay", HsC::green},      {"sales", HsC::amber},
      {"fin", QColor(0x0E7490)}, {"ops", QColor(0x9333EA)}, {"staff", QColor(0xDB2777)},
      {"rep", QColor(0x4F46E5)}, {"sys", HsC::muted}};
  return colours.value(group, HsC::blue);
}

// Takes the widget away after the event that asked for it is handled.
void retire(QWidget *w) {
  // Null is accepted, so callers can pass a part that was not made yet or a layout item that holds
  // no widget.
  if (!w) return;
  w->hide();
  // Without its parent the widget is out of the old layout at once, while deleteLater() keeps the
  // object alive until control is back in the event loop. A rebuild may have been started by a
  // click on a button inside this very widget, whose handler is still running.
  w->setParent(nullptr);
  w->deleteLater();
}

// The glyph is drawn at half the tile's side: 15px in the usual tile of 30, 12px in the tile of 24
// used for rows inside a group.
QLabel *iconTile(const QString &icon, const QColor &accent, int side = 30) {
  auto *l = new QLabel(icon);
  l->setAlignment(Qt::AlignCenter);
  l->setFixedSize(side, side);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  QColor fill = accent;
  fill.setAlpha(28);
  // HexArgb keeps the alpha of 28 out of 255, about a ninth, in the colour's text. The plain
  // name() drops alpha and would fill the tile with the full accent.
  l->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;font-size:%2px;")
                       .arg(fill.name(QColor::HexArgb))
                       .arg(side / 2));
  return l;
}

// Draws whatever number it is given, zero included; the test for at least 1 is made by each
// caller.
QLabel *countBadge(int count) {
  auto *b = new QLabel(QString::number(count));
  b->setObjectName(QStringLiteral("countBadge"));
  b->setAlignment(Qt::AlignCenter);
  b->setMinimumWidth(22);
  b->setAttribute(Qt::WA_TransparentForMouseEvents);
  b->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:10px;padding:1px 7px;"
                                  "font-size:11px;font-weight:800;")
                       .arg(HsC::red.name()));
  return b;
}

QLabel *redDot() {
  auto *d = new QLabel;
  d->setObjectName(QStringLiteral("redDot"));
  d->setFixedSize(9, 9);
  d->setAttribute(Qt::WA_TransparentForMouseEvents);
  d->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(HsC::red.name()));
  return d;
}

// A button as large as the widgets its layout holds.
class LaidOutButton : public QPushButton {
public:
  // QPushButton takes its size from its text and icon and ignores a layout set on it. Buttons of
  // this class carry their content as child widgets, so without these two overrides they would
  // come out too small for it.
  QSize sizeHint() const override {
    return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
  }
  QSize minimumSizeHint() const override {
    return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
  }
};

// The user's chip: a mark and the name. It asks for the whole name's width and may be given
// less; the name then ends in an ellipsis, measured in the chip's own (bold) font.
class NameChip : public QPushButton {
public:
  // The full mark and name are kept apart from text(), which may hold a shortened form. Measuring
  // the fields keeps the wanted width the same after a cut, so the chip can grow back when there
  // is room.
  NameChip(QString mark, QString name) : mark_(std::move(mark)), name_(std::move(name)) {
    setText(mark_ + name_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(kWidest); // the page's title keeps its room beside a very long name
  }
  QSize sizeHint() const override { return around(textSize(mark_ + name_)); }
  QSize minimumSizeHint() const override {
    // The least width shows the mark, three characters and the ellipsis. For a name of three
    // letters or fewer that text is longer than the whole name, so the result is held to
    // sizeHint() and the minimum does not exceed the wanted size.
    return around(textSize(mark_ + name_.left(3) + QStringLiteral("…"))).boundedTo(sizeHint());
  }

protected:
  void resizeEvent(QResizeEvent *event) override {
    QPushButton::resizeEvent(event);
    // The mark leads the text, so only the name's end gives way. The cut text is measured
    // again as drawn: it can come out a fraction of a pixel wider than the cut allowed.
    const int room = std::max(0, width() - around(QSize(0, 0)).width());
    // With a room of 100, a cut that measures 100.4 is made again for 99, then 98 and so on. Each
    // result is still compared with 100, not with the smaller target, so no more is cut than
    // needed.
    const QFontMetricsF drawn(font());
    QString shown = fontMetrics().elidedText(mark_ + name_, Qt::ElideRight, room);
    for (int r = room - 1; r > 0 && drawn.horizontalAdvance(shown) > room; --r)
      shown = fontMetrics().elidedText(mark_ + name_, Qt::ElideRight, r);
    // setText() asks the layout for a new pass, so calling it from a resize with an unchanged text
    // would cause needless work.
    if (text() != shown) setText(shown);
  }

private:
  static constexpr int kWidest = 360;

  QSize textSize(const QString &text) const {
    // The style sheet's bold font and padding apply only once the widget is polished. A layout may
    // ask for the size before the chip is first shown, and would otherwise get the measure of the
    // plain font.
    ensurePolished();
    return fontMetrics().size(Qt::TextShowMnemonic, text);
  }
  // The chip's size around a text of that size: its padding and line.
  QSize around(const QSize &text) const {
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style adds the sheet's padding and border to the text. resizeEvent() passes an empty
    // size to learn that surplus alone, then subtracts it from the width to get the room for the
    // text.
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
  }

  QString mark_;
  QString name_;
};

// A flat clickable line holding a row of widgets.
QPushButton *tapRow(const QList<QWidget *> &items, bool current, std::function<void()> tap,
                    int padding = 8) {
  auto *b = new LaidOutButton;
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  b->setProperty("current", current);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:10px;"
                                  "text-align:right;}"
                                  "QPushButton:hover{background:%2;}")
                       .arg(current ? HsC::soft.name() : QStringLiteral("transparent"),
                            current ? HsC::soft.name() : HsC::bg.name()));
  auto *row = new QHBoxLayout(b);
  row->setContentsMargins(padding + 2, padding, padding + 2, padding);
  row->setSpacing(10);
  // A null item stands for a stretch that pushes what follows to the far end. A missing badge,
  // which sideBadge() reports as null, therefore needs no special case: it only adds one more
  // stretch at the end of the line.
  for (QWidget *w : items) {
    if (!w) {
      row->addStretch(1);
      continue;
    }
    // The children let the mouse through, so that a click or hover over the icon or the label
    // reaches the button beneath.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(w);
  }
  // The function is stored in the connection and goes with the button. It may rebuild the bar this
  // row is in, which is why old rows are retired and not deleted on the spot.
  if (tap) QObject::connect(b, &QPushButton::clicked, b, [tap = std::move(tap)] { tap(); });
  return b;
}

// A current row is blue and bold. The strong flag gives the bold weight alone and is used for the
// heads of groups.
QLabel *rowLabel(const QString &text, bool current, bool strong = false) {
  auto *l = new Text(text);
  l->setStyleSheet(QStringLiteral("color:%1;font-weight:%2;")
                       .arg(current ? HsC::blue.name() : HsC::ink.name())
                       .arg(current || strong ? 700 : 500));
  return l;
}

// A page over the main screen that holds the printer card.
class PrinterPage : public QWidget {
public:
  // The card may be null, as when the registry makes no printer page; the title and the way back
  // are then shown alone.
  PrinterPage(QWidget *card, QWidget *parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("printerPage"));
    // A subclass of QWidget does not paint its style sheet's background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#printerPage{background:%1;}").arg(HsC::bg.name()));
    setLayoutDirection(HotelProfile::isEn() ? Qt::LeftToRight : Qt::RightToLeft);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 16, 24, 24);
    col->setSpacing(14);
    auto *top = new QHBoxLayout;
    auto *back = HsStyle::button(QStringLiteral("رجوع"), HsStyle::Button::Ghost, this);
    connect(back, &QPushButton::clicked, this, [this] {
      if (Navigator *nav = Navigator::instance()) nav->remove(this);
    });
    auto *title = new QLabel(QStringLiteral("الطابعة"), this);
    HsStyle::sheet(title,
                   QStringLiteral("font-size:16pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
    top->addWidget(title, 1);
    top->addWidget(back);
    col->addLayout(top);
    if (card) col->addWidget(card);
    col->addStretch(1);
  }
};

} // namespace

// --- Header ---

void HotelSystemScreen::rebuildHeader() {
  // A null headerActions_ marks the first call. The logo, title, hotel name and bell are made then
  // and kept; later calls renew only the title and the buttons in the actions group, so the bell
  // is not replaced by a refresh.
  if (!headerActions_) {
    header_->setObjectName(QStringLiteral("hsHeader"));
    header_->setAttribute(Qt::WA_StyledBackground, true);
    header_->setStyleSheet(QStringLiteral("QWidget#hsHeader{background:white;"
                                          "border-bottom:1px solid %1;}")
                               .arg(HsC::line.name()));
    auto *row = new QHBoxLayout(header_);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    logo_ = new HotelLogo(hotelName_, 48, 12, false, header_);
    row->addWidget(logo_);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    title_ = new Text(QString(), header_);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    title_->setElided(true);
    title_->setMinimumWidth(60);
    auto *hotel = new QLabel(hotelName_, header_);
    hotel->setObjectName(QStringLiteral("pageTitle"));
    HsStyle::sheet(hotel, QStringLiteral("color:%1;font-size:9pt;").arg(HsC::muted.name()));
    names->addWidget(title_);
    names->addWidget(hotel);
    // The names take all the spare width, which keeps the actions and the bell together at the far
    // end.
    row->addLayout(names, 1);
    auto *group = new QFrame(header_);
    group->setObjectName(QStringLiteral("headerActions"));
    group->setStyleSheet(QStringLiteral("QFrame#headerActions{background:%1;border-radius:14px;}")
                             .arg(HsC::bg.name()));
    headerActions_ = new QHBoxLayout(group);
    headerActions_->setContentsMargins(6, 4, 6, 4);
    headerActions_->setSpacing(4);
    row->addWidget(group);
    auto *rule = new QFrame(header_);
    rule->setFrameShape(QFrame::VLine);
    rule->setFixedHeight(26);
    rule->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
    row->addWidget(rule);
    row->addWidget(new HotelNotifBell(providerId_, header_));
  }
  HsStyle::sheet(title_,
                 QStringLiteral("color:%1;font-size:14pt;font-weight:800;").arg(HsC::ink.name()));
  const QString title = titleOf(section_);
  // A section without a title in the registry shows home's title, so the header is not left blank.
  title_->setData(title.isEmpty() ? titleOf(QStringLiteral("home")) : title);

  // takeAt() hands over the layout item but the item does not own its widget, so the two are
  // released separately. The widget is only retired, since one of these buttons may be the one
  // that set off the rebuild.
  while (QLayoutItem *item = headerActions_->takeAt(0)) {
    retire(item->widget());
    delete item;
  }
  const QString buttonCss =
      QStringLiteral("QPushButton{background:transparent;border:none;border-radius:10px;"
                     "padding:6px 10px;color:%1;font-weight:700;}"
                     "QPushButton:hover{background:white;}")
          .arg(HsC::ink.name());
  // There is no chip while nobody is signed in.
  if (QWidget *chip = userChip()) headerActions_->addWidget(chip);

  const HsController &c = *controller_;
  // Ownership or either of two rights is enough, but the section must be offered as well. The
  // badge is added from a pending count of 1 on.
  const bool zvAllowed = c.access.isOwner || c.access.can("res") || c.access.can("set");
  if (zvAllowed && HsSections::offered(QStringLiteral("zv"))) {
    auto *zv = new LaidOutButton;
    zv->setObjectName(QStringLiteral("zvButton"));
    zv->setToolTip(QStringLiteral("حجوزات زنتافو"));
    zv->setCursor(Qt::PointingHandCursor);
    zv->setStyleSheet(buttonCss);
    auto *row = new QHBoxLayout(zv);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto *icon = new QLabel(QStringLiteral("🧳"));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    if (const int n = c.zvPendingCount(); n >= 1) row->addWidget(countBadge(n));
    connect(zv, &QPushButton::clicked, this, &HotelSystemScreen::openZvBookings);
    headerActions_->addWidget(zv);
  }

  auto *lock = new QPushButton(QStringLiteral("🔒 قفل"));
  lock->setObjectName(QStringLiteral("lockButton"));
  lock->setToolTip(QStringLiteral("قفل"));
  lock->setCursor(Qt::PointingHandCursor);
  lock->setStyleSheet(buttonCss);
  connect(lock, &QPushButton::clicked, this, [this] { leave(); });
  headerActions_->addWidget(lock);
}

QWidget *HotelSystemScreen::userChip() {
  const auto user = DesktopAuth::currentUser();
  if (!user) return nullptr;
  // Trimming is only for the test: a name of nothing but spaces is replaced by the login, while
  // any other name is shown as stored.
  const QString name = user->name.trimmed().isEmpty() ? user->login : user->name;
  auto *chip = new NameChip(QStringLiteral("👤 "), name);
  chip->setObjectName(QStringLiteral("userChip"));
  chip->setToolTip(QStringLiteral("المستخدم"));
  chip->setCursor(Qt::PointingHandCursor);
  chip->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid %1;"
                                     "border-radius:10px;padding:6px 10px;color:%2;"
                                     "font-weight:700;}")
                          .arg(HsC::line.name(), HsC::ink.name()));
  connect(chip, &QPushButton::clicked, this, [this, chip] {
    // The menu is a child of the screen and not of the chip: rebuildHeader() may retire the chip
    // while the menu is open, and a child menu would be deleted with it. It is made anew at each
    // click, so the conditions below are read at that moment.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(Qt::RightToLeft);
    // The value travels in the action's data and is what onMenu() compares, so the visible text
    // can be reworded freely. A new value needs a branch there too.
    auto add = [&](const QString &text, const QString &value) {
      QAction *a = menu->addAction(text);
      a->setData(value);
    };
    if (PageRegistry::global().isBuilt(QStringLiteral("printer")))
      add(QStringLiteral("الطابعة"), QStringLiteral("prn"));
    if (syncCenterAllowed())
      add(QStringLiteral("مركز المزامنة والنسخ الاحتياطي"), QStringLiteral("sync"));
    add(QStringLiteral("تغيير الرمز (PIN)"), QStringLiteral("pin"));
    add(QStringLiteral("تسجيل خروج"), QStringLiteral("lock"));
    connect(menu, &QMenu::triggered, this, [this](QAction *a) { onMenu(a->data().toString()); });
    // popup() returns at once; the choice arrives later through triggered. The point is the chip's
    // lower left corner, in screen coordinates.
    menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
  });
  return chip;
}

// The values are those set in userChip(); any other, an empty one included, does nothing. "lock"
// takes the same path as the header's lock button and the side bar's last row.
void HotelSystemScreen::onMenu(const QString &value) {
  if (value == QLatin1String("prn"))
    openPrinters();
  else if (value == QLatin1String("sync")) {
    if (Navigator *nav = Navigator::instance()) nav->push(new SyncCenterScreen);
  } else if (value == QLatin1String("pin"))
    changeMyPin();
  else if (value == QLatin1String("lock"))
    leave();
}

void HotelSystemScreen::openPrinters() {
  // The navigator is looked up first, so that no page is made with nowhere to show it.
  Navigator *nav = Navigator::instance();
  if (!nav) return;
  PageContext ctx;
  ctx.providerId = providerId_;
  ctx.hotelName = hotelName_;
  ctx.desk = this;
  // make() may return null here, because PrinterPage accepts a missing card. openZvBookings()
  // pushes the made page itself and so has to test for null.
  nav->push(new PrinterPage(PageRegistry::global().make(QStringLiteral("printer"), ctx)));
}

void HotelSystemScreen::openZvBookings() {
  Navigator *nav = Navigator::instance();
  if (!nav) return;
  // The section's hub as a page of its own: made for this desk as the section is, so that
  // it reads the same commission, rights and answers, only with its own title bar.
  PageContext ctx;
  ctx.providerId = providerId_;
  ctx.hotelName = hotelName_;
  ctx.desk = this;
  if (QWidget *page = PageRegistry::global().make(QStringLiteral("zv"), ctx)) nav->push(page);
}

void HotelSystemScreen::changeMyPin() {
  const auto user = DesktopAuth::currentUser();
  if (!user) return;
  auto *dlg = new ChangePinDialog(*user, this);
  // open() does not block, so the dialog has to delete itself on closing. The toast hangs on the
  // changed signal and does not appear for a dialog that is merely closed.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  connect(dlg, &ChangePinDialog::changed, this,
          [this] { toast(QStringLiteral("تم تغيير الرمز")); });
  dlg->open();
}

// --- Side bar ---

QWidget *HotelSystemScreen::sideBadge(const QString &id) {
  // The count goes before the dot. For "zv" with a count of 2 and contractAttention_ set, the
  // badge says 2; with a count of 0 the dot is shown. "zvsec" can carry the count but not the dot.
  // The widget comes back without a parent, for the caller to put in a layout.
  const int pending = controller_->zvPendingCount();
  if ((id == QLatin1String("zv") || id == QLatin1String("zvsec")) && pending >= 1)
    return countBadge(pending);
  if (id == QLatin1String("zv") && contractAttention_) return redDot();
  return nullptr;
}

// The outlets page's chips while it is shown: one per outlet, the chosen one
// filled in its colour, then adding an outlet (for those who may) and reloading.
QWidget *HotelSystemScreen::outletNav() {
  const OutletNavBus &bus = OutletNavBus::I();
  // With no outlets on the bus there is no block at all, not even the buttons for adding and
  // reloading.
  if (bus.items().isEmpty()) return nullptr;
  auto *block = new QWidget;
  block->setObjectName(QStringLiteral("sideOutlets"));
  auto *col = new QVBoxLayout(block);
  col->setContentsMargins(14, 4, 4, 6);
  col->setSpacing(6);
  auto *chips = new QWidget;
  auto *flow = new FlowLayout(chips, 6, 6);
  for (const OutletNavBus::Item &item : bus.items()) {
    // The handler outlives the loop, so it keeps a copy of the id. It asks the bus for the select
    // function at the click instead of holding the one present now, and does nothing if there is
    // none by then.
    const QString id = item.id;
    QPushButton *chip = oChip(
        item.label, bus.selected() == id,
        [id] {
          if (const auto &select = OutletNavBus::I().onSelect()) select(id);
        },
        item.color);
    chip->setObjectName(QStringLiteral("sideOutlet_") + id);
    flow->addWidget(chip);
  }
  col->addWidget(chips);
  auto *row = new QHBoxLayout;
  row->setSpacing(4);
  // Whether the button exists is settled when the bar is built, by the bus having an add function.
  // The click tests it again, as the function may have been taken away since.
  if (bus.onAdd()) {
    auto *add = HsStyle::button(QStringLiteral("＋ نقطة جديدة"), HsStyle::Button::Text);
    add->setObjectName(QStringLiteral("sideOutletAdd"));
    connect(add, &QPushButton::clicked, this, [] {
      if (const auto &add = OutletNavBus::I().onAdd()) add();
    });
    row->addWidget(add);
  }
  row->addStretch(1);
  auto *refresh = new QToolButton;
  refresh->setObjectName(QStringLiteral("sideOutletRefresh"));
  refresh->setToolTip(QStringLiteral("تحديث"));
  refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  refresh->setAutoRaise(true);
  refresh->setCursor(Qt::PointingHandCursor);
  connect(refresh, &QToolButton::clicked, this, [] {
    if (const auto &reload = OutletNavBus::I().onRefresh()) reload();
  });
  row->addWidget(refresh);
  col->addLayout(row);
  return block;
}

void HotelSystemScreen::rebuildSideBar() {
  // The narrow layout leaves the side bar as it is; rebuildBottomBar() has the opposite test, so a
  // call to both renews just the one in use.
  if (!wide()) return;
  const HsController &c = *controller_;
  // A rebuild keeps the place the user scrolled the bar to.
  const int scrolled = side_->verticalScrollBar()->value();
  auto *inner = new QWidget;
  inner->setObjectName(QStringLiteral("sideInner"));
  inner->setStyleSheet(QStringLiteral("QWidget#sideInner{background:white;}"));
  auto *col = new QVBoxLayout(inner);
  col->setContentsMargins(10, 12, 10, 12);
  col->setSpacing(2);
  for (const HsSideGroup &g : HsSections::sideGroups()) {
    // Only the pages this user may see count. A group left with none is skipped, head and all.
    const QStringList ids = HsSections::visible(c, g.ids);
    if (ids.isEmpty()) continue;
    const QColor accent = accentOf(g.key);
    // A single group has no head to fold: its first visible page becomes a direct row.
    if (g.single) {
      const QString id = ids.first();
      // The page's own side label is preferred, then the group's label. sideLabelOf() alone would
      // fall back on the bare id.
      const QString label =
          PageRegistry::global().find(id) && !PageRegistry::global().find(id)->sideLabel.isEmpty()
              ? sideLabelOf(id)
              : g.label;
      const bool current = id == section_;
      auto *row =
          tapRow({iconTile(g.icon, accent), rowLabel(label, current), nullptr, sideBadge(id)},
                 current, [this, id] { setSection(id, true); });
      row->setObjectName(QStringLiteral("side_") + id);
      col->addWidget(row);
      continue;
    }
    // The group with the current section is open whatever openGroups_ holds. A tap on its head
    // still changes the set, and that shows once the section is in another group.
    const bool holdsCurrent = ids.contains(section_);
    const bool open = holdsCurrent || openGroups_.contains(g.key);
    // A closed group hides its rows, so the count is moved up to its head. Once open, the row has
    // it through sideBadge() and the head does not repeat it.
    QWidget *badge = nullptr;
    if (!open && ids.contains(QStringLiteral("zv")) && c.zvPendingCount() >= 1)
      badge = countBadge(c.zvPendingCount());
    // Shown mirrored in a right-to-left line: it points the way of reading.
    auto *arrow = new QLabel(open ? QStringLiteral("▾") : QStringLiteral("›"));
    arrow->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
    // Both handlers below outlive this loop, so they hold their own copy of the key.
    const QString key = g.key;
    auto *head =
        tapRow({iconTile(g.icon, accent), rowLabel(g.label, false, true), nullptr, badge, arrow},
               false, [this, key] {
                 // Flips the group's entry in the set and builds the whole bar again. That retires
                 // the head being clicked, which stays valid until this handler has returned.
                 if (openGroups_.contains(key))
                   openGroups_.remove(key);
                 else
                   openGroups_.insert(key);
                 rebuildSideBar();
               });
    head->setObjectName(QStringLiteral("group_") + g.key);
    col->addWidget(head);
    if (!open) continue;
    for (const QString &id : ids) {
      const bool current = id == section_;
      // The chips appear only while the outlets page is the current one, and go just above its
      // row. outletNav() may still give null, and then nothing is added.
      if (current && id == QLatin1String("out") && g.key == QLatin1String("ops"))
        if (QWidget *outlets = outletNav()) col->addWidget(outlets);
      // An empty widget of 14 pixels indents the row under its group's head.
      auto *spacer = new QWidget;
      spacer->setFixedWidth(14);
      auto *row = tapRow(
          {spacer, iconTile(HsSections::iconOf(id), accent, 24), rowLabel(sideLabelOf(id), current),
           nullptr, sideBadge(id)},
          current,
          [this, id, key] {
            // Noting the group as open matters later: when the section moves to another group,
            // holdsCurrent turns false and only this entry keeps the group unfolded.
            openGroups_.insert(key);
            setSection(id, true);
            rebuildSideBar();
          },
          6);
      row->setObjectName(QStringLiteral("side_") + id);
      col->addWidget(row);
    }
  }
  col->addStretch(1);

  // The version line, then the way out.
  const bool update = VelUpdate::available().has_value();
  QString version = QStringLiteral("الإصدار ") + VelUpdate::kVersion;
  if (update) version += QStringLiteral(" · تحديث متاح");
  auto *versionLine = new QPushButton(version);
  versionLine->setObjectName(QStringLiteral("versionLine"));
  versionLine->setFlat(true);
  versionLine->setLayoutDirection(Qt::LeftToRight);
  versionLine->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;"
                                            "color:%1;padding:6px;font-weight:%2;}")
                                 .arg(update ? HsC::amber.name() : HsC::muted.name())
                                 .arg(update ? 700 : 400));
  // The line leads to the settings section, so it can be clicked only where that section is
  // offered.
  if (HsSections::offered(QStringLiteral("set"))) {
    versionLine->setCursor(Qt::PointingHandCursor);
    connect(versionLine, &QPushButton::clicked, this,
            [this] { setSection(QStringLiteral("set"), true); });
  } else {
    versionLine->setEnabled(false);
  }
  col->addWidget(versionLine);
  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
  col->addWidget(divider);
  auto *out = tapRow({iconTile(QStringLiteral("🚪"), HsC::red),
                      rowLabel(QStringLiteral("تسجيل خروج"), false), nullptr},
                     false, [this] { leave(); });
  out->setObjectName(QStringLiteral("signOut"));
  col->addWidget(out);

  // takeWidget() must come first: setWidget() deletes the widget it replaces at once, and that
  // widget may hold the button whose click led here.
  retire(side_->takeWidget());
  side_->setWidget(inner);
  // Set last, because the new content starts at the top. If the bar has become shorter, the scroll
  // bar limits the value to its new range.
  side_->verticalScrollBar()->setValue(scrolled);
}

// --- Bottom bar ---

void HotelSystemScreen::rebuildBottomBar() {
  if (wide()) return;
  const QStringList items = HsSections::bottomItems();
  const qsizetype at = items.indexOf(section_);
  // A section without a place of its own in the bar marks "more". Such a section is not found in
  // the items, so indexOf() gives -1 and the marked id becomes "more" in place of the section's
  // own.
  const QString marked = at >= 0 ? section_ : QStringLiteral("more");
  auto *bar = new QWidget(frame_);
  bar->setObjectName(QStringLiteral("bottomBar"));
  bar->setAttribute(Qt::WA_StyledBackground, true);
  bar->setStyleSheet(QStringLiteral("QWidget#bottomBar{background:white;border-top:1px solid %1;}")
                         .arg(HsC::line.name()));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 4, 6, 6);
  row->setSpacing(4);
  for (const QString &id : items) {
    const PageInfo *p = PageRegistry::global().find(id);
    const bool current = id == marked;
    auto *item = new LaidOutButton;
    item->setObjectName(QStringLiteral("bottom_") + id);
    item->setProperty("current", current);
    item->setCursor(Qt::PointingHandCursor);
    item->setFlat(true);
    item->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:12px;}")
                            .arg(current ? HsC::soft.name() : QStringLiteral("transparent")));
    auto *col = new QVBoxLayout(item);
    col->setContentsMargins(4, 6, 4, 6);
    col->setSpacing(2);
    auto *top = new QHBoxLayout;
    // Equal stretches on both sides keep the icon centred, together with its badge when there is
    // one.
    top->addStretch(1);
    auto *icon = new QLabel(HsSections::iconOf(id));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setFixedHeight(26);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size:18px;"));
    top->addWidget(icon);
    if (id == QLatin1String("res") && controller_->zvPendingCount() >= 1)
      top->addWidget(countBadge(controller_->zvPendingCount()));
    top->addStretch(1);
    col->addLayout(top);
    // An id the registry does not know is shown as its own label.
    auto *label = new Text(p ? p->bottomLabel : id);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:12px;font-weight:%2;")
                             .arg(current ? HsC::blue.name() : HsC::muted.name())
                             .arg(current ? 800 : 600));
    col->addWidget(label);
    connect(item, &QPushButton::clicked, this, [this, id] { setSection(id, true); });
    // The same stretch for each item shares the bar's width out evenly.
    row->addWidget(item, 1);
  }
  auto *layout = static_cast<QVBoxLayout *>(frame_->layout());
  // replaceWidget() returns the old widget's layout item, which is the caller's to delete; the old
  // bar itself is not deleted with it and is retired next. bottom_ must already be in the frame's
  // layout, as the new bar takes over its exact place there.
  delete layout->replaceWidget(bottom_, bar);
  retire(bottom_);
  bottom_ = bar;
  bottom_->setVisible(!wide());
}

// --- Body ---

QWidget *HotelSystemScreen::refusalCard() {
  return hsv::card(
      {hsv::heading(QStringLiteral("🔒 غير متاح لدورك")),
       hsv::note(QStringLiteral("ليست لديك صلاحية فتح هذه الصفحة. راجع مدير الفندق إن احتجتها."))});
}

QWidget *HotelSystemScreen::emptyCard() {
  return hsv::card(
      {hsv::heading(QStringLiteral("لا توجد صفحات متاحة لدورك")),
       hsv::note(QStringLiteral("لا يحتوي هذا الإصدار من البرنامج على صفحات يفتحها دورك."))});
}

// Used by rebuildContent() above a listed page in the narrow layout, for sections that the bottom
// bar does not hold.
QWidget *HotelSystemScreen::moreButton() {
  auto *b = HsStyle::button(QStringLiteral("المزيد  ←"), HsStyle::Button::Text);
  b->setObjectName(QStringLiteral("moreButton"));
  connect(b, &QPushButton::clicked, this, [this] { setSection(QStringLiteral("more")); });
  return b;
}

QWidget *HotelSystemScreen::morePage() {
  const HsController &c = *controller_;
  auto *card = new Card(nullptr, 14, QMargins(8, 8, 8, 8), 2);
  card->setObjectName(QStringLiteral("card"));
  for (const QString &id : HsSections::moreRows(c)) {
    // A row ends in its badge or, without one, in an arrow; it does not show both.
    QWidget *end = sideBadge(id);
    if (!end) {
      auto *arrow = new QLabel(QStringLiteral("›"));
      arrow->setStyleSheet(QStringLiteral("color:%1;font-size:16px;").arg(HsC::muted.name()));
      end = arrow;
    }
    // The group is looked up only for the tile's colour. If several groups list the id, the last
    // one wins; if none does, the empty key gives accentOf()'s blue.
    QString group;
    for (const HsSideGroup &g : HsSections::sideGroups())
      if (g.ids.contains(id)) group = g.key;
    auto *row = tapRow(
        {iconTile(HsSections::iconOf(id), accentOf(group)), rowLabel(sideLabelOf(id), false),
         nullptr, end},
        false, [this, id] { setSection(id); }, 10);
    row->setObjectName(QStringLiteral("more_") + id);
    card->column()->addWidget(row);
  }
  // This row calls closeScreen() directly, while the lock button in the header and the sign-out
  // row of the side bar go through leave().
  auto *lock = tapRow(
      {iconTile(QStringLiteral("🔒"), HsC::red),
       rowLabel(QStringLiteral("قفل / تبديل المستخدم"), false), nullptr},
      false, [this] { closeScreen(); }, 10);
  lock->setObjectName(QStringLiteral("moreLock"));
  card->column()->addWidget(lock);
  return card;
}

QWidget *HotelSystemScreen::makeSection(bool wideNow, bool &inList) {
  const HsController &c = *controller_;
  // inList tells the caller whether to wrap the result in a scroll area. It starts as true, which
  // holds for the more page and for both cards; only a page that was really made can change it.
  inList = true;
  // Handled before the checks, since this page is built here and not by the registry.
  if (section_ == QLatin1String("more")) return morePage();
  // Nothing this user may open is built yet.
  if (!HsSections::offered(section_) || !HsSections::landing(c)) return emptyCard();
  // Asked after the test for an offered section, so a refusal is shown only for a page that exists
  // but is closed to this user.
  if (!c.canPage(section_)) return refusalCard();

  PageContext ctx;
  ctx.providerId = providerId_;
  ctx.hotelName = hotelName_;
  ctx.embedded = true;
  ctx.wide = wideNow;
  ctx.desk = this;
  // The page keeps these callbacks and may call them late. Through the QPointer such a call does
  // nothing once the screen is gone.
  QPointer<HotelSystemScreen> self = this;
  // Only the narrow layout sets a way back, to the more page; in the wide one the side bar stays
  // at hand.
  if (!wideNow)
    ctx.back = [self] {
      if (self) self->setSection(QStringLiteral("more"));
    };
  ctx.open = [self](const QString &id) {
    if (self) self->openSection(id);
  };
  QWidget *page = PageRegistry::global().make(section_, ctx);
  // The registry may still return null, and the empty card takes the page's place, with inList
  // left true.
  if (!page) return emptyCard();
  const bool guarded = section_ == QLatin1String("board") || section_ == QLatin1String("res");
  // For anyone but the owner these two pages are wrapped in the gate, which is returned in the
  // page's stead. inList goes by the section's id, so the wrapping does not affect it.
  if (guarded && !c.access.isOwner) page = new DeskGate(providerId_, page);
  const bool ownerHome = section_ == QLatin1String("home") && c.access.isOwner;
  // For example, "home" is listed for a receptionist but not for the owner, and "board" is listed
  // in the narrow layout but not in the wide one. A page that is not listed gets the content area
  // directly, with no outer scrolling.
  inList = (kListViews.contains(section_) && !ownerHome) ||
           (section_ == QLatin1String("board") && !wideNow);
  return page;
}

void HotelSystemScreen::rebuildContent() {
  const HsController &c = *controller_;
  const bool w = wide();
  // The key holds what decides which page is made. For "res" in the wide layout, offered and
  // allowed, for someone who is not the owner, it is "res|w|oa-". Anything else that should cause
  // a new page has to be added to it.
  QString key = section_ + QLatin1Char('|') + (w ? "w" : "n") + QLatin1Char('|') +
                (HsSections::offered(section_) ? "o" : "-") + (c.canPage(section_) ? "a" : "-") +
                (c.access.isOwner ? "O" : "-");
  // The more page is built once from its rows and badges and does not follow the controller by
  // itself, so these go into the key: a count that goes from 1 to 2 makes the page again.
  if (section_ == QLatin1String("more"))
    key += HsSections::moreRows(c).join(QLatin1Char(',')) + QString::number(c.zvPendingCount()) +
           (contractAttention_ ? "!" : "");
  // With the same key the page stays, and with it its scroll position and anything typed into it.
  // The test of content_ lets a page be made when there is none.
  if (key == contentKey_ && content_) return;
  contentKey_ = key;

  bool inList = true;
  QWidget *view = makeSection(w, inList);
  QWidget *shown = view;
  if (inList) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sectionList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#sectionList{background:transparent;}"));
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("listInner"));
    inner->setStyleSheet(QStringLiteral("QWidget#listInner{background:%1;}").arg(HsC::bg.name()));
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 12, 12, 40);
    col->setSpacing(12);
    if (!w && !HsSections::bottomIds().contains(section_))
      col->addWidget(moreButton(), 0, Qt::AlignLeading);
    col->addWidget(view);
    // A short page stays at the top instead of being spread over the height.
    col->addStretch(1);
    scroll->setWidget(inner);
    shown = scroll;
  }
  // The new view is complete before the old one is retired. The old one may hold the button that
  // asked for the change, such as a row of the more page, so it must outlive this call.
  retire(content_);
  content_ = shown;
  contentColumn_->addWidget(shown);
  fitContent();
}
