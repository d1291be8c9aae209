/*
 * Shows an outlet's items grouped by category and lets the user add, edit, price, delete and
 * import them. load() fetches the list into items_, and rebuild() draws the whole body from the
 * state held here: loading_, error_, items_, chosen_, busy_ and typedPrices_. Actions are
 * coroutines that call the service, load again and redraw, rather than patching single rows. busy_
 * disables or empties the row and tool buttons during a save or import, so a change to it needs a
 * rebuild() to be seen. The view can be destroyed during a wait, so members are touched afterwards
 * only once a QPointer has been checked.
 */
#include "features/outlets/screens/outlet_items_view.h"

#include "core/ui/dialogs.h"
#include "core/ui/flow_layout.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/outlets/screens/outlet_view_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Stands in for an item that has no emoji of its own; it is only drawn, never written into the
// item.
const QString kNoEmoji = u"🍽️"_s;

QWidget *textCard(const QString &text) {
  auto *t = new Text(text);
  t->setWordWrap(true);
  t->setAlignment(Qt::AlignCenter);
  return oCard(t);
}

QToolButton *iconButton(const QString &glyph, const QString &tip, const QString &color) {
  auto *b = new QToolButton;
  b->setText(glyph);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  HsStyle::sheet(b, u"QToolButton{border:1px solid #DDE4F5;border-radius:8px;background:#FFFFFF;"
                    "color:%1;font-size:11pt;min-width:30px;min-height:28px;}"
                    "QToolButton:disabled{color:#B8C0D4;}"_s.arg(color));
  return b;
}

} // namespace

OutletItemsView::OutletItemsView(HOutlet outlet, QWidget *parent)
    : QWidget(parent), outlet_(std::move(outlet)) {
  setObjectName(u"outletItems"_s);
  setLayoutDirection(Qt::RightToLeft);
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  // Draws a body before the request starts, so the view is not blank while load() waits. The task
  // is not awaited here; load() catches service failures itself and shows them as the error card.
  rebuild();
  load();
}

// Categories are not stored separately but derived from the items, in order of first appearance:
// items in A, B, A give A, B. A category therefore disappears from the view with its last item.
QStringList OutletItemsView::categories() const {
  QStringList out;
  for (const HOItem &i : items_)
    if (!out.contains(i.category)) out << i.category;
  return out;
}

// Replaces items_ only when the request succeeds. On failure the old list stays in memory, but
// rebuild() shows the error card instead until a later load clears error_. It does not touch
// busy_, so a caller that set it must clear it and rebuild once more.
QCoro::Task<void> OutletItemsView::load() {
  QPointer<OutletItemsView> self(this);
  // The copy lives in the coroutine, so the argument stays valid even if the view is destroyed
  // during the wait.
  const QString id = outlet_.id;
  try {
    QList<HOItem> loaded = co_await HotelOutletService::items(id);
    if (!self) co_return;
    items_ = std::move(loaded);
    loading_ = false;
    error_.reset();
    // The chosen category may have lost its last item. Without this reset the list would be
    // filtered by a category that no longer has a chip, and no rows would show.
    if (chosen_ && !categories().contains(*chosen_)) chosen_.reset();
  } catch (...) {
    if (!self) co_return;
    loading_ = false;
    error_ = HotelOutletService::err(std::current_exception());
  }
  rebuild();
}

void OutletItemsView::choose(std::optional<QString> category) {
  chosen_ = std::move(category);
  rebuild();
}

// Draws one of three states: loading comes first, then an error, then the list. The tools and
// chips are added even when there are no items, because adding an item or importing a menu starts
// from them.
void OutletItemsView::rebuild() {
  QVBoxLayout *col = outlet_parts::freshBody(this, root_, body_, 10);
  if (loading_) {
    col->addWidget(outlet_parts::busyBar(160), 0, Qt::AlignHCenter);
  } else if (error_) {
    col->addWidget(outlet_parts::errorCard(*error_));
  } else {
    col->addWidget(toolRow());
    col->addWidget(chipRow());
    if (items_.isEmpty())
      col->addWidget(textCard(u"لا توجد أصناف بعد. استخدم «＋ قائمة جاهزة» أو «إضافة صنف»."_s));
    // With a category chosen, its title carries the count and the delete button. With none chosen,
    // each group gets a plain heading in the loop below instead.
    if (chosen_) {
      int n = 0;
      // Each comparison adds 0 or 1, so this counts the items of the chosen category, including
      // those that are not active.
      for (const HOItem &i : items_) n += i.category == *chosen_;
      auto *row = new QHBoxLayout;
      auto *title = new Text(*chosen_ + u" ("_s + QString::number(n) + u")"_s);
      HsStyle::sheet(title, u"font-weight:700;font-size:12pt;color:#14213D;"_s);
      row->addWidget(title);
      row->addStretch(1);
      // The button keeps its own copy of the name, since chosen_ can change or be reset before the
      // handler runs.
      const QString cat = *chosen_;
      QPushButton *del = oBtn(u"حذف هذا التصنيف"_s,
                              busy_ ? std::function<void()>() : [this, cat] { deleteCategory(cat); },
                              {.danger = true, .icon = QIcon::fromTheme(u"edit-delete"_s)});
      del->setObjectName(u"deleteCategory"_s);
      row->addWidget(del);
      col->addLayout(row);
    }
    for (const QString &cat : categories()) {
      if (chosen_ && cat != *chosen_) continue;
      if (!chosen_) {
        auto *heading = new Text(cat);
        heading->setObjectName(u"categoryHeading"_s);
        HsStyle::sheet(heading, u"font-weight:700;color:#6B7794;margin-top:4px;"_s);
        col->addWidget(heading);
      }
      // The rows' cards keep their own gap.
      auto *group = new QVBoxLayout;
      group->setSpacing(0);
      for (const HOItem &i : items_)
        if (i.category == cat) group->addWidget(itemRow(i));
      col->addLayout(group);
    }
  }
  col->addStretch(1);
}

QWidget *OutletItemsView::toolRow() {
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  QPushButton *add = oBtn(isItems() ? u"إضافة صنف"_s : u"إضافة خدمة"_s,
                          busy_ ? std::function<void()>() : [this] { editDialog(std::nullopt); },
                          {.primary = true, .icon = QIcon::fromTheme(u"list-add"_s)});
  add->setObjectName(u"addItem"_s);
  h->addWidget(add);
  // A price of zero or less means that no price has been set yet. Items priced 0, 1500 and 0 give
  // a count of 2, and the tag is left out when the count is 0. itemRow() and the chips' dots use
  // the same test, so the three must change together.
  int unpriced = 0;
  for (const HOItem &i : items_) unpriced += i.price <= 0;
  if (unpriced > 0) {
    QLabel *warn = oTag(QString::number(unpriced) + u" بلا سعر (لا تظهر في البيع)"_s,
                        QColor::fromRgba(0xFFFFF4E0), QColor::fromRgba(0xFF8A4B00));
    warn->setObjectName(u"unpricedTag"_s);
    h->addWidget(warn);
  }
  if (busy_) h->addWidget(outlet_parts::busyBar(60));
  h->addStretch(1);
  return row;
}

// A button whose content is a layout of labels, because the dot, the name and the count are styled
// separately. The action is run on each click.
QWidget *OutletItemsView::categoryChip(const QString &label, int count, bool selected,
                                       bool unpriced, std::function<void()> action) {
  auto *chip = new QPushButton;
  chip->setCursor(Qt::PointingHandCursor);
  chip->setProperty("selected", selected);
  HsStyle::sheet(chip, selected ? u"QPushButton{background:#0B1F5C;border:1px solid #0B1F5C;"
                                  "border-radius:12px;}"_s
                                : u"QPushButton{background:#FFFFFF;border:1px solid #DDE4F5;"
                                  "border-radius:12px;}"_s);
  auto *h = new QHBoxLayout(chip);
  h->setContentsMargins(12, 5, 8, 5);
  h->setSpacing(6);
  if (unpriced) {
    auto *dot = new QLabel;
    dot->setObjectName(u"unpricedDot"_s);
    dot->setFixedSize(8, 8);
    HsStyle::sheet(dot, u"background:#F59E0B;border-radius:4px;"_s);
    h->addWidget(dot);
  }
  auto *text = new Text(label);
  HsStyle::sheet(text, selected ? u"color:#FFFFFF;font-weight:700;"_s
                                : u"color:#14213D;font-weight:600;"_s);
  h->addWidget(text);
  auto *badge = new QLabel(QString::number(count));
  badge->setAlignment(Qt::AlignCenter);
  HsStyle::sheet(badge, selected ? u"background:rgba(255,255,255,0.22);color:#FFFFFF;"
                                   "border-radius:8px;padding:0 6px;font-size:8.5pt;"_s
                                 : u"background:#EEF2FB;color:#6B7794;border-radius:8px;"
                                   "padding:0 6px;font-size:8.5pt;"_s);
  h->addWidget(badge);
  // The labels lie on top of the button and would otherwise be the target of the mouse, so events
  // are passed through them to the chip.
  for (QLabel *l : chip->findChildren<QLabel *>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  // QPushButton works out its size hint from its own text and icon, which are empty here, and
  // ignores the layout inside it. Without this minimum the fixed size policy would cut off the
  // labels.
  chip->setMinimumSize(h->sizeHint());
  chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(chip, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  return chip;
}

// One chip for all items, then one for each category, and the ready menu button for an outlet that
// sells items. The chip for all items gets no dot, since the tool row already shows the total
// without a price.
QWidget *OutletItemsView::chipRow() {
  auto *strip = new QWidget;
  strip->setObjectName(u"categoryChips"_s);
  auto *h = new QHBoxLayout(strip);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  h->addWidget(categoryChip(u"الكل"_s, int(items_.size()), !chosen_, false,
                            [this] { choose(std::nullopt); }));
  for (const QString &cat : categories()) {
    int n = 0;
    bool unpriced = false;
    for (const HOItem &i : items_)
      if (i.category == cat) {
        ++n;
        unpriced = unpriced || i.price <= 0;
      }
    h->addWidget(categoryChip(cat, n, chosen_ && *chosen_ == cat, unpriced,
                              [this, cat] { choose(cat); }));
  }
  if (isItems()) {
    auto *menu = new QPushButton(u"＋ قائمة جاهزة"_s);
    menu->setObjectName(u"menuTemplate"_s);
    menu->setCursor(Qt::PointingHandCursor);
    menu->setEnabled(!busy_);
    HsStyle::sheet(menu, u"QPushButton{background:transparent;border:1px dashed #B8C0D4;"
                         "border-radius:12px;color:#6B7794;padding:5px 12px;}"_s);
    connect(menu, &QPushButton::clicked, this, [this] { importMenu(); });
    h->addWidget(menu);
  }
  h->addStretch(1);
  auto *scroll = new QScrollArea;
  scroll->setWidget(strip);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The height includes room for the horizontal scroll bar, so the chips are not covered when
  // there are too many for the width and the bar appears.
  scroll->setFixedHeight(strip->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
  HsStyle::sheet(scroll, u"QScrollArea{background:transparent;}"_s);
  strip->setAutoFillBackground(false);
  return scroll;
}

// Builds one item's card. A priced item shows its price, while an unpriced one gets a field to
// type it in place. The handlers capture a copy of the item rather than a reference into items_,
// because load() replaces that list.
QWidget *OutletItemsView::itemRow(const HOItem &item) {
  auto *row = new QWidget;
  row->setObjectName(u"itemRow"_s);
  row->setProperty("item", item.id);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto *emoji = new QLabel(item.emoji.value_or(kNoEmoji));
  HsStyle::sheet(emoji, u"font-size:16pt;"_s);
  h->addWidget(emoji);
  auto *name = new Text(item.name + (item.active ? QString() : u"  (موقوف)"_s));
  name->setObjectName(u"itemName"_s);
  name->setWordWrap(true);
  HsStyle::sheet(name, item.active ? u"font-weight:600;color:#14213D;"_s
                                   : u"font-weight:600;color:#9AA3B8;"_s);
  h->addWidget(name, 1);
  if (item.price > 0) {
    auto *price = new QLabel(oMoney(item.price));
    price->setObjectName(u"itemPrice"_s);
    HsStyle::sheet(price, u"font-weight:700;color:#14213D;"_s);
    h->addWidget(price);
  } else {
    // The field is filled from typedPrices_ because rebuild() makes the rows again, and half-typed
    // prices in other rows would be lost when one row is saved. The text is kept by item id, and
    // reloadSaved() drops it once that item has been saved.
    auto *field = new QLineEdit(typedPrices_.value(item.id));
    field->setObjectName(u"quickPrice"_s);
    field->setPlaceholderText(u"السعر"_s);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setFixedWidth(90);
    const QString id = item.id;
    connect(field, &QLineEdit::textEdited, this, [this, id](const QString &t) { typedPrices_[id] = t; });
    connect(field, &QLineEdit::returnPressed, this, [this, item] { quickPrice(item); });
    h->addWidget(field);
    QToolButton *ok = iconButton(u"✓"_s, u"حفظ السعر"_s, u"#16A34A"_s);
    ok->setObjectName(u"quickPriceOk"_s);
    ok->setEnabled(!busy_);
    connect(ok, &QToolButton::clicked, this, [this, item] { quickPrice(item); });
    h->addWidget(ok);
  }
  QToolButton *edit = iconButton(u"✎"_s, u"تعديل"_s, u"#1E4FD8"_s);
  edit->setObjectName(u"editItem"_s);
  edit->setEnabled(!busy_);
  connect(edit, &QToolButton::clicked, this, [this, item] { editDialog(item); });
  h->addWidget(edit);
  QToolButton *del = iconButton(u"🗑"_s, u"حذف"_s, u"#DC2626"_s);
  del->setObjectName(u"deleteItem"_s);
  del->setEnabled(!busy_);
  connect(del, &QToolButton::clicked, this, [this, item] { deleteItem(item); });
  h->addWidget(del);
  return oCard(row, kOLine, {10, 6, 10, 6});
}

// Saves an item with a new price and no other change, as the empty change passed to completeItem()
// shows. On failure the typed text is still in typedPrices_, so the redrawn row offers it again.
// On success busy_ stays set and reloadSaved() clears it after the reload.
QCoro::Task<void> OutletItemsView::save(HOItem item, qint64 price) {
  QPointer<OutletItemsView> self(this);
  busy_ = true;
  rebuild();
  try {
    const QString outletId = outlet_.id;
    const HotelOutletService::ItemEdit edit = outlet::completeItem(item, price, {});
    co_await HotelOutletService::saveItem(outletId, edit);
  } catch (...) {
    if (!self) co_return;
    oToast(this, HotelOutletService::err(std::current_exception()));
    busy_ = false;
    rebuild();
    co_return;
  }
  if (self) co_await reloadSaved(item);
}

// Reads the price from typedPrices_, not from the field, and both Enter and the tick button lead
// here. Enter still works while the buttons are disabled, so busy_ is tested first to keep a
// second save from starting. Blank text, text that does not parse and amounts of zero or less are
// refused with a message.
QCoro::Task<void> OutletItemsView::quickPrice(HOItem item) {
  if (busy_) co_return;
  const std::optional<Money> m = Money::parse(typedPrices_.value(item.id).trimmed());
  if (typedPrices_.value(item.id).trimmed().isEmpty() || !m || m->millis() <= 0) {
    oToast(this, u"اكتب سعرًا صحيحًا"_s);
    co_return;
  }
  co_await save(item, m->millis());
}

// Adds an item when none is passed and edits the given one otherwise. The request is sent from the
// dialog's submit handler, so the view becomes busy only after the dialog has been confirmed, for
// the reload.
QCoro::Task<void> OutletItemsView::editDialog(std::optional<HOItem> item) {
  QPointer<OutletItemsView> self(this);
  const QStringList cats = categories();
  const QString title = item ? u"تعديل"_s : (isItems() ? u"صنف جديد"_s : u"خدمة جديدة"_s);
  auto *dialog = new FormDialog(title, this, 380);
  dialog->setObjectName(u"itemDialog"_s);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QLineEdit *name = dialog->addLine(u"name"_s, u"الاسم"_s, false, item ? item->name : QString());
  QLineEdit *category = dialog->addLine(u"category"_s, u"التصنيف"_s, false,
                                        item ? item->category : cats.value(0));
  if (!cats.isEmpty()) {
    auto *chips = new QWidget;
    chips->setObjectName(u"categoryChoices"_s);
    new FlowLayout(chips, 6, 6);
    // Clicking a chip sets the category text, and that change runs this again to mark the matching
    // chip. The old chips go through deleteLater() because the clicked one is still inside its own
    // signal at that moment.
    const auto fill = [chips, category, cats] {
      while (QLayoutItem *it = chips->layout()->takeAt(0)) {
        if (QWidget *w = it->widget()) w->deleteLater();
        delete it;
      }
      for (const QString &c : cats)
        chips->layout()->addWidget(
            oChip(c, category->text() == c, [category, c] { category->setText(c); }));
    };
    fill();
    connect(category, &QLineEdit::textChanged, chips, fill);
    dialog->body()->addWidget(chips);
  }
  QLineEdit *emoji = dialog->addLine(u"emoji"_s, u"رمز تعبيري (اختياري)"_s, false,
                                     item ? item->emoji.value_or(QString()) : QString());
  // An item without a price opens with an empty field rather than a zero.
  QLineEdit *price = dialog->addLine(
      u"price"_s, u"السعر ("_s + HotelProfile::currencySymbol() + u")"_s, true,
      item && item->price >= 1 ? Money::fromMillis(item->price).entry() : QString());
  // Stays null for an outlet that sells items. The submit handler tests it and then leaves the
  // duration out of the change.
  QLineEdit *duration = nullptr;
  if (!isItems())
    duration = dialog->addLine(u"duration"_s, u"المدة بالدقائق"_s, true,
                               item && item->duration ? QString::number(*item->duration)
                                                      : QString());
  auto *active = new QCheckBox(u"متاح للبيع"_s);
  active->setObjectName(u"active"_s);
  active->setChecked(item ? item->active : true);
  HsStyle::sheet(active, u"QCheckBox{font-weight:700;color:#14213D;spacing:8px;}"_s);
  dialog->body()->addWidget(active);
  dialog->setButtons(u"إلغاء"_s, u"حفظ"_s);
  dialog->setCheck([name, category, price] {
    return outlet::checkItem({name->text(), category->text(), price->text()});
  });
  const QString outletId = outlet_.id;
  // The handler captures the outlet id and the fields but not the view, so sending the change does
  // not depend on the view still being there.
  dialog->setSubmit(
      [item, outletId, name, category, emoji, price, duration, active]() -> QCoro::Task<void> {
        outlet::ItemChange c;
        c.category = category->text().trimmed();
        c.name = name->text().trimmed();
        const QString e = emoji->text().trimmed();
        c.emoji = e.isEmpty() ? std::nullopt : std::optional<QString>(e);
        if (duration) c.duration = outlet::typedMinutes(duration->text());
        c.active = active->isChecked();
        const qint64 p = Money::parse(price->text().trimmed()).value_or(Money()).millis();
        const HotelOutletService::ItemEdit edit = outlet::completeItem(item, p, c);
        co_await HotelOutletService::saveItem(outletId, edit);
      },
      &HotelOutletService::err);
  const std::optional<bool> ok = co_await dialog->ask();
  if (!self || !ok || !*ok) co_return;
  // Set before reloadSaved(), whose first rebuild() then draws the disabled buttons and whose end
  // clears it again.
  busy_ = true;
  co_await reloadSaved(item);
}

// The common end of a quick price and of the dialog, called with busy_ already set. The rebuild
// after load() is needed because load() draws its rows while busy_ is still true, which leaves
// their buttons disabled.
QCoro::Task<void> OutletItemsView::reloadSaved(std::optional<HOItem> item) {
  QPointer<OutletItemsView> self(this);
  // The row's price field is made anew from the saved price.
  if (item) typedPrices_.remove(item->id);
  rebuild();
  co_await load();
  if (!self) co_return;
  oToast(this, u"تم الحفظ"_s);
  busy_ = false;
  rebuild();
}

// Nothing is sent unless the user confirms. The item is taken by value, so its name and id last
// through the waits even when the list is replaced.
QCoro::Task<void> OutletItemsView::deleteItem(HOItem item) {
  QPointer<OutletItemsView> self(this);
  const bool yes = co_await Dialogs::confirm(
      this, u"حذف الصنف"_s,
      u"سيُخفى «"_s + item.name + u"» من القائمة. الإيصالات السابقة لا تتأثر."_s, u"حذف"_s, true,
      u"رجوع"_s);
  if (!self || !yes) co_return;
  try {
    const QString id = item.id;
    co_await HotelOutletService::deleteItem(id);
    if (!self) co_return;
    co_await load();
  } catch (...) {
    if (self) oToast(this, HotelOutletService::err(std::current_exception()));
  }
}

// The number in the question is counted from the loaded items, while the one in the closing
// message is what the service returned, so the two can differ if the list changed in between.
QCoro::Task<void> OutletItemsView::deleteCategory(QString category) {
  QPointer<OutletItemsView> self(this);
  int count = 0;
  for (const HOItem &i : items_) count += i.category == category;
  const bool yes = co_await Dialogs::confirm(
      this, u"حذف تصنيف «"_s + category + u"»"_s,
      u"سيُخفى التصنيف بكل أصنافه ("_s + QString::number(count) +
          u") من القائمة وشاشة البيع. الإيصالات السابقة لا تتأثر."_s,
      u"حذف التصنيف وأصنافه"_s, true, u"رجوع"_s);
  // busy_ is tested after the question, not before it, because another action may have started
  // while the question was open.
  if (!self || !yes || busy_) co_return;
  busy_ = true;
  rebuild();
  try {
    const QString id = outlet_.id;
    const qint64 n = co_await HotelOutletService::deleteCategory(id, category);
    if (!self) co_return;
    // Cleared before the reload, so the redraw shows all categories instead of the one just
    // deleted. If the request fails this line is not reached and the category stays chosen.
    chosen_.reset();
    co_await load();
    if (!self) co_return;
    oToast(this, u"حُذف تصنيف «"_s + category + u"» ("_s + QString::number(n) + u")"_s);
  } catch (...) {
    if (self) oToast(this, HotelOutletService::err(std::current_exception()));
  }
  if (!self) co_return;
  busy_ = false;
  rebuild();
}

// Offers the categories of the ready menu, all ticked at first, and sends the ticked ones. Only an
// outlet that sells items can use it, and not while another action is running.
QCoro::Task<void> OutletItemsView::importMenu() {
  if (busy_ || !isItems()) co_return;
  QPointer<OutletItemsView> self(this);
  const QList<HotelOutletService::MenuCategory> &menu = outlet::menuTemplate();
  auto *dialog = new FormDialog(u"استيراد القائمة الجاهزة"_s, this, 440);
  dialog->setObjectName(u"menuDialog"_s);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->addNote(
      u"اختر التصنيفات التي تريدها فقط. تُضاف أصنافها بأسمائها وأوصافها وبلا أسعار؛ اكتب السعر لكل صنف بعد الاستيراد وعندها يظهر في شاشة البيع. الأصناف الموجودة بنفس الاسم لا تتكرر، ويمكنك حذف أي تصنيف كاملًا لاحقًا من تبويبات التصنيفات."_s);
  QList<QCheckBox *> boxes;
  for (const HotelOutletService::MenuCategory &c : menu) {
    auto *box = new QCheckBox(c.category + u" ("_s + QString::number(c.items.size()) + u")"_s);
    box->setObjectName(u"menuCategory"_s);
    box->setChecked(true);
    HsStyle::sheet(box, u"QCheckBox{font-weight:700;color:#14213D;}"_s);
    dialog->body()->addWidget(box);
    QLabel *sample = oSmall(outlet::menuSample(c));
    sample->setWordWrap(true);
    sample->setContentsMargins(26, 0, 0, 6);
    dialog->body()->addWidget(sample);
    boxes << box;
  }
  dialog->setButtons(u"إلغاء"_s, u"استيراد"_s);
  // Importing nothing is prevented by disabling the confirm button once the last box is unticked.
  // The boxes start ticked, so the button needs no first update.
  const auto anyTicked = [boxes] {
    return std::any_of(boxes.cbegin(), boxes.cend(), [](QCheckBox *b) { return b->isChecked(); });
  };
  for (QCheckBox *b : boxes)
    connect(b, &QCheckBox::toggled, dialog,
            [dialog, anyTicked] { dialog->confirmButton()->setEnabled(anyTicked()); });
  // Shared between the submit handler, which writes the number, and this coroutine, which reads it
  // after the dialog has closed and may have been deleted.
  auto added = std::make_shared<qint64>(0);
  const QString outletId = outlet_.id;
  dialog->setSubmit(
      [boxes, added, outletId]() -> QCoro::Task<void> {
        QList<HotelOutletService::MenuCategory> chosen;
        // Box i stands for category i of the template, because the boxes were added in its order,
        // one for each category. Skipping or sorting categories above would send the wrong ones
        // here.
        for (int i = 0; i < boxes.size(); ++i)
          if (boxes.at(i)->isChecked()) chosen << outlet::menuTemplate().at(i);
        *added = co_await HotelOutletService::importMenu(outletId, chosen);
      },
      &HotelOutletService::err);
  const std::optional<bool> ok = co_await dialog->ask();
  if (!self || !ok || !*ok) co_return;
  busy_ = true;
  rebuild();
  co_await load();
  if (!self) co_return;
  busy_ = false;
  rebuild();
  oToast(this, u"أُضيف "_s + QString::number(*added) + u" صنفًا. اكتب الأسعار لتظهر في البيع."_s);
}
