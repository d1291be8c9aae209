/*
 * Draws the transfers still waiting for their receiver and sends back the answer given to one. The
 * build step turns the summary into one card per transfer, or a single note when there is none, so
 * the summary must be set before it runs. The buttons on a card depend on its flags, and both
 * kinds of button end in respond, which hands the service call to the screen to run.
 */
#include "features/treasury/treasury_tab_pending.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/treasury/hotel_treasuries_screen.h"
#include "features/treasury/treasury_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using tre::label;

TreasuryTabPending::TreasuryTabPending(HotelTreasuriesScreen &screen) : TreasuryTab(screen) {}

// The id comes by value because a coroutine keeps its own copy of such a parameter, while a
// reference could dangle once the caller has returned.
QCoro::Task<void> TreasuryTabPending::respond(QString transferId, bool accept) {
  const Action action = [transferId, accept]() {
    return HotelTreasuryService::respond(transferId, accept);
  };
  co_await screen_.run(action,
                       accept ? u"تم تأكيد الاستلام"_s : u"أُعيد المبلغ إلى الخزينة المرسِلة"_s);
}

QWidget *TreasuryTabPending::build() {
  if (summary_->pending.isEmpty()) return vk::card({vk::note(u"لا توجد تحويلات معلّقة."_s)});
  auto *tab = new QWidget;
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  for (const HTrPending &p : summary_->pending) {
    auto *card = new QFrame;
    // The style sheet below selects by this name, so both must be built from the same id.
    // Selecting by name also keeps the border off the labels inside, since QLabel is itself a
    // QFrame.
    card->setObjectName(u"pending_"_s + p.id);
    card->setStyleSheet(u"QFrame#pending_%1{background:#FFF4E0;border:1px solid #D97706;"
                        u"border-radius:14px;}"_s.arg(p.id));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(Money(p.amount).screenSymbol() + u"  من "_s + p.from + u" إلى "_s + p.to,
                           u"font-weight:800;color:%1;"_s.arg(HsC::ink.name())));
    QString method;
    if (p.method == "bank"_L1) {
      method = u"🏦 تحويل مصرفي"_s +
               (p.ref && !p.ref->isEmpty() ? u" · إيصال رقم "_s + *p.ref : u" · بلا رقم إيصال"_s);
      // A fee appears only for a bank transfer and only above zero.
      if (p.fee > 0) method += u" · رسوم "_s + Money(p.fee).screen();
    } else {
      method = u"💵 نقدي"_s;
    }
    QString line = method + u"  ·  "_s + p.note.value_or(QString());
    if (p.createdAt) {
      const QDateTime at = BusinessClock::onHotelClock(*p.createdAt);
      line += u"  ·  "_s + hs::dt(at) + u' ' + hs::hm(at);
    }
    QLabel *sub = label(line, u"color:%1;font-size:9pt;"_s.arg(HsC::muted.name()));
    sub->setObjectName(u"pendingLine"_s);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // The button handlers run long after this loop, so they capture a copy of the id and not the
    // loop's reference.
    const QString id = p.id;
    if (p.canRespond) {
      QPushButton *yes = button(
          u"✓ استلمت المبلغ"_s, [this, id] { respond(id, true); }, "ok");
      yes->setObjectName(u"accept"_s);
      row->addWidget(yes);
    }
    // Refusing and cancelling are the same call; only the wording differs, and the receiver's
    // wording wins when both flags are set.
    if (p.canRespond || p.mine) {
      QPushButton *no = button(
          p.canRespond ? u"✕ رفض وإعادة المبلغ"_s : u"✕ إلغاء التحويل"_s,
          [this, id] { respond(id, false); }, "danger");
      no->setObjectName(u"refuse"_s);
      row->addWidget(no);
    } else {
      row->addWidget(label(u"بانتظار المستلم"_s, u"color:%1;"_s.arg(HsC::muted.name())));
    }
    col->addWidget(card);
  }
  col->addWidget(vk::note(u"المبلغ المعلّق خرج من الخزينة المرسِلة ولم يدخل المستلِمة بعد (حساب «في "
                          u"الطريق»)، ويُرحَّل قيده النهائي عند القبول."_s));
  return tab;
}
