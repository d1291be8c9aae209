/*
 * Draws the chart of accounts, one card per account type, and lets the user add, rename and switch
 * accounts. A refresh reads the screen's books, works out each balance from the trial balance and
 * hands the same balances to the tables and to the card totals. Each table's model keeps copies of
 * its type's accounts, and its delegate paints them purely from the model's roles. Changes go the
 * other way: a click or the dialog builds an action, and the screen's runOn() carries it out for
 * the accounts part of the books. The rows show the books as of the last refresh().
 */
#include "features/accounting/screens/account_chart.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>

namespace {

// Column widths of the chart's rows; the name takes what is left.
constexpr int kCodeW = 70, kChipsW = 150, kStateW = 70, kBalanceW = 130, kActionW = 50;
// Around each cell's content, and at the row's two ends.
constexpr int kPad = 5, kRowEdge = 5;
// Height of a row's tint. The table makes its sections 2 px taller than this and the delegate
// takes those 2 px off again, so the three places change together.
constexpr int kRowH = 32;
// fromRgba() reads alpha first: 0x33 is 51 of 255, a colour at one fifth strength.
const QColor kActionOff = QColor::fromRgba(0x3314213d);

// A width of 0 sets no fixed width and leaves the size to the layout, as for the name column and
// the labels in a card's head.
QLabel *cell(const QString &text, int width, const QString &style, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  if (width > 0) l->setFixedWidth(width);
  l->setStyleSheet(style);
  return l;
}

// The heads are labels in a layout of their own, not the table's header, so they line up only
// through shared numbers. The name head starts at 10 + 70 + 10 = 90 px; in the table the code
// section is 70 + 2 * 5 + 5 = 85 px wide and the name's text starts 5 px further, again at 90. The
// margins and spacing here therefore follow kPad and kRowEdge.
QWidget *columnHeads() {
  auto *w = new QWidget;
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(10, 6, 10, 6);
  line->setSpacing(10);
  const QString style =
      QStringLiteral("color:%1;font-weight:700;font-size:12px;").arg(HsC::muted.name());
  line->addWidget(cell(QStringLiteral("الرمز"), kCodeW, style, w));
  line->addWidget(cell(QStringLiteral("اسم الحساب"), 0, style, w), 1);
  line->addWidget(cell(QStringLiteral("التصنيف"), kChipsW, style, w));
  line->addWidget(cell(QStringLiteral("الحالة"), kStateW, style, w));
  line->addWidget(cell(QStringLiteral("الرصيد"), kBalanceW, style, w));
  line->addWidget(cell(QStringLiteral("إجراء"), kActionW, style, w));
  return w;
}

// The relabel function may be unset, and then the stored name is shown. Only the painted rows go
// through it; the dialog works on the stored name, so a replaced label is never saved back as the
// account's name.
QString shownName(const QString &name) {
  const Text::Relabel relabel = Text::relabel();
  return relabel ? relabel(name) : name;
}

// Paints a chart row's cells: the tint of every other row with its ends
// rounded, the kind cell's chips, each text in its colour and weight.
class ChartDelegate : public QStyledItemDelegate {
public:
  // The view is both the Qt parent that frees the delegate and the source of the row's full width.
  // The screen is held by reference and must outlive the table.
  ChartDelegate(const HotelAccountingScreen &screen, QTableView *view)
      : QStyledItemDelegate(view), screen_(screen), view_(view) {}

  // The base class's paint() is not called, so no selection or hover look is drawn. The tint goes
  // first because it would cover the content, and save() with restore() keeps pen, font and clip
  // changes from reaching the next cell.
  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Rows without a tint return an invalid QVariant, which cannot convert to a colour, so the
    // block is skipped for them.
    if (const QVariant bg = index.data(Qt::BackgroundRole); bg.canConvert<QColor>()) {
      // Rows stand 2 px apart, as the card spaces its parts.
      const QRect row(0, option.rect.top() + 1, view_->viewport()->width(),
                      option.rect.height() - 2);
      // Each cell draws the whole row's rounded shape but clipped to its own rectangle. Only the
      // cells at the row's ends show round corners, and the inner cells join without a seam.
      p->setClipRect(option.rect);
      p->setPen(Qt::NoPen);
      p->setBrush(bg.value<QColor>());
      p->drawRoundedRect(row, 8, 8);
      p->setClipping(false);
    }
    const int column = index.column();
    const QRect box = option.rect.adjusted(kPad, 0, -kPad, 0);
    if (column == AccountChartModel::Kind)
      chips(p, option, box, index);
    else
      text(p, option, box, index);
    p->restore();
  }

private:
  void text(QPainter *p, const QStyleOptionViewItem &option, const QRect &box,
            const QModelIndex &index) const {
    QFont font = option.font;
    // resolve() keeps what the model's font sets explicitly and takes the rest from the view's
    // font. The model can therefore name just a weight or a pixel size and still follow the
    // table's family.
    if (const QVariant f = index.data(Qt::FontRole); f.canConvert<QFont>())
      font = f.value<QFont>().resolve(option.font);
    QColor color = index.data(Qt::ForegroundRole).value<QColor>();
    // The model gives a tooltip in this column only to accounts that can be switched, so it serves
    // as the test here: the dash of a system account keeps its colour while an action runs. busy()
    // is read on each paint, so the faded icon appears with the next repaint.
    if (index.column() == AccountChartModel::Action &&
        index.data(Qt::ToolTipRole).isValid() && screen_.busy())
      color = kActionOff;
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const QFontMetrics fm(font);
    p->setFont(font);
    p->setPen(color);
    const QString shown = fm.elidedText(index.data().toString(), Qt::ElideRight, box.width());
    // visualAlignment() turns a leading alignment into the right edge when the layout runs right
    // to left. The balance carries AlignAbsolute and so stays on the left in both directions.
    p->drawText(box, int(QStyle::visualAlignment(option.direction, align)), shown);
  }

  // The chips from the reading start, as the kit's Chip draws them.
  static void chips(QPainter *p, const QStyleOptionViewItem &option, const QRect &box,
                    const QModelIndex &index) {
    // The two lists run in parallel: the colour at position i belongs to the text at position i.
    // colors.value(i) gives an invalid colour instead of reading past the end if the second list
    // is shorter.
    const QStringList texts = index.data(AccountChartModel::ChipsRole).toStringList();
    const QVariantList colors = index.data(AccountChartModel::ChipColorsRole).toList();
    QFont font = option.font;
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setBold(true);
    const QFontMetrics fm(font);
    const int h = fm.height() + 6;
    // Distance from the reading start to the next chip. If the first chip is 50 px wide, the
    // second starts at 54; from right to left that puts its right edge 54 px before the box's
    // right edge.
    int at = 0;
    p->setFont(font);
    p->setPen(Qt::NoPen);
    for (qsizetype i = 0; i < texts.size(); ++i) {
      const QColor color = colors.value(i).value<QColor>();
      // The text is centred in the chip, so the 18 px leave 9 at each side, and the 6 px in the
      // height leave 3 above and 3 below.
      const int w = fm.horizontalAdvance(texts[i]) + 18;
      QRect tag(0, box.center().y() - h / 2, w, h);
      if (option.direction == Qt::RightToLeft)
        tag.moveRight(box.right() - at);
      else
        tag.moveLeft(box.left() + at);
      at += w + 4;
      // The previous turn left the text pen set; without this reset the second chip would get an
      // outline.
      p->setPen(Qt::NoPen);
      p->setBrush(HsC::tagBg(color));
      p->drawRoundedRect(tag, h / 2.0, h / 2.0);
      p->setPen(HsC::tagFg(color));
      p->drawText(tag, Qt::AlignCenter, texts[i]);
    }
  }

  const HotelAccountingScreen &screen_;
  QTableView *view_;
};

// Hands the count and total labels back through the reference parameters, because their texts
// change with every refresh while the title and the bar are fixed. The labels belong to the
// returned widget and live as long as it does.
QWidget *typeHead(const AccountType &type, QLabel *&count, QLabel *&total) {
  auto *head = new QWidget;
  head->setObjectName(QStringLiteral("type_") + type.key);
  auto *line = new QHBoxLayout(head);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto *bar = new QFrame(head);
  bar->setFixedSize(4, 20);
  bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(type.color.name()));
  line->addWidget(bar);
  QLabel *title = vk::bold(type.label, head);
  title->setObjectName(QStringLiteral("typeTitle"));
  line->addWidget(title);
  count = cell(QString(), 0, QStringLiteral("color:%1;").arg(HsC::muted.name()), head);
  count->setObjectName(QStringLiteral("typeCount"));
  line->addWidget(count);
  line->addStretch(1);
  total = cell(QString(), 0,
               QStringLiteral("color:%1;font-weight:800;font-size:15px;").arg(type.color.name()),
               head);
  total->setObjectName(QStringLiteral("typeTotal"));
  total->setLayoutDirection(Qt::LeftToRight);
  line->addWidget(total);
  return head;
}

} // namespace

// Built on the first call and shared from then on. The keys are compared with HAccount::type, so
// an account with a type outside this list lands in no card. The order is that of the cards and of
// the dialog's type box.
const QList<AccountType> &accountTypes() {
  static const QList<AccountType> types = {
      {QStringLiteral("asset"), QStringLiteral("أصول"), HsC::blue},
      {QStringLiteral("liab"), QStringLiteral("التزامات"), HsC::amber},
      {QStringLiteral("equity"), QStringLiteral("حقوق ملكية"), QColor::fromRgba(0xFF3D2FA0)},
      {QStringLiteral("rev"), QStringLiteral("إيرادات"), HsC::green},
      {QStringLiteral("exp"), QStringLiteral("مصروفات"), HsC::red},
  };
  return types;
}

// With 300 debit and 100 credit, a debit-natured account gets 200 and a credit-natured one gets
// -200. Readers look accounts up with QHash::value(), so an account without a trial balance row
// counts as 0.
QHash<QString, qint64> accountBalances(const AcctBundle &books) {
  QHash<QString, qint64> balances;
  for (const TbRow &r : HotelAccountingService::trialBalance(books))
    balances.insert(r.account.id,
                    r.account.debitNature() ? r.debit - r.credit : r.credit - r.debit);
  return balances;
}

qint64 typeTotal(const AcctBundle &books, const QHash<QString, qint64> &balances,
                 const QString &type) {
  // An account that carries nothing but the type is asked for its nature, which leaves the
  // knowledge of which types are debit-natured in HAccount.
  HAccount plain;
  plain.type = type;
  const bool typeDebit = plain.debitNature();
  qint64 total = 0;
  for (const HAccount &a : books.accounts) {
    // A group's own balance appears in its row but is not part of the card's total.
    if (a.type != type || a.isGroup) continue;
    const qint64 own = balances.value(a.id);
    // An account whose nature differs from its type's is subtracted. Revenue of 1000 and a contra
    // discount account with a balance of 200 give 1000 - 200 = 800.
    total += a.debitNature() == typeDebit ? own : -own;
  }
  return total;
}

// --- The chart's rows ---

AccountChartModel::AccountChartModel(AccountType type, QObject *parent)
    : QAbstractTableModel(parent), type_(std::move(type)) {}

// Fills accounts_ and balances_ in the same pass, so one row number is good for both. The rows
// keep the order of the books, as nothing is sorted here. The reset makes earlier indexes and row
// numbers invalid, so neither may be kept across a refresh.
void AccountChartModel::setAccounts(const AcctBundle &books,
                                    const QHash<QString, qint64> &balances) {
  beginResetModel();
  accounts_.clear();
  balances_.clear();
  for (const HAccount &a : books.accounts)
    if (a.type == type_.key) {
      accounts_ << a;
      balances_ << balances.value(a.id);
    }
  endResetModel();
}

// A valid parent has no children: the list is flat, and a group's sub-accounts stand beside it as
// ordinary rows.
int AccountChartModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(accounts_.size());
}

int AccountChartModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

// Walks the rows and returns the first match. The number holds only until the next setAccounts().
int AccountChartModel::rowOf(const QString &code) const {
  for (qsizetype i = 0; i < accounts_.size(); ++i)
    if (accounts_[i].code == code) return int(i);
  return -1;
}

// Serves the delegate as well as the view: what a cell looks like is decided here by role, and a
// role without a case for the column falls through to the invalid QVariant at the end.
QVariant AccountChartModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= accounts_.size()) return {};
  const HAccount &a = accounts_[index.row()];
  const int c = index.column();
  switch (role) {
  case Qt::DisplayRole:
    switch (c) {
    case Code:
      return a.code;
    case Name:
      return shownName(a.name);
    case Kind:
      // The delegate paints this column from the chip roles, so the joined text is for readers of
      // the plain cell text. Deriving it from ChipsRole keeps both the same.
      return data(index, ChipsRole).toStringList().join(QStringLiteral("، "));
    case State:
      return a.isActive ? QStringLiteral("نشط") : QStringLiteral("غير نشط");
    case Balance:
      return Money(balances_[index.row()]).screen();
    case Action:
      if (a.isSystem) return QStringLiteral("—");
      return a.isActive ? QStringLiteral("⏸") : QStringLiteral("▶");
    }
    break;
  // The delegate also takes a valid tooltip in the action column as the sign that the account can
  // be switched, so a tooltip added for system accounts would fade their dash too.
  case Qt::ToolTipRole:
    if (c == Action && !a.isSystem)
      return a.isActive ? QStringLiteral("تعطيل") : QStringLiteral("تفعيل");
    break;
  case ChipsRole: {
    QStringList chips;
    // Being a group outranks being a system account: a system group gets only the group chip.
    // ChipColorsRole asks in the same order, and both must add the contra chip last, or colours
    // would slip to the wrong text.
    if (a.isGroup)
      chips << QStringLiteral("رئيسي");
    else if (a.isSystem)
      chips << QStringLiteral("نظام");
    else
      chips << QStringLiteral("مخصص");
    if (a.isContra) chips << QStringLiteral("مقابل");
    return chips;
  }
  case ChipColorsRole: {
    QVariantList colors{a.isGroup ? HsC::muted : a.isSystem ? HsC::blue : HsC::green};
    if (a.isContra) colors << HsC::amber;
    return colors;
  }
  case Qt::ForegroundRole:
    switch (c) {
    case Name:
      return a.isActive ? HsC::ink : HsC::muted;
    case State:
      return a.isActive ? HsC::green : HsC::red;
    case Balance:
      return type_.color;
    // The icon's colour stands for what a click does, not for the present state: an active account
    // has a green state and a red switch-off icon.
    case Action:
      if (a.isSystem) return HsC::muted;
      return a.isActive ? HsC::red : HsC::green;
    default:
      return HsC::muted;
    }
  case Qt::FontRole: {
    QFont f;
    if (c == Name && a.isGroup) f.setWeight(QFont::ExtraBold);
    if (c == State) f.setWeight(QFont::DemiBold);
    if (c == Balance) f.setWeight(QFont::Bold);
    if (c == Action && !a.isSystem) f.setPixelSize(15);
    return f;
  }
  case Qt::BackgroundRole:
    // Rows count from 0, so the second, fourth and so on are tinted.
    if (index.row() % 2 == 1) return HsC::bg;
    break;
  case Qt::TextAlignmentRole:
    // The balance reads left to right and ends on the left, as the heads.
    if (c == Balance) return int(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
    if (c == Action) return int(Qt::AlignCenter);
    return int(Qt::AlignLeading | Qt::AlignVCenter);
  }
  return {};
}

AccountChartTable::AccountChartTable(HotelAccountingScreen &screen, const AccountType &type,
                                     QWidget *parent)
    : QTableView(parent), screen_(screen) {
  setObjectName(QStringLiteral("chart_") + type.key);
  model_ = new AccountChartModel(type, this);
  // The model comes before the column setup below, since the header has no sections to size until
  // a model provides the columns.
  setModel(model_);
  // setItemDelegate() does not take ownership; the delegate is freed through the parent given to
  // its constructor.
  setItemDelegate(new ChartDelegate(screen, this));
  // clicked() is still emitted with selection and editing off, and it is the only input this table
  // reacts to.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  // The view emits entered() on plain hovering only with mouse tracking on, and the cursor change
  // below depends on it.
  setMouseTracking(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QTableView{background:transparent;border:none;}"));
  viewport()->setAutoFillBackground(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // With fixed sections each row has exactly this height, 34 px, which refresh() relies on for the
  // table's height.
  verticalHeader()->setDefaultSectionSize(kRowH + 2);
  horizontalHeader()->hide();
  QHeaderView *head = horizontalHeader();
  head->setSectionResizeMode(QHeaderView::Fixed);
  head->setSectionResizeMode(AccountChartModel::Name, QHeaderView::Stretch);
  // Each section holds the head's width plus the padding at both sides, and the first and last
  // also take the row's edge: 85 px for the code and 65 px for the action. The name column
  // stretches over what remains.
  const std::pair<int, int> widths[] = {{AccountChartModel::Code, kCodeW + 2 * kPad + kRowEdge},
                                        {AccountChartModel::Kind, kChipsW + 2 * kPad},
                                        {AccountChartModel::State, kStateW + 2 * kPad},
                                        {AccountChartModel::Balance, kBalanceW + 2 * kPad},
                                        {AccountChartModel::Action, kActionW + 2 * kPad + kRowEdge}};
  for (const auto &[column, width] : widths)
    head->resizeSection(column, width);
  connect(this, &QTableView::clicked, this, &AccountChartTable::clickedAt);
  // The hand over the rows that answer a click.
  connect(this, &QTableView::entered, this, [this](const QModelIndex &index) {
    const bool answers = index.isValid() && !model_->account(index.row()).isSystem;
    viewport()->setCursor(answers ? Qt::PointingHandCursor : Qt::ArrowCursor);
  });
}

// The balances must come from the same books that the screen holds now, as the model takes its
// accounts from there. Five rows make 5 * 34 = 170 px, and a type without accounts shrinks to
// height 0.
void AccountChartTable::refresh(const QHash<QString, qint64> &balances) {
  model_->setAccounts(screen_.bundle(), balances);
  // As tall as its rows: the page around it scrolls.
  setFixedHeight(model_->rowCount() * verticalHeader()->defaultSectionSize());
}

void AccountChartTable::clickedAt(const QModelIndex &index) {
  if (!index.isValid()) return;
  // A copy, since the reference from account() points into the model's list, which a refresh
  // replaces.
  const HAccount a = model_->account(index.row());
  if (a.isSystem) return;
  if (index.column() != AccountChartModel::Action) {
    // Started without waiting: this handler returns while the dialog is still open. Opening it is
    // allowed while an action runs; only the switch below is held back.
    auto opening = accountDialog(screen_, a);
    return;
  }
  if (screen_.busy()) return;
  // The action may run after this handler has returned, so it captures the id and the state by
  // value. It asks for the opposite of the state shown at the click, and the message names that
  // new state.
  const QString id = a.id;
  const bool active = a.isActive;
  auto running =
      screen_.runOn(BooksPart::Accounts,
                    [id, active] { return HotelAccountingService::setActive(id, !active); },
                    active ? QStringLiteral("تم التعطيل") : QStringLiteral("تم التفعيل"));
}

AccountChartView::AccountChartView(HotelAccountingScreen &screen, QWidget *parent)
    : QWidget(parent), screen_(screen) {
  setObjectName(QStringLiteral("accountChart"));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  // The button's handler keeps a guarded pointer, which turns null if the screen is destroyed
  // first.
  QPointer<HotelAccountingScreen> s = &screen;
  QPushButton *add = vk::btn(QStringLiteral("＋ حساب جديد"), [s] {
    if (s) auto opening = accountDialog(*s, std::nullopt);
  });
  add->setObjectName(QStringLiteral("newAccount"));
  col->addWidget(add, 0, Qt::AlignLeading);
  for (const AccountType &t : accountTypes()) {
    // typeHead() fills the two label pointers through its reference parameters, so the card is
    // stored only after that call and after its table is made.
    TypeCard card{t.key, nullptr, nullptr, nullptr};
    QWidget *head = typeHead(t, card.count, card.total);
    card.rows = new AccountChartTable(screen, t);
    Card *box = vk::card({head, columnHeads(), card.rows});
    box->column()->setSpacing(2);
    col->addWidget(box);
    cards_ << card;
  }
  // The labels were created empty and the tables without rows; this first call fills them.
  refresh();
}

// Works out the balances once for all cards, so rows and totals cannot disagree. The rows are
// refreshed before the count is read from their model. That count includes groups and inactive
// accounts, while the total leaves groups out.
void AccountChartView::refresh() {
  const AcctBundle &books = screen_.bundle();
  const QHash<QString, qint64> balances = accountBalances(books);
  for (const TypeCard &c : std::as_const(cards_)) {
    c.rows->refresh(balances);
    c.count->setText(QString::number(c.rows->chart()->rowCount()) + QStringLiteral(" حساب"));
    c.total->setText(Money(typeTotal(books, balances, c.type)).screen());
  }
}

// Returns null for a type without a card, so callers check the result.
AccountChartTable *AccountChartView::table(const QString &type) const {
  for (const TypeCard &c : cards_)
    if (c.type == type) return c.rows;
  return nullptr;
}

QWidget *chartSection(HotelAccountingScreen &screen) {
  return new AccountChartView(screen);
}

// --- The account dialog ---

AccountDialog::AccountDialog(const QList<HAccount> &chart, std::optional<HAccount> edit,
                             QWidget *parent)
    : QDialog(parent), edit_(std::move(edit)) {
  setObjectName(QStringLiteral("accountDialog"));
  setLayoutDirection(Qt::RightToLeft);
  setWindowTitle(edit_ ? QStringLiteral("تعديل اسم الحساب") : QStringLiteral("حساب جديد"));
  setMinimumWidth(440);
  // Only active groups are offered as parents. The list is kept after the box is filled because
  // values() looks up the chosen parent's type in it.
  for (const HAccount &a : chart)
    if (a.isGroup && a.isActive) parents_ << a;

  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(22, 20, 22, 16);
  col->setSpacing(10);
  // Reads the window title back, so that has to be set before this line.
  auto *title = new QLabel(windowTitle(), this);
  title->setObjectName(QStringLiteral("dialogTitle"));
  title->setStyleSheet(
      QStringLiteral("font-size:17px;font-weight:800;color:%1;").arg(HsC::ink.name()));
  col->addWidget(title);
  auto *hint = new QLabel(
      QStringLiteral("• الرمز رقم فريد داخل فندقك (مثل 5105).\n• الحساب الأب اختياري: إن اخترت "
                     "حساباً رئيسياً يرث الحساب الجديد نوعه منه تلقائياً، وإن لم تختر أباً فحدّد "
                     "النوع بنفسك.\n• لا يمكن تغيير الرمز أو النوع لاحقاً."),
      this);
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:8px;padding:8px 10px;")
                          .arg(HsC::soft.name(), HsC::navy.name()));
  col->addWidget(hint);

  // Returns the label so that the caption of the type box can be hidden together with the box.
  const auto label = [this, col](const QString &text) {
    auto *l = new QLabel(text, this);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(HsC::muted.name()));
    col->addWidget(l);
    return l;
  };
  label(QStringLiteral("رمز الحساب"));
  code_ = new QLineEdit(edit_ ? edit_->code : QString(), this);
  code_->setObjectName(QStringLiteral("accCode"));
  // The code is fixed once the account exists. The disabled field still holds it, and values()
  // reads it from there.
  code_->setEnabled(!edit_);
  col->addWidget(code_);
  label(QStringLiteral("اسم الحساب"));
  name_ = new QLineEdit(edit_ ? edit_->name : QString(), this);
  name_->setObjectName(QStringLiteral("accName"));
  col->addWidget(name_);

  // These fields exist only for a new account. When editing, their pointers stay null, so follow()
  // is not connected and values() returns before it touches them.
  if (!edit_) {
    label(QStringLiteral("الحساب الأب (اختياري)"));
    parent_ = new DropBox(this);
    parent_->setObjectName(QStringLiteral("accParent"));
    // The empty id marks the choice of no parent; follow() and values() both test for it.
    parent_->addItem(QStringLiteral("بدون أب"), QString());
    for (const HAccount &a : parents_)
      parent_->addItem(a.code + QLatin1Char(' ') + a.name, a.id);
    col->addWidget(parent_);
    typeLabel_ = label(QStringLiteral("نوع الحساب"));
    type_ = new DropBox(this);
    type_->setObjectName(QStringLiteral("accType"));
    for (const AccountType &t : accountTypes())
      type_->addItem(t.label, t.key);
    type_->setCurrentIndex(type_->findData(QStringLiteral("exp")));
    col->addWidget(type_);
    group_ =
        new QCheckBox(QStringLiteral("حساب رئيسي (يجمع حسابات فرعية ولا تُرحَّل عليه حركات)"), this);
    group_->setObjectName(QStringLiteral("accGroup"));
    col->addWidget(group_);
    contra_ = new QCheckBox(QStringLiteral("حساب مقابل (طبيعته مدينة، مثل الخصومات)"), this);
    contra_->setObjectName(QStringLiteral("accContra"));
    col->addWidget(contra_);
    // Connected after all the fields are built, because follow() reaches the type box, its caption
    // and the contra box.
    connect(parent_, &QComboBox::currentIndexChanged, this, &AccountDialog::follow);
    connect(type_, &QComboBox::currentIndexChanged, this, &AccountDialog::follow);
    // No change signal has fired yet, so without this call the contra box would show beside the
    // preselected expense type.
    follow();
  }

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton *cancel = HsStyle::button(QStringLiteral("إلغاء"), HsStyle::Button::Text, this);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton *ok = HsStyle::button(QStringLiteral("حفظ"), HsStyle::Button::Primary, this);
  ok->setObjectName(QStringLiteral("save"));
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  col->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &AccountDialog::save);
  setStyleSheet(QStringLiteral("AccountDialog{background:white;}"));
}

// A chosen parent settles the type, so the type field disappears; the contra box shows only for
// revenue without a parent. Hiding does not clear a box: tick contra on revenue, then pick a
// parent, and the tick is still there, which is why values() tests the same conditions again.
void AccountDialog::follow() {
  const bool noParent = parent_->currentData().toString().isEmpty();
  type_->setVisible(noParent);
  typeLabel_->setVisible(noParent);
  contra_->setVisible(noParent && type_->currentData().toString() == QLatin1String("rev"));
}

// Fields holding only spaces count as empty. accept() is reached only with both filled in, and its
// result is what accountDialog() checks before saving.
void AccountDialog::save() {
  if (code_->text().trimmed().isEmpty() || name_->text().trimmed().isEmpty()) {
    hs::toast(this, QStringLiteral("أدخل الرمز والاسم"));
    return;
  }
  accept();
}

HotelAccountingService::AccountEdit AccountDialog::values() const {
  HotelAccountingService::AccountEdit v;
  v.code = code_->text().trimmed();
  v.name = name_->text().trimmed();
  // An edit sends the whole account, with everything but the name as it was, so that saving a new
  // name does not reset the flags, the parent or the type.
  if (edit_) {
    v.id = edit_->id;
    v.isContra = edit_->isContra;
    v.isGroup = edit_->isGroup;
    v.parentId = edit_->parentId;
    v.type = edit_->type;
    return v;
  }
  const QString parentId = parent_->currentData().toString();
  // The type box keeps its value while hidden, so a chosen parent overrides it: with the box on
  // expenses and an asset group as parent, the new account becomes an asset.
  v.type = type_->currentData().toString();
  if (!parentId.isEmpty()) {
    v.parentId = parentId;
    for (const HAccount &a : parents_)
      if (a.id == parentId) v.type = a.type;
  }
  v.isGroup = group_->isChecked();
  // A hidden box's leftover tick is not what the user sees, so it is not saved.
  v.isContra = parentId.isEmpty() && v.type == QLatin1String("rev") && contra_->isChecked();
  return v;
}

// Takes the account by value because the coroutine goes on after the caller has returned. After
// the wait it uses only the guarded pointers, never the screen reference.
QCoro::Task<void> accountDialog(HotelAccountingScreen &screen, std::optional<HAccount> edit) {
  QPointer<HotelAccountingScreen> s = &screen;
  QPointer<AccountDialog> dialog = new AccountDialog(screen.bundle().accounts, edit, &screen);
  const int result = co_await Dialogs::await(dialog);
  // The dialog is a child of the screen and goes with it if the screen closes meanwhile; there is
  // then nothing left to read.
  if (!dialog) co_return;
  // Read before the dialog is released and before the result is looked at, so that a cancelled
  // dialog is freed on the same path as a saved one.
  const HotelAccountingService::AccountEdit values = dialog->values();
  dialog->deleteLater();
  if (!s || result != QDialog::Accepted) co_return;
  const QString pid = s->pid();
  // The action owns copies of the id and the values, so it depends on neither the dialog nor the
  // screen's later state.
  const std::function<QCoro::Task<void>()> save = [pid, values] {
    return HotelAccountingService::saveAccount(pid, values);
  };
  const QString message = QStringLiteral("تم الحفظ");
  co_await s->runOn(BooksPart::Accounts, save, message);
}
