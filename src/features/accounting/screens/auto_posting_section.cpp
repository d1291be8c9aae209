/*
 * Builds the section on automatic posting: a card that locks the books up to a date, a card for
 * the automatic daily close and the yearly close, and a fixed table of posting rules for reading.
 * The lock card takes the host's state once, when it is built, and sends its actions through the
 * host. The settings card stays hidden until its own request has returned, then rebuilds itself
 * and sends changes through its own run(). After a year close it calls back to the section, which
 * has the host run an empty action so that the books are read again.
 */
#include "features/accounting/screens/auto_posting_section.h"

#include "core/ui/dialogs.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/books_sections.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The date stands inside Arabic sentences, so it goes through bx::ltr to read from left to right.
QString iso(const QDate &d) {
  return bx::ltr(d.toString(QStringLiteral("yyyy-MM-dd")));
}

int whole(const QJsonValue &v) {
  return static_cast<int>(std::lround(BooksExtra::n(v)));
}

// Display text only, one member per table column. An empty string leaves its cell blank, as for
// rules without a note.
struct Rule {
  const char *op, *debit, *credit, *note;
};
// How the system's operations reach the books (the backend posts them).
constexpr Rule kRules[] = {
    {"خدمة على النزيل (مطعم، غسيل…)", "1040 ذمم النزلاء", "4020 إيرادات الخدمات",
     "مع اقتطاع الرسم الحكومي إن كان أساسه الغرف والخدمات"},
    {"دفعة نزيل", "1010 النقدية / 1020 البنك / 1030 ذمم الوكالات", "1040 ذمم النزلاء", ""},
    {"خصم", "4090 خصومات", "1040 ذمم النزلاء", ""},
    {"استرداد", "1040 ذمم النزلاء", "1010 النقدية", ""},
    {"مصروف", "حساب المصروف", "1010 النقدية",
     "رواتب 5010، كهرباء 5020، صيانة 5030، مشتريات 5060، أخرى 5099"},
    {"تسوية وكالة", "1010 أو 1020", "1030 ذمم الوكالات", ""},
    {"إغلاق اليوم — إيراد الغرف", "1040 ذمم النزلاء", "4010 إيراد الغرف، 2020 رسوم حكومية مستحقة",
     "بعد الرسم الحكومي"},
    {"إغلاق اليوم — فرق الصندوق", "زيادة: 1010 · عجز: 5090", "زيادة: 5090 · عجز: 1010", ""},
    {"حجز مدفوع عبر المنصة", "1050 مستحق من زنتافو", "1040 ذمم النزلاء", ""},
    {"عمولة زنتافو", "5040 عمولة المنصة", "1050 مستحق من زنتافو", "عند احتسابها في محفظة الفندق"},
    {"تحويل مستحقات من المنصة", "1020 البنك", "1050 مستحق من زنتافو", "عند اعتماد طلب السحب"},
    {"عربون قبل الوصول", "النقدية / البنك", "2010 دفعات مقدمة",
     "الدفعة على حجز مؤكد لم يصل؛ تُنقل إلى 1040 عند تسجيل الوصول"},
    {"تعديل إقامة بعد إقفال لياليها", "قيد تسوية بالفرق بين 1040 و4010 و2020", "",
     "تخفيض الإيراد المقفل للمالك أو المدير أو المحاسب فقط"},
};

QWidget *rulesTable() {
  auto *table = new QFrame;
  table->setObjectName(QStringLiteral("rulesTable"));
  // QLabel is itself a QFrame, so the outer border is tied to the object name; a plain QFrame rule
  // would draw it around each cell as well.
  table->setStyleSheet(QStringLiteral("QFrame#rulesTable{border:1px solid %1;border-radius:8px;}"
                                      "QLabel{padding:6px 8px;border-bottom:1px solid %1;}")
                           .arg(HsC::line.name()));
  auto *grid = new QGridLayout(table);
  grid->setContentsMargins(0, 0, 0, 0);
  // Without gaps the cells' bottom borders meet and form unbroken lines across the table.
  grid->setSpacing(0);
  // One colour per column, used for the head and for the cells below it, so its order must match
  // the heads and the members of Rule.
  const QColor colours[] = {HsC::ink, HsC::blue, HsC::green, HsC::muted};
  const QStringList head{QStringLiteral("العملية"), QStringLiteral("مدين"), QStringLiteral("دائن"),
                         QStringLiteral("ملاحظة")};
  for (int c = 0; c < 4; ++c) {
    auto *l = bxText(head[c], colours[c], true);
    // Appended to the style that bxText() has set; replacing it would lose that style.
    l->setStyleSheet(l->styleSheet() + QStringLiteral("background:%1;").arg(HsC::bg.name()));
    grid->addWidget(l, 0, c);
  }
  // Row 0 holds the heads, so the rules start at 1.
  int r = 1;
  for (const Rule &rule : kRules) {
    const char *cells[] = {rule.op, rule.debit, rule.credit, rule.note};
    for (int c = 0; c < 4; ++c)
      grid->addWidget(bxText(QString::fromUtf8(cells[c]), colours[c], c == 0), r, c);
    ++r;
  }
  // The note column gets 4 of 13 parts of the width and the others 3 each.
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(2, 3);
  grid->setColumnStretch(3, 4);
  return table;
}

QWidget *rulesCard() {
  QWidget *body = bxColumn(
      {vk::note(QStringLiteral("تُنشأ هذه القيود وترحَّل تلقائياً مع كل عملية، ابتداءً من تاريخ "
                               "تفعيل المحاسبة. لا تُرحَّل الحركات السابقة.")),
       rulesTable()});
  // Counted from the table, which has 13 rules, so the badge follows when one is added or removed.
  const QString badge =
      QString::number(static_cast<int>(std::size(kRules))) + QStringLiteral(" قاعدة");
  return booksSection(QStringLiteral("الترحيل التلقائي"), HsC::green, body, badge, true);
}

} // namespace

// The lock date and the busy state are read while the card is built, so it has to be built again
// to show a change. The buttons keep a plain pointer to the host, which must outlive the card.
QWidget *lockCard(BooksScreenHost &host) {
  // Without health data the card looks as it does with no lock.
  const std::optional<QDate> locked = host.health() ? host.health()->lockedUntil : std::nullopt;
  const QDate today = BusinessClock::today();
  const QDate yesterday = today.addDays(-1);
  // One day before the first of this month: 15 March 2024 gives 29 February 2024, and any day in
  // January gives 31 December of the year before.
  const QDate monthEnd = QDate(today.year(), today.month(), 1).addDays(-1);
  const QString pid = host.pid();
  BooksScreenHost *h = &host;
  // Makes the click handler for one target date; no date means opening the period. Everything is
  // captured by value, because the handler runs long after this function has returned and the
  // action inside it may outlast the click.
  auto lockTo = [h, pid](std::optional<QDate> until, QString message) {
    return [h, pid, until, message] {
      const std::function<QCoro::Task<void>()> action = [pid, until] {
        return HotelAccountingService::lockBooks(pid, until);
      };
      auto running = h->run(action, message);
    };
  };
  const bool idle = !host.busy();
  QList<QWidget *> buttons;
  // Gets a real action only when the lock would move forward. Locked until 10 February with a
  // month end of 29 February it can be used; locked until the 29th or later it gets an empty
  // function, so this button cannot pull the lock back.
  auto *toMonthEnd = booksBtn(
      QStringLiteral("إقفال حتى نهاية الشهر الماضي (") + iso(monthEnd) + QStringLiteral(")"),
      idle && (!locked || *locked < monthEnd)
          ? std::function<void()>(lockTo(monthEnd, QStringLiteral("تم إقفال الفترة")))
          : std::function<void()>());
  toMonthEnd->setObjectName(QStringLiteral("lockMonthEnd"));
  auto *toYesterday =
      booksBtn(QStringLiteral("إقفال حتى أمس"),
               idle ? std::function<void()>(lockTo(yesterday, QStringLiteral("تم إقفال الفترة")))
                    : std::function<void()>());
  toYesterday->setObjectName(QStringLiteral("lockYesterday"));
  buttons << toMonthEnd << toYesterday;
  // The unlock button is added only for the owner and only while there is a lock to remove.
  if (host.isOwner() && locked) {
    auto *unlock =
        booksBtn(QStringLiteral("فتح الفترة (المالك)"),
                 idle ? std::function<void()>(lockTo(std::nullopt, QStringLiteral("تم فتح الفترة")))
                      : std::function<void()>(),
                 HsC::red);
    unlock->setObjectName(QStringLiteral("unlock"));
    buttons << unlock;
  }
  // The lock date itself counts as locked, so locking until yesterday leaves today open for
  // entries.
  const QString text =
      locked ? QStringLiteral("الدفاتر مقفلة حتى ") + iso(*locked) +
                   QStringLiteral(": لا تُقبل قيود أو مصروفات بتاريخ قبله أو يساويه.")
             : QStringLiteral("لا توجد فترة مقفلة. بعد مراجعة الشهر أقفله حتى لا تُضاف أو تُعدَّل "
                              "قيود بتاريخ داخله.");
  QWidget *body = bxColumn({vk::note(text), new BxWrap(buttons, {1, 1}, 520, 2, 1)});
  const QString badge =
      locked ? QStringLiteral("مقفلة حتى ") + iso(*locked) : QStringLiteral("لا توجد فترة مقفلة");
  QWidget *card = booksSection(QStringLiteral("إقفال الفترة المحاسبية"), HsC::blue, body, badge,
                               locked.has_value());
  card->setObjectName(QStringLiteral("lockCard"));
  return card;
}

// A stored delay outside the usual choices is added in its sorted place: 5 gives 0, 1, 2, 3, 4, 5,
// 6, 8, 12. Otherwise the box would find no entry for the current value and show none.
QList<int> autoCloseDelays(int current) {
  QList<int> hours{0, 1, 2, 3, 4, 6, 8, 12};
  if (!hours.contains(current)) hours << current;
  std::sort(hours.begin(), hours.end());
  return hours;
}

// Wraps the sum into 0 to 23: a day starting at 22 with a delay of 6 gives 28, which becomes 4.
// The remainder of a negative number is negative in C++, so 24 is added and the remainder taken
// again: -2 becomes 22.
QString autoCloseHour(int dayStartHour, int delay) {
  const int h = ((dayStartHour + delay) % 24 + 24) % 24;
  return hs::two(h);
}

// Returns the reason why the year cannot be closed, or an empty text when it can; yearSection()
// shows the button only in the second case. The first reason that applies wins: not the owner,
// then already closed, then no finished year.
QString yearCloseNote(bool isOwner, const QList<Row> &years, int lastYear, int startYear) {
  if (!isOwner) return QStringLiteral("إقفال السنة من صلاحيات المالك.");
  for (const Row &y : years)
    if (whole(y.value(QStringLiteral("year"))) == lastYear)
      return QStringLiteral("آخر سنة منتهية (") + QString::number(lastYear) +
             QStringLiteral(") مقفلة.");
  // With accounting started in 2025, the finished year 2024 lies before it and there is nothing to
  // close; with a start in 2024 the check passes.
  if (lastYear < startYear) return QStringLiteral("لا توجد سنة منتهية منذ بدء المحاسبة.");
  return {};
}

BooksSettingsCard::BooksSettingsCard(QString pid, bool isOwner, std::function<void()> onChanged,
                                     QWidget *parent)
    : BxPanel(parent), pid_(std::move(pid)), isOwner_(isOwner), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("booksSettings"));
  // Runs before any settings are there and so builds the hidden, empty state; load() rebuilds the
  // card when the reply comes.
  rebuild();
  auto loading = load();
}

QCoro::Task<void> BooksSettingsCard::load() {
  // The card can be destroyed while the request is under way, so after the wait the guarded
  // pointer is tested before any member is used.
  QPointer<BooksSettingsCard> self(this);
  try {
    // A local copy lives in the coroutine's frame and stays valid during the wait even if the card
    // is gone.
    const QString pid = pid_;
    Row reply = co_await BooksExtra::settings(pid);
    if (!self) co_return;
    settings_ = reply;
    rebuild();
  } catch (...) {
    // Settings that cannot be had leave the card as it was.
  }
}

QWidget *BooksSettingsCard::build() {
  // Shows or hides the whole card on each build. A widget is returned in both cases, and the
  // sections are made only with settings present, since they read them without a check.
  setVisible(settings_.has_value());
  if (!settings_) return new QWidget;
  return bxColumn({autoCloseSection(), yearSection()});
}

QWidget *BooksSettingsCard::autoCloseSection() {
  const Row &s = *settings_;
  // Only a JSON true counts as on; a missing value, null, 1 or the text "true" counts as off.
  const bool on = s.value(QStringLiteral("auto_close")) == QJsonValue(true);
  const int delay = whole(s.value(QStringLiteral("auto_close_delay")));
  const int dayStart = whole(s.value(QStringLiteral("day_start_hour")));
  // With a day start of 6 and a delay of 3 the sentence names hour 9, and the minutes after it are
  // fixed text.
  const QString text =
      on ? QStringLiteral("مفعّل: اليوم الذي لم يُقفل يدويًا يُقفل تلقائيًا الساعة ") +
               autoCloseHour(dayStart, delay) +
               QStringLiteral(":20 من صباح اليوم التالي تقريبًا، فيُرحَّل إيراد غرفه. الإقفال "
                              "التلقائي لا يعدّ النقد (الفعلي = المتوقع)؛ لعدّ النقد أقفل اليوم "
                              "يدويًا قبل ذلك أو استعمل جرد الخزائن.")
         : QStringLiteral("متوقف: إيراد الغرف لا يُرحَّل إلا عند إقفال اليومية يدويًا.");

  QPointer<BooksSettingsCard> self(this);
  const QString pid = pid_;

  auto *switchRow = new QWidget;
  auto *sLine = new QHBoxLayout(switchRow);
  sLine->setContentsMargins(0, 0, 0, 0);
  sLine->addWidget(bxText(QStringLiteral("تفعيل الإقفال التلقائي")), 1);
  auto *toggle = new QCheckBox;
  toggle->setObjectName(QStringLiteral("autoCloseSwitch"));
  // Set before the handler is connected; the other way round, building the card with the setting
  // on would send it to the server again.
  toggle->setChecked(on);
  toggle->setEnabled(!busy());
  toggle->setStyleSheet(
      QStringLiteral(
          "QCheckBox::indicator{width:38px;height:20px;border-radius:10px;background:%1;}"
          "QCheckBox::indicator:checked{background:%2;}")
          .arg(HsC::line.name(), HsC::green.name()));
  // The switch is the connection's context, so the handler goes when a rebuild deletes it. It
  // sends the present delay along with the new state, so that turning the close off and on again
  // keeps the chosen hours.
  QObject::connect(toggle, &QCheckBox::toggled, toggle, [self, pid, delay](bool now) {
    if (!self) return;
    const BxPanel::Action action = [pid, now, delay] {
      return BooksExtra::setAutoClose(pid, now, delay);
    };
    auto running = self->run(action, now ? QStringLiteral("فُعّل الإقفال التلقائي")
                                         : QStringLiteral("أُوقف الإقفال التلقائي"));
  });
  sLine->addWidget(toggle);

  auto *delayRow = new QWidget;
  auto *dLine = new QHBoxLayout(delayRow);
  dLine->setContentsMargins(0, 0, 0, 0);
  dLine->addWidget(bxText(QStringLiteral("بعد نهاية يوم العمل بـ")), 1);
  auto *box = new DropBox;
  box->setObjectName(QStringLiteral("autoCloseDelay"));
  for (int h : autoCloseDelays(delay))
    box->addItem(QString::number(h) + QStringLiteral(" ساعات"), h);
  // The current delay is sure to be found, because autoCloseDelays() adds it when it is not a
  // usual choice.
  box->setCurrentIndex(box->findData(delay));
  // The delay can be changed only while the automatic close is on, which is why the handler below
  // can send true for the state.
  box->setEnabled(!busy() && on);
  // activated() fires when the user picks an entry and not when code sets the index, so the
  // selection made above saves nothing.
  QObject::connect(box, &QComboBox::activated, box, [self, pid, box](int at) {
    if (!self) return;
    bool ok = false;
    int hours = box->itemData(at).toInt(&ok);
    // An entry without a number falls back to 3 hours.
    if (!ok) hours = 3;
    const BxPanel::Action action = [pid, hours] {
      return BooksExtra::setAutoClose(pid, true, hours);
    };
    auto running = self->run(action, QStringLiteral("تم الحفظ"));
  });
  dLine->addWidget(box);

  auto *fields = new QWidget;
  auto *fLine = new QHBoxLayout(fields);
  fLine->setContentsMargins(0, 0, 0, 0);
  fLine->addWidget(booksField(switchRow), 1);
  fLine->addWidget(booksField(delayRow), 1);

  auto *note = vk::note(text);
  note->setObjectName(QStringLiteral("autoCloseText"));
  return booksSection(QStringLiteral("الإقفال اليومي التلقائي"), HsC::amber,
                      bxColumn({note, fields}),
                      on ? QStringLiteral("مفعّل") : QStringLiteral("معطّل"), on);
}

QWidget *BooksSettingsCard::yearSection() {
  const Row &s = *settings_;
  QList<Row> years;
  // A years value that cannot be read as a list leaves years empty, and the section is still
  // drawn.
  try {
    years = BooksExtra::list(s.value(QStringLiteral("years")));
  } catch (const FormatError &) {
  }
  const int lastYear = BusinessClock::today().year() - 1;
  // The first ten characters are the date part, so a value with a time after it also works:
  // 2024-03-01T00:00 is read as 2024-03-01.
  const QDate start = QDate::fromString(
      bx::text(s.value(QStringLiteral("accounting_start"))).left(10), Qt::ISODate);
  // Without a valid start date the current year stands in. Last year is then earlier than the
  // start, so no year is offered for closing.
  const int startYear = start.isValid() ? start.year() : BusinessClock::today().year();

  // Closed years take precedence in the badge. It stays empty when none is closed yet but a
  // finished year is waiting.
  QString badge;
  bool badgeOn = false;
  if (!years.isEmpty()) {
    badge = QString::number(years.size()) + QStringLiteral(" سنة مقفلة");
    badgeOn = true;
  } else if (lastYear < startYear) {
    badge = QStringLiteral("لا توجد سنة منتهية");
  }

  QList<QWidget *> items{vk::note(QStringLiteral(
      "في نهاية كل سنة تُصفّر حسابات الإيرادات والمصروفات ويُنقل صافيها إلى «الأرباح المرحّلة» "
      "3020، وتُقفل الدفاتر حتى 31/12. قيد الإقفال لا يظهر في قائمة الدخل."))};
  for (const Row &y : years)
    items << bxText(QStringLiteral("✓ سنة ") + bx::text(y.value(QStringLiteral("year"))) +
                        QStringLiteral(" مقفلة — صافي النتيجة ") +
                        Money::fromReplyOrZero(y.value(QStringLiteral("net"))).screen(),
                    HsC::green);
  // Either the reason or the button is shown, never both.
  const QString verdict = yearCloseNote(isOwner_, years, lastYear, startYear);
  if (!verdict.isEmpty()) {
    QLabel *l = vk::note(verdict);
    l->setObjectName(QStringLiteral("yearCloseNote"));
    items << l;
  } else {
    QPointer<BooksSettingsCard> self(this);
    auto *b = booksBtn(QStringLiteral("إقفال سنة ") + QString::number(lastYear),
                       busy() ? std::function<void()>() : std::function<void()>([self] {
                         if (self) auto running = self->closeYear();
                       }),
                       HsC::red);
    b->setObjectName(QStringLiteral("closeYear"));
    items << b;
  }
  return booksSection(QStringLiteral("الإقفال السنوي"), HsC::red, bxColumn(items), badge, badgeOn);
}

QCoro::Task<void> BooksSettingsCard::closeYear() {
  QPointer<BooksSettingsCard> self(this);
  // Worked out at the click and named in the question, so the year the user confirms is the year
  // that is sent.
  const int year = BusinessClock::today().year() - 1;
  const QString y = QString::number(year);
  const QString title = QStringLiteral("إقفال السنة المالية ") + y;
  const QString text =
      QStringLiteral("تُصفّى حسابات الإيرادات والمصروفات لسنة ") + y +
      QStringLiteral("، ويُنقل صافي الربح أو الخسارة إلى «الأرباح المرحّلة» 3020، وتُقفل الدفاتر "
                     "حتى 31/12/") +
      y + QStringLiteral(" فلا تُضاف قيود بتاريخها. لا يمكن التراجع عن الإقفال. هل تتابع؟");
  const QString ok = QStringLiteral("إقفال السنة");
  const QString back = QStringLiteral("رجوع");
  const bool yes = co_await Dialogs::confirm(this, title, text, ok, true, back);
  // Stops on a refusal and also when the card was destroyed while the question was open.
  if (!yes || !self) co_return;
  const QString pid = pid_;
  // Copied out of the card, so the books are still reloaded if the card is gone when the reply
  // arrives.
  const std::function<void()> changed = onChanged_;
  const BxPanel::Action action = [self, pid, year, y, changed]() -> QCoro::Task<void> {
    // An exception from this call leaves the action at once, so the success message and the reload
    // happen only after a real close.
    const Row reply = co_await BooksExtra::closeYear(pid, year);
    if (self)
      self->toast(QStringLiteral("أُقفلت سنة ") + y + QStringLiteral(" — صافي النتيجة ") +
                  Money::fromReplyOrZero(reply.value(QStringLiteral("net_profit"))).screen());
    if (changed) changed();
  };
  // The message is empty because the action shows its own, with the net result that only the reply
  // contains. A coroutine lambda reads its captures from the lambda object, and waiting here keeps
  // the local action alive until the run has ended.
  co_await run(action, QString());
}

// The host is kept by plain pointer in the callback below, so it must outlive the returned widget,
// which has no parent yet and passes to the caller.
QWidget *autoPostingSection(BooksScreenHost &host) {
  auto *w = new QWidget;
  w->setLayoutDirection(Qt::RightToLeft);
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  col->addWidget(lockCard(host));
  BooksScreenHost *h = &host;
  // The books reload after a year close: it locks them up to the year's end.
  col->addWidget(new BooksSettingsCard(host.pid(), host.isOwner(), [h] {
    // Does nothing itself: passing it through the host's run() is what brings the reload, and the
    // empty text goes with it as the message.
    const std::function<QCoro::Task<void>()> none = []() -> QCoro::Task<void> { co_return; };
    auto running = h->run(none, QString());
  }));
  col->addWidget(rulesCard());
  // Takes up the spare height, so the cards stay together at the top.
  col->addStretch(1);
  return w;
}
