/*
 * Shows a hotel's staff activity log as four counts above a list of entries, narrowed by kind,
 * period, staff member and search text. A filter control changes filter_ (the search field after a
 * short pause) and starts reload(), which fetches the summary and the first page; loadMore()
 * appends further pages. Both leave their results in members and call redraw(), which rebuilds the
 * part below the filter card from them. generation_ ties an answer to the reload it belongs to, so
 * a late one is dropped. buildFrame() must run before the first reload(), because redraw() uses
 * the controls it makes.
 */
#include "features/folio/activity_log_screen.h"

#include "features/folio/work_orders_screen.h"

#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/text.h"
#include "features/hotel_common/hotel_roles_service.h"
#include "features/hotel_common/payment_methods.h"
#include "offline/reply.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The first text goes into filter_.kind, the second is the chip's label. buildFrame() makes the
// chips in this order and redraw() finds a chip's key by its index, so the two must keep walking
// the same list.
const QList<std::pair<QString, QString>> kKinds = {{"", "الكل"},
                                                   {"res", "الحجوزات"},
                                                   {"cancel", "الإلغاءات"},
                                                   {"zv", "زنتافو"},
                                                   {"money", "المدفوعات والخصومات"},
                                                   {"close", "إغلاق اليوم"},
                                                   {"set", "الإعدادات والصلاحيات"}};
// These words are the filter values themselves, passed to the service in filter_.period, so
// rewording one changes what is asked for. The first has to stay the one setPeriod() falls back
// to, since redraw() selects index 0 for a period it does not find here.
const QStringList kPeriods = {"اليوم", "أمس", "آخر 7 أيام", "هذا الشهر"};

struct Badge {
  QString glyph;
  QColor fg, bg;
};

// A kind without a branch gets the green plus; "res" is such a kind, and so is one this list does
// not know.
Badge badgeOf(const QString &kind) {
  if (kind == QLatin1String("cancel")) return {"✖", QColor(0xDC2626), QColor(0xFDECEC)};
  if (kind == QLatin1String("zv")) return {"🌍", QColor(0x1E4FD8), QColor(0xEAF0FF)};
  if (kind == QLatin1String("money")) return {"💳", QColor(0x8A4B00), QColor(0xFFF4E0)};
  if (kind == QLatin1String("close")) return {"🔒", QColor(0x3D2FA0), QColor(0xE4E1F7)};
  if (kind == QLatin1String("set")) return {"⚙", QColor(0x3D2FA0), QColor(0xE4E1F7)};
  return {"＋", QColor(0x0D6B30), QColor(0xE7F7EC)};
}

QString textOf(const QJsonObject &o, const char *key) {
  return reply::shortText(o.value(QLatin1String(key)));
}

// A staff role in the hotel's words ("reception" is "الاستقبال"); a text the
// backend already wrote in words stays as it is.
QString roleWord(const QString &role) {
  return kRoleLabels.value(role, role);
}

// A payment method the backend names by its key ("دفعة cash") reads by its
// name, as everywhere else ("دفعة نقداً").
QString actionWords(const QString &action) {
  // Only whole words between blanks are replaced: "دفعة cash" splits into two words and the second
  // is looked up. Double blanks survive, because they split into empty words that the join puts
  // back.
  QStringList words = action.split(u' ');
  for (QString &w : words)
    if (kAllPayLabels().contains(w)) w = kAllPayLabels().value(w);
  return words.join(u' ');
}

QString countOf(const QJsonObject &o, const char *key) {
  // A missing or non-numeric value counts as 0. The step through qint64 keeps large counts in
  // plain digits: as a double, 1234567 would print as "1.23457e+06".
  return QString::number(qint64(o.value(QLatin1String(key)).toDouble(0)));
}

// A row that reports a click anywhere on it.
class TapFrame : public QFrame {
public:
  // May be left empty; the row then ignores clicks.
  std::function<void()> onTap;

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    // The callback may lead to redraw(), which discards this very row, so nothing here may touch
    // the row after the call.
    if (e->button() == Qt::LeftButton && onTap) onTap();
  }
};

QLabel *box(const QString &text, const QColor &fg, const QColor &bg) {
  auto *l = new Text(text);
  l->setWordWrap(true);
  l->setMinimumWidth(200);
  l->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:8px 10px;")
                       .arg(fg.name(), bg.name()));
  return l;
}

} // namespace

HotelActivityScreen::HotelActivityScreen(QString pid, bool embedded, std::function<void()> onBack,
                                         QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), onBack_(std::move(onBack)) {
  Q_UNUSED(embedded); // the log looks the same embedded or not
  // The name is set first because the style sheet is built from it. The attribute below lets a
  // plain QWidget subclass paint the background its sheet gives it.
  setObjectName(QStringLiteral("activityLog"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(opsPageStyle(objectName()));
  setLayoutDirection(Qt::RightToLeft);
  searchTimer_ = new QTimer(this);
  searchTimer_->setSingleShot(true);
  searchTimer_->setInterval(kSearchDelayMs);
  // The text enters filter_ only when typing has paused. A chip pressed during the pause reloads
  // with the earlier search, and this reloads again with the new one.
  connect(searchTimer_, &QTimer::timeout, this, [this] {
    filter_.search = search_->text().trimmed();
    reload();
  });
  buildFrame();
  reload();
}

void HotelActivityScreen::buildFrame() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto *inner = new QWidget;
  inner->setObjectName(QStringLiteral("logInner"));
  inner->setStyleSheet(QStringLiteral("QWidget#logInner{background:%1;}").arg(HsC::bg.name()));
  auto *centre = new QHBoxLayout(inner);
  centre->setContentsMargins(12, 12, 12, 24);
  auto *content = new QWidget(inner);
  // The cap and the 1 : 1000 : 1 stretches work together: a narrow window gives the content nearly
  // its whole width, a wide one centres it. At 1400 pixels the margins leave 1376, the content
  // takes 1000 and each side about 188.
  content->setMaximumWidth(1000);
  centre->addStretch(1);
  centre->addWidget(content, 1000);
  centre->addStretch(1);
  scroll->setWidget(inner);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  auto *head = new QHBoxLayout;
  // The button exists only when there is a callback, so its handler can call onBack_ without
  // testing it.
  if (onBack_) {
    auto *back = HsStyle::button(QStringLiteral("→"), HsStyle::Button::Text, content);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, [this] { onBack_(); });
    head->addWidget(back);
  }
  auto *titles = new QVBoxLayout;
  auto *title = new Text(QStringLiteral("📋 سجل النشاط"), content);
  HsStyle::sheet(title,
                 QStringLiteral("font-size:15pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  auto *sub = new Text(QStringLiteral("كل ما يفعله الموظفون في المنظومة، ولا يمكن تعديله أو حذفه"),
                       content);
  sub->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
  titles->addWidget(title);
  titles->addWidget(sub);
  head->addLayout(titles, 1);
  refresh_ = HsStyle::button(QStringLiteral("⟳"), HsStyle::Button::Ghost, content);
  refresh_->setObjectName(QStringLiteral("refreshButton"));
  refresh_->setToolTip(QStringLiteral("تحديث"));
  connect(refresh_, &QPushButton::clicked, this, [this] { reload(); });
  head->addWidget(refresh_);
  col->addLayout(head);

  // The filters live as long as the screen, so typing keeps its place.
  auto *card = new Card(content);
  filters_ = card;
  auto *line = new QHBoxLayout;
  actors_ = new QComboBox(card);
  actors_->setObjectName(QStringLiteral("actorChoice"));
  actors_->addItem(QStringLiteral("كل الموظفين"), QString());
  periods_ = new QComboBox(card);
  periods_->setObjectName(QStringLiteral("periodChoice"));
  periods_->addItems(kPeriods);
  search_ = new QLineEdit(card);
  search_->setObjectName(QStringLiteral("searchField"));
  search_->setPlaceholderText(QStringLiteral("بحث: رقم حجز، نزيل، غرفة…"));
  search_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                     QLineEdit::LeadingPosition);
  line->addWidget(actors_, 1);
  line->addWidget(periods_, 1);
  line->addWidget(search_, 2);
  card->column()->addLayout(line);
  auto *chips = new QHBoxLayout;
  chips->setSpacing(6);
  for (const auto &[key, label] : kKinds) {
    auto *chip = new FilterChip(label, card);
    chip->setObjectName(QStringLiteral("kind_") + (key.isEmpty() ? QStringLiteral("all") : key));
    // The init capture keeps a copy of the key for the life of the chip. Which chip looks chosen
    // is settled by redraw() from filter_.kind, not by the click.
    connect(chip, &QPushButton::clicked, this, [this, k = key] { setKind(k); });
    chips->addWidget(chip);
    kindChips_ << chip;
  }
  chips->addStretch(1);
  card->column()->addLayout(chips);
  col->addWidget(card);
  // activated is sent for the user's choices only, so the selections redraw() sets in both boxes
  // do not start another reload. The first item carries an empty id and clears the actor filter.
  connect(actors_, &QComboBox::activated, this, [this](int i) {
    const QString id = actors_->itemData(i).toString();
    setActor(i <= 0 || id.isEmpty() ? std::nullopt : std::optional<QString>(id));
  });
  connect(periods_, &QComboBox::activated, this,
          [this](int i) { setPeriod(i < 0 ? QString() : kPeriods.value(i)); });
  connect(search_, &QLineEdit::textEdited, this, &HotelActivityScreen::setSearch);

  // Holds one widget at a time, shown_, which redraw() replaces as a whole.
  body_ = new QVBoxLayout;
  body_->setSpacing(12);
  col->addLayout(body_);
  col->addStretch(1);
}

// --- Filters ---

void HotelActivityScreen::setKind(const QString &kind) {
  filter_.kind = kind;
  reload();
}

void HotelActivityScreen::setPeriod(const QString &period) {
  filter_.period = period.isEmpty() ? QStringLiteral("اليوم") : period;
  reload();
}

void HotelActivityScreen::setActor(const std::optional<QString> &actor) {
  filter_.actor = actor;
  reload();
}

void HotelActivityScreen::setSearch(const QString &text) {
  // While the user types, the field already has this text and is left alone; setting it again
  // would throw the cursor to the end. setText() does not send textEdited, so a call from code
  // does not come back here.
  if (search_->text() != text) search_->setText(text);
  searchTimer_->start(); // restarts: one load after the last key
}

// --- Loading ---

QCoro::Task<void> HotelActivityScreen::reload() {
  // The screen can be destroyed while a request is awaited. After each await, self must be tested
  // before any member is touched, and generation compared so that only the newest reload writes
  // its results.
  QPointer<HotelActivityScreen> self = this;
  const quint64 generation = ++generation_;
  loading_ = true;
  // A loadMore() still waiting is now out of date and returns without clearing its flag, so it is
  // cleared here.
  loadingMore_ = false;
  error_.reset();
  // expanded_ is an index into entries_ and would point at a different entry in the new list.
  expanded_.reset();
  redraw();
  // Copies, because the filters may change during the awaits; both requests of one run must use
  // the same values.
  const QString pid = pid_;
  const ActivityFilter filter = filter_;
  std::optional<QString> error;
  try {
    // Only the period is sent, so the tiles and the list of people do not follow the kind, actor
    // or search filter.
    const QJsonObject summary = co_await HotelActivityService::summary(pid, filter.period);
    if (!self || generation != generation_) co_return;
    summary_ = summary;
    // No id to continue from: this asks for the first page.
    const std::optional<qint64> first;
    const QList<QJsonObject> page = co_await HotelActivityService::list(pid, filter, first);
    if (!self || generation != generation_) co_return;
    entries_ = page;
    // A full page is taken to mean that more may follow. When the entries end exactly on a page
    // boundary, one more press fetches an empty page, adds nothing and removes the button.
    hasMore_ = page.size() >= HotelActivityService::kPageSize;
  } catch (...) {
    // An outdated request that fails must not put its error over a newer result.
    if (!self || generation != generation_) co_return;
    error = HotelActivityService::errorText(std::current_exception());
  }
  error_ = error;
  loading_ = false;
  redraw();
}

QCoro::Task<void> HotelActivityScreen::loadMore() {
  // Without a last entry there is no id to continue from, and a second run alongside the first
  // would append the same page twice.
  if (entries_.isEmpty() || loadingMore_ || loading_) co_return;
  QPointer<HotelActivityScreen> self = this;
  // Read but not raised: this run belongs to the current list, and any reload() started meanwhile
  // makes it stale.
  const quint64 generation = generation_;
  loadingMore_ = true;
  redraw();
  const QString pid = pid_;
  const ActivityFilter filter = filter_;
  // The last entry's id marks where the next page continues. JSON numbers are read as doubles,
  // which hold whole ids exactly up to 2^53.
  const std::optional<qint64> before =
      qint64(entries_.last().value(QLatin1String("id")).toDouble());
  try {
    const QList<QJsonObject> page = co_await HotelActivityService::list(pid, filter, before);
    // A page of a filter that has since changed belongs to no list shown.
    if (!self || generation != generation_) co_return;
    // Appending leaves earlier indexes as they were, so an opened entry stays open.
    entries_ += page;
    hasMore_ = page.size() >= HotelActivityService::kPageSize;
  } catch (...) {
    // A failed page changes neither entries_ nor hasMore_: the rows stay and the button becomes
    // usable again for another try.
    if (!self || generation != generation_) co_return;
  }
  loadingMore_ = false;
  redraw();
}

// --- Drawing ---

void HotelActivityScreen::fillActors() {
  // Clearing the box loses its selection, so the chosen person is found again by id, not by
  // position, which may differ in a new summary.
  const QString current = filter_.actor.value_or(QString());
  actors_->blockSignals(true);
  actors_->clear();
  actors_->addItem(QStringLiteral("كل الموظفين"), QString());
  for (const QJsonValue &v : summary_.value(QLatin1String("people")).toArray()) {
    const QJsonObject p = v.toObject();
    actors_->addItem(textOf(p, "name") + " (" + roleWord(textOf(p, "role")) + ")",
                     textOf(p, "id"));
  }
  const int at = current.isEmpty() ? 0 : actors_->findData(current);
  actors_->setCurrentIndex(at < 0 ? -1 : at);
  if (at < 0) actors_->setPlaceholderText(QStringLiteral("كل الموظفين"));
  actors_->blockSignals(false);
}

QWidget *HotelActivityScreen::tiles() {
  auto *w = new QWidget;
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // The tiles are drawn during a reload too, with the counts of the last summary held; before the
  // first one arrives each shows 0.
  row->addWidget(new KpiTile(QStringLiteral("العمليات (") + filter_.period + ")",
                             countOf(summary_, "total"), HsC::blue));
  row->addWidget(new KpiTile(QStringLiteral("إلغاءات"), countOf(summary_, "cancel"), HsC::red));
  row->addWidget(new KpiTile(QStringLiteral("مالية (دفعات وخصومات)"), countOf(summary_, "money"),
                             QColor(0x8A4B00)));
  row->addWidget(
      new KpiTile(QStringLiteral("موظفون نشطون"), countOf(summary_, "actors"), HsC::ink));
  return w;
}

QWidget *HotelActivityScreen::entryRow(int index) {
  const QJsonObject &e = entries_.at(index);
  const bool open = expanded_ == index;
  auto *row = new TapFrame;
  row->setObjectName(QStringLiteral("entry"));
  row->setCursor(Qt::PointingHandCursor);
  // The selector needs "#entry": labels are QFrames as well, and a bare QFrame rule would draw the
  // border around each text in the row.
  row->setStyleSheet(QStringLiteral("QFrame#entry{background:white;border:%1;border-radius:12px;}")
                         .arg(open ? QStringLiteral("2px solid #1E4FD8")
                                   : QStringLiteral("1px solid ") + HsC::line.name()));
  // Captures the index, not the entry, since a reference into entries_ may not outlive a reload.
  // Tapping the open entry closes it; tapping another moves expanded_ there, so at most one is
  // open.
  row->onTap = [this, index] {
    expanded_ = expanded_ == index ? std::nullopt : std::optional<int>(index);
    redraw();
  };
  auto *col = new QVBoxLayout(row);
  col->setContentsMargins(12, 10, 12, 10);
  auto *top = new QHBoxLayout;
  const Badge b = badgeOf(textOf(e, "kind"));
  auto *badge = new QLabel(b.glyph);
  badge->setObjectName(QStringLiteral("badge"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(34, 34);
  badge->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;font-size:15px;")
                           .arg(b.fg.name(), b.bg.name()));
  top->addWidget(badge);
  auto *texts = new QVBoxLayout;
  auto *action = new Text(actionWords(textOf(e, "action")));
  action->setObjectName(QStringLiteral("entryTitle"));
  action->setStyleSheet(QStringLiteral("font-weight:700;color:%1;").arg(HsC::ink.name()));
  QStringList parts{QStringLiteral("👤 ") + textOf(e, "actor_name") + " · " +
                    roleWord(textOf(e, "actor_role"))};
  if (const QString room = textOf(e, "room"); !room.isEmpty()) parts << "غرفة " + room;
  if (const QString guest = textOf(e, "guest"); !guest.isEmpty()) parts << guest;
  // A reference keeps its "#" in front inside the right-to-left line.
  if (const QString ref = textOf(e, "ref"); !ref.isEmpty())
    parts << QChar(0x2066) + QStringLiteral("#") + ref + QChar(0x2069);
  auto *meta = new Text(parts.join(QStringLiteral("   ·   ")));
  meta->setObjectName(QStringLiteral("entryMeta"));
  meta->setWordWrap(true);
  meta->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
  texts->addWidget(action);
  texts->addWidget(meta);
  top->addLayout(texts, 1);
  auto *time = new QLabel(HotelActivityService::when(e.value(QLatin1String("created_at"))));
  time->setObjectName(QStringLiteral("entryTime"));
  time->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
  top->addWidget(time, 0, Qt::AlignTop);
  col->addLayout(top);
  if (open) {
    // Either text may be missing; one alone takes the full width, two share it equally.
    const QString before = textOf(e, "before_txt"), after = textOf(e, "after_txt");
    auto *details = new QHBoxLayout;
    if (!before.isEmpty())
      details->addWidget(box("قبل: " + before, QColor(0xDC2626), QColor(0xFDECEC)), 1);
    if (!after.isEmpty())
      details->addWidget(box("بعد: " + after, QColor(0x0D6B30), QColor(0xE7F7EC)), 1);
    if (before.isEmpty() && after.isEmpty())
      details->addWidget(new Text(QStringLiteral("لا توجد تفاصيل إضافية.")));
    col->addLayout(details);
  }
  return row;
}

// Draws everything from the members, so callers set their state first. The lasting controls are
// brought in line, then the part below is built anew, ending early for an error, a running load or
// an empty list.
void HotelActivityScreen::redraw() {
  refresh_->setEnabled(!loading_);
  for (int i = 0; i < kindChips_.size(); ++i)
    kindChips_[i]->setChecked(kKinds.at(i).first == filter_.kind);
  periods_->setCurrentIndex(std::max(0, int(kPeriods.indexOf(filter_.period))));
  fillActors();
  // The refresh button sits outside this card and stays in view after an error, as the way to try
  // again.
  filters_->setVisible(!error_);

  // redraw() is often called from a click on a row or button inside shown_, so deleting it at once
  // would destroy the object whose handler is still running. Removing the parent takes it out of
  // body_ immediately, so old and new parts are not shown together.
  if (shown_) {
    shown_->hide();
    shown_->setParent(nullptr);
    shown_->deleteLater();
  }
  auto *part = new QWidget;
  // Set before the early returns below, so the next redraw() finds and removes this part whichever
  // way it ended.
  shown_ = part;
  auto *col = new QVBoxLayout(part);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  body_->addWidget(part);
  if (error_) {
    auto *err = new Text(*error_);
    err->setObjectName(QStringLiteral("errorBox"));
    err->setWordWrap(true);
    err->setStyleSheet(QStringLiteral("color:#DC2626;background:#FDECEC;border-radius:12px;"
                                      "padding:14px;font-weight:700;"));
    col->addWidget(err);
    return;
  }
  col->addWidget(tiles());
  if (loading_) {
    auto *bar = new QProgressBar;
    // An empty range makes the bar a moving busy sign without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumHeight(6);
    bar->setTextVisible(false);
    col->addWidget(bar);
    // The old rows are left out during a reload, so none can be tapped while entries_ is about to
    // be replaced.
    return;
  }
  if (entries_.isEmpty()) {
    auto *none = new Text(QStringLiteral("لا توجد عمليات مطابقة"));
    none->setObjectName(QStringLiteral("emptyText"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("color:%1;padding:24px;").arg(HsC::muted.name()));
    col->addWidget(none);
    return;
  }
  // The rows are rebuilt with the list, which keeps the index each one captured in step with
  // entries_.
  for (int i = 0; i < entries_.size(); ++i)
    col->addWidget(entryRow(i));
  if (hasMore_) {
    auto *more = HsStyle::button(loadingMore_ ? QStringLiteral("جارٍ التحميل…")
                                              : QStringLiteral("عرض المزيد"),
                                 HsStyle::Button::Ghost);
    more->setObjectName(QStringLiteral("moreButton"));
    more->setEnabled(!loadingMore_);
    connect(more, &QPushButton::clicked, this, [this] { loadMore(); });
    col->addWidget(more, 0, Qt::AlignHCenter);
  }
}
