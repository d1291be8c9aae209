/*
 * Shows the report catalogue as tiles in group cards, with a search field and group chips, and
 * runs printing, PDF and Excel output from them. setReport() builds the page and on later calls
 * mostly just swaps the period; load() fetches the figures itself and ends either there or in an
 * error with a retry. Search and chips store their filter and call rebuild(), which makes the
 * tiles anew. Every output passes through output(), which needs a report to be set and allows one
 * run at a time by means of busy_.
 */
#include "features/ready_reports/screens/ready_reports_tab.h"

#include "core/ui/card.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/state_pane.h"
#include "features/documents/report/report_doc.h"
#include "features/ready_reports/hotel_report_builders.h"
#include "features/ready_reports/hotel_report_kinds.h"
#include "features/ready_reports/ready_output.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A date read left to right inside the Arabic line: a left-to-right mark
// before its digits (else they take the line's direction and read day first)
// and a right-to-left mark after, so the arrow and the brackets around it
// keep the line's direction.
QString isolatedDate(const QDate &day) {
  return QChar(0x200E) + day.toString(u"yyyy-MM-dd"_s) + QChar(0x200F);
}

// The line over the catalogue: the period the reports are printed for.
QString infoText(const HotelReport &report) {
  return u"تُطبع على ورق A4 للفترة المحددة أعلاه ("_s + isolatedDate(report.from) + u" ← "_s +
         isolatedDate(report.to) + u")، وبلغة المنظومة الحالية."_s;
}

// The small pictures of the tile buttons and the search field, drawn in one colour.
enum class Glyph { print, pdf, sheet, search };

QIcon glyph(Glyph kind, const QColor &colour) {
  // The coordinates below all belong to this 36 by 36 square; the tile buttons show it scaled down
  // to 20 by 20.
  QPixmap pm(QSize(36, 36));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (kind) {
  case Glyph::print:
    p.drawRect(QRectF(11, 5, 14, 8));
    p.drawRoundedRect(QRectF(5, 13, 26, 12), 3, 3);
    // The white fill lets the sheet cover the lower edge of the printer's body, which would
    // otherwise show through it.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11, 20, 14, 11));
    break;
  case Glyph::pdf: {
    QPainterPath page;
    page.moveTo(8, 4);
    page.lineTo(22, 4);
    page.lineTo(29, 11);
    page.lineTo(29, 32);
    page.lineTo(8, 32);
    page.closeSubpath();
    p.drawPath(page);
    p.drawLine(QPointF(22, 4), QPointF(22, 11));
    p.drawLine(QPointF(22, 11), QPointF(29, 11));
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(8, 15, 21, 14), Qt::AlignCenter, u"PDF"_s);
    break;
  }
  case Glyph::sheet:
    p.drawRoundedRect(QRectF(6, 6, 24, 24), 3, 3);
    p.drawLine(QPointF(6, 14), QPointF(30, 14));
    p.drawLine(QPointF(6, 22), QPointF(30, 22));
    p.drawLine(QPointF(15, 6), QPointF(15, 30));
    break;
  case Glyph::search:
    p.drawEllipse(QRectF(7, 7, 15, 15));
    p.drawLine(QPointF(20, 20), QPointF(29, 29));
    break;
  }
  return QIcon(pm);
}

// A tile: a tap anywhere but its buttons runs the print.
class KindTile : public QFrame {
public:
  KindTile(std::function<void()> tap, QWidget *parent = nullptr)
      : QFrame(parent), tap_(std::move(tap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // The release must still be inside the tile, so pressing and then dragging off it cancels the
    // tap.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->pos())) tap_();
    QFrame::mouseReleaseEvent(event);
  }

private:
  std::function<void()> tap_;
};

// The tiles of one group, three, two or one to a line by the card's width.
class KindGrid : public QWidget {
public:
  explicit KindGrid(QList<QWidget *> tiles, QWidget *parent = nullptr)
      : QWidget(parent), tiles_(std::move(tiles)) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(10);
    for (QWidget *t : tiles_)
      t->setParent(this);
    // Puts the tiles into the layout at once, so the grid has a proper size hint before its first
    // resize event sets the real number of columns.
    arrange(1);
  }

protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    arrange(ReadyReportsTab::columnsFor(event->size().width()));
  }

private:
  void arrange(int columns) {
    // A resize sends many events, but the tiles move only when the width crosses one of the limits
    // in columnsFor().
    if (columns == columns_) return;
    columns_ = columns;
    // Taking a tile out of the layout leaves the widget alive as a child of the grid, ready to be
    // placed again.
    for (QWidget *t : tiles_)
      grid_->removeWidget(t);
    // QGridLayout does not forget columns it once had. Without this reset, going from three
    // columns to two would leave the empty third one still claiming its share of the width.
    for (int i = 0; i < grid_->columnCount(); ++i)
      grid_->setColumnStretch(i, 0);
    for (qsizetype i = 0; i < tiles_.size(); ++i)
      grid_->addWidget(tiles_[i], int(i / columns), int(i % columns));
    for (int c = 0; c < columns; ++c)
      grid_->setColumnStretch(c, 1);
  }

  QList<QWidget *> tiles_;
  QGridLayout *grid_;
  // Zero equals no real column count, so the constructor's arrange(1) is not skipped by the
  // equality test.
  int columns_ = 0;
};

} // namespace

ReadyReportsTab::ReadyReportsTab(QString providerId, QString hotelName, QWidget *parent)
    : QWidget(parent), providerId_(std::move(providerId)), hotelName_(std::move(hotelName)) {
  setLayoutDirection(Qt::RightToLeft);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  pane_ = new StatePane(this);
  column->addWidget(pane_);
  // The tab stays in this state until setReport() is called or load() finishes.
  pane_->showLoading();
}

// The width is that of a group's grid, not of the window. The limits are inclusive: 720 gives
// three columns, 719 two and 459 one.
int ReadyReportsTab::columnsFor(int width) {
  if (width >= 720) return 3;
  if (width >= 460) return 2;
  return 1;
}

void ReadyReportsTab::setReport(const HotelReport &report) {
  // Stored ahead of the early return, so an output started afterwards uses the new period even
  // when only the information line changes.
  report_ = report;
  // The catalogue does not depend on the period: a shown one only changes its information line.
  if (content_ && info_ && pane_->content() == content_.data()) {
    info_->setText(infoText(report));
    return;
  }
  // Reached the first time and whenever the pane no longer holds the earlier page. Everything is
  // then built again, and search_ and group_ carry the user's filter over.
  auto *scroll = new QScrollArea;
  scroll->setObjectName(u"readyScroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget;
  body->setObjectName(u"readyBody"_s);
  body->setStyleSheet(u"#readyBody{background:%1;}"_s.arg(HsC::bg.name()));
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(12);

  info_ = new QLabel(infoText(report));
  info_->setObjectName(u"readyInfo"_s);
  info_->setWordWrap(true);
  info_->setStyleSheet(u"#readyInfo{background:#EAF0FF;color:%1;border-radius:10px;padding:10px "
                       "14px;font-size:13px;}"_s.arg(HsC::navy.name()));
  col->addWidget(info_);

  auto *field = new QLineEdit;
  field->setObjectName(u"readySearch"_s);
  field->setPlaceholderText(u"ابحث عن تقرير…"_s);
  field->addAction(glyph(Glyph::search, HsC::muted), QLineEdit::LeadingPosition);
  field->setClearButtonEnabled(true);
  // The text is restored before the signal is connected. Otherwise it would start rebuild() before
  // this page has its chips and its cards layout.
  field->setText(search_);
  field->setStyleSheet(u"QLineEdit{background:white;border:1px solid %1;border-radius:10px;"
                       "padding:8px 10px;font-size:14px;}QLineEdit:focus{border-color:%2;}"_s
                           .arg(HsC::line.name(), HsC::blue.name()));
  connect(field, &QLineEdit::textChanged, this, [this](const QString &text) {
    // Trimming makes a search of nothing but spaces count as empty, which shows every report.
    search_ = text.trimmed();
    rebuild();
  });
  col->addWidget(field);

  auto *chipRow = new QHBoxLayout;
  chipRow->setSpacing(8);
  // Drops the buttons of an earlier page, so that rebuild() sets the marks on the current ones
  // only.
  chips_.clear();
  // The empty text put in front is the chip for all groups; matchingReportKinds() takes an empty
  // group as no filter.
  const QStringList groups = QStringList{QString()} + hotelReportGroups();
  for (const QString &g : groups) {
    auto *chip = new QPushButton(g.isEmpty() ? u"الكل"_s : g);
    chip->setObjectName(u"chip:"_s + (g.isEmpty() ? u"all"_s : g));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setProperty("group", g);
    chip->setStyleSheet(
        u"QPushButton{background:white;color:%1;border:1px solid %2;border-radius:15px;"
        "padding:5px 16px;font-size:13px;}QPushButton:checked{background:%3;color:white;"
        "border-color:%3;font-weight:bold;}"_s.arg(HsC::ink.name(), HsC::line.name(),
                                                   HsC::blue.name()));
    connect(chip, &QPushButton::clicked, this, [this, g] {
      group_ = g;
      rebuild();
    });
    chips_.append(chip);
    chipRow->addWidget(chip);
  }
  chipRow->addStretch();
  col->addLayout(chipRow);

  cards_ = new QVBoxLayout;
  cards_->setSpacing(12);
  col->addLayout(cards_);
  col->addStretch();
  scroll->setWidget(body);
  content_ = scroll;
  pane_->showContent(scroll);
  // Runs last because it needs the chips and the cards layout made above; it fills in the tiles
  // for the current filter.
  rebuild();
}

QCoro::Task<void> ReadyReportsTab::load(QDate from, QDate to) {
  // The tab can be destroyed while the figures are being fetched. The guarded pointer turns null
  // in that case and is tested before any member is touched again.
  QPointer<ReadyReportsTab> self(this);
  pane_->showLoading();
  const QString pid = providerId_;
  // Stays empty when the build throws, which is what selects the error pane below. Its retry asks
  // for the same dates again.
  std::optional<HotelReport> loaded;
  try {
    loaded = co_await HotelReportsService::build(pid, from, to);
  } catch (...) {
  }
  if (!self) co_return;
  if (loaded) {
    setReport(*loaded);
  } else {
    pane_->showError(u"تعذّر تحميل بيانات الفترة."_s, [this, from, to] { load(from, to); });
  }
}

void ReadyReportsTab::rebuild() {
  // A filter can be applied only once setReport() has made a page.
  if (!cards_) return;
  for (QPushButton *chip : std::as_const(chips_))
    chip->setChecked(chip->property("group").toString() == group_);
  while (QLayoutItem *item = cards_->takeAt(0)) {
    // takeAt() hands over the layout item, which is deleted here by hand. The card is a separate
    // object, and its deletion waits for the event loop, so it is not destroyed in the middle of
    // an event.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  const QList<HotelReportKind> matching = matchingReportKinds(search_, group_);
  for (const QString &g : hotelReportGroups()) {
    QList<QWidget *> tiles;
    for (const HotelReportKind &k : matching)
      if (k.groupAr == g) tiles.append(tile(k.key));
    // A group with no match gets no card, so a search that finds nothing leaves the area below the
    // chips empty.
    if (tiles.isEmpty()) continue;
    auto *card = new Card(nullptr, 14, QMargins(16, 14, 16, 16), 12);
    card->setObjectName(u"group:"_s + g);
    auto *title = new QLabel(g);
    title->setStyleSheet(u"font-weight:bold;font-size:15px;color:%1;"_s.arg(HsC::navy.name()));
    card->column()->addWidget(title);
    card->column()->addWidget(new KindGrid(tiles));
    cards_->addWidget(card);
  }
  // New tiles start out enabled. Applying the state again keeps them blocked when the user types
  // or changes the group while an output is running.
  setBusy(busy_);
}

QWidget *ReadyReportsTab::tile(const QString &key) {
  // The key has to come from the catalogue, as it does in rebuild(), because the row found is read
  // straight away.
  const HotelReportKind *kind = hotelReportKind(key);
  // A tap on the tile does the same as its print button: it goes directly to the printer.
  auto *t = new KindTile([this, key] { printKind(key, HotelOut::direct); });
  t->setObjectName(u"tile:"_s + key);
  t->setFixedHeight(64);
  t->setStyleSheet(u"KindTile{background:%1;border:1px solid %2;border-radius:12px;}"
                   "KindTile:hover{border-color:%3;}"_s.arg(HsC::bg.name(), HsC::line.name(),
                                                            HsC::blue.name()));
  auto *row = new QHBoxLayout(t);
  row->setContentsMargins(10, 6, 8, 6);
  row->setSpacing(8);
  auto *icon = new QLabel(kind->icon);
  icon->setStyleSheet(u"font-size:24px;background:transparent;border:none;"_s);
  row->addWidget(icon);
  auto *title = new QLabel(kind->title());
  title->setWordWrap(true);
  title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 6);
  title->setStyleSheet(u"font-weight:bold;font-size:13px;color:%1;background:transparent;"
                       "border:none;"_s.arg(HsC::ink.name()));
  // The label's height is capped, so the tooltip carries the full title for those that do not fit.
  title->setToolTip(kind->title());
  row->addWidget(title, 1);
  const struct {
    const char *name;
    QString tip;
    Glyph glyph;
    QColor colour;
  } buttons[] = {{"print", u"طباعة"_s, Glyph::print, ReportPalette::blue},
                 {"pdf", u"حفظ PDF"_s, Glyph::pdf, ReportPalette::red},
                 {"xlsx", u"Excel"_s, Glyph::sheet, ReportPalette::green}};
  for (const auto &b : buttons) {
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(b.name));
    button->setToolTip(b.tip);
    button->setIcon(glyph(b.glyph, b.colour));
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setStyleSheet(u"QToolButton{border:none;border-radius:8px;padding:4px;background:"
                          "transparent;}QToolButton:hover{background:%1;}"_s.arg(
                              HsC::tagBg(b.colour).name()));
    // Copied into a text of its own for the handler, which runs long after this array has gone.
    const QString name = QString::fromLatin1(b.name);
    connect(button, &QToolButton::clicked, this, [this, key, name] {
      if (name == u"print"_s)
        printKind(key, HotelOut::direct);
      else if (name == u"pdf"_s)
        printKind(key, HotelOut::save);
      else
        xlsxKind(key);
    });
    row->addWidget(button);
  }
  return t;
}

void ReadyReportsTab::setBusy(bool busy) {
  // Recorded even when there is no page yet, so that the next rebuild() can apply it.
  busy_ = busy;
  if (!cards_) return;
  // Tiles are found by the prefix of the object name that tile() gives them. Disabling a tile
  // disables its buttons as well, while the search field and the chips stay usable.
  for (QWidget *t : findChildren<QWidget *>(QRegularExpression(u"^tile:"_s)))
    t->setEnabled(!busy);
}

QCoro::Task<void> ReadyReportsTab::printKind(QString key, HotelOut out) {
  const QString name = hotelName_, pid = providerId_;
  // The callable holds copies of all it needs, so it does not refer to the tab, which may be gone
  // before the output ends.
  const Output write = [key, name, pid, out](HotelReport report) {
    return ReadyOutput::print(key, std::move(report), name, pid, out);
  };
  const QString failure = u"تعذّر إنشاء التقرير"_s;
  co_await output(write, failure);
}

QCoro::Task<void> ReadyReportsTab::xlsxKind(QString key) {
  const QString name = hotelName_, pid = providerId_;
  // Same course as printKind(), with the workbook writer and its own failure text.
  const Output write = [key, name, pid](HotelReport report) {
    return ReadyOutput::xlsx(key, std::move(report), name, pid);
  };
  const QString failure = u"تعذّر إنشاء ملف Excel"_s;
  co_await output(write, failure);
}

QCoro::Task<void> ReadyReportsTab::output(Output write, QString failure) {
  // A request made during a run, or before any report is set, is dropped without a message and not
  // queued.
  if (busy_ || !report_) co_return;
  QPointer<ReadyReportsTab> self(this);
  setBusy(true);
  QString message;
  try {
    // The writer receives its own copy of the report, so a setReport() during the run does not
    // change what is being written.
    auto writing = write(*report_);
    message = co_await std::move(writing);
  } catch (...) {
    message = failure;
  }
  // After the wait the tab may no longer exist, so this test comes before the busy state and the
  // message.
  if (!self) co_return;
  // Reached after success and failure alike, since the catch above only replaces the message; the
  // tiles therefore become usable again either way.
  setBusy(false);
  // An empty message means there is nothing to report, as after a cancelled save dialog.
  if (!message.isEmpty()) hs::toast(this, message);
}
