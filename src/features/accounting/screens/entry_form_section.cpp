/*
 * Builds the card for a manual journal entry and saves what was typed. The input lives in the
 * screen's EntryForm and not in the widgets: fields write each edit back to it, so a rebuild can
 * recreate them without losing text. Edits to amounts and accounts refresh just the totals, while
 * adding or removing a line, picking a date or loading the sample rebuilds the section. Both the
 * totals and saveEntry read the form through formLines, so the balance shown is worked out from
 * the same lines that are saved.
 */
#include "features/accounting/screens/entry_form_section.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

namespace {

// The three lines under the form that follow every keystroke.
struct Totals {
  // Guarded pointers, because the handlers share this struct and a label may be deleted before the
  // last of them lets go.
  QPointer<QLabel> debit;
  QPointer<QLabel> credit;
  QPointer<QLabel> state;
};

// Relies on vk::kv naming its value label "kvValue"; the result is null when there is no such
// child.
QLabel *valueOf(QWidget *kv) {
  return kv->findChild<QLabel *>(QStringLiteral("kvValue"));
}

// Sums whole thousandths, so equality is exact and needs no tolerance. It does nothing until all
// three labels exist.
void showTotals(const Totals &t, const EntryForm &form) {
  if (!t.debit || !t.credit || !t.state) return;
  const QList<HLine> lines = formLines(form);
  qint64 d = 0, c = 0;
  for (const HLine &l : lines) {
    d += l.debit;
    c += l.credit;
  }
  t.debit->setText(Money(d).screen());
  t.credit->setText(Money(c).screen());
  const auto [text, balanced] = balanceState(lines);
  t.state->setText(text);
  t.state->setStyleSheet(
      QStringLiteral("color:%1;font-weight:700;").arg((balanced ? HsC::green : HsC::red).name()));
}

// Waits for the dialog without blocking. The dialog is a child of the screen, so both can
// disappear during the wait and both are checked afterwards.
QCoro::Task<void> pickDate(HotelAccountingScreen &screen) {
  QPointer<HotelAccountingScreen> s = &screen;
  QPointer<QDialog> dialog = new QDialog(&screen);
  dialog->setLayoutDirection(Qt::RightToLeft);
  auto *col = new QVBoxLayout(dialog);
  auto *calendar = new QCalendarWidget(dialog);
  calendar->setObjectName(QStringLiteral("entryCalendar"));
  calendar->setMinimumDate(QDate(2020, 1, 1));
  calendar->setMaximumDate(QDate(2100, 1, 1));
  calendar->setSelectedDate(screen.entryForm().date);
  col->addWidget(calendar);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  QPushButton *cancel = HsStyle::button(QStringLiteral("إلغاء"), HsStyle::Button::Text, dialog);
  QPushButton *ok = HsStyle::button(QStringLiteral("موافق"), HsStyle::Button::Primary, dialog);
  row->addWidget(cancel);
  row->addWidget(ok);
  col->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  // Double-clicking a day or pressing Enter on it confirms, just as the OK button does.
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  const int result = co_await Dialogs::await(dialog);
  // The calendar belongs to the dialog, so this check has to come before its date is read.
  if (!dialog) co_return;
  const QDate picked = calendar->selectedDate();
  dialog->deleteLater();
  if (!s || result != QDialog::Accepted) co_return;
  s->entryForm().date = picked;
  // The date button's text is fixed when it is built, so a rebuild is needed to show the new date.
  s->rebuild();
}

// An amount of line `at`; side picks the debit or the credit text.
QLineEdit *amountField(HotelAccountingScreen &screen, int at, QString EntryFormLine::*side,
                       const QString &label, std::function<void()> changed, QWidget *parent) {
  // The member pointer lets one function serve both columns. The raw text is stored as typed, so
  // an unfinished or unreadable amount is still there after a rebuild.
  auto *f = new QLineEdit(screen.entryForm().lines[at].*side, parent);
  f->setPlaceholderText(label);
  f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // AlignAbsolute stops Qt from mirroring AlignLeft in a right-to-left layout, so the amounts stay
  // on the left.
  f->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
  QPointer<HotelAccountingScreen> s = &screen;
  // textEdited reports typing but not changes made by code. The handler looks the line up by index
  // each time, as a reference into the list would not survive its growth, and the range test
  // covers a line removed in the meantime.
  QObject::connect(f, &QLineEdit::textEdited, f, [s, at, side, changed](const QString &typed) {
    if (!s || at >= s->entryForm().lines.size()) return;
    s->entryForm().lines[at].*side = typed;
    changed();
  });
  return f;
}

// Builds one row for the line at this index. The references to the form are used just while
// building; the handlers capture the index instead.
QWidget *formLine(HotelAccountingScreen &screen, int at, const QList<const HAccount *> &offered,
                  const std::function<void()> &changed) {
  EntryForm &form = screen.entryForm();
  EntryFormLine &line = form.lines[at];
  auto *w = new QWidget;
  // The name joins the index and the account as they are now, for example "ln0_" for a first line
  // with no account. Choosing an account later does not rename the row until the next rebuild.
  w->setObjectName(QStringLiteral("ln") + QString::number(at) + QLatin1Char('_') + line.accountId);
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto *account = new DropBox(w);
  account->setObjectName(QStringLiteral("lineAccount"));
  account->setPlaceholderText(QStringLiteral("الحساب"));
  for (const HAccount *a : offered)
    account->addItem(a->code + QLatin1Char(' ') + a->name, a->id);
  // A line without an account is not found, which gives index -1 and shows the placeholder.
  account->setCurrentIndex(account->findData(line.accountId));
  // Sizes the box by a fixed number of characters, so a long account name cannot squeeze the
  // amount fields.
  account->setMinimumContentsLength(12);
  account->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  QPointer<HotelAccountingScreen> s = &screen;
  // activated fires for a choice by the user, not for the selection set above. There is no rebuild
  // here, so the row and its focus stay as they are.
  QObject::connect(account, &QComboBox::activated, account, [s, at, account, changed](int) {
    if (!s || at >= s->entryForm().lines.size()) return;
    s->entryForm().lines[at].accountId = account->currentData().toString();
    changed();
  });
  row->addWidget(account, 5);
  QLineEdit *debit =
      amountField(screen, at, &EntryFormLine::debit, QStringLiteral("مدين"), changed, w);
  debit->setObjectName(QStringLiteral("lineDebit"));
  row->addWidget(debit, 2);
  QLineEdit *credit =
      amountField(screen, at, &EntryFormLine::credit, QStringLiteral("دائن"), changed, w);
  credit->setObjectName(QStringLiteral("lineCredit"));
  row->addWidget(credit, 2);
  // Two lines are the least a double entry needs, so removal is offered from three lines up.
  if (form.lines.size() > 2) {
    QPushButton *remove = HsStyle::button(QStringLiteral("✕"), HsStyle::Button::Text, w);
    remove->setObjectName(QStringLiteral("removeLine"));
    remove->setFixedWidth(36);
    QObject::connect(remove, &QPushButton::clicked, remove, [s, at] {
      if (!s || at >= s->entryForm().lines.size()) return;
      s->entryForm().lines.removeAt(at);
      s->rebuild();
    });
    row->addWidget(remove);
  }
  return w;
}

} // namespace

QList<HLine> formLines(const EntryForm &form) {
  QList<HLine> lines;
  for (const EntryFormLine &l : form.lines) {
    // The amount on such a line does not count towards the balance. A debit of 450 without an
    // account against a credit of 450 shows as unbalanced by 450.
    if (l.accountId.isEmpty()) continue;
    HLine line;
    line.accountId = l.accountId;
    line.debit = Money::parse(l.debit).value_or(Money()).millis();
    line.credit = Money::parse(l.credit).value_or(Money()).millis();
    lines << line;
  }
  return lines;
}

// Equal sums are not enough, since an empty form has 0 on both sides; it gets the dash and counts
// as not balanced. With 450 against 400 the text gives the difference, 50, without saying which
// side is larger.
std::pair<QString, bool> balanceState(const QList<HLine> &lines) {
  qint64 d = 0, c = 0;
  for (const HLine &l : lines) {
    d += l.debit;
    c += l.credit;
  }
  if (d == c && d > 0) return {QStringLiteral("متوازن ✓"), true};
  if (d != 0 || c != 0)
    return {QStringLiteral("غير متوازن (الفرق ") + Money(std::llabs(d - c)).screen() +
                QStringLiteral(")"),
            false};
  return {QStringLiteral("—"), false};
}

// Accounts are found by code in the loaded books. A missing code leaves the id empty and formLines
// then skips that line: without 2020 the totals are 450 against 382, and the state shows a
// difference of 68.
void fillSample(EntryForm &form, const AcctBundle &books) {
  const auto account = [&books](const char *code) {
    const HAccount *a = books.byCode(QString::fromLatin1(code));
    return a ? a->id : QString();
  };
  form.lines = {
      {account("1010"), QStringLiteral("450"), {}},
      {account("4010"), {}, QStringLiteral("382")},
      {account("2020"), {}, QStringLiteral("68")},
  };
  form.description = QStringLiteral("مثال: حجز بقيمة 450 (إيراد 382 + رسوم 68)");
}

// Problems are reported one at a time, the lines first and then the description, and nothing is
// sent until both pass.
QCoro::Task<void> saveEntry(HotelAccountingScreen &screen, bool post) {
  const EntryForm &form = screen.entryForm();
  const QList<HLine> lines = formLines(form);
  if (const auto problem = HotelAccountingService::validate(lines, screen.bundle().accounts)) {
    screen.toast(*problem);
    co_return;
  }
  const QString description = form.description.trimmed();
  if (description.isEmpty()) {
    screen.toast(QStringLiteral("اكتب بيان القيد"));
    co_return;
  }
  // From here on the save works with copies, since the form can be edited and the screen closed
  // while it runs.
  QPointer<HotelAccountingScreen> s = &screen;
  const QString pid = screen.pid();
  const QDate date = form.date;
  // This lambda is itself a coroutine, so its captures live in the function object, which has to
  // exist until the task ends.
  const std::function<QCoro::Task<void>()> save = [s, pid, date, description, lines,
                                                   post]() -> QCoro::Task<void> {
    co_await HotelAccountingService::createEntry(pid, date, description, lines, post);
    // The entry is already created at this point; without the screen there is simply no form left
    // to empty.
    if (!s) co_return;
    // The next entry starts empty on the same date.
    EntryForm &saved = s->entryForm();
    // Reached just when createEntry did not throw, so a failed save keeps what was typed. Two
    // empty lines are the smallest form offered.
    saved.lines = {EntryFormLine{}, EntryFormLine{}};
    saved.description.clear();
  };
  const QString message =
      post ? QStringLiteral("تم حفظ القيد وترحيله") : QStringLiteral("تم حفظ المسودة");
  co_await screen.run(save, message);
}

QWidget *entryFormSection(HotelAccountingScreen &screen) {
  EntryForm &form = screen.entryForm();
  QPointer<HotelAccountingScreen> s = &screen;
  // Created empty because the line fields below need the callback before the labels exist. The
  // labels are filled in further down, and each handler sees them through the shared pointer.
  auto totals = std::make_shared<Totals>();
  const std::function<void()> changed = [s, totals] {
    if (s) showTotals(*totals, s->entryForm());
  };

  QList<QWidget *> content{vk::heading(QStringLiteral("قيد يدوي جديد"))};

  auto *top = new QWidget;
  auto *topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(0, 0, 0, 0);
  topRow->setSpacing(8);
  vk::BtnLook dateLook;
  dateLook.outlined = true;
  // The task is dropped on purpose in these handlers: a QCoro task starts at once and runs on
  // without its handle.
  QPushButton *date = vk::btn(
      QStringLiteral("📅 ") + form.date.toString(QStringLiteral("yyyy-MM-dd")),
      [s] {
        if (s) auto picking = pickDate(*s);
      },
      dateLook);
  date->setObjectName(QStringLiteral("entryDate"));
  topRow->addWidget(date);
  auto *desc = new QLineEdit(form.description, top);
  desc->setObjectName(QStringLiteral("entryDesc"));
  desc->setPlaceholderText(QStringLiteral("البيان"));
  // The totals do not depend on the description, so they are not refreshed here.
  QObject::connect(desc, &QLineEdit::textEdited, desc, [s](const QString &typed) {
    if (s) s->entryForm().description = typed;
  });
  topRow->addWidget(desc, 1);
  content << top;

  // Group accounts and inactive ones are not offered. The pointers refer into the screen's bundle
  // and are used just during this build; formLine copies the id and the text out of them.
  QList<const HAccount *> offered;
  for (const HAccount &a : screen.bundle().accounts)
    if (a.isActive && !a.isGroup) offered << &a;
  for (int i = 0; i < form.lines.size(); ++i)
    content << formLine(screen, i, offered, changed);

  auto *more = new QWidget;
  auto *moreRow = new QHBoxLayout(more);
  moreRow->setContentsMargins(0, 0, 0, 0);
  QPushButton *add = HsStyle::button(QStringLiteral("＋ سطر"), HsStyle::Button::Text, more);
  add->setObjectName(QStringLiteral("addLine"));
  QObject::connect(add, &QPushButton::clicked, add, [s] {
    if (!s) return;
    s->entryForm().lines.append(EntryFormLine{});
    s->rebuild();
  });
  QPushButton *sample =
      HsStyle::button(QStringLiteral("مثال: 450 = 382 + 68"), HsStyle::Button::Text, more);
  sample->setObjectName(QStringLiteral("sample"));
  QObject::connect(sample, &QPushButton::clicked, sample, [s] {
    if (!s) return;
    fillSample(s->entryForm(), s->bundle());
    s->rebuild();
  });
  moreRow->addWidget(add);
  moreRow->addWidget(sample);
  moreRow->addStretch(1);
  content << more;

  auto *rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
  content << rule;
  QWidget *debits = vk::kv(QStringLiteral("مجموع المدين"), {});
  QWidget *credits = vk::kv(QStringLiteral("مجموع الدائن"), {});
  QWidget *state = vk::kv(QStringLiteral("الحالة"), {}, true);
  totals->debit = valueOf(debits);
  totals->credit = valueOf(credits);
  totals->state = valueOf(state);
  // Must follow the lookup by "kvValue", since it replaces that name.
  totals->state->setObjectName(QStringLiteral("balanceState"));
  content << debits << credits << state;
  // The form may already hold input from before a rebuild, so the totals are worked out once
  // without waiting for an edit.
  showTotals(*totals, form);

  auto *save = new QWidget;
  auto *saveRow = new QHBoxLayout(save);
  saveRow->setContentsMargins(0, 6, 0, 0);
  saveRow->setSpacing(10);
  // Posted (filled) or as a draft (outlined), side by side.
  for (const bool posted : {true, false}) {
    vk::BtnLook look;
    look.full = true;
    look.outlined = !posted;
    QPushButton *b = vk::btn(
        posted ? QStringLiteral("حفظ وترحيل") : QStringLiteral("حفظ كمسودة"),
        [s, posted] {
          if (s) auto saving = saveEntry(*s, posted);
        },
        look);
    b->setObjectName(posted ? QStringLiteral("savePosted") : QStringLiteral("saveDraft"));
    screen.followBusy(b);
    saveRow->addWidget(b);
  }
  content << save;

  return vk::card(content);
}
