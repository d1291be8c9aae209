/*
 * Reads typed numbers, formats them back, words failed saves and builds the common widgets of a
 * page. A page calls pageFrame() once and keeps the column it gives, then passes that column to
 * freshPart() at each redraw, along with its own pointer to the part on view. In saveInside() a
 * save that does not go through becomes an exception, and the explain function passed in words it
 * for the dialog.
 */
#include "features/front_desk/screens/rates/rates_kit.h"

#include "core/navigator.h"
#include "core/ui/busy_runner.h"
#include "core/ui/chip.h"
#include "core/ui/date_pick.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/hotel_common/money.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace rates {

std::optional<double> decimal(const QString &typed) {
  QString t = typed.trimmed();
  // "12,5" reads as 12.5, and "1,234" as 1.234, not as a thousand. "1,234.5" turns into "1.234.5"
  // and is refused.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> whole(const QString &typed) {
  bool ok = false;
  // "3.5", an empty text and a number too large for int all fail here.
  const int v = typed.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QString number(double value, int decimals) {
  // The 1e15 bound keeps the cast within qint64. 15.0 gives "15"; with one decimal 12.5 gives
  // "12.5", and 12.04 gives "12.0" because it is not whole.
  if (value == std::trunc(value) && std::abs(value) < 1e15) return QString::number(qint64(value));
  return QString::number(value, 'f', decimals);
}

QString amount(double value) {
  return Money::fromUnits(value).brief();
}

QString pricingSaveFailure(std::exception_ptr error) {
  static const FailureText text = [] {
    FailureText f = FailureText::common(QStringLiteral("تعذّر الحفظ على هذا الجهاز"));
    // The refusal's own words: after the last "message:", up to a comma.
    f.cut = [](const QString &message) {
      QString m = message;
      // The 8 skips the marker itself: "x message: Too low, code 5" gives "Too low". Without a
      // marker the cut starts at the beginning of the text.
      const qsizetype at = m.lastIndexOf(QStringLiteral("message:"));
      if (at >= 0) m = m.mid(at + 8);
      const qsizetype comma = m.indexOf(QLatin1Char(','));
      if (comma >= 0) m = m.left(comma);
      return m.trimmed();
    };
    return f;
  }();
  return QStringLiteral("تعذّر الحفظ: ") + text.text(error);
}

QString contractsSaveFailure(std::exception_ptr error) {
  static const FailureText text = [] {
    // The one other wording set below is kNameTaken, for a name clash.
    const QString failed = QStringLiteral("تعذّر الحفظ، حاول مرة أخرى");
    FailureText f;
    f.offline = failed;
    f.network = failed;
    f.refusal = failed;
    f.other = failed;
    f.unknown = failed;
    f.blank = failed;
    f.codes = {{QStringLiteral("23505"), kNameTaken}, {QStringLiteral("23514"), std::nullopt}};
    f.marks = {{QStringLiteral("23505"), kNameTaken}, {QStringLiteral("duplicate"), kNameTaken}};
    return f;
  }();
  return text.text(error);
}

QWidget *tag(const QString &text, const QColor &color, const QString &objectName) {
  auto *chip = new Chip(text, color);
  if (!objectName.isEmpty()) chip->setObjectName(objectName);
  return chip;
}

QVBoxLayout *pageFrame(QWidget *page, const QString &title) {
  page->setLayoutDirection(Qt::RightToLeft);
  // A plain QWidget subclass paints a style sheet background only with this attribute.
  page->setAttribute(Qt::WA_StyledBackground, true);
  auto *outer = new QVBoxLayout(page);
  outer->setContentsMargins(24, 16, 24, 0);
  outer->setSpacing(12);
  auto *top = new QHBoxLayout;
  auto *heading = new Text(title, page);
  HsStyle::sheet(heading,
                 QStringLiteral("font-size:16pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  auto *back = HsStyle::button(QStringLiteral("رجوع"), HsStyle::Button::Ghost, page);
  back->setObjectName(QStringLiteral("back"));
  QObject::connect(back, &QPushButton::clicked, page, [page] {
    // The page is removed only while the navigator still holds it, so a second click does nothing.
    if (Navigator *nav = Navigator::instance(); nav && nav->indexOf(page) >= 0) nav->remove(page);
  });
  top->addWidget(heading, 1);
  top->addWidget(back);
  outer->addLayout(top);
  auto *scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *inner = new QWidget;
  inner->setObjectName(QStringLiteral("pageInner"));
  // The selector names this one widget, so the background does not cascade to its children.
  inner->setStyleSheet(QStringLiteral("QWidget#pageInner{background:%1;}").arg(HsC::bg.name()));
  auto *column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(12);
  // The stretch stays last and pushes short content to the top. Parts have to be inserted before
  // it, as freshPart() does with index 0.
  column->addStretch(1);
  scroll->setWidget(inner);
  outer->addWidget(scroll, 1);
  return column;
}

QVBoxLayout *freshPart(QVBoxLayout *column, QPointer<QWidget> &shown) {
  if (shown) {
    shown->hide();
    // Losing its parent takes the old part out of the column at once, so it takes no room beside
    // the new one while its deletion waits for the event loop.
    shown->setParent(nullptr);
    shown->deleteLater();
  }
  auto *part = new QWidget;
  shown = part;
  auto *col = new QVBoxLayout(part);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  column->insertWidget(0, part);
  return col;
}

QWidget *loadingBar() {
  auto *bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("loadingBar"));
  // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumHeight(6);
  return bar;
}

QHBoxLayout *tabPills(const QList<std::pair<QString, QString>> &tabs, const QString &current,
                      std::function<void(const QString &)> pick) {
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  for (const auto &[id, label] : tabs) {
    const QString key = id;
    // The pill keeps its own copies of pick and key, as both the list and the loop variable may be
    // gone by the time of a click.
    auto *pill = new HsPill(label, current == key, [pick, key] { pick(key); });
    pill->setObjectName(QStringLiteral("tab_") + key);
    row->addWidget(pill);
  }
  row->addStretch(1);
  return row;
}

void saveInside(FormDialog *dialog, BusyRunner *runner,
                std::function<std::function<QCoro::Task<void>()>()> typed,
                QString (*explain)(std::exception_ptr)) {
  // The runner may be destroyed before the form is submitted; the guarded pointer then reads as
  // null.
  QPointer<BusyRunner> held(runner);
  dialog->setSubmit(
      [held, typed]() -> QCoro::Task<void> {
        // The form is read at submit time, not when saveInside() is called. The local keeps the
        // action alive across the co_await.
        const BusyRunner::Action action = typed();
        // Both a missing runner and a false result must throw, or the dialog would take the submit
        // as done.
        if (!held || !co_await held->run(action)) throw std::runtime_error("busy");
      },
      explain);
}

QWidget *dateRow(DatePickButton *from, DatePickButton *to) {
  auto *w = new QWidget;
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(from, 1);
  row->addWidget(to, 1);
  return w;
}

} // namespace rates
