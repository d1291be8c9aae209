/*
 * Draws the bank accounts out of the page's treasury summary, one card per account, and opens the
 * dialog that adds or edits one. The tab keeps no data of its own: build reads the shared summary,
 * and the buttons lead either to editBank, which submits through the screen, or to the screen's
 * statement view. The summary must be loaded before build runs.
 */
#include "features/treasury/treasury_tab_banks.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/money.h"
#include "features/treasury/hotel_treasuries_screen.h"
#include "features/treasury/treasury_dialogs.h"
#include "features/treasury/treasury_rules.h"
#include "features/treasury/treasury_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using tre::label;
using tre::named;

TreasuryTabBanks::TreasuryTabBanks(HotelTreasuriesScreen &screen) : TreasuryTab(screen) {}

// The account is taken by value so that the coroutine holds its own copy while it waits. The
// dialog belongs to the screen rather than to the tab's body, because a redraw discards the body.
QCoro::Task<void> TreasuryTabBanks::editBank(std::optional<HTre> account) {
  auto *dlg = new BankDialog(account, &screen_);
  const QString pid = pid_;
  // Captures the dialog and a copy of the id, not the tab. The form is read when the action runs,
  // so what is sent is what the user has entered by then.
  const Action action = [pid, dlg]() {
    return HotelTreasuryService::bankSave(pid, dlg->request());
  };
  co_await screen_.submit(dlg, action, u"تم الحفظ"_s);
}

QWidget *TreasuryTabBanks::build() {
  auto *tab = new QWidget;
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *head = new QHBoxLayout;
  head->addWidget(vk::note(u"كل حساب مصرفي له رصيد وحركات مثل أي خزينة، ويظهر في «المصرف المستخدم» "
                           u"عند التحويل المصرفي. يضيفه المدير أو المحاسب."_s),
                  1);
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle.
  QPushButton *add = button(
      u"＋ حساب مصرفي جديد"_s, [this] { editBank(std::nullopt); }, "primary");
  add->setObjectName(u"newBank"_s);
  head->addWidget(add);
  col->addLayout(head);
  bool any = false;
  for (const HTre &t : summary_->treasuries) {
    // Stopped accounts are listed as well and marked in the title, so they can still be opened for
    // editing.
    if (!t.isBank()) continue;
    any = true;
    Card *card = vk::card({});
    named(card, u"bank_"_s + t.id);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(label(u"🏦"_s, u"font-size:22pt;"_s));
    auto *texts = new QVBoxLayout;
    // Falls back to the treasury's own name when no bank name is recorded.
    QString title = t.bankName.value_or(t.name);
    if (t.branch && !t.branch->isEmpty()) title += u" · "_s + *t.branch;
    if (!t.active) title += u"  (موقوف)"_s;
    QLabel *name = label(title, u"font-weight:800;color:%1;"_s.arg(HsC::ink.name()));
    name->setObjectName(u"bankTitle"_s);
    texts->addWidget(name);
    // Treats a missing and an empty detail alike, so the line never ends in a bare caption.
    const auto orDash = [](const std::optional<QString> &v) {
      return v && !v->isEmpty() ? *v : u"—"_s;
    };
    const QString grey = u"color:%1;font-size:9pt;"_s.arg(HsC::muted.name());
    texts->addWidget(label(u"صاحب الحساب: "_s + orDash(t.holder), grey));
    texts->addWidget(
        label(u"رقم الحساب: "_s + orDash(t.accountNo) + u"   ·   IBAN: "_s + orDash(t.iban), grey));
    row->addLayout(texts, 1);
    auto *figure = new QVBoxLayout;
    figure->addWidget(label(u"الرصيد"_s, grey));
    figure->addWidget(label(Money(t.balance).screenIsolated(),
                            u"font-weight:800;font-size:15pt;color:%1;"_s.arg(HsC::ink.name())));
    row->addLayout(figure);
    // The click comes long after this loop, when the summary may have been replaced, so the button
    // needs a copy of the record and not the loop's reference.
    const HTre account = t;
    QPushButton *edit = button(
        u"تعديل"_s, [this, account] { editBank(account); }, "plain");
    edit->setObjectName(u"editBank"_s);
    // The id is copied into the callback for the same reason.
    QPushButton *moves = button(
        u"الحركات"_s, [this, id = t.id] { screen_.showStatement(id); }, "plain");
    moves->setObjectName(u"bankMoves"_s);
    row->addWidget(edit);
    row->addWidget(moves);
    card->column()->addLayout(row);
    col->addWidget(card);
  }
  if (!any) col->addWidget(vk::card({vk::note(u"لا توجد حسابات مصرفية بعد."_s)}));
  col->addWidget(vk::note(u"كل تعديل يُسجَّل باسم من أجراه. لا يُوقَف حساب رصيده غير صفر أو عليه "
                          u"تحويلات معلّقة."_s));
  return tab;
}
