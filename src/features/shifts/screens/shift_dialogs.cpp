/*
 * Holds the dialogs reached from a shift's row: its statement, its money moves, the forced closing
 * and the confirmation with the amounts received. All but the forced closing first read the shift
 * again through full() and work on that answer, not on the listed row. Each one then waits for its
 * dialog to end, and the two that change a shift return true just when the backend accepted, which
 * tells the caller to load again. ShiftConfirmDialog sends its own request, so that a refusal
 * leaves it open with the amounts still typed.
 */
#include "features/shifts/screens/shift_dialogs.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/hotel_common/payment_methods.h"
#include "features/outlets/hotel_outlet_receipt.h"
#include "features/shifts/hotel_shifts_service.h"
#include "features/shifts/screens/shift_ui.h"
#include "features/shifts/shift_rules.h"
#include "offline/reply.h"
#include "platform/print/print_fonts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace shiftrules;
using shiftui::hex;
using shiftui::label;

namespace {

QLabel *titleLabel(const QString &text) {
  auto *l = label(text, u"font-size:14pt;font-weight:700;color:#14213D;"_s);
  l->setObjectName(u"dialogTitle"_s);
  l->setWordWrap(true);
  return l;
}

QFrame *divider() {
  auto *line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(u"color:#DDE4F5;"_s);
  return line;
}

// One line of the statement: the label small and grey at the start, the value
// at the end.
QWidget *kv(const QString &key, const QString &value, bool bold = false) {
  auto *w = new QWidget;
  w->setObjectName(u"kv"_s);
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 3, 0, 3);
  auto *k = label(key, u"color:#6B7794;font-size:9.5pt;"_s);
  auto *v = label(value, bold ? u"color:#14213D;font-weight:800;font-size:10.5pt;"_s
                              : u"color:#14213D;font-weight:600;font-size:10pt;"_s);
  v->setObjectName(u"value"_s);
  h->addWidget(k);
  h->addStretch(1);
  h->addWidget(v);
  return w;
}

// A dialog of the screen: white, right to left, deleted when closed, its
// title above the content and the actions at the bottom.
QDialog *frame(QWidget *host, const QString &title, QWidget *content, int width,
               QVBoxLayout **actions = nullptr) {
  // The dialog deletes itself on closing, so code that may run later must hold it through a
  // QPointer. Without an actions pointer no button area is made; with one, the caller gets the
  // empty layout to fill.
  auto *dlg = new QDialog(host);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(title);
  dlg->setLayoutDirection(Qt::RightToLeft);
  HsStyle::sheet(dlg, u"QDialog{background:white;}"_s);
  auto *col = new QVBoxLayout(dlg);
  col->setContentsMargins(20, 18, 20, 14);
  col->setSpacing(10);
  col->addWidget(titleLabel(title));
  // The stretch gives spare height to the scrolled content, which keeps the title at the top and
  // the buttons at the bottom.
  col->addWidget(shiftui::scrolled(content, width), 1);
  if (actions) {
    auto *holder = new QVBoxLayout;
    col->addLayout(holder);
    *actions = holder;
  }
  return dlg;
}

QHBoxLayout *actionRow(QVBoxLayout *holder) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  holder->addLayout(row);
  return row;
}

QPushButton *closeButton(QDialog *dlg) {
  QPushButton *b = oBtn(u"إغلاق"_s, [dlg] { dlg->reject(); });
  b->setObjectName(u"close"_s);
  return b;
}

// The move's time on the hotel's clock.
std::optional<QDateTime> moveTime(const QJsonObject &move) {
  // Gives nothing when the field is missing, isn't a string or can't be read as a time, so one odd
  // move doesn't stop the list from being drawn.
  const QJsonValue at = move.value("at"_L1);
  if (!at.isString()) return std::nullopt;
  const QDateTime t = BusinessClock::hotelTime(at.toString());
  if (!t.isValid()) return std::nullopt;
  return t;
}

QString svcLabel(const QString &key) {
  // A key with no known label is shown as it is, so its amount still has a name beside it.
  return kAllPayLabels().contains(key) ? kAllPayLabels().value(key) : key;
}

QString headLine(const HShiftRow &row) {
  return row.shift.outlet + u" · "_s + row.shift.who + u" · "_s + dateTime(row.shift.openedAt) +
         u" ← "_s + dateTime(row.shift.closedAt);
}

} // namespace

namespace shiftdlg {

// Turns every failure into text instead of letting it out, so the caller has one string to show in
// each case. The missing font is caught first because it has a message of its own; the last
// handler would otherwise take it too.
QCoro::Task<QString> printStatement(HOShift shift) {
  try {
    auto printing = HotelOutletReceipt::printShift(std::move(shift));
    const QString code = co_await std::move(printing);
    co_return code;
  } catch (const PrintFonts::Missing &missing) {
    co_return missing.text();
  } catch (...) {
    co_return u"تعذّرت طباعة كشف الوردية."_s;
  }
}

// Reads the whole shift by its id. On failure it shows the message itself and returns nothing, so
// the callers just stop.
QCoro::Task<std::optional<HShiftRow>> full(QWidget *host, HShiftRow row) {
  QPointer<QWidget> screen = host;
  const QString id = row.shift.id;
  try {
    HShiftRow full = co_await HotelShiftsService::view(id);
    co_return full;
  } catch (...) {
    const QString message = HotelShiftsService::err(std::current_exception());
    if (screen) oToast(screen, message);
  }
  co_return std::nullopt;
}

QCoro::Task<void> show(QWidget *host, HShiftRow listed) {
  QPointer<QWidget> screen = host;
  const std::optional<HShiftRow> got = co_await full(host, listed);
  // Two reasons to stop: the read failed, or the screen that would own the dialog has gone.
  if (!got || !screen) co_return;
  // Refers into got, which lives in the coroutine's frame until the end, so it stays valid while
  // the dialog is open.
  const HShiftRow &row = *got;
  const HOShift &s = row.shift;
  auto *content = new QWidget;
  content->setObjectName(u"shiftView"_s);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 6, 0);
  col->setSpacing(0);
  col->addWidget(kv(u"موظف الخزينة"_s, s.who));
  col->addWidget(kv(u"الفتح"_s, dateTime(s.openedAt)));
  col->addWidget(kv(u"الإغلاق"_s, s.closedAt ? dateTime(s.closedAt) : u"مفتوحة"_s));
  // The lines from here to the divider appear when they have something to say: who closed the
  // shift, the set hours, and minutes late or early above zero.
  if (row.closedBy) col->addWidget(kv(u"أغلقها"_s, *row.closedBy));
  if (s.schedStart)
    col->addWidget(
        kv(u"الدوام المحدد"_s, *s.schedStart + u" - "_s + s.schedEnd.value_or(QString())));
  if (s.lateMin > 0) col->addWidget(kv(u"التأخير"_s, QString::number(s.lateMin) + u" دقيقة"_s));
  if (s.earlyMin > 0)
    col->addWidget(kv(u"الانصراف المبكر"_s, QString::number(s.earlyMin) + u" دقيقة"_s));
  col->addWidget(divider());
  col->addWidget(kv(u"نقدًا (%1)"_s.arg(s.cashCount), oMoney(s.cash)));
  if (s.outsideCount > 0)
    col->addWidget(kv(u"ضيف خارجي (%1)"_s.arg(s.outsideCount), oMoney(s.outside)));
  // One line for each service in the reply. A total that can't be read counts as zero, so the line
  // is still drawn.
  for (const QJsonObject &e : s.bySvc)
    col->addWidget(kv(svcLabel(reply::text(e.value("svc"_L1))),
                      oMoney(Money::fromReplyOrZero(e.value("total"_L1)).millis())));
  col->addWidget(kv(u"على حساب الغرف (%1)"_s.arg(s.roomCount), oMoney(s.room)));
  col->addWidget(divider());
  col->addWidget(kv(u"إجمالي المبيعات"_s, oMoney(s.total), true));
  col->addWidget(kv(u"عدد الإيصالات"_s, QString::number(s.count)));
  if (s.voided > 0) col->addWidget(kv(u"إيصالات ملغاة"_s, QString::number(s.voided)));
  // What was received is known once the shift is confirmed, so this part is left out for any other
  // status.
  if (row.status == "confirmed"_L1) {
    col->addWidget(divider());
    auto *head = label(u"الاستلام"_s, u"font-weight:800;color:#14213D;padding-top:6px;"_s);
    col->addWidget(head);
    for (const auto &[key, amount] : row.expected)
      col->addWidget(kv(keyLabel(key), u"المتوقع "_s + oMoney(amount) + u" · المستلم "_s +
                                           oMoney(amountOf(row.recv, key))));
    QString diff = u"لا فرق"_s;
    // The sign becomes a word and the amount is written as positive: a diff of -1500 reads as a
    // shortage of 1500, and 1500 as a surplus. Zero or no value reads as no difference.
    if (row.diff && *row.diff < 0)
      diff = u"عجز "_s + oMoney(-*row.diff);
    else if (row.diff && *row.diff > 0)
      diff = u"زيادة "_s + oMoney(*row.diff);
    col->addWidget(kv(u"الفرق"_s, diff, true));
    col->addWidget(kv(u"استلمها"_s, row.confirmedBy.value_or(u"—"_s)));
    col->addWidget(kv(u"وقت التأكيد"_s, dateTime(row.confirmedAt)));
    if (row.note && !row.note->isEmpty()) col->addWidget(kv(u"ملاحظة"_s, *row.note));
  }
  col->addStretch(1);
  QVBoxLayout *actions = nullptr;
  QDialog *dlg =
      frame(screen, u"الوردية #%1 · %2"_s.arg(row.no).arg(s.outlet), content, 440, &actions);
  dlg->setObjectName(u"shiftViewDialog"_s);
  QHBoxLayout *buttons = actionRow(actions);
  // Printing can outlast the dialog, which deletes itself on closing; the pointer lets the handler
  // notice that and skip the message.
  QPointer<QDialog> open = dlg;
  const HOShift shift = s;
  QPushButton *print = oBtn(u"طباعة الكشف"_s,
                            [open, shift] {
                              // The inner coroutine takes its values as parameters, which are
                              // copied into its frame. As captures they would belong to the
                              // temporary lambda, which is gone after the first wait.
                              [](QPointer<QDialog> open, HOShift shift) -> QCoro::Task<void> {
                                const QString code = co_await printStatement(shift);
                                if (!open) co_return;
                                // A code with a known message shows that message; anything else,
                                // such as the texts that printStatement() returns on failure, is
                                // shown as it stands.
                                oToast(open, oPrintMsg(code).value_or(code));
                              }(open, shift);
                            },
                            {.primary = true});
  print->setObjectName(u"print"_s);
  buttons->addWidget(print);
  buttons->addWidget(closeButton(dlg));
  dlg->resize(480, 560);
  co_await Dialogs::await(dlg);
}

QCoro::Task<void> moves(QWidget *host, HShiftRow listed) {
  QPointer<QWidget> screen = host;
  const std::optional<HShiftRow> got = co_await full(host, listed);
  if (!got || !screen) co_return;
  auto *content = new QWidget;
  content->setObjectName(u"shiftMoves"_s);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 6, 0);
  col->setSpacing(0);
  // The stretch above this text and the one after the loop centre it in the empty dialog.
  if (got->moves.isEmpty()) {
    QLabel *none = oSmall(u"لا توجد حركات في هذه الوردية."_s);
    none->setObjectName(u"noMoves"_s);
    none->setAlignment(Qt::AlignCenter);
    col->addStretch(1);
    col->addWidget(none);
  }
  bool first = true;
  for (const QJsonObject &m : got->moves) {
    if (!first) col->addWidget(divider());
    first = false;
    // A void move stays in the list, marked in three ways: a word after the text, a line through
    // it, and a grey amount.
    const bool isVoid = reply::text(m.value("status"_L1)) == "void"_L1;
    auto *line = new QWidget;
    line->setObjectName(u"move"_s);
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 7, 0, 7);
    h->setSpacing(10);
    // A move without a readable time still gets this cell, and its fixed width keeps the texts of
    // all the moves starting at the same place.
    auto *time = label(oTime(moveTime(m)), u"color:#6B7794;font-size:9pt;"_s);
    time->setFixedWidth(48);
    QString what = reply::text(m.value("receipt"_L1)) + u" · "_s + moveWay(m);
    if (isVoid) what += u" (ملغى)"_s;
    auto *desc = label(what, u"color:#14213D;font-size:10pt;"_s);
    desc->setObjectName(u"moveText"_s);
    // Works on a copy of the label's font, so the strikeout is added without building a new font.
    QFont f = desc->font();
    f.setStrikeOut(isVoid);
    desc->setFont(f);
    auto *amount = label(
        oMoney(Money::fromReplyOrZero(m.value("amount"_L1)).millis()),
        u"font-weight:800;font-size:10pt;color:%1;"_s.arg(isVoid ? u"#9CA3AF"_s : u"#14213D"_s));
    amount->setObjectName(u"moveAmount"_s);
    h->addWidget(time);
    h->addWidget(desc, 1);
    h->addWidget(amount);
    col->addWidget(line);
  }
  col->addStretch(1);
  QVBoxLayout *actions = nullptr;
  QDialog *dlg = frame(screen, u"حركة المال · وردية #%1"_s.arg(got->no), content, 520, &actions);
  dlg->setObjectName(u"shiftMovesDialog"_s);
  actionRow(actions)->addWidget(closeButton(dlg));
  dlg->resize(580, 540);
  co_await Dialogs::await(dlg);
}

// Works from the listed row without reading it again, as the question needs just its number and
// the employee's name. It returns false when the answer is no, when the screen has gone or when
// the backend refuses.
QCoro::Task<bool> forceClose(QWidget *host, HShiftRow row) {
  QPointer<QWidget> screen = host;
  const QString title = u"إغلاق الوردية #%1"_s.arg(row.no);
  const QString text = u"ستُغلق وردية "_s + row.shift.who +
                       u" الآن ولن يستطيع البيع حتى يفتح وردية جديدة. بعد ذلك يمكنك تأكيد "
                       u"الإغلاق واستلام المبالغ."_s;
  const bool yes =
      co_await Dialogs::confirm(host, title, text, u"إغلاق الوردية"_s, true, u"تراجع"_s);
  if (!yes || !screen) co_return false;
  const QString id = row.shift.id;
  try {
    co_await HotelShiftsService::forceClose(id);
  } catch (...) {
    const QString message = HotelShiftsService::err(std::current_exception());
    if (screen) oToast(screen, message);
    co_return false;
  }
  if (screen) oToast(screen, u"أُغلقت الوردية"_s);
  // True even if the screen vanished during the request, because the shift is closed by then; the
  // screen's caller makes its own check before loading.
  co_return true;
}

// Reads the shift and then the user's name before the dialog is made, so that it opens complete.
// The screen is checked after each of the two, since it becomes the dialog's parent.
QCoro::Task<bool> confirm(QWidget *host, QString pid, HShiftRow listed) {
  QPointer<QWidget> screen = host;
  const std::optional<HShiftRow> got = co_await full(host, listed);
  if (!got || !screen) co_return false;
  const QString name = co_await HotelShiftsService::myName(pid);
  if (!screen) co_return false;
  auto *dlg = new ShiftConfirmDialog(*got, name, BusinessClock::hotelDate(), screen);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  const int answer = co_await Dialogs::await(dlg);
  // Accepted comes from submit() after the backend took the amounts. Going back or closing the
  // window gives another result and counts as not confirmed.
  if (answer != QDialog::Accepted) co_return false;
  if (screen) oToast(screen, u"تم تأكيد إغلاق الوردية"_s);
  co_return true;
}

} // namespace shiftdlg

// Makes one table row for each expected payment way, with a field and a net label kept under the
// way's key. follow() and submit() walk the same expected list and rely on both maps holding each
// of its keys.
ShiftConfirmDialog::ShiftConfirmDialog(HShiftRow row, QString userName, QDate today,
                                       QWidget *parent)
    : QDialog(parent), row_(std::move(row)) {
  setObjectName(u"shiftConfirmDialog"_s);
  setLayoutDirection(Qt::RightToLeft);
  const QString title = u"تأكيد إغلاق الوردية #%1"_s.arg(row_.no);
  setWindowTitle(title);
  HsStyle::sheet(this, u"QDialog{background:white;}"_s);

  auto *content = new QWidget;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 6, 0);
  col->setSpacing(10);
  QLabel *head = oSmall(headLine(row_));
  head->setObjectName(u"headLine"_s);
  col->addWidget(head);

  // The table: payment way, expected, received, net.
  auto *table = new QFrame;
  table->setObjectName(u"confirmTable"_s);
  table->setStyleSheet(u"QFrame#confirmTable{border:1px solid #DDE4F5;border-radius:12px;"
                       "background:white;}"_s);
  auto *grid = new QGridLayout(table);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(0);
  const QList<int> stretch = {24, 18, 20, 18};
  for (int c = 0; c < stretch.size(); ++c)
    grid->setColumnStretch(c, stretch[c]);
  // Wraps each widget in a box so that the colour fills the whole grid cell and not just the area
  // behind the text.
  auto cell = [grid](int r, int c, QWidget *w, const QString &bg) {
    auto *box = new QWidget;
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(u"background:%1;"_s.arg(bg));
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(10, 7, 10, 7);
    h->addWidget(w);
    grid->addWidget(box, r, c);
  };
  const QStringList heads = {u"طريقة الدفع"_s, u"المتوقع"_s, u"المستلم"_s, u"الصافي"_s};
  for (int c = 0; c < heads.size(); ++c)
    cell(0, c, label(heads[c], u"font-weight:800;color:#6B7794;font-size:9.5pt;"_s), u"#F1F4FA"_s);
  int r = 1;
  for (const auto &[key, amount] : row_.expected) {
    cell(r, 0, label(keyLabel(key), u"color:#14213D;font-weight:600;"_s), u"white"_s);
    cell(r, 1, label(oMoney(amount), u"color:#14213D;"_s), u"white"_s);
    // The starting text is set before textChanged is connected. Otherwise follow() would run while
    // the later rows and the total labels don't exist yet.
    auto *f = new QLineEdit(startText(amount));
    f->setObjectName(u"recv_"_s + key);
    f->setAlignment(Qt::AlignCenter);
    // Amounts are typed left to right even though the dialog runs right to left.
    f->setLayoutDirection(Qt::LeftToRight);
    f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    HsStyle::sheet(f, u"QLineEdit{background:#FFFBEA;border:1px solid #E8DDB5;border-radius:8px;"
                      "padding:5px 6px;font-weight:700;color:#14213D;}"_s);
    connect(f, &QLineEdit::textChanged, this, &ShiftConfirmDialog::follow);
    fields_.insert(key, f);
    cell(r, 2, f, u"white"_s);
    auto *n = label({}, {});
    n->setObjectName(u"net_"_s + key);
    nets_.insert(key, n);
    cell(r, 3, n, u"white"_s);
    ++r;
  }
  // After the loop r is the first free row: with two payment ways they take rows 1 and 2, and the
  // totals go to row 3.
  cell(r, 0, label(u"الإجمالي"_s, u"font-weight:800;color:#14213D;"_s), u"#EAF0FF"_s);
  cell(r, 1, label(oMoney(row_.expectedTotal()), u"font-weight:800;color:#14213D;"_s),
       u"#EAF0FF"_s);
  recvTotal_ = label({}, u"font-weight:800;color:#14213D;"_s);
  recvTotal_->setObjectName(u"recvTotal"_s);
  cell(r, 2, recvTotal_, u"#EAF0FF"_s);
  totalNet_ = label({}, {});
  totalNet_->setObjectName(u"totalNet"_s);
  cell(r, 3, totalNet_, u"#EAF0FF"_s);
  col->addWidget(table);

  // Who receives.
  auto *receiver = new QFrame;
  receiver->setObjectName(u"receiver"_s);
  receiver->setStyleSheet(u"QFrame#receiver{background:#F5F7FC;border-radius:10px;}"_s);
  auto *rh = new QHBoxLayout(receiver);
  rh->setContentsMargins(12, 8, 12, 8);
  rh->addWidget(label(u"👤"_s, {}));
  rh->addWidget(label(u"المستلم: "_s, u"color:#6B7794;"_s));
  // With no name from the service, the line says that the receiver is the user.
  auto *who = label(userName.isEmpty() ? u"أنت"_s : userName, u"font-weight:800;color:#14213D;"_s);
  who->setObjectName(u"receiverName"_s);
  rh->addWidget(who);
  rh->addStretch(1);
  rh->addWidget(label(today.toString(Qt::ISODate), u"color:#6B7794;"_s));
  col->addWidget(receiver);
  col->addWidget(oSmall(u"يُسجَّل اسمه ووقت التأكيد في الوردية. مبيعات الغرف على حساب الغرف ولا "
                        u"تُستلم هنا."_s));

  col->addWidget(label(u"ملاحظة (اختياري)"_s, u"color:#14213D;font-weight:700;"_s));
  note_ = new QPlainTextEdit;
  note_->setObjectName(u"note"_s);
  note_->setFixedHeight(64);
  HsStyle::sheet(note_, u"QPlainTextEdit{border:1px solid #DDE4F5;border-radius:8px;"
                        "padding:4px;}"_s);
  connect(note_, &QPlainTextEdit::textChanged, this, [this] {
    const QString t = note_->toPlainText();
    // Keeps the note to 300 characters, counted as QString does, in UTF-16 units. Pasting 350
    // leaves the first 300.
    if (t.size() > 300) {
      // setPlainText() would emit textChanged again and enter this handler a second time. It also
      // puts the cursor at the start, hence the move to the end after it.
      QSignalBlocker block(note_);
      note_->setPlainText(t.left(300));
      note_->moveCursor(QTextCursor::End);
    }
  });
  col->addWidget(note_);

  result_ = new Text;
  result_->setObjectName(u"result"_s);
  result_->setWordWrap(true);
  col->addWidget(result_);
  error_ = new Text;
  error_->setObjectName(u"error"_s);
  error_->setWordWrap(true);
  HsStyle::sheet(error_, u"color:#DC2626;font-weight:700;"_s);
  error_->hide();
  col->addWidget(error_);
  col->addStretch(1);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 18, 20, 14);
  outer->setSpacing(10);
  outer->addWidget(titleLabel(title));
  outer->addWidget(shiftui::scrolled(content, 640), 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  back_ = oBtn(u"تراجع"_s, [this] { reject(); });
  back_->setObjectName(u"back"_s);
  ok_ = oBtn(u"تأكيد الإغلاق"_s, [this] { submit(); }, {.ok = true});
  ok_->setObjectName(u"confirm"_s);
  buttons->addWidget(back_);
  buttons->addWidget(ok_);
  outer->addLayout(buttons);
  resize(700, 640);
  // Fills the nets, the totals and the result line from the starting amounts; it has to come after
  // all those labels are made.
  follow();
}

// For the running totals, text that can't be read counts as zero, so the sums keep up while a
// field is empty or half typed. submit() is stricter and refuses such text.
qint64 ShiftConfirmDialog::received(const QString &key) const {
  const QLineEdit *f = fields_.value(key);
  return f ? readAmount(f->text()).value_or(0) : 0;
}

// Runs on each change of a field and works everything out again from the texts, so no running sum
// can drift.
void ShiftConfirmDialog::follow() {
  qint64 recvTotal = 0;
  for (const auto &entry : row_.expected) {
    const qint64 got = received(entry.first);
    recvTotal += got;
    const Shown n = net(got, entry.second);
    QLabel *l = nets_.value(entry.first);
    l->setText(n.text);
    HsStyle::sheet(l, u"font-weight:800;color:%1;"_s.arg(hex(n.color)));
  }
  const qint64 expected = row_.expectedTotal();
  recvTotal_->setText(oMoney(recvTotal));
  const Shown total = net(recvTotal, expected, true);
  totalNet_->setText(total.text);
  HsStyle::sheet(totalNet_, u"font-weight:800;color:%1;"_s.arg(hex(total.color)));
  // These colours serve both a shortage and a surplus; just the matching case replaces them.
  QString text, fg = u"#D97706"_s, bg = u"#FFF4E0"_s;
  // Compares the totals, not each way. Expected 10000 and 5000 against received 9500 and 5500
  // gives 15000 on both sides and a match here, while the two nets above still show the 500 short
  // and the 500 over.
  if (recvTotal == expected) {
    text = u"المستلم يطابق المتوقع ("_s + oMoney(expected) + u")"_s;
    fg = u"#0D6B30"_s;
    bg = u"#E7F7EC"_s;
  } else if (recvTotal < expected) {
    // The smaller side is subtracted from the larger, so the amount is positive and the word
    // carries the direction: 9500 against 10000 reads as a shortage of 500.
    text = u"عجز "_s + oMoney(expected - recvTotal) + u" عن المتوقع"_s;
  } else {
    text = u"زيادة "_s + oMoney(recvTotal - expected) + u" عن المتوقع"_s;
  }
  result_->setText(text);
  HsStyle::sheet(result_, u"background:%1;color:%2;border-radius:10px;padding:10px 12px;"
                          "font-weight:700;"_s.arg(bg, fg));
}

void ShiftConfirmDialog::setBusy(bool on) {
  busy_ = on;
  ok_->setEnabled(!on);
  back_->setEnabled(!on);
}

// Checks all the fields, sends them in one request and closes the dialog on success. On failure
// the dialog stays open for another try.
QCoro::Task<void> ShiftConfirmDialog::submit() {
  if (busy_) co_return;
  ShiftAmounts amounts;
  for (const auto &entry : row_.expected) {
    // The first amount that can't be read stops the sending and is named in the message. busy_
    // isn't set yet, so the buttons stay usable.
    const std::optional<qint64> got = readAmount(fields_.value(entry.first)->text());
    if (!got) {
      error_->setText(u"مبلغ غير صالح في «"_s + keyLabel(entry.first) + u"»"_s);
      error_->show();
      co_return;
    }
    amounts.append({entry.first, *got});
  }
  QPointer<ShiftConfirmDialog> self = this;
  // Set before the wait, so that a second press finds busy_ on and sends nothing more. The error
  // of the last try is cleared along with it.
  setBusy(true);
  error_->clear();
  error_->hide();
  const QString id = row_.shift.id;
  const QString note = note_->toPlainText();
  // Kept outside the handler so that the check on self comes once, ahead of both outcomes.
  std::optional<QString> failure;
  try {
    co_await HotelShiftsService::confirm(id, amounts, note);
  } catch (...) {
    failure = HotelShiftsService::err(std::current_exception());
  }
  // The dialog may have been closed, and so deleted, during the request; past this point members
  // are used again.
  if (!self) co_return;
  if (!failure) {
    // Ends the wait in shiftdlg::confirm() with Accepted. The buttons stay disabled, as the dialog
    // is on its way out.
    accept();
    co_return;
  }
  setBusy(false);
  error_->setText(*failure);
  error_->show();
}
