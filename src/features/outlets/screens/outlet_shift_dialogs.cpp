/*
 * Shows the figures of one cashier shift in a dialog and, in a second dialog, a list of past
 * shifts to pick from. The first dialog has two states, figures and confirmation, and build()
 * remakes its whole body from shift_ and confirming_ whenever setConfirming() runs. Buttons store
 * their answer in choice_ before accept(), and the list stores the picked shift in chosen_.
 * Neither dialog prints or closes a shift itself; the caller reads the answer once the dialog has
 * ended.
 */
#include "features/outlets/screens/outlet_shift_dialogs.h"

#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_receipt.h"
#include "features/outlets/outlet_rules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kRed = "#B42318";

// The row comes back without a parent and is owned once a layout takes it in. The bold flag only
// raises the weight of the value from 600 to 700; the label stays plain.
QWidget *line(const QString &label, const QString &value, bool bold = false) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 3, 0, 3);
  auto *l = new Text(label);
  auto *v = new Text(value);
  v->setObjectName(u"value"_s);
  HsStyle::sheet(v, bold ? u"font-weight:700;"_s : u"font-weight:600;"_s);
  h->addWidget(l);
  h->addStretch(1);
  h->addWidget(v);
  return w;
}

QFrame *divider() {
  auto *f = new QFrame;
  f->setFrameShape(QFrame::HLine);
  HsStyle::sheet(f, u"color:#DDE4F5;"_s);
  return f;
}

} // namespace

OutletShiftDialog::OutletShiftDialog(HOShift shift, QWidget *parent)
    : QDialog(parent), shift_(std::move(shift)) {
  setWindowTitle(u"تفاصيل الوردية"_s);
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(430);
  root_ = new QVBoxLayout(this);
  build();
}

// Rebuilds even when the flag is unchanged, which also works out the early-closing warning afresh.
void OutletShiftDialog::setConfirming(bool on) {
  confirming_ = on;
  build();
}

// Expects root_ to exist, so the constructor creates that layout before the first call.
void OutletShiftDialog::build() {
  if (body_) {
    root_->removeWidget(body_);
    body_->hide();
    // Deletion is deferred because the click that led here may come from a button inside this very
    // body; deleting it at once would destroy the button while its handler is still running.
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  auto *outer = new QVBoxLayout(body_);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget;
  auto *v = new QVBoxLayout(content);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(0);
  const HOShift &s = shift_;
  v->addWidget(line(u"الكاشير"_s, s.who, true));
  v->addWidget(line(u"ساعة الفتح"_s, outlet::shDt(s.openedAt), true));
  v->addWidget(line(u"ساعة الإغلاق"_s, s.closedAt ? outlet::shDt(s.closedAt) : u"— (عند الإغلاق)"_s));
  // Both ends must be set, since both are dereferenced below. The lateness row sits inside the
  // same test, so a shift without set hours shows no lateness at all.
  if (s.schedStart && s.schedEnd) {
    // Kept left to right inside the Arabic line, as the times are written.
    v->addWidget(line(u"الدوام المحدد"_s,
                      u"\u202A"_s + *s.schedStart + u" - "_s + *s.schedEnd + u"\u202C"_s));
    v->addWidget(line(u"التأخير عن الحضور"_s,
                      s.lateMin < 1 ? u"لا يوجد"_s : HotelOutletReceipt::dur(s.lateMin),
                      s.lateMin > 0));
  }
  v->addWidget(divider());
  v->addWidget(line(u"نقدًا ("_s + QString::number(s.cashCount) + u")"_s, oMoney(s.cash)));
  // The outside-guest row appears only when there were such sales, while the cash and room rows
  // stay even at a count of 0.
  if (s.outsideCount > 0)
    v->addWidget(line(u"ضيف خارجي ("_s + QString::number(s.outsideCount) + u")"_s, oMoney(s.outside)));
  v->addWidget(line(u"خدمات الدفع الإلكتروني"_s, oMoney(s.svc)));
  v->addWidget(line(u"على حساب الغرف ("_s + QString::number(s.roomCount) + u")"_s, oMoney(s.room)));
  v->addWidget(divider());
  v->addWidget(line(u"الإجمالي"_s, oMoney(s.total), true));
  v->addWidget(line(u"عدد الإيصالات"_s,
                    QString::number(s.count) +
                        (s.voided >= 1 ? u" (ملغاة "_s + QString::number(s.voided) + u")"_s : QString())));
  if (confirming_) {
    // Measured once, when the confirmation is built; the figure does not move on while the dialog
    // stays open.
    const qint64 early = outlet::earlyNow(s, BusinessClock::utcNow());
    if (s.schedEnd && early > 0) {
      auto *warn = new Text(u"تنبيه: الإغلاق الآن قبل نهاية دوامك ("_s + *s.schedEnd + u") بـ "_s +
                            HotelOutletReceipt::dur(early) + u" وسيُسجَّل انصرافًا مبكرًا."_s);
      warn->setObjectName(u"earlyWarning"_s);
      warn->setWordWrap(true);
      // The style needs the colour as a QString argument, so the plain character constant is
      // wrapped in QLatin1String.
      HsStyle::sheet(warn, u"color:%1;font-weight:700;margin-top:8px;"_s.arg(QLatin1String(kRed)));
      v->addWidget(warn);
    }
    auto *ask = new Text(u"بعد الإغلاق يُطبع الكشف، ولا يمكن البيع حتى تفتح وردية جديدة. هل تريد الإغلاق؟"_s);
    ask->setWordWrap(true);
    HsStyle::sheet(ask, u"background:#FFF7E6;border:1px solid #F3D9A4;border-radius:8px;"
                        "padding:8px;color:#7A4B00;margin-top:8px;"_s);
    v->addWidget(ask);
  }
  v->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  auto *buttons = new QHBoxLayout;
  const QString red = u"QPushButton{background:%1;color:white;border:none;border-radius:10px;"
                      "padding:8px 14px;font-weight:700;}"_s.arg(QLatin1String(kRed));
  if (!confirming_) {
    // Rejecting leaves choice_ empty, which is how the caller tells going back from an answer.
    buttons->addWidget(oBtn(u"رجوع إلى البيع"_s, [this] { reject(); }));
    buttons->addWidget(oBtn(u"طباعة كشف اليوم"_s, [this] {
      choice_ = u"print"_s;
      accept();
    }));
    // This button only switches to the confirmation; choice_ becomes "close" from the second
    // button alone, so one press cannot end the shift.
    QPushButton *close = oBtn(u"إغلاق الوردية"_s, [this] { setConfirming(true); });
    close->setObjectName(u"closeShift"_s);
    HsStyle::sheet(close, red);
    buttons->addWidget(close);
  } else {
    QPushButton *back = oBtn(u"تراجع"_s, [this] { setConfirming(false); });
    back->setObjectName(u"backOut"_s);
    buttons->addWidget(back);
    QPushButton *sure = oBtn(u"تأكيد الإغلاق وطباعة كشف اليوم"_s, [this] {
      choice_ = u"close"_s;
      accept();
    });
    sure->setObjectName(u"confirmClose"_s);
    HsStyle::sheet(sure, red);
    buttons->addWidget(sure);
  }
  outer->addLayout(buttons);
  root_->addWidget(body_);
  // The width is already fixed, so this matters for the height, which returns to 520 after each
  // rebuild.
  resize(430, 520);
}

OutletShiftHistoryDialog::OutletShiftHistoryDialog(QList<HOShift> shifts, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(u"ورديات سابقة"_s);
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(430);
  auto *v = new QVBoxLayout(this);
  if (shifts.isEmpty()) {
    v->addWidget(oSmall(u"لا توجد ورديات سابقة."_s));
  } else {
    auto *list = new QListWidget;
    list->setObjectName(u"shiftList"_s);
    // Items are added in the order of the list and never sorted, so row n of the widget is shift
    // n. The click handler depends on that.
    for (const HOShift &s : shifts) {
      auto *item = new QListWidgetItem(
          QIcon::fromTheme(u"document-print"_s),
          outlet::shDt(s.openedAt) + u"  ←  "_s +
              (s.closedAt ? outlet::shDt(s.closedAt) : u"مفتوحة"_s) + u"\n"_s +
              QString::number(s.count) + u" إيصال · "_s + Money::fromMillis(s.total).screen() +
              u" "_s + HotelProfile::currencySymbol());
      list->addItem(item);
    }
    // The shifts are captured by copy because the constructor's parameter is gone by the time a
    // row is clicked.
    connect(list, &QListWidget::itemClicked, this, [this, list, shifts](QListWidgetItem *item) {
      chosen_ = shifts.value(list->row(item));
      accept();
    });
    v->addWidget(list, 1);
  }
  // Leaves chosen_ empty, so the caller sees that nothing was picked.
  v->addWidget(oBtn(u"إغلاق"_s, [this] { reject(); }), 0, Qt::AlignLeading);
  resize(430, 420);
}
