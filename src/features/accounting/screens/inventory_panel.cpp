/*
 * Shows a hotel's stock: totals, items, the recipes that tie menu items to stock, and the stock
 * moves. load() turns one backend reply into cached rows, and build() draws the cards from those
 * rows without asking the backend again. Each change follows the same path: a dialog is awaited,
 * its answer is copied into an Action that refers to nothing in the panel, and that is handed to
 * run(). The waits may outlast the panel, so a QPointer is tested before members are touched
 * again.
 */
#include "features/accounting/screens/inventory_panel.h"

#include "core/ui/card.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/books_sections.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

QString str(const Row &row, const char *key) {
  return bx::text(row.value(QLatin1String(key)));
}
// Reads a backend number out of a row; bx::num, used further down, reads a typed form field
// instead.
double num(const Row &row, const char *key) {
  return BooksExtra::n(row.value(QLatin1String(key)));
}
// Only a JSON true counts, so a row with the field missing or null is treated as stopped.
bool active(const Row &item) {
  return item.value(QStringLiteral("active")) == QJsonValue(true);
}
// Reaching the limit counts: 5 left with a limit of 5 is low, 6 is not. With a limit of 0 an item
// turns low when it runs out. A stopped item is never low.
bool low(const Row &item) {
  return active(item) && num(item, "qty") <= num(item, "reorder");
}

const QMap<QString, QString> &kindLabels() {
  static const QMap<QString, QString> labels{
      {QStringLiteral("receive"), QStringLiteral("استلام")},
      {QStringLiteral("sale"), QStringLiteral("بيع")},
      {QStringLiteral("sale_void"), QStringLiteral("إلغاء بيع")},
      {QStringLiteral("count"), QStringLiteral("جرد")},
      {QStringLiteral("waste"), QStringLiteral("هالك")},
      {QStringLiteral("opening"), QStringLiteral("افتتاحي")}};
  return labels;
}

// A stock item's recipe quantities in the order first met; a later line for
// the same item replaces the earlier quantity in place.
using Quantities = QList<std::pair<QString, double>>;

// No quantity removes the item, and does nothing if it was not listed. Ids stay unique this way:
// setting a to 2, b to 1 and a to 3 leaves a 3, b 1, in that order.
void setQty(Quantities &q, const QString &id, std::optional<double> qty) {
  for (qsizetype i = 0; i < q.size(); ++i)
    if (q[i].first == id) {
      if (qty)
        q[i].second = *qty;
      else
        q.removeAt(i);
      return;
    }
  if (qty) q.append({id, *qty});
}

} // namespace

// The first rebuild() finds nothing loaded and shows the spinner; the load then runs on after the
// constructor returns.
InventoryPanel::InventoryPanel(QString pid, QWidget *parent)
    : BxPanel(parent), pid_(std::move(pid)) {
  setObjectName(QStringLiteral("inventoryPanel"));
  rebuild();
  auto loading = load();
}

// Serves the first load, the retry and the refresh button. loaded_ is not reset here, so a refresh
// that fails leaves the earlier rows on screen; the failure fills the panel only if nothing was
// ever loaded.
QCoro::Task<void> InventoryPanel::load() {
  QPointer<InventoryPanel> self(this);
  QString failure;
  try {
    // A copy in the coroutine's own frame, which stays valid if the panel is destroyed during the
    // wait.
    const QString pid = pid_;
    const Row reply = co_await BooksExtra::inventory(pid);
    // The lists are unpacked into locals before any member changes. If one is malformed and
    // throws, the panel keeps its old, matching set of rows.
    const QList<Row> items = BooksExtra::list(reply.value(QStringLiteral("items")));
    const QList<Row> menu = BooksExtra::list(reply.value(QStringLiteral("menu")));
    const QList<Row> moves = BooksExtra::list(reply.value(QStringLiteral("moves")));
    const QList<Row> treasuries = BooksExtra::list(reply.value(QStringLiteral("treasuries")));
    if (!self) co_return;
    items_ = items;
    menu_ = menu;
    moves_ = moves;
    treasuries_ = treasuries;
    payable_ = reply.value(QStringLiteral("payable"));
    loaded_ = true;
    failure_.clear();
  } catch (...) {
    failure = bx::err(std::current_exception());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) failure_ = failure;
  rebuild();
}

// The id comes first, since that is the value receive() and paySupplier() send on; the name is its
// label.
BxChoices InventoryPanel::treasuries() const {
  BxChoices out;
  for (const Row &t : treasuries_)
    out.append({str(t, "id"), str(t, "name")});
  return out;
}

// Tells three states apart: nothing loaded and no failure is a spinner, nothing loaded with a
// failure is an error with a retry, and anything loaded is the full panel.
QWidget *InventoryPanel::build() {
  if (!loaded_) {
    if (failure_.isEmpty()) return bxSpinner();
    QPointer<InventoryPanel> self(this);
    return vk::loadError(failure_, [self] {
      if (self) auto loading = self->load();
    });
  }
  // Added up as whole millis rather than as doubles, so no binary fraction error builds up over a
  // long list.
  qint64 stock = 0;
  int lowCount = 0;
  for (const Row &item : items_) {
    stock += Money::fromUnits(num(item, "value")).millis();
    if (low(item)) ++lowCount;
  }
  QWidget *tiles = bxKpis({
      {QStringLiteral("kpiStock"), QStringLiteral("قيمة المخزون"), Money(stock).screen(), {}},
      {QStringLiteral("kpiLow"), QStringLiteral("أصناف عند حد الطلب أو أقل"),
       QString::number(lowCount), lowCount >= 1 ? HsC::red : QColor()},
      {QStringLiteral("kpiPayable"),
       QStringLiteral("مستحق للموردين"),
       Money::fromReplyOrZero(payable_).screen(),
       {}},
  });

  QPointer<InventoryPanel> self(this);
  // Read once per build and applied twice: while busy the three buttons get empty callbacks and
  // are disabled too.
  const bool idle = !busy();
  auto when = [idle](std::function<void()> f) { return idle ? f : std::function<void()>(); };
  auto *add = vk::btn(QStringLiteral("＋ صنف مخزني"), when([self] {
                        if (self) auto t = self->editItem(std::nullopt);
                      }));
  add->setObjectName(QStringLiteral("newItem"));
  vk::BtnLook outlined;
  outlined.outlined = true;
  auto *pay = vk::btn(QStringLiteral("سداد مورد"), when([self] {
                        if (self) auto t = self->paySupplier();
                      }),
                      outlined);
  pay->setObjectName(QStringLiteral("supplierPay"));
  auto *refresh = vk::btn(QStringLiteral("تحديث"), when([self] {
                            if (self) auto t = self->load();
                          }),
                          outlined);
  refresh->setObjectName(QStringLiteral("refresh"));
  for (QPushButton *b : {add, pay, refresh})
    b->setEnabled(idle);
  auto *buttons = new QWidget;
  buttons->setLayout(actionRow({add, pay, refresh}));
  buttons->layout()->setContentsMargins(0, 0, 0, 0);

  return bxColumn({tiles, buttons, itemsCard(), menuCard(), movesCard()}, 14);
}

QWidget *InventoryPanel::itemsCard() {
  QList<QWidget *> rows{vk::heading(QStringLiteral("الأصناف المخزنية"))};
  if (items_.isEmpty())
    rows << vk::note(QStringLiteral("لا توجد أصناف بعد. أضف المواد التي تشتريها للمطعم والكافي "
                                    "(لحوم، مشروبات، علب…)."));
  QPointer<InventoryPanel> self(this);
  for (qsizetype i = 0; i < items_.size(); ++i) {
    // The menu's actions capture this copy, so they do not depend on items_, which load()
    // replaces.
    const Row item = items_[i];
    if (i > 0) rows << bxRule();
    QString sub = QStringLiteral("الرصيد ") + str(item, "qty") + u' ' + str(item, "unit") +
                  QStringLiteral(" · التكلفة المتوسطة ") +
                  Money::fromReplyOrZero(item.value("avg_cost")).screen() +
                  QStringLiteral(" · القيمة ") +
                  Money::fromReplyOrZero(item.value("value")).screen();
    if (low(item)) sub += QStringLiteral(" · ⚠ عند حد الطلب");
    auto *menuBtn = new QToolButton;
    menuBtn->setObjectName(QStringLiteral("itemMenu"));
    menuBtn->setText(QStringLiteral("⋮"));
    menuBtn->setToolTip(QStringLiteral("إجراءات"));
    menuBtn->setPopupMode(QToolButton::InstantPopup);
    menuBtn->setAutoRaise(true);
    menuBtn->setStyleSheet(QStringLiteral("QToolButton{font-size:16px;padding:2px 8px;}"
                                          "QToolButton::menu-indicator{image:none;width:0;}"));
    // The menu is a child of the button, and the button is the context of each action's
    // connection, so both end with it.
    auto *menu = new QMenu(menuBtn);
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->addAction(QStringLiteral("استلام مشتريات"), menuBtn, [self, item] {
      if (self) auto t = self->receive(item);
    });
    menu->addAction(QStringLiteral("جرد فعلي"), menuBtn, [self, item] {
      if (self) auto t = self->adjust(item, QStringLiteral("count"));
    });
    menu->addAction(QStringLiteral("تسجيل هالك"), menuBtn, [self, item] {
      if (self) auto t = self->adjust(item, QStringLiteral("waste"));
    });
    menu->addAction(QStringLiteral("تعديل"), menuBtn, [self, item] {
      if (self) auto t = self->editItem(item);
    });
    menuBtn->setMenu(menu);
    QWidget *row = vk::row(
        vk::bold(str(item, "name") + (active(item) ? QString() : QStringLiteral(" (موقوف)"))), sub,
        menuBtn);
    row->setObjectName(QStringLiteral("item_") + str(item, "id"));
    rows << row;
  }
  return vk::card(rows);
}

QWidget *InventoryPanel::menuCard() {
  QList<QWidget *> rows{
      vk::heading(QStringLiteral("ربط أصناف القائمة بالمخزون")),
      vk::note(QStringLiteral("عند بيع صنف من نقاط البيع تُصرف مكوّناته تلقائيًا، وتُرحَّل تكلفتها: "
                              "مدين تكلفة البضاعة المباعة 5065، دائن المخزون 1070. وعند إلغاء "
                              "الإيصال تعود."))};
  if (menu_.isEmpty()) rows << vk::note(QStringLiteral("لا توجد أصناف في قوائم نقاط البيع."));
  // Built from all items, stopped ones included, so their recipe lines still show a name; an id
  // with no item shows as "?".
  QMap<QString, QString> names;
  for (const Row &item : items_)
    names.insert(str(item, "id"), str(item, "name"));
  QPointer<InventoryPanel> self(this);
  for (const Row &m : menu_) {
    QStringList parts;
    QList<Row> lines;
    // Parts that cannot be read as a list leave lines empty, so this one row shows as unlinked and
    // the rest of the card is still drawn.
    try {
      lines = BooksExtra::list(m.value(QStringLiteral("parts")));
    } catch (const FormatError &) {
    }
    for (const Row &line : lines)
      parts << names.value(str(line, "stock_item_id"), QStringLiteral("?")) +
                   QStringLiteral(" × ") + str(line, "qty");
    auto *row = new QPushButton;
    row->setObjectName(QStringLiteral("menu_") + str(m, "id"));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(54);
    row->setStyleSheet(QStringLiteral("QPushButton{text-align:right;border:none;padding:0;}"
                                      "QPushButton:hover{background:%1;}")
                           .arg(HsC::bg.name()));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    QLabel *title = vk::bold(str(m, "outlet") + QStringLiteral(" · ") + str(m, "name"));
    QLabel *recipe = parts.isEmpty() ? bxText(QStringLiteral("غير مربوط"), HsC::muted)
                                     : bxText(parts.join(QStringLiteral("، ")), HsC::green);
    recipe->setObjectName(QStringLiteral("recipe"));
    for (QLabel *l : {title, recipe}) {
      // The labels lie over the button; letting the mouse through them makes hover and clicks on
      // the text reach the button itself.
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      col->addWidget(l);
    }
    line->addLayout(col, 1);
    QLabel *chevron = bxText(QStringLiteral("›"), HsC::muted);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(chevron);
    row->setEnabled(!busy());
    // m is captured by value because the loop variable refers into menu_, which load() replaces.
    QObject::connect(row, &QPushButton::clicked, row, [self, m] {
      if (self) auto t = self->editRecipe(m);
    });
    rows << row;
  }
  return vk::card(rows);
}

// The moves become labels only while movesShown_ is set. Flipping it takes a rebuild but no new
// read, as load() fetches the moves either way.
QWidget *InventoryPanel::movesCard() {
  QPointer<InventoryPanel> self(this);
  vk::BtnLook look;
  look.outlined = true;
  look.small = true;
  auto *toggle = vk::btn(
      movesShown_ ? QStringLiteral("إخفاء") : QStringLiteral("عرض"),
      [self] {
        if (!self) return;
        self->movesShown_ = !self->movesShown_;
        self->rebuild();
      },
      look);
  toggle->setObjectName(QStringLiteral("movesToggle"));
  auto *head = new QWidget;
  auto *line = new QHBoxLayout(head);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(vk::heading(QStringLiteral("حركات المخزون")), 1);
  line->addWidget(toggle);
  QList<QWidget *> rows{head};
  if (movesShown_) {
    // Shows at most the first 80, in the order the backend sent them. std::min is given its type
    // because 80 is an int and size() is a qsizetype.
    for (qsizetype i = 0; i < std::min<qsizetype>(80, moves_.size()); ++i) {
      const Row &mv = moves_[i];
      const QString kind = str(mv, "kind");
      const QString day = hs::hotelDay(mv.value("at"));
      // An empty day falls back to bx::d(), and a kind missing from kindLabels() shows under its
      // backend name.
      QString text = (day.isEmpty() ? bx::d(mv.value("at")) : day) + QStringLiteral(" · ") +
                     kindLabels().value(kind, kind) + QStringLiteral(" · ") + str(mv, "item") +
                     QStringLiteral(" · ") + str(mv, "qty") + QStringLiteral(" × ") +
                     Money::fromReplyOrZero(mv.value("unit_cost")).screen() +
                     QStringLiteral(" = ") + Money::fromReplyOrZero(mv.value("value")).screen();
      if (mv.contains(QStringLiteral("supplier")) && !mv.value("supplier").isNull())
        text += QStringLiteral(" · ") + str(mv, "supplier");
      if (mv.contains(QStringLiteral("note")) && !mv.value("note").isNull())
        text += QStringLiteral(" · ") + str(mv, "note");
      QLabel *l = bxText(text);
      l->setObjectName(QStringLiteral("move"));
      rows << l;
    }
  }
  return vk::card(rows);
}

QCoro::Task<void> InventoryPanel::editItem(std::optional<Row> item) {
  QPointer<InventoryPanel> self(this);
  const QString unit = item ? str(*item, "unit") : QString();
  QList<BxField> fields{
      {QStringLiteral("name"), QStringLiteral("اسم الصنف"), false,
       item ? str(*item, "name") : QString()},
      {QStringLiteral("unit"), QStringLiteral("الوحدة (كغ، لتر، حبة…)"), false,
       unit.isEmpty() ? QStringLiteral("حبة") : unit},
      {QStringLiteral("cat"), QStringLiteral("التصنيف"), false,
       item ? str(*item, "category") : QString(), std::nullopt, true},
      {QStringLiteral("re"), QStringLiteral("حد إعادة الطلب"), true,
       item ? str(*item, "reorder") : QStringLiteral("0"), std::nullopt, true},
  };
  const QString title = item ? QStringLiteral("تعديل الصنف") : QStringLiteral("صنف مخزني جديد");
  const std::optional<BxForm> form = co_await bxForm(this, title, fields);
  if (!form || !self) co_return;
  const QString pid = pid_;
  // No id stands for a new item, an id for a change to that one.
  const std::optional<QString> id = item ? std::optional(str(*item, "id")) : std::nullopt;
  // An edit keeps a stopped item stopped.
  const bool keepActive = item ? active(*item) : true;
  const BxForm f = *form;
  // Captures values only, so the action can still run when the panel is gone.
  const Action action = [pid, id, f, keepActive] {
    return BooksExtra::saveItem(pid, id, f.value("name"), f.value("unit"), f.value("cat"),
                                bx::num(f, "re"), keepActive);
  };
  co_await run(action, QStringLiteral("تم الحفظ"));
}

// Sends the typed number unchanged together with its kind; no difference is worked out here. A 3
// means three units spoiled for "waste" and three units found in stock for "count".
QCoro::Task<void> InventoryPanel::adjust(Row item, QString kind) {
  QPointer<InventoryPanel> self(this);
  const bool waste = kind == QLatin1String("waste");
  const QString unit = str(item, "unit");
  const QList<BxField> fields{
      {QStringLiteral("qty"),
       (waste ? QStringLiteral("الكمية التالفة (") : QStringLiteral("الكمية الموجودة فعلًا (")) +
           unit + u')',
       true},
      {QStringLiteral("note"), waste ? QStringLiteral("سبب الهالك") : QStringLiteral("ملاحظة"),
       false, QString(), std::nullopt, !waste},
  };
  const QString title =
      (waste ? QStringLiteral("تسجيل هالك: ") : QStringLiteral("جرد فعلي: ")) + str(item, "name");
  // The balance quoted comes from the row as it was drawn, not from a fresh read.
  const QString note =
      QStringLiteral("الفرق يُسوّى بالتكلفة المتوسطة على حساب «هالك وفروقات جرد المخزون» 5066. "
                     "الرصيد في النظام الآن: ") +
      str(item, "qty") + u' ' + unit + u'.';
  const std::optional<BxForm> form = co_await bxForm(this, title, fields, note);
  if (!form || !self) co_return;
  const QString pid = pid_;
  const QString id = str(item, "id");
  const BxForm f = *form;
  const Action action = [pid, id, kind, f] {
    return BooksExtra::adjust(pid, id, kind, f.value("note"), bx::num(f, "qty"));
  };
  co_await run(action, QStringLiteral("تم التسجيل"));
}

QCoro::Task<void> InventoryPanel::receive(Row item) {
  QPointer<InventoryPanel> self(this);
  // Prefills the unit cost. An average of 0 leaves the field blank instead of suggesting a cost of
  // nothing.
  const double avg = num(item, "avg_cost");
  // The credit choice has an empty id, which sets it apart from the treasuries added after it.
  BxChoices pay{{QString(), QStringLiteral("آجل على المورد")}};
  pay << treasuries();
  const QList<BxField> fields{
      {QStringLiteral("qty"), QStringLiteral("الكمية (") + str(item, "unit") + u')', true},
      {QStringLiteral("cost"), QStringLiteral("تكلفة الوحدة"), true,
       avg > 0 ? Money::fromUnits(avg).backend() : QString()},
      {QStringLiteral("pay"), QStringLiteral("الدفع"), false, QString(), pay},
      {QStringLiteral("sup"), QStringLiteral("المورد"), false, QString(), std::nullopt, true},
      {QStringLiteral("note"), QStringLiteral("ملاحظة / رقم الفاتورة"), false, QString(),
       std::nullopt, true},
  };
  const std::optional<BxForm> form = co_await bxForm(
      this, QStringLiteral("استلام مشتريات: ") + str(item, "name"), fields,
      QStringLiteral("يُضاف للمخزون بالتكلفة المتوسطة المرجّحة: مدين المخزون 1070، دائن الخزينة "
                     "أو ذمم الموردين 2040."));
  if (!form || !self) co_return;
  const QString pid = pid_;
  const QString id = str(item, "id");
  const BxForm f = *form;
  // The empty id becomes nullopt, a purchase on credit; picking a treasury with id "t1" sends
  // "t1".
  const std::optional<QString> treasury =
      f.value("pay").isEmpty() ? std::nullopt : std::optional(f.value("pay"));
  const Action action = [pid, id, treasury, f] {
    return BooksExtra::receive(pid, id, treasury, f.value("sup"), f.value("note"),
                               bx::num(f, "qty"), bx::num(f, "cost"));
  };
  co_await run(action, QStringLiteral("تم الاستلام"));
}

// Unlike receive() this offers treasuries alone, with no credit choice. The balance in the note is
// the one the last successful load() brought.
QCoro::Task<void> InventoryPanel::paySupplier() {
  QPointer<InventoryPanel> self(this);
  const QList<BxField> fields{
      {QStringLiteral("amt"), QStringLiteral("المبلغ"), true},
      {QStringLiteral("tre"), QStringLiteral("من خزينة"), false, QString(), treasuries()},
      {QStringLiteral("sup"), QStringLiteral("المورد"), false, QString(), std::nullopt, true},
  };
  const std::optional<BxForm> form = co_await bxForm(this, QStringLiteral("سداد مورد"), fields,
                                                     QStringLiteral("رصيد ذمم الموردين الحالي: ") +
                                                         Money::fromReplyOrZero(payable_).screen());
  if (!form || !self) co_return;
  const QString pid = pid_;
  const BxForm f = *form;
  const Action action = [pid, f] {
    return BooksExtra::supplierPay(pid, f.value("tre"), f.value("sup"), bx::num(f, "amt"));
  };
  co_await run(action, QStringLiteral("تم السداد"));
}

// Edits a working copy of the recipe and sends the whole list at the end; neither menu_ nor the
// backend is touched before the dialog is confirmed.
QCoro::Task<void> InventoryPanel::editRecipe(Row menuItem) {
  QPointer<InventoryPanel> self(this);
  QList<Row> shown;
  // Stopped items get no field. Their lines are still put in the working copy below, so a save
  // sends them back unchanged.
  for (const Row &item : items_)
    if (active(item)) shown << item;
  if (shown.isEmpty()) {
    toast(QStringLiteral("أضف أصنافًا مخزنية أولًا"));
    co_return;
  }
  // Shared by the text handlers and this coroutine: each handler writes to the one list that is
  // read after the dialog closes.
  auto working = std::make_shared<Quantities>();
  QList<Row> lines;
  try {
    lines = BooksExtra::list(menuItem.value(QStringLiteral("parts")));
  } catch (const FormatError &) {
  }
  // setQty() merges repeats: two lines for one item, with 2 and then 3, leave 3.
  for (const Row &line : lines)
    setQty(*working, str(line, "stock_item_id"), num(line, "qty"));

  const QString title = QStringLiteral("مكوّنات «") + str(menuItem, "name") + QStringLiteral("»");
  auto *dlg = new FormDialog(title, this);
  dlg->setObjectName(QStringLiteral("recipeEditor"));
  dlg->setModal(true);
  dlg->addNote(QStringLiteral("الكمية المصروفة من كل صنف مخزني عند بيع وحدة واحدة. "
                              "اتركها فارغة إن لم يدخل الصنف."));
  for (const Row &item : shown) {
    const QString id = str(item, "id");
    auto *lineRow = new QWidget;
    auto *line = new QHBoxLayout(lineRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(
        bxText(str(item, "name") + QStringLiteral(" (") + str(item, "unit") + QStringLiteral(")")),
        1);
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("qty_") + id);
    edit->setPlaceholderText(QStringLiteral("0"));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setMaximumWidth(120);
    // Filled before textChanged is connected, so the prefilled text does not run the handler and
    // the stored number stays exactly as it was read.
    for (const auto &[k, q] : *working)
      if (k == id) edit->setText(bx::text(q));
    // Runs on each edit of the text. Blank, unreadable, zero or negative input drops the item from
    // the recipe: "0" removes it, and "0.25" then puts it back with 0.25, now at the end of the
    // list.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [working, id](const QString &t) {
      const std::optional<double> q = bx::decimal(t.trimmed());
      setQty(*working, id, q && *q > 0 ? q : std::nullopt);
    });
    line->addWidget(edit);
    dlg->body()->addWidget(lineRow);
  }
  dlg->setButtons(QStringLiteral("إلغاء"), QStringLiteral("حفظ"));
  auto asking = dlg->ask();
  const std::optional<bool> confirmed = co_await std::move(asking);
  // No answer and a refusal both end here, and the edits are dropped with the working copy.
  if (!confirmed || !*confirmed || !self) co_return;
  // RecipeLine takes the quantity first, the reverse of the pairs in the working copy.
  QList<BooksExtra::RecipeLine> recipe;
  for (const auto &[id, qty] : *working)
    recipe.append({qty, id});
  const QString menuId = str(menuItem, "id");
  // Carries every line, not just the edited ones, so clearing all fields of a recipe without
  // stopped items sends an empty list.
  const Action action = [menuId, recipe] { return BooksExtra::setRecipe(menuId, recipe); };
  co_await run(action, QStringLiteral("تم حفظ المكوّنات"));
}

// Made without a parent, so the caller must give it one; HotelAccountingScreen does so by adding
// it to the layout of the section's holder.
QWidget *inventoryPanel(const QString &pid) {
  return new InventoryPanel(pid);
}
