/*
 * Lets the user set the start and end of a working day through two buttons, each opening a 12-hour
 * dial dialog. HoursPick treats the pair it was given as fixed: a choice or a clear goes out
 * through the change callback, and the owner has to draw a new widget to show the new pair. The
 * dial keeps its state in the coroutine's own frame while the dialog is open, redraws the body
 * after each tap, and turns the result back into a 24-hour time.
 */
#include "features/staff/screens/staff_hours.h"

#include "features/staff/screens/staff_dialog.h"

#include "core/ui/hs_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using staff::TimeOfDay;

namespace {

// A click flips the button's checked state by itself; the dial's taps redraw the body, so the mark
// is set again from `on`, even when the chosen cell is tapped a second time.
QPushButton *cell(const QString &label, bool on, std::function<void()> tap) {
  auto *b = new QPushButton(label);
  b->setObjectName(u"cell:"_s + label);
  b->setCheckable(true);
  b->setChecked(on);
  b->setMinimumSize(50, 40);
  b->setStyleSheet(u"QPushButton{border:1px solid #DDE4F5;border-radius:8px;background:white;"
                   u"font-weight:600;}QPushButton:checked{background:#1E4FD8;color:white;}"_s);
  QObject::connect(b, &QPushButton::clicked, b, [tap] { tap(); });
  return b;
}

} // namespace

HoursPick::HoursPick(std::optional<QString> start, std::optional<QString> end, Change change,
                     QWidget *parent)
    : QWidget(parent), start_(std::move(start)), end_(std::move(end)), change_(std::move(change)) {
  setObjectName(u"hoursPick"_s);
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto *head = new QLabel(u"ساعات الدوام"_s);
  head->setStyleSheet(u"font-weight:700;"_s);
  col->addWidget(head);
  col->addWidget(StaffDialog::grey(
      u"عند فتح الوردية يُحسب التأخير، وعند إغلاقها قبل النهاية يُسجَّل انصراف مبكر."_s));
  auto *row = new QHBoxLayout;
  const auto side = [&](bool isStart) {
    // Read from the members, since the constructor's arguments have been moved from.
    const auto &value = isStart ? start_ : end_;
    QString label = isStart ? u"من"_s : u"إلى"_s;
    if (value) label += u": "_s + staff::displayHm(*value);
    auto *b = new QPushButton(label);
    b->setObjectName(isStart ? u"hoursStart"_s : u"hoursEnd"_s);
    b->setStyleSheet(u"QPushButton{border:1px solid #DDE4F5;border-radius:8px;padding:8px;"
                     u"background:white;}"_s);
    connect(b, &QPushButton::clicked, this, [this, isStart] { pick(isStart); });
    row->addWidget(b, 1);
  };
  side(true);
  side(false);
  if (start_ || end_) {
    auto *clear = new QToolButton;
    clear->setObjectName(u"hoursClear"_s);
    clear->setText(u"✕"_s);
    clear->setToolTip(u"مسح"_s);
    connect(clear, &QToolButton::clicked, this, [this] { change_(std::nullopt, std::nullopt); });
    row->addWidget(clear);
  }
  col->addLayout(row);
}

QCoro::Task<void> HoursPick::pick(bool start) {
  QPointer<HoursPick> self = this;
  const auto now = staff::parseHm(start ? start_ : end_);
  // A missing value, or one parseHm cannot read, opens the dial at 9:00 for the start and 17:00
  // for the end.
  const TimeOfDay from = now.value_or(start ? TimeOfDay{9, 0} : TimeOfDay{17, 0});
  QString title = u"نهاية الدوام"_s;
  if (start) title = u"بداية الدوام"_s;
  const auto chosen = co_await pickTimeDialog(window(), title, from);
  if (!self || !chosen) co_return;
  // The picker may be gone once the change is told: read it all first.
  const Change change = change_;
  const auto s = start_, e = end_;
  // One half is replaced and the other passed on as it was, so the pair can be half empty: picking
  // a start while no end is set reports a start and no end.
  if (start)
    change(staff::formatHm(*chosen), e);
  else
    change(s, staff::formatHm(*chosen));
}

QCoro::Task<std::optional<TimeOfDay>> pickTimeDialog(QWidget *parent, QString title,
                                                     TimeOfDay at) {
  struct Dial {
    int hour12 = 12;
    int minute = 0;
    bool pm = false;
  };
  // Hour 0 becomes 12 with pm off, 12 stays 12 with pm on, and 15 becomes 3 with pm on. The minute
  // is kept as given: 47 shows on the display though no minute cell is marked, and it stays if
  // just the hour is changed.
  Dial d{at.hour % 12 == 0 ? 12 : at.hour % 12, at.minute, at.hour > 11};
  auto *dlg = new StaffDialog(parent, title, 400);
  // d is captured by reference: it lives in this coroutine's frame, which stays in place while
  // ask() is awaited.
  dlg->setBuild([dlg, &d, title](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(title));
    body->addWidget(StaffDialog::grey(u"اختر الساعة ثم الدقيقة"_s));
    auto *display = new QWidget;
    display->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(display);
    const auto big = [](const QString &t, bool on, const char *name) {
      auto *l = new QLabel(t);
      l->setObjectName(QLatin1String(name));
      l->setAlignment(Qt::AlignCenter);
      l->setMinimumSize(84, 64);
      l->setStyleSheet(u"font-size:26px;font-weight:800;border-radius:10px;background:%1;color:%2;"_s
                           .arg(on ? u"#EAF0FF"_s : u"#F5F7FC"_s, on ? u"#1E4FD8"_s : u"#14213D"_s));
      return l;
    };
    row->addWidget(big(QString::asprintf("%02d", d.hour12), true, "dialHour"));
    row->addWidget(new QLabel(u":"_s));
    row->addWidget(big(QString::asprintf("%02d", d.minute), false, "dialMinute"));
    auto *half = new QVBoxLayout;
    half->addWidget(cell(u"ص"_s, !d.pm, [dlg, &d] { d.pm = false, dlg->rebuild(); }));
    half->addWidget(cell(u"م"_s, d.pm, [dlg, &d] { d.pm = true, dlg->rebuild(); }));
    row->addLayout(half);
    row->addStretch();
    body->addWidget(display);

    const auto grid = [&](const QString &heading, const QStringList &labels,
                          std::function<bool(int)> on, std::function<void(int)> tap) {
      body->addWidget(new QLabel(heading));
      auto *g = new QWidget;
      g->setLayoutDirection(Qt::LeftToRight);
      auto *gl = new QGridLayout(g);
      gl->setSpacing(8);
      // Six cells to a row: index 7 lands in row 1, column 1.
      for (int i = 0; i < labels.size(); ++i)
        gl->addWidget(cell(labels[i], on(i), [tap, i] { tap(i); }), i / 6, i % 6);
      body->addWidget(g);
    };
    QStringList hours, minutes;
    for (int h = 1; h <= 12; ++h)
      hours << QString::number(h);
    for (int m = 0; m < 60; m += 5)
      minutes << QString::asprintf("%02d", m);
    grid(u"الساعة"_s, hours, [&d](int i) { return d.hour12 == i + 1; },
         [dlg, &d](int i) { d.hour12 = i + 1, dlg->rebuild(); });
    // The cells go in steps of five, so index 9 means minute 45.
    grid(u"الدقيقة"_s, minutes, [&d](int i) { return d.minute == i * 5; },
         [dlg, &d](int i) { d.minute = i * 5, dlg->rebuild(); });

    body->addWidget(new QLabel(u"أوقات شائعة"_s));
    auto *common = new QHBoxLayout;
    const std::tuple<const char *, int, bool> chips[] = {
        {"7:00 ص", 7, false}, {"8:00 ص", 8, false}, {"9:00 ص", 9, false},
        {"3:00 م", 3, true},  {"11:00 م", 11, true}};
    for (const auto &[label, h, pm] : chips) {
      auto *c = new QPushButton(QString::fromUtf8(label));
      c->setObjectName(u"chip:"_s + QString::fromUtf8(label));
      c->setStyleSheet(u"QPushButton{border:1px solid #DDE4F5;border-radius:14px;padding:5px 10px;"
                       u"background:white;}"_s);
      // The chip's hour is on the 12-hour dial, so 3 with pm on ends as 15:00; the minute goes
      // back to zero.
      QObject::connect(c, &QPushButton::clicked, c, [dlg, &d, h = h, pm = pm] {
        d.hour12 = h, d.minute = 0, d.pm = pm;
        dlg->rebuild();
      });
      common->addWidget(c);
    }
    common->addStretch();
    body->addLayout(common);
    StaffDialog::buttons(body, dlg, u"إلغاء"_s,
                         u"تأكيد: "_s + QString::asprintf("%02d:%02d ", d.hour12, d.minute) +
                             (d.pm ? u"م"_s : u"ص"_s),
                         [dlg] { dlg->accept(); });
  });
  const int answer = co_await dlg->ask();
  if (answer != QDialog::Accepted) co_return std::nullopt;
  // The remainder turns 12 into 0 before the half is added: 12 am gives 0, 12 pm gives 12 and 3 pm
  // gives 15.
  co_return TimeOfDay{d.hour12 % 12 + (d.pm ? 12 : 0), d.minute};
}
