/*
 * Builds the widgets, runs the actions and formats the texts that the direct-booking and channel
 * screens share. The builders return new widgets without a parent, so the caller places them in a
 * layout or parent that then owns them. Both forms of run() end in the same path: the action goes
 * to the screen's BusyRunner, and an exception becomes a toast on the screen. Nothing is
 * remembered between calls.
 */
#include "features/rates/screens/direct_kit.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace direct {

namespace {

// Left-to-right isolate: a figure or a date keeps its own order in an Arabic line.
QString isolated(const QString &s) {
  // The closing mark is needed: without it the isolate would run on to the end of the paragraph
  // and take the later text with it.
  return QChar(0x2066) + s + QChar(0x2069);
}

} // namespace

QWidget *appBar(const QString &title, std::function<void()> onBack) {
  auto *bar = new QWidget;
  bar->setObjectName(u"appBar"_s);
  // A plain QWidget paints a style sheet background only with this attribute.
  bar->setAttribute(Qt::WA_StyledBackground, true);
  bar->setStyleSheet(u"#appBar { background: %1; border-radius: 12px; }"_s.arg(HsC::navy.name()));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(8);
  if (onBack) {
    auto *back = new QToolButton;
    back->setObjectName(u"back"_s);
    back->setArrowType(Qt::RightArrow); // right to left: back points to the start
    back->setStyleSheet(u"QToolButton { border: none; color: white; background: transparent; }"_s);
    QObject::connect(back, &QToolButton::clicked, bar, [onBack] { onBack(); });
    row->addWidget(back);
  }
  auto *t = new Text(title);
  t->setObjectName(u"title"_s);
  t->setStyleSheet(u"color: white; font-weight: 800; font-size: 14pt;"_s);
  row->addWidget(t, 1);
  return bar;
}

QWidget *progress() {
  auto *holder = new QWidget;
  holder->setObjectName(u"loading"_s);
  auto *col = new QVBoxLayout(holder);
  col->addStretch(1);
  auto *bar = new QProgressBar;
  // Equal bounds of 0 put QProgressBar into its busy state, which needs no progress value.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(220, 6);
  col->addWidget(bar, 0, Qt::AlignHCenter);
  col->addStretch(2);
  return holder;
}

Text *label(const QString &text, const QColor &color, bool bold, int pt) {
  auto *t = new Text(text);
  t->setWordWrap(true);
  QString css = u"color:%1;"_s.arg(color.name());
  if (bold) css += u"font-weight:700;"_s;
  if (pt > 0) css += u"font-size:%1pt;"_s.arg(pt);
  t->setStyleSheet(css);
  return t;
}

Chip *tag(const QString &text, const QColor &status) {
  auto *c = new Chip(text, status);
  c->setObjectName(u"tag"_s);
  return c;
}

QWidget *errorCard(const QString &sentence) {
  auto *t = label(sentence, HsC::red, true);
  t->setObjectName(u"loadError"_s);
  return vk::card({t});
}

QWidget *pills(const QList<std::pair<QString, QString>> &tabs, const QString &current,
               std::function<void(const QString &)> pick) {
  auto *holder = new QWidget;
  auto *row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (const auto &[text, key] : tabs) {
    // A structured binding cannot be captured by a lambda before C++20, and the click comes after
    // this loop has ended, so the lambda holds its own copy.
    const QString k = key;
    auto *p = new HsPill(text, key == current, [pick, k] { pick(k); });
    p->setObjectName(u"pill_"_s + key);
    row->addWidget(p);
  }
  row->addStretch(1);
  return holder;
}

QWidget *copyRow(QWidget *screen, const QString &link, const QString &copied, QLabel **linkLabel) {
  auto *holder = new QWidget;
  holder->setObjectName(u"copyRow"_s);
  auto *row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto *shown = new QLabel(link);
  shown->setObjectName(u"link"_s);
  // Qt mirrors AlignLeft in a right-to-left widget, so the direction is set too; otherwise the
  // link could sit at the right.
  shown->setLayoutDirection(Qt::LeftToRight);
  shown->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  shown->setWordWrap(true);
  shown->setStyleSheet(u"QLabel { background: %1; border: 1px solid %2; border-radius: 8px;"
                       " padding: 6px 10px; color: %3; font-family: monospace; }"_s
                           .arg(HsC::bg.name(), HsC::line.name(), HsC::ink.name()));
  if (linkLabel) *linkLabel = shown;
  // The screen may be gone by the time of the click; the pointer is then null and the toast is
  // skipped.
  QPointer<QWidget> where = screen;
  vk::BtnLook look;
  look.outlined = true;
  look.small = true;
  auto *copy = vk::btn(
      u"نسخ"_s,
      [shown, where, copied] {
        // The text is read at the click, so a link the caller has since changed through linkLabel
        // is the one copied.
        QGuiApplication::clipboard()->setText(shown->text());
        if (where) hs::toast(where, copied);
      },
      look);
  copy->setObjectName(u"copy"_s);
  row->addWidget(shown, 1);
  row->addWidget(copy);
  return holder;
}

QWidget *field(const QString &caption, QLineEdit *edit, QLabel *error) {
  auto *holder = new QWidget;
  auto *col = new QVBoxLayout(holder);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto *cap = new QLabel(caption);
  cap->setStyleSheet(u"color:%1; font-size:9.5pt; font-weight:600;"_s.arg(HsC::muted.name()));
  col->addWidget(cap);
  edit->setMinimumHeight(36);
  edit->setStyleSheet(u"QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 4px 10px;"
                      " background: white; } QLineEdit:disabled { background: %2; color: %3; }"_s
                          .arg(HsC::line.name(), HsC::bg.name(), HsC::muted.name()));
  col->addWidget(edit);
  // Only the look is set here; the caller keeps its pointer to the label and writes the sentence.
  // Without a label the column ends at the field.
  if (error) {
    error->setStyleSheet(u"color:%1; font-size:9pt;"_s.arg(HsC::red.name()));
    error->setWordWrap(true);
    col->addWidget(error);
  }
  return holder;
}

QWidget *row(const QList<QWidget *> &items, bool stretch) {
  auto *w = new QWidget;
  auto *l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  for (QWidget *i : items)
    l->addWidget(i);
  if (stretch) l->addStretch(1);
  return w;
}

QWidget *scrolling(QWidget *column) {
  auto *scroll = new QScrollArea;
  // Lets the column follow the width of the view; otherwise it would keep its own size.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(column);
  return scroll;
}

QCoro::Task<void> run(BusyRunner *runner, QWidget *screen, std::function<QCoro::Task<void>()> action,
                      std::function<QCoro::Task<void>()> reload, QString message) {
  // Named before the await: a lambda's temporary inside a co_await expression is destroyed
  // twice by this compiler.
  const std::function<std::optional<QString>()> made = [message] {
    return std::optional<QString>(message);
  };
  // made is a std::function and so picks the other overload; passing the QString itself would call
  // this one again without end.
  co_await run(runner, screen, std::move(action), std::move(reload), made);
}

QCoro::Task<void> run(BusyRunner *runner, QWidget *screen, std::function<QCoro::Task<void>()> action,
                      std::function<QCoro::Task<void>()> reload,
                      std::function<std::optional<QString>()> done) {
  QPointer<QWidget> self = screen;
  std::exception_ptr failed;
  try {
    co_await runner->runThen(action, reload, done);
  } catch (...) {
    // An exception from runThen ends here, so whoever awaits run() sees a normal finish after a
    // failure too. If the screen was closed meanwhile, no sentence is shown.
    failed = std::current_exception();
  }
  if (failed && self) hs::toast(self, directErr(failed));
}

QString when(const QDateTime &t) {
  const QDateTime at = BusinessClock::onHotelClock(t);
  return isolated(hs::dt(at) + u' ' + hs::hm(at));
}

QString day(const QDateTime &t) {
  // Not moved to the hotel's clock as in when(): a shift could turn midnight into the evening
  // before and show the wrong date.
  return isolated(hs::dt(t));
}

QString ago(const QDateTime &t, const QDateTime &now) {
  // Whole minutes, cut off: 59 seconds gives 0. A time later than now gives zero or less and takes
  // the first branch as well. Hours and days are cut too: 150 minutes shows 2 hours, 2879 minutes
  // 1 day.
  const qint64 m = t.secsTo(now) / 60;
  if (m < 1) return u"الآن"_s;
  if (m < 60) return u"منذ %1 د"_s.arg(m);
  if (m < 1440) return u"منذ %1 س"_s.arg(m / 60);
  return u"منذ %1 يوم"_s.arg(m / 1440);
}

QString tenths(const Money &amount) {
  const qint64 millis = amount.millis();
  if (millis % 1000 == 0) return QString::number(millis / 1000);
  // The smallest qint64 has no positive counterpart, so one is added before the negation and given
  // back after the cast to unsigned.
  const quint64 magnitude = millis < 0 ? quint64(-(millis + 1)) + 1 : quint64(millis);
  // Adding 50 rounds thousandths to tenths on the magnitude: 250450 gives 2505, shown as 250.5,
  // and 250449 gives 2504.
  const quint64 t = (magnitude + 50) / 100;
  // An amount that rounds to nothing loses its minus: -30 thousandths shows 0.0.
  const bool negative = millis < 0 && t > 0;
  return QStringLiteral("%1%2.%3").arg(negative ? QStringLiteral("-") : QString()).arg(t / 10).arg(t % 10);
}

} // namespace direct
