/*
 * Builds the journal part of the accounting screen: filter choices with counts, then a table in
 * which each entry can unfold into its lines, totals and actions. The filter, the set of unfolded
 * entries and the scroll position are kept in the screen's JournalView rather than in the widgets,
 * so a newly built section picks up where the last one stood. The model flattens entries into
 * table rows, and the table gives those rows their spans, heights and action widgets after each
 * relayout. Changes to entries go through the screen's run, directly from a button or after the
 * reversal dialog is accepted.
 */
#include "features/accounting/screens/journal_section.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// Height of an entry row in pixels, and the unit for the table's height limit: 25 rows of 40 give
// 1000 pixels plus the header.
constexpr int kRowH = 40;
constexpr int kMaxRowsInSight = 25;
// Shared by the model's background role and the actions widget, so an unfolded entry reads as one
// block.
const QColor kDetailBg = QColor::fromRgba(0xFFF8FAFF);

struct StatusLook {
  QString filterLabel;
  QString rowLabel;
  QColor color;
};

StatusLook statusLook(const QString &status) {
  if (status == QLatin1String("posted"))
    return {QStringLiteral("مرحّلة"), QStringLiteral("مرحّل"), HsC::green};
  if (status == QLatin1String("reversed"))
    return {QStringLiteral("معكوسة"), QStringLiteral("معكوس"), HsC::red};
  // The fallback for every other status, an empty one included, so the result always has labels
  // and a colour.
  return {QStringLiteral("مسودات"), QStringLiteral("مسودة"), HsC::amber};
}

// Keeps a cell's text off the table's edges and its neighbours.
class PaddedDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class gets a rect 10 pixels narrower on each side, so alignment and eliding both work
  // inside it: a 100 pixel cell leaves 80 for its content. The fill has to come first, or it would
  // cover the text.
  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyleOptionViewItem inset = option;
    inset.rect.adjust(10, 0, -10, 0);
    // The row's tint still fills the whole cell.
    if (const QVariant bg = index.data(Qt::BackgroundRole); bg.canConvert<QColor>())
      p->fillRect(option.rect, bg.value<QColor>());
    QStyledItemDelegate::paint(p, inset, index);
  }
};

// An id the books don't know gives an empty string, so a line with a missing account still shows
// its amounts.
QString accountText(const AcctBundle &books, const QString &id) {
  const HAccount *a = books.byId(id);
  return a ? a->code + QLatin1Char(' ') + a->name : QString();
}

// The books read right to left: texts start on the right, amounts end on the
// left, heads over their columns alike.
int alignOf(int column) {
  // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout. Cells and
  // headers both take their alignment from here, which keeps them in step.
  return int(Qt::AlignAbsolute | Qt::AlignVCenter |
             (column == JournalModel::Amount ? Qt::AlignLeft : Qt::AlignRight));
}

// Makes the widget under an unfolded entry. A draft can be posted or deleted; a posted entry can
// be reversed unless it is itself a reversal; anything else gets no buttons. The widget starts
// without a parent, and the table takes ownership through setIndexWidget.
QWidget *entryActions(HotelAccountingScreen &screen, const HEntry &entry) {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("entryActions"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(12, 6, 12, 8);
  col->setSpacing(6);
  // The buttons' callbacks run long after this function returns, so they hold a guarded pointer
  // that turns null if the screen is destroyed.
  QPointer<HotelAccountingScreen> s = &screen;
  const QString id = entry.id;
  QList<QWidget *> buttons;
  vk::BtnLook danger;
  danger.color = HsC::red;
  danger.outlined = true;
  danger.small = true;
  // A change of one entry through the screen's runner.
  const auto change = [&s, &id](const QString &label, const char *name,
                                QCoro::Task<void> (*op)(QString), const QString &done,
                                const vk::BtnLook &look) {
    // The inner lambda copies its captures, while the outer one may use references because it is
    // only called within this function.
    QPushButton *b = vk::btn(
        label,
        [s, id, op, done] {
          // A QCoro task starts at once and goes on after its Task object is destroyed, so the
          // local can be dropped when the click handler ends.
          if (s) auto running = s->run([id, op] { return op(id); }, done);
        },
        look);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  if (entry.status == QLatin1String("draft")) {
    vk::BtnLook filled;
    filled.small = true;
    buttons << change(QStringLiteral("ترحيل"), "postEntry", &HotelAccountingService::postEntry,
                      QStringLiteral("تم الترحيل"), filled)
            << change(QStringLiteral("حذف المسودة"), "deleteDraft",
                      &HotelAccountingService::deleteDraft, QStringLiteral("تم الحذف"), danger);
  } else if (entry.status == QLatin1String("posted") &&
             entry.refType != QLatin1String("reversal")) {
    // Copied because the entry passed in is a reference to data the caller holds, and the click
    // may come after that data is gone.
    const HEntry shown = entry;
    QPushButton *reverse = vk::btn(
        QStringLiteral("عكس القيد"),
        [s, shown] {
          if (s) auto asking = reverseDialog(*s, shown);
        },
        danger);
    reverse->setObjectName(QStringLiteral("reverseEntry"));
    buttons << reverse;
  }
  for (QWidget *b : buttons)
    screen.followBusy(b);
  if (!buttons.isEmpty()) col->addLayout(actionRow(buttons));
  if (entry.status != QLatin1String("draft")) {
    QLabel *note = vk::note(QStringLiteral("القيد المرحّل لا يُعدَّل ولا يُحذف؛ يُصحَّح بقيد عكسي."));
    note->setObjectName(QStringLiteral("postedNote"));
    col->addWidget(note);
  }
  // A plain child widget doesn't paint its own background, so the palette colour set below shows
  // only with this on.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, kDetailBg);
  w->setPalette(pal);
  return w;
}

} // namespace

// A type missing from the table is returned as it came, so a new kind of entry shows its raw key
// instead of a blank. The table is built once, on the first call.
QString refTypeLabel(const QString &refType) {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("manual"), QStringLiteral("يدوي")},
      {QStringLiteral("opening"), QStringLiteral("افتتاحي")},
      {QStringLiteral("charge"), QStringLiteral("خدمة")},
      {QStringLiteral("payment"), QStringLiteral("دفعة")},
      {QStringLiteral("adjustment"), QStringLiteral("تسوية")},
      {QStringLiteral("expense"), QStringLiteral("مصروف")},
      {QStringLiteral("settlement"), QStringLiteral("تسوية وكالة")},
      {QStringLiteral("day_close"), QStringLiteral("إغلاق يوم")},
      {QStringLiteral("day_close_diff"), QStringLiteral("فرق صندوق")},
      {QStringLiteral("platform_prepaid"), QStringLiteral("مدفوع عبر المنصة")},
      {QStringLiteral("reversal"), QStringLiteral("عكسي")},
      {QStringLiteral("treasury"), QStringLiteral("خزينة")},
      {QStringLiteral("outlet"), QStringLiteral("نقطة بيع")},
      {QStringLiteral("shift"), QStringLiteral("وردية")},
      {QStringLiteral("stay_adjust"), QStringLiteral("تسوية إيراد إقامة")},
      {QStringLiteral("deposit_apply"), QStringLiteral("تطبيق عربون")},
      {QStringLiteral("zv_commission"), QStringLiteral("عمولة المنصة")},
      {QStringLiteral("zv_payout"), QStringLiteral("تحويل من المنصة")},
      {QStringLiteral("stock"), QStringLiteral("مخزون")},
      {QStringLiteral("asset"), QStringLiteral("أصل ثابت")},
      {QStringLiteral("depreciation"), QStringLiteral("إهلاك")},
      {QStringLiteral("year_close"), QStringLiteral("إقفال سنوي")},
      {QStringLiteral("bank"), QStringLiteral("حركة بنكية")},
  };
  return labels.value(refType, refType);
}

// Number 57 gives "#57"; an entry without a number gives "#—".
QString entryNoText(const HEntry &entry) {
  return QStringLiteral("#") +
         (entry.entryNo ? QString::number(*entry.entryNo) : QStringLiteral("—"));
}

// --- Model ---

JournalModel::JournalModel(const AcctBundle &books, QList<HEntry> shown, QSet<QString> expanded,
                           QObject *parent)
    : QAbstractTableModel(parent), books_(books), shown_(std::move(shown)),
      expanded_(std::move(expanded)) {
  layoutRows();
}

// Turns entries into a flat list of rows. With two entries, the first unfolded and holding two
// lines, the rows are entry, lines head, line, line, total, actions, entry: seven in all. Each row
// refers to its entry by index in shown_, so a change to shown_ or expanded_ must be followed by
// this call.
void JournalModel::layoutRows() {
  rows_.clear();
  rows_.reserve(shown_.size());
  for (int i = 0; i < shown_.size(); ++i) {
    rows_.append({Kind::Entry, i});
    if (!expanded_.contains(shown_[i].id)) continue;
    rows_.append({Kind::LinesHead, i});
    for (int l = 0; l < shown_[i].lines.size(); ++l)
      rows_.append({Kind::Line, i, l});
    rows_.append({Kind::Total, i});
    rows_.append({Kind::Actions, i});
  }
}

// The number of rows can change anywhere in the list, so the whole model is reset. The reset also
// makes the view drop its index widgets and row heights, which is why the table has to call
// placeRows afterwards.
void JournalModel::setExpanded(QSet<QString> expanded) {
  beginResetModel();
  expanded_ = std::move(expanded);
  layoutRows();
  endResetModel();
}

// A table model has no child rows, so a valid parent has to report zero.
int JournalModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int JournalModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

// Answers alignment for all rows first, then entry rows in a switch of their own, and last the
// detail rows, which reuse the same columns with other meanings.
QVariant JournalModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const RowRef &r = rows_[index.row()];
  const HEntry &e = shown_[r.entry];
  const int c = index.column();
  if (role == Qt::TextAlignmentRole) return alignOf(c);
  if (r.kind == Kind::Entry) {
    switch (role) {
    case Qt::DisplayRole:
      switch (c) {
      case No:
        return entryNoText(e);
      case Date:
        return e.date.toString(QStringLiteral("yyyy-MM-dd"));
      case Description:
        return e.description;
      case Source:
        return refTypeLabel(e.refType);
      case Status:
        return statusLook(e.status).rowLabel;
      case Amount:
        return Money(e.total()).screen();
      case Mark:
        return expanded_.contains(e.id) ? QStringLiteral("▾") : QStringLiteral("◂");
      }
      break;
    // Only entry rows give a chip colour; detail rows return nothing for this role, although their
    // debit cell lies in a chip column.
    case ChipColorRole:
      if (c == Source) return HsC::muted;
      if (c == Status) return statusLook(e.status).color;
      break;
    case Qt::ForegroundRole:
      return c == Date || c == Mark ? HsC::muted : HsC::ink;
    case Qt::BackgroundRole:
      // Striped by the entry's index and not by the table row, so unfolding one entry doesn't flip
      // the tint of those below it.
      if (r.entry % 2 == 1) return HsC::bg;
      break;
    case Qt::FontRole:
      if (c == No || c == Amount) {
        QFont f;
        f.setBold(true);
        return f;
      }
      break;
    }
    return {};
  }
  if (role == Qt::BackgroundRole) return kDetailBg;
  // The actions widget spans this whole row, so there is no text to supply; the background was
  // already answered above.
  if (r.kind == Kind::Actions) return {};
  qint64 debit = 0, credit = 0;
  QString account;
  if (r.kind == Kind::Line) {
    const HLine &l = e.lines[r.line];
    debit = l.debit;
    credit = l.credit;
    account = accountText(books_, l.accountId);
  } else if (r.kind == Kind::Total) {
    // Summed from the lines on each call, so the two totals show what the lines hold even when the
    // sides differ.
    for (const HLine &l : e.lines) {
      debit += l.debit;
      credit += l.credit;
    }
  }
  switch (role) {
  case Qt::DisplayRole:
    // Detail rows put the account in the number column, debit in the source column and credit in
    // the amount column. These are the first cells of the spans set in placeRows, and a span shows
    // only its first cell.
    if (r.kind == Kind::LinesHead) {
      if (c == No) return QStringLiteral("الحساب");
      if (c == Source) return QStringLiteral("مدين");
      if (c == Amount) return QStringLiteral("دائن");
      return {};
    }
    if (c == No) return r.kind == Kind::Total ? QStringLiteral("الإجمالي") : account;
    // A line shows only the side it is on; the total always shows both sums.
    if (c == Source) return debit > 0 || r.kind == Kind::Total ? Money(debit).screen() : QString();
    if (c == Amount)
      return credit > 0 || r.kind == Kind::Total ? Money(credit).screen() : QString();
    return {};
  case Qt::ForegroundRole:
    if (r.kind == Kind::LinesHead) return HsC::muted;
    if (r.kind == Kind::Line && c == Source) return HsC::blue;
    if (r.kind == Kind::Line && c == Amount) return HsC::green;
    return HsC::ink;
  case Qt::FontRole:
    if (r.kind != Kind::Line) {
      QFont f;
      f.setBold(true);
      return f;
    }
    break;
  }
  return {};
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return alignOf(section);
  if (role != Qt::DisplayRole) return {};
  // Indexed by column number, so the order must match the model's column enum. The last head is
  // empty because that column only holds the fold marker.
  static const char16_t *const heads[] = {u"رقم القيد", u"التاريخ", u"البيان", u"المصدر",
                                          u"الحالة",    u"المبلغ",  u""};
  return section >= 0 && section < ColumnCount ? QString::fromUtf16(heads[section]) : QVariant();
}

// --- Table ---

JournalTable::JournalTable(HotelAccountingScreen &screen, QList<HEntry> shown, QWidget *parent)
    : QTableView(parent), screen_(screen) {
  setObjectName(QStringLiteral("journalTable"));
  // The model gets its own copy of the unfolded set; the one in the screen's journal view stays
  // the master and is passed on again by toggle.
  model_ = new JournalModel(screen.bundle(), std::move(shown), screen.journal().expanded, this);
  setModel(model_);
  setItemDelegate(new PaddedDelegate(this));
  auto *chips = new vk::ChipDelegate(JournalModel::ChipColorRole, this);
  // A column's delegate takes precedence over the table's general one, so these two columns are
  // drawn as chips and not by PaddedDelegate.
  setItemDelegateForColumn(JournalModel::Source, chips);
  setItemDelegateForColumn(JournalModel::Status, chips);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setCursor(Qt::PointingHandCursor);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowH);
  QHeaderView *head = horizontalHeader();
  head->setHighlightSections(false);
  head->setSectionResizeMode(QHeaderView::Fixed);
  // Must follow the call that fixes all sections, which would otherwise undo the stretch.
  // Description then takes whatever width the fixed columns leave.
  head->setSectionResizeMode(JournalModel::Description, QHeaderView::Stretch);
  const std::pair<int, int> widths[] = {{JournalModel::No, 90},      {JournalModel::Date, 100},
                                        {JournalModel::Source, 140}, {JournalModel::Status, 90},
                                        {JournalModel::Amount, 120}, {JournalModel::Mark, 36}};
  for (const auto &[column, width] : widths)
    head->resizeSection(column, width);
  setStyleSheet(
      QStringLiteral("QTableView{background:white;border:1px solid %1;border-radius:10px;}"
                     "QHeaderView::section{background:%2;color:%3;border:none;"
                     "border-bottom:1px solid %1;padding:8px 6px;font-weight:700;}")
          .arg(HsC::line.name(), HsC::bg.name(), HsC::muted.name()));
  // Only a click on an entry row folds or unfolds; clicks on its detail rows do nothing here.
  connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
    if (index.isValid() && model_->kind(index.row()) == JournalModel::Kind::Entry)
      toggle(index.row());
  });
  placeRows();
  // Drawn again (after a change, after a sync), the list stays where it was scrolled to, once
  // the table is laid out and can scroll.
  QScrollBar *bar = verticalScrollBar();
  // Read before the valueChanged handler below is connected, since that handler writes to the same
  // field.
  const int scrolled = screen.journal().scroll;
  // True while the old position is still being restored. It is shared because both lambdas outlive
  // the constructor and must see the same flag.
  auto placing = std::make_shared<bool>(scrolled > 0);
  if (*placing) {
    // The handler has to disconnect itself, but its connection is known only once connect returns,
    // so it reaches it through a shared holder.
    auto placed = std::make_shared<QMetaObject::Connection>();
    *placed = connect(bar, &QScrollBar::rangeChanged, this,
                      [this, bar, scrolled, placing, placed](int, int max) {
                        bar->setValue(std::min(scrolled, max));
                        // While the table is hidden its range may still be too short, so the
                        // handler waits for the next change. With 12 stored and a maximum of 5,
                        // the bar goes to 5 and waits; when the maximum grows to 40 it goes to 12
                        // and the handler is removed. Once the table is visible, a shorter range
                        // is accepted as final.
                        if (max < scrolled && !isVisible()) return;
                        *placing = false;
                        disconnect(*placed);
                      });
  }
  // Moves made during the restoration are not stored; otherwise the temporary 5 in such a case
  // would replace the 12 still being aimed for.
  connect(bar, &QScrollBar::valueChanged, this, [this, placing](int value) {
    if (!*placing) screen_.journal().scroll = value;
  });
}

void JournalTable::toggle(int row) {
  // A reference to the screen's own set, so the change outlives this table.
  QSet<QString> &open = screen_.journal().expanded;
  const QString id = model_->entry(row).id;
  // remove returns false when the id wasn't in the set, which means the entry was folded and is
  // now to be unfolded.
  if (!open.remove(id)) open.insert(id);
  model_->setExpanded(open);
  placeRows();
}

// Sets spans, heights and action widgets for the model's current rows, then the table's own
// height. It has to run after every relayout, because all of these are tied to row numbers. Entry
// rows need no height here: they keep the header's default of kRowH.
void JournalTable::placeRows() {
  // Spans from the previous layout would otherwise stay on rows that may now hold something else.
  clearSpans();
  int height = horizontalHeader()->sizeHint().height() + 2;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const JournalModel::Kind kind = model_->kind(row);
    int h = kRowH;
    switch (kind) {
    case JournalModel::Kind::Entry:
      break;
    case JournalModel::Kind::Actions: {
      setSpan(row, 0, 1, JournalModel::ColumnCount);
      QWidget *actions = entryActions(screen_, model_->entry(row));
      // The view takes ownership of the widget and deletes it when it is replaced or the model is
      // reset.
      setIndexWidget(model_->index(row, 0), actions);
      h = actions->sizeHint().height();
      setRowHeight(row, h);
      break;
    }
    default:
      // Spans of 3, 2 and 2 cover all seven columns: account over number, date and description,
      // debit over source and status, credit over amount and marker.
      setSpan(row, JournalModel::No, 1, 3);
      setSpan(row, JournalModel::Source, 1, 2);
      setSpan(row, JournalModel::Amount, 1, 2);
      h = 34;
      setRowHeight(row, h);
      break;
    }
    height += h;
  }
  // As tall as its rows while they are few, so the page around it scrolls;
  // years of entries scroll inside the table, which draws only the rows in
  // sight (a table as tall as years of entries ran the program out of memory).
  const int tallest = horizontalHeader()->sizeHint().height() + 2 + kMaxRowsInSight * kRowH;
  // 25 folded entries fit exactly and show no bar; a 26th, or unfolding one of the 25, passes the
  // limit and brings the bar in.
  setVerticalScrollBarPolicy(height > tallest ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setFixedHeight(std::min(height, tallest));
}

QWidget *journalSection(HotelAccountingScreen &screen) {
  const AcctBundle &books = screen.bundle();
  JournalView &view = screen.journal();
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  QHash<QString, int> counts;
  // Counted over all entries, whatever the filter, so the numbers on the choices stay the same
  // when another one is picked.
  for (const HEntry &e : books.entries) {
    const QString status =
        e.status == QLatin1String("posted") || e.status == QLatin1String("reversed")
            ? e.status
            : QStringLiteral("draft");
    ++counts[status];
  }
  const auto option = [&counts](const QString &key, const QString &label, int count) {
    return std::pair<QString, QString>(key, label + QStringLiteral(" (") + QString::number(count) +
                                                QStringLiteral(")"));
  };
  const QList<std::pair<QString, QString>> options = {
      option(QStringLiteral("all"), QStringLiteral("الكل"), int(books.entries.size())),
      option(QStringLiteral("posted"), QStringLiteral("مرحّلة"), counts.value("posted")),
      option(QStringLiteral("draft"), QStringLiteral("مسودات"), counts.value("draft")),
      option(QStringLiteral("reversed"), QStringLiteral("معكوسة"), counts.value("reversed")),
  };
  QPointer<HotelAccountingScreen> s = &screen;
  QWidget *filters = vk::choiceRow(options, view.filter, [s](const QString &key) {
    if (!s) return;
    s->journal().filter = key;
    // A position in the old list means nothing in the new one. Both fields are set before the
    // rebuild because this section reads them while it is being built.
    s->journal().scroll = 0;
    s->rebuild();
  });
  filters->setObjectName(QStringLiteral("journalFilter"));
  col->addWidget(filters);

  QList<HEntry> shown;
  // Walks the books backwards, so the last entry in the bundle comes first in the table.
  for (auto it = books.entries.crbegin(); it != books.entries.crend(); ++it)
    if (view.filter == QLatin1String("all") || it->status == view.filter) shown << *it;
  if (shown.isEmpty()) {
    QLabel *none = vk::note(QStringLiteral("لا توجد قيود."));
    none->setObjectName(QStringLiteral("journalEmpty"));
    col->addWidget(vk::card({none}));
  } else {
    col->addWidget(new JournalTable(screen, std::move(shown)));
  }
  return w;
}

// --- Reversal ---

ReverseDialog::ReverseDialog(const HEntry &entry, QWidget *parent)
    : FormDialog(QStringLiteral("عكس القيد ") + entryNoText(entry), parent) {
  setObjectName(QStringLiteral("reverseDialog"));
  addNote(QStringLiteral("سيُنشأ قيد عكسي مرحّل بنفس المبالغ معكوسة، ويُعلَّم القيد الأصلي «معكوس»."));
  reason_ = addLine(QStringLiteral("reason"), QStringLiteral("سبب العكس"));
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("عكس"), true);
}

// Trimmed, so a reason made only of spaces comes back empty.
QString ReverseDialog::reason() const {
  return reason_->text().trimmed();
}

// The entry is taken by value because the coroutine goes on after its caller has returned, when a
// reference could be dangling.
QCoro::Task<void> reverseDialog(HotelAccountingScreen &screen, HEntry entry) {
  QPointer<HotelAccountingScreen> s = &screen;
  // The dialog is a child of the screen and is destroyed with it, possibly while the await below
  // is pending, hence the guarded pointer.
  QPointer<ReverseDialog> dialog = new ReverseDialog(entry, &screen);
  const int result = co_await Dialogs::await(dialog);
  if (!dialog) co_return;
  // Read before deletion is requested. The dialog is then released on both paths, accepted or
  // cancelled.
  const QString reason = dialog->reason();
  dialog->deleteLater();
  // The screen is checked again after the wait, since it may have gone while the dialog was open.
  if (!s || result != QDialog::Accepted) co_return;
  const QString pid = s->pid();
  // Captures copies only, so the operation depends on neither the screen nor the dialog. As a
  // named local it lives in the coroutine's frame until the awaited run has finished.
  const std::function<QCoro::Task<void>()> reverse = [pid, entry, reason] {
    return HotelAccountingService::reverse(pid, entry, reason);
  };
  const QString message = QStringLiteral("تم إنشاء القيد العكسي");
  co_await s->run(reverse, message);
}
