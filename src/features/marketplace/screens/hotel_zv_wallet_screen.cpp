/*
 * Keeps one StatePane that draw() refills from w_, error_, loading_ and busy_. load() fills w_
 * from the wallet service. The withdrawal and account flows ask through a FormDialog, send the
 * request with busy_ set, then clear it and load again, so the page shows what the backend holds.
 * A coroutine here may resume after the page is destroyed, so each takes a QPointer before waiting
 * and tests one before touching widgets or members again. receipt() stands apart: it opens its own
 * dialog and leaves the page's state alone.
 */
#include "features/marketplace/screens/hotel_zv_wallet_screen.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/drop_box.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/state_pane.h"
#include "core/ui/text.h"
#include "features/marketplace/screens/zoom_image.h"
#include "features/marketplace/zv_bookings.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>


namespace {

// Wrapping is on by default, so a caller that needs a single line has to turn it off. The label
// has no parent until a layout takes it.
Text *line(const QString &text, const QString &css) {
  auto *l = new Text(text);
  l->setWordWrap(true);
  HsStyle::sheet(l, css);
  return l;
}

// U+2066 opens a left-to-right isolate and U+2069 closes it, so an account number keeps its order
// inside a right-to-left line.
QString ltr(const QString &s) {
  return QChar(0x2066) + s + QChar(0x2069);
}

// The moment is put on the hotel's clock before its date is taken, because near midnight two
// clocks can give different days. Without a moment a dash is shown.
QString dateText(const std::optional<QDateTime> &t) {
  return t ? BusinessClock::onHotelClock(*t).date().toString(QStringLiteral("yyyy-MM-dd"))
           : QStringLiteral("—");
}

// The primary look gets an extra rule for the disabled state, seen when draw() runs while busy_ is
// set.
QPushButton *headerButton(const QString &text, const QString &name, bool primary) {
  auto *b = new QPushButton(text);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(primary ? HsC::primaryBtn().styleSheet() + QStringLiteral("QPushButton:disabled{background:#C9D1E4;}")
                           : HsC::ghostBtn().styleSheet());
  return b;
}

} // namespace

HotelZvWalletScreen::HotelZvWalletScreen(QString pid, bool embedded, OnLoaded onLoaded,
                                         QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), onLoaded_(std::move(onLoaded)) {
  Q_UNUSED(embedded); // the page looks the same either way
  setObjectName(QStringLiteral("zvWallet"));
  setLayoutDirection(Qt::RightToLeft);
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  pane_ = new StatePane(this);
  col->addWidget(pane_);
  // The coroutine runs inside this call up to its first wait and draws at once, so pane_ has to
  // exist by now.
  load();
}

// A request can finish while the page is hidden; its message is then dropped.
void HotelZvWalletScreen::toast(const QString &text) {
  if (isVisible()) hs::toastPlain(this, text);
}

// A failed read leaves the previous w_ in place, but draw() shows the error instead of it until a
// retry succeeds.
QCoro::Task<void> HotelZvWalletScreen::load() {
  QPointer<HotelZvWalletScreen> self = this;
  loading_ = true;
  error_.reset();
  draw();
  try {
    // This copy lives in the coroutine's frame, so it outlasts the page if the page is destroyed
    // during the wait.
    const QString pid = pid_;
    ZvWallet w = co_await HotelZvWalletService::load(pid);
    // The result waits in a local until this test, since w_ belongs to a page that may be gone.
    if (!self) co_return;
    w_ = std::move(w);
    loading_ = false;
    draw();
    // The callback runs after a successful read only, with the same figures the page has just
    // drawn.
    if (onLoaded_) onLoaded_(w_.balance, w_.heldNet, w_.heldCount);
  } catch (...) {
    if (!self) co_return;
    error_ = HotelZvWalletService::kLoadFailed;
    loading_ = false;
    draw();
  }
}

// Loading wins over an error, and an error over the content. The content is built anew each time,
// so a change of busy_ reaches the buttons only through another draw().
void HotelZvWalletScreen::draw() {
  if (loading_) {
    pane_->showLoading();
    return;
  }
  if (error_) {
    pane_->showError(*error_, [this] { load(); });
    return;
  }
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("walletContent"));
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(4, 4, 4, 12);
  col->setSpacing(12);
  col->addWidget(line(QStringLiteral("🏦 تُسدَّد مستحقات حجوزات زنتافو بتحويل مصرفي إلى حساب الفندق المسجَّل أدناه."),
                      QStringLiteral("color:%1;font-weight:600;").arg(HsC::muted.name())));
  col->addWidget(accountsCard());
  col->addWidget(withdrawalsCard());
  // The stretch takes the spare height, which keeps the cards at the top of a tall page.
  col->addStretch(1);
  scroll->setWidget(content);
  pane_->showContent(scroll);
}

QWidget *HotelZvWalletScreen::accountsCard() {
  auto *card = new Card;
  auto *edit = headerButton(w_.accounts.isEmpty() ? QStringLiteral("طلب إضافة حساب")
                                                  : QStringLiteral("طلب تعديل الحسابات"),
                            QStringLiteral("editAccounts"), false);
  // draw() runs right after busy_ is set, so a second request cannot be started from the button
  // while one is on its way.
  edit->setEnabled(!busy_);
  connect(edit, &QPushButton::clicked, this, [this] { editAccounts(); });
  card->addHeading(QStringLiteral("حسابات السحب"), edit);
  if (w_.accounts.isEmpty())
    card->column()->addWidget(line(QStringLiteral("لا يوجد حساب معتمد بعد."),
                                   QStringLiteral("color:%1;").arg(HsC::muted.name())));
  for (const ZvAccount &a : w_.accounts) {
    auto *row = new QHBoxLayout;
    // The stretch factor gives the spare width to the bank's name and leaves the number and the
    // tag at the far end.
    row->addWidget(line(a.bank, QStringLiteral("color:%1;font-weight:700;").arg(HsC::ink.name())), 1);
    row->addWidget(line(ltr(a.number), QStringLiteral("color:%1;").arg(HsC::ink.name())));
    auto *tag = line(a.primary ? QStringLiteral("الأساسي") : QStringLiteral("بديل"),
                     QStringLiteral("background:%1;color:%2;border-radius:8px;padding:2px 8px;font-size:9pt;font-weight:700;")
                         .arg(HsC::soft.name(), HsC::blue.name()));
    tag->setWordWrap(false);
    row->addWidget(tag);
    card->column()->addLayout(row);
  }
  // The requested accounts appear by bank name only, in one note below the list; the rows above
  // still come from w_.accounts.
  if (w_.pendingChange) {
    QStringList banks;
    for (const ZvAccount &a : *w_.pendingChange)
      banks << a.bank;
    auto *pending = note(QStringLiteral("طلب تعديل قيد المراجعة: ") + banks.join(QStringLiteral(" · ")),
                         NoteTone::Warn);
    pending->setObjectName(QStringLiteral("pendingChange"));
    card->column()->addWidget(pending);
  }
  return card;
}

QWidget *HotelZvWalletScreen::withdrawalsCard() {
  auto *card = new Card;
  auto *ask = headerButton(QStringLiteral("طلب سحب"), QStringLiteral("withdraw"), true);
  ask->setEnabled(!busy_);
  connect(ask, &QPushButton::clicked, this, [this] { withdraw(); });
  card->addHeading(QStringLiteral("طلبات السحب"), ask);
  if (w_.withdrawals.isEmpty())
    card->column()->addWidget(line(QStringLiteral("لا توجد طلبات سحب بعد."),
                                   QStringLiteral("color:%1;").arg(HsC::muted.name())));
  for (const ZvWithdrawal &wd : w_.withdrawals) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("withdrawal"));
    // The selector names the row itself. A bare border rule would also reach the labels inside it
    // and underline each of them.
    row->setStyleSheet(QStringLiteral("QWidget#withdrawal{border-bottom:1px solid %1;}").arg(HsC::line.name()));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(line(QStringLiteral("طلب %1 · %2").arg(wd.seq).arg(dateText(wd.at)),
                          QStringLiteral("color:%1;font-weight:700;").arg(HsC::ink.name())));
    texts->addWidget(line(wd.bank + QStringLiteral(" — ") + ltr(wd.number),
                          QStringLiteral("color:%1;font-size:9pt;").arg(HsC::muted.name())));
    if (wd.status == QLatin1String("rejected") && wd.reason && !wd.reason->isEmpty()) {
      auto *why = line(QStringLiteral("سبب الرفض: ") + *wd.reason,
                       QStringLiteral("color:%1;font-size:9pt;").arg(HsC::red.name()));
      why->setObjectName(QStringLiteral("rejectionReason"));
      texts->addWidget(why);
    }
    h->addLayout(texts, 1);
    const bool approved = wd.status == QLatin1String("approved");
    const bool rejected = wd.status == QLatin1String("rejected");
    // A status other than the two known words falls through to amber and the "under review" text,
    // so an unexpected value is never shown as paid.
    const QColor tone = approved ? HsC::green : rejected ? HsC::red : HsC::amber;
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    auto *amount = line(ZvHub::m(wd.amount), QStringLiteral("color:%1;font-weight:800;").arg(HsC::ink.name()));
    amount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    right->addWidget(amount);
    auto *state = line(approved ? QStringLiteral("تم التحويل") : rejected ? QStringLiteral("مرفوض") : QStringLiteral("قيد المراجعة"),
                       QStringLiteral("color:%1;font-weight:700;font-size:9pt;").arg(tone.name()));
    state->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    right->addWidget(state);
    h->addLayout(right);
    // The button needs both an approved state and a non-empty path. The lambda copies wd, because
    // the next load replaces the list it comes from.
    if (approved && wd.receipt && !wd.receipt->isEmpty()) {
      auto *rc = headerButton(QStringLiteral("الإيصال"), QStringLiteral("receipt"), false);
      connect(rc, &QPushButton::clicked, this, [this, wd] { receipt(wd); });
      h->addWidget(rc);
    }
    card->column()->addWidget(row);
  }
  card->column()->addWidget(line(QStringLiteral("المبلغ المطلوب يُخصم من رصيدك فور إرسال الطلب، ويعود إليه إن رُفض."),
                                 QStringLiteral("color:%1;font-size:9pt;").arg(HsC::muted.name())));
  return card;
}

// Asks for an amount and an account, sends the request and reads the wallet again. Cancelling the
// dialog changes nothing.
QCoro::Task<void> HotelZvWalletScreen::withdraw() {
  if (w_.accounts.isEmpty() || loading_) {
    hs::toastPlain(this, QStringLiteral("لا يوجد حساب معتمد. اطلب إضافة حساب أولًا."));
    co_return;
  }
  QPointer<HotelZvWalletScreen> self = this;
  auto *dlg = new FormDialog(QStringLiteral("طلب سحب"), this, 380);
  dlg->setObjectName(QStringLiteral("withdrawDialog"));
  dlg->addNote(QStringLiteral("الرصيد القابل للسحب: %1 · الحد الأدنى %2")
                   .arg(ZvHub::m(w_.balance), ZvHub::m(w_.minimum)));
  // The amounts above and the minimum's message are in the hotel's currency: so is the field.
  QLineEdit *amount = dlg->addLine(QStringLiteral("amount"),
                                   QStringLiteral("المبلغ (") + HotelProfile::currencySymbol() +
                                       QLatin1Char(')'),
                                   true);
  auto *all = new QPushButton(QStringLiteral("كل الرصيد"));
  all->setObjectName(QStringLiteral("allBalance"));
  all->setStyleSheet(HsC::ghostBtn().styleSheet());
  // Copied for the lambdas below, so the check keeps to the limits shown in the note even if w_ is
  // read again while the dialog is open.
  const double balance = w_.balance, minimum = w_.minimum;
  connect(all, &QPushButton::clicked, amount,
          [amount, balance] { amount->setText(Money::fromUnits(balance).entry()); });
  dlg->body()->addWidget(all, 0, Qt::AlignRight);
  auto *to = new DropBox;
  to->setObjectName(QStringLiteral("account"));
  // The items follow the order of w_.accounts, because the chosen index is used further down to
  // find the account.
  for (const ZvAccount &a : w_.accounts)
    to->addItem(a.bank + QStringLiteral(" — ") + ltr(a.number));
  dlg->addField(QStringLiteral("إلى الحساب"), to);
  dlg->setButtons(QStringLiteral("رجوع"), QStringLiteral("إرسال الطلب"));
  // The lambda reads the field at each check and answers the error's text, or an empty text when
  // amountError() finds nothing wrong.
  dlg->setCheck([amount, balance, minimum] {
    return HotelZvWalletService::amountError(amount->text(), balance, minimum).value_or(QString());
  });
  const auto asked = co_await dlg->ask();
  // No answer and a false answer both end the flow here, before anything is sent.
  if (!self || !asked || !*asked) co_return;
  const double value = HotelZvWalletService::readAmount(amount->text()).value_or(0);
  // An index of -1, nothing chosen, becomes 0 and so the first account. value() gives a default
  // account instead of reading past the end of the list.
  const ZvAccount account = w_.accounts.value(std::max(0, to->currentIndex()));
  // Set and drawn before the call, which disables both request buttons during the wait.
  busy_ = true;
  draw();
  try {
    const QString pid = pid_;
    co_await HotelZvWalletService::withdraw(pid, value, account);
    if (self) toast(QStringLiteral("تم إرسال طلب السحب، وسيراجعه فريق زنتافو"));
  } catch (...) {
    if (self) toast(HotelZvWalletService::errText(std::current_exception()));
  }
  // Success and failure meet here, outside the catch block, where co_await would not be allowed.
  // No draw() is needed after clearing busy_, since load() draws at its start.
  if (!self) co_return;
  busy_ = false;
  co_await load();
}

QCoro::Task<void> HotelZvWalletScreen::editAccounts() {
  QPointer<HotelZvWalletScreen> self = this;
  auto *dlg = new FormDialog(QStringLiteral("طلب تعديل حسابات السحب"), this, 400);
  dlg->setObjectName(QStringLiteral("accountsDialog"));
  // value(0) gives an empty account when there is none, so the same form serves for the first
  // account and for a change.
  const ZvAccount main = w_.accounts.value(0);
  // at() must not be called past the end, hence the size test; with a single account the
  // alternative fields start empty.
  const ZvAccount alt = w_.accounts.size() >= 2 ? w_.accounts.at(1) : ZvAccount{};
  dlg->addNote(QStringLiteral("الحساب الأساسي"));
  QLineEdit *bank = dlg->addLine(QStringLiteral("bank"), QStringLiteral("اسم المصرف"), false, main.bank);
  QLineEdit *number = dlg->addLine(QStringLiteral("number"), QStringLiteral("رقم الحساب"), true, main.number);
  dlg->addNote(QStringLiteral("حساب بديل (اختياري)"));
  QLineEdit *altBank = dlg->addLine(QStringLiteral("altBank"), QStringLiteral("اسم المصرف"), false, alt.bank);
  QLineEdit *altNumber = dlg->addLine(QStringLiteral("altNumber"), QStringLiteral("رقم الحساب"), true, alt.number);
  dlg->addNote(QStringLiteral("لا يتغير شيء فورًا: تراجع الإدارة الطلب وتعتمده، وتبقى الحسابات الحالية سارية حتى الموافقة."));
  dlg->setButtons(QStringLiteral("رجوع"), QStringLiteral("إرسال الطلب"));
  // The capture copies the pointers to the fields and not their text, so each check sees what is
  // typed at that moment.
  dlg->setCheck([=] {
    return HotelZvWalletService::accountsError(bank->text(), number->text(), altBank->text(),
                                               altNumber->text())
        .value_or(QString());
  });
  const auto asked = co_await dlg->ask();
  if (!self || !asked || !*asked) co_return;
  // The request carries the whole wanted list, not just the changes: the main account first,
  // marked primary, then the alternative if its bank name is more than spaces. Clearing that name
  // therefore asks for a list with one account.
  QList<ZvAccount> list{ZvAccount{bank->text().trimmed(), number->text().trimmed(), true}};
  if (!altBank->text().trimmed().isEmpty())
    list << ZvAccount{altBank->text().trimmed(), altNumber->text().trimmed(), false};
  busy_ = true;
  draw();
  try {
    const QString pid = pid_;
    co_await HotelZvWalletService::requestAccounts(pid, list);
    if (self) toast(QStringLiteral("تم إرسال طلب تعديل الحسابات للمراجعة"));
  } catch (...) {
    if (self) toast(HotelZvWalletService::errText(std::current_exception()));
  }
  if (!self) co_return;
  busy_ = false;
  co_await load();
}

// Works in two steps: the stored path becomes a link, then the link is downloaded. The dialog
// opens between them, so a failed link ends in a toast on the page and a failed download in a text
// inside the dialog. wd is taken by value because the coroutine can outlive the row that started
// it.
QCoro::Task<void> HotelZvWalletScreen::receipt(ZvWithdrawal wd) {
  QPointer<HotelZvWalletScreen> self = this;
  QString link;
  try {
    const QString path = wd.receipt.value_or(QString());
    link = co_await HotelZvWalletService::receiptLink(path);
  } catch (...) {
    if (self) toast(QStringLiteral("تعذّر فتح الإيصال"));
    co_return;
  }
  if (!self) co_return;
  auto *dlg = new QDialog(this);
  dlg->setObjectName(QStringLiteral("receiptDialog"));
  // Closing destroys the dialog, even in the middle of the download; the pointer test after the
  // wait relies on that.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setLayoutDirection(Qt::RightToLeft);
  dlg->setWindowTitle(QStringLiteral("إيصال الحوالة · طلب %1").arg(wd.seq));
  auto *col = new QVBoxLayout(dlg);
  col->addWidget(line(QStringLiteral("إيصال الحوالة · طلب %1").arg(wd.seq),
                      QStringLiteral("color:%1;font-weight:800;font-size:12pt;").arg(HsC::ink.name())));
  auto *view = new ZoomImage;
  view->setFixedSize(420, 420);
  view->setText(QStringLiteral("…"));
  col->addWidget(view);
  // The zoom: out, the scale, in, and back to the frame's width.
  auto *tools = new QHBoxLayout;
  tools->setSpacing(6);
  // The tools start disabled, as there is nothing to zoom until a picture has arrived.
  const auto tool = [&](const QString &label, const QString &name, const QString &tip) {
    auto *b = headerButton(label, name, false);
    b->setToolTip(tip);
    b->setEnabled(false);
    tools->addWidget(b);
    return b;
  };
  QPushButton *zoomIn = tool(QStringLiteral("+"), QStringLiteral("zoomIn"), QStringLiteral("تكبير"));
  auto *percent = line(QStringLiteral("100٪"), QStringLiteral("color:%1;font-weight:700;").arg(HsC::muted.name()));
  percent->setObjectName(QStringLiteral("zoomPercent"));
  percent->setAlignment(Qt::AlignCenter);
  percent->setMinimumWidth(48);
  tools->addWidget(percent);
  QPushButton *zoomOut = tool(QStringLiteral("−"), QStringLiteral("zoomOut"), QStringLiteral("تصغير"));
  QPushButton *fit = tool(QStringLiteral("ملاءمة العرض"), QStringLiteral("zoomFit"),
                          QStringLiteral("عرض الإيصال بعرض الإطار"));
  tools->addStretch(1);
  col->addLayout(tools);
  col->addWidget(line(QStringLiteral("للتكبير اضغط \u2066Ctrl\u2069 مع عجلة الفأرة، واسحب الصورة لتحريكها."),
                      QStringLiteral("color:%1;font-size:8pt;").arg(HsC::muted.name())));
  connect(zoomIn, &QPushButton::clicked, view, &ZoomImage::zoomIn);
  connect(zoomOut, &QPushButton::clicked, view, &ZoomImage::zoomOut);
  connect(fit, &QPushButton::clicked, view, &ZoomImage::fitWidth);
  // Follows every change of scale, whether from a button or the wheel: 1.25 reads as 125, and the
  // button for a direction goes off once its limit is reached.
  connect(view, &ZoomImage::scaleChanged, percent, [percent, zoomIn, zoomOut](double s) {
    percent->setText(QString::number(std::lround(s * 100)) + QStringLiteral("٪"));
    zoomIn->setEnabled(s < ZoomImage::kMax);
    zoomOut->setEnabled(s > ZoomImage::kMin);
  });
  auto *close = headerButton(QStringLiteral("إغلاق"), QStringLiteral("closeReceipt"), false);
  connect(close, &QPushButton::clicked, dlg, &QDialog::accept);
  tools->addWidget(close);
  // open() returns at once, so the download below runs while the dialog already shows its
  // placeholder.
  dlg->open();
  QPointer<ZoomImage> target = view;
  QByteArray bytes;
  try {
    // A failure leaves bytes empty. loadFromData() then fails too, so a lost download and a file
    // that is no picture share one message.
    bytes = co_await HotelZvWalletService::fetchLink(link);
  } catch (...) {
  }
  // The view goes with the dialog, and the dialog with the page, so this one test covers both.
  // While the view lives, the buttons beside it do too.
  if (!target) co_return;
  QPixmap pix;
  if (!pix.loadFromData(bytes)) {
    target->setText(QStringLiteral("تعذّر عرض الإيصال هنا (قد يكون ملف PDF)."));
    co_return;
  }
  target->setImage(pix);
  fit->setEnabled(true);
  zoomIn->setEnabled(target->scale() < ZoomImage::kMax);
  zoomOut->setEnabled(target->scale() > ZoomImage::kMin);
}
