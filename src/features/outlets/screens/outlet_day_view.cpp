#include "features/outlets/screens/outlet_day_view.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_receipt.h"
#include "features/outlets/hotel_outlet_service.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {


} // namespace

OutletDayView::OutletDayView(HOutlet outlet, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), outlet_(std::move(outlet)), onChanged_(std::move(onChanged)),
      day_(BusinessClock::utcNow().toLocalTime().date()) {
  setObjectName(u"outletDay"_s);
  setLayoutDirection(Qt::RightToLeft);
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  rebuild();
  load();
}

std::pair<qint64, qint64> OutletDayView::takings() const {
  qint64 count = 0, total = 0;
  for (const HOSale &s : sales_)
    if (!s.isVoid()) {
      ++count;
      total += s.total;
    }
  return {count, total};
}

void OutletDayView::go(QDate day) {
  day_ = day;
  loading_ = true;
  rebuild();
  load();
}

QCoro::Task<void> OutletDayView::load() {
  QPointer<OutletDayView> self(this);
  const QString id = outlet_.id;
  const QDate asked = day_;
  try {
    QList<HOSale> got = co_await HotelOutletService::salesList(id, asked);
    if (!self || day_ != asked) co_return; // another day was chosen meanwhile
    sales_ = std::move(got);
    error_.reset();
  } catch (...) {
    if (!self || day_ != asked) co_return;
    error_ = HotelOutletService::err(std::current_exception());
  }
  loading_ = false;
  rebuild();
}

void OutletDayView::rebuild() {
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  auto *body = new QWidget(this);
  body_ = body;
  auto *v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto *head = new QHBoxLayout;
  const auto arrow = [this](const char *name, const QString &glyph, int days) {
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QToolButton::clicked, this, [this, days] { go(day_.addDays(days)); });
    return b;
  };
  // Right to left: back stands at the right and points right (the glyph is mirrored).
  head->addWidget(arrow("dayBack", u"‹"_s, -1));
  auto *date = new Text(day_.toString(u"yyyy-MM-dd"_s));
  date->setObjectName(u"dayText"_s);
  HsStyle::sheet(date, u"font-weight:700;font-size:11pt;color:#14213D;"_s);
  head->addWidget(date);
  head->addWidget(arrow("dayForward", u"›"_s, 1));
  head->addWidget(oBtn(u"اليوم"_s, [this] { go(BusinessClock::utcNow().toLocalTime().date()); }));
  head->addStretch(1);
  const auto [count, total] = takings();
  QLabel *tag = oTag(QString::number(count) + u" إيصال · "_s + oMoney(total),
                     QColor::fromRgba(0xFFEAF0FF), kOBlue);
  tag->setObjectName(u"dayTag"_s);
  head->addWidget(tag);
  HsStyle::sheet(body, u"QToolButton{border:1px solid #DDE4F5;border-radius:8px;background:white;"
                       "min-width:28px;min-height:28px;font-size:14pt;color:#1E4FD8;}"_s);
  v->addLayout(head);
  if (loading_) {
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setMaximumHeight(4);
    bar->setTextVisible(false);
    v->addWidget(bar);
  }
  if (error_) {
    auto *t = new Text(*error_);
    t->setObjectName(u"dayError"_s);
    t->setWordWrap(true);
    v->addWidget(oCard(t));
  }
  if (!loading_ && !error_ && sales_.isEmpty()) v->addWidget(oCard(oSmall(u"لا توجد مبيعات في هذا اليوم."_s)));
  for (const HOSale &s : sales_)
    v->addWidget(card(s));
  v->addStretch(1);
  root_->addWidget(body);
}

QWidget *OutletDayView::card(const HOSale &s) {
  auto *w = new QWidget;
  w->setObjectName(u"saleCard"_s);
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  auto *info = new QVBoxLayout;
  auto *first = new QHBoxLayout;
  auto *no = new Text(s.receiptNo);
  HsStyle::sheet(no, s.isVoid() ? u"font-weight:700;text-decoration:line-through;color:#6B7794;"_s
                                : u"font-weight:700;color:#14213D;"_s);
  first->addWidget(no);
  const QString mode = s.pay == u"room"_s ? u"على حساب الغرفة"_s
                       : s.pay == u"svc"_s ? u"خدمات"_s
                       : s.outside         ? u"نقدًا (ضيف خارجي)"_s
                                           : u"نقدًا"_s;
  QLabel *modeTag = oTag(mode, QColor::fromRgba(0xFFF4F7FE), kOBlue);
  modeTag->setObjectName(u"modeTag"_s);
  first->addWidget(modeTag);
  if (s.isVoid()) {
    QLabel *voidTag = oTag(u"ملغى"_s, QColor::fromRgba(0xFFFDECEC), QColor::fromRgba(0xFFB42318));
    voidTag->setObjectName(u"voidTag"_s);
    first->addWidget(voidTag);
  }
  first->addWidget(oSmall(oTime(s.createdAt)));
  first->addStretch(1);
  info->addLayout(first);
  QStringList parts;
  QStringList lines;
  for (const HOLine &l : s.lines)
    lines << l.name + u" ×"_s + QString::number(l.qty);
  if (!lines.isEmpty()) parts << lines.join(u"، "_s);
  if (!s.room.value_or(QString()).isEmpty()) parts << u"غرفة "_s + *s.room;
  if (!s.guest.value_or(QString()).isEmpty()) parts << *s.guest;
  if (!s.who.value_or(QString()).isEmpty()) parts << u"البائع: "_s + *s.who;
  if (s.isVoid() && !s.voidReason.value_or(QString()).isEmpty()) parts << u"السبب: "_s + *s.voidReason;
  QLabel *detail = oSmall(parts.join(u" · "_s));
  detail->setObjectName(u"saleDetail"_s);
  detail->setWordWrap(true);
  info->addWidget(detail);
  h->addLayout(info, 1);
  auto *amount = new Text(Money::fromMillis(s.total).screen() + u" "_s + HotelProfile::currencySymbol());
  HsStyle::sheet(amount, u"font-weight:700;"_s);
  h->addWidget(amount);
  auto *print = new QToolButton;
  print->setObjectName(u"reprint"_s);
  print->setText(u"🖨"_s);
  print->setToolTip(u"إعادة طباعة"_s);
  connect(print, &QToolButton::clicked, this, [this, s] { reprint(s); });
  h->addWidget(print);
  if (outlet_.canManage() && !s.isVoid()) {
    auto *cancel = new QToolButton;
    cancel->setObjectName(u"voidSale"_s);
    cancel->setText(u"⛔"_s);
    cancel->setToolTip(u"إلغاء"_s);
    HsStyle::sheet(cancel, u"color:#B42318;border-color:#F5C2C0;"_s);
    connect(cancel, &QToolButton::clicked, this, [this, s] { voidSale(s); });
    h->addWidget(cancel);
  }
  return oCard(w);
}

QCoro::Task<void> OutletDayView::voidSale(HOSale sale) {
  QPointer<OutletDayView> self(this);
  auto *dialog = new OutletVoidDialog(sale, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<OutletVoidDialog> d(dialog);
  co_await Dialogs::await(dialog);
  if (!self || !d || !d->reason()) co_return;
  const QString reason = *d->reason();
  const QString id = sale.id;
  try {
    co_await HotelOutletService::voidSale(id, reason);
  } catch (...) {
    if (self) oToast(this, HotelOutletService::err(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  if (onChanged_) onChanged_();
  if (!self) co_return;
  co_await load();
  if (self) oToast(this, u"أُلغي الإيصال"_s);
}

QCoro::Task<void> OutletDayView::reprint(HOSale sale) {
  QPointer<OutletDayView> self(this);
  try {
    HOSale whole = sale;
    if (whole.lines.isEmpty()) {
      const QString id = sale.id;
      whole = co_await HotelOutletService::saleGet(id);
    }
    const QString code = co_await HotelOutletReceipt::print(whole);
    if (!self) co_return;
    oToast(this, oPrintMsg(code).value_or(u"تمت الطباعة"_s));
  } catch (...) {
    if (self) oToast(this, u"تعذّرت الطباعة: "_s + HotelOutletService::errLine(std::current_exception()));
  }
}

OutletVoidDialog::OutletVoidDialog(const HOSale &sale, QWidget *parent) : QDialog(parent) {
  setWindowTitle(u"إلغاء الإيصال "_s + sale.receiptNo);
  setLayoutDirection(Qt::RightToLeft);
  setMinimumWidth(380);
  auto *v = new QVBoxLayout(this);
  v->addWidget(new Text(u"المبلغ: "_s + oMoney(sale.total)));
  field_ = new QLineEdit;
  field_->setObjectName(u"voidReason"_s);
  field_->setPlaceholderText(u"سبب الإلغاء (مطلوب)"_s);
  v->addWidget(new Text(u"سبب الإلغاء (مطلوب)"_s));
  v->addWidget(field_);
  auto *hint = oSmall(u"يُعكس القيد المحاسبي، وإن كان على الغرفة يُحذف من كشف النزيل (ما لم يغادر)."_s);
  hint->setWordWrap(true);
  v->addWidget(hint);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(oBtn(u"رجوع"_s, [this] { reject(); }));
  QPushButton *ok = oBtn(u"إلغاء الإيصال"_s, [this] { submit(); }, {.danger = true});
  ok->setObjectName(u"confirmVoid"_s);
  row->addWidget(ok);
  v->addLayout(row);
}

void OutletVoidDialog::submit() {
  const QString r = field_->text().trimmed();
  if (r.isEmpty()) {
    oToast(this, u"اكتب السبب"_s);
    return;
  }
  reason_ = r;
  accept();
}
