/*
 * Shows the receptionist's own shift as a strip with one button, to open or to close it. The
 * widgets are made once in the constructor; reload(), open() and close() change current_ and the
 * flags, then rebuild() writes them into the same widgets. asked_ numbers the operations so that a
 * slow read can't overwrite a newer state, and busy_ keeps opening and closing from overlapping.
 * Each coroutine checks that the strip still exists after a wait.
 */
#include "features/shifts/screens/reception_shift_bar.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/shifts/hotel_shifts_service.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReceptionShiftBar::ReceptionShiftBar(QString pid, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)) {
  setObjectName(u"receptionShiftBar"_s);
  setLayoutDirection(Qt::RightToLeft);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  strip_ = new QFrame;
  strip_->setObjectName(u"strip"_s);
  auto *h = new QHBoxLayout(strip_);
  h->setContentsMargins(14, 10, 14, 10);
  h->setSpacing(12);
  icon_ = new QLabel;
  h->addWidget(icon_);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new Text;
  title_->setObjectName(u"title"_s);
  sub_ = oSmall({});
  sub_->setObjectName(u"sub"_s);
  texts->addWidget(title_);
  texts->addWidget(sub_);
  h->addLayout(texts, 1);
  QPointer<ReceptionShiftBar> self(this);
  closeButton_ = oBtn(u"إغلاق الوردية"_s,
                      [self] {
                        if (self) self->close();
                      },
                      {.danger = true});
  closeButton_->setObjectName(u"closeShift"_s);
  openButton_ = oBtn(u"فتح وردية"_s,
                     [self] {
                       if (self) self->open();
                     },
                     {.primary = true});
  openButton_->setObjectName(u"openShift"_s);
  h->addWidget(closeButton_);
  h->addWidget(openButton_);
  column->addWidget(strip_);
  // Hidden until the first answer, since neither state can be claimed before it is known.
  setVisible(false);
  reload();
}

QCoro::Task<void> ReceptionShiftBar::reload() {
  QPointer<ReceptionShiftBar> self(this);
  const QString pid = pid_;
  // Each read remembers its own number. If read 1 is waiting when open() raises asked_ to 2, its
  // answer finds 1 against 2 and is dropped, so it can't bring back the closed state.
  const int asked = ++asked_;
  std::optional<HShiftRow> got;
  bool failed = false;
  try {
    got = co_await HotelShiftsService::receptionCurrent(pid);
  } catch (...) {
    failed = true;
  }
  // A later read, or an opening or closing meanwhile, has the newer answer.
  if (!self || asked != asked_) co_return;
  // A failed read after a good one leaves the last state in place.
  if (failed && loaded_ && !failed_) co_return;
  current_ = std::move(got);
  loaded_ = true;
  // After a failed first read this hides the strip, as rebuild() wants loaded_ without failed_. A
  // later read that succeeds clears the flag and the strip appears.
  failed_ = failed;
  rebuild();
}

QCoro::Task<void> ReceptionShiftBar::open() {
  if (busy_) co_return;
  QPointer<ReceptionShiftBar> self(this);
  busy_ = true;
  // Raised before the request, so that reads already on their way are out of date from now on.
  ++asked_;
  rebuild();
  const QString pid = pid_;
  try {
    HShiftRow row = co_await HotelShiftsService::receptionOpen(pid);
    // The answer carries the new shift, so no further read is needed. On failure current_ stays
    // empty and the button to open comes back.
    if (self) current_ = std::move(row);
  } catch (...) {
    const QString message = HotelShiftsService::err(std::current_exception());
    if (self) oToast(self, message);
  }
  if (!self) co_return;
  busy_ = false;
  rebuild();
}

QCoro::Task<void> ReceptionShiftBar::close() {
  if (busy_) co_return;
  QPointer<ReceptionShiftBar> self(this);
  const bool yes = co_await Dialogs::confirm(
      this, u"إغلاق وردية الاستقبال"_s,
      u"سيُقفل قبضك في هذه الوردية، ويؤكد المحاسب استلام المبالغ منك. هل تريد الإغلاق؟"_s,
      u"إغلاق الوردية"_s, true, u"تراجع"_s);
  // busy_ isn't set while the question is on screen, so it is tested again after the answer:
  // another operation may have begun in the meantime.
  if (!yes || !self || busy_) co_return;
  busy_ = true;
  ++asked_;
  rebuild();
  const QString pid = pid_;
  try {
    co_await HotelShiftsService::receptionClose(pid);
    if (self) {
      // Emptied just after the backend has accepted the closing. On a failure the shift remains,
      // and the strip shows it open with its button enabled again.
      current_.reset();
      oToast(self, u"أُغلقت الوردية بانتظار تأكيد المحاسب"_s);
    }
  } catch (...) {
    const QString message = HotelShiftsService::err(std::current_exception());
    if (self) oToast(self, message);
  }
  if (!self) co_return;
  busy_ = false;
  rebuild();
}

// Changes the existing widgets in place, which keeps the strip steady between states. A hidden
// strip is left as it was, since it is written in full before it shows.
void ReceptionShiftBar::rebuild() {
  const bool shown = loaded_ && !failed_;
  setVisible(shown);
  if (!shown) return;
  const bool isOpen = current_.has_value();
  strip_->setStyleSheet(isOpen ? u"QFrame#strip{background:#E7F7EC;border:1px solid #16A34A;"
                                 "border-radius:14px;}"_s
                               : u"QFrame#strip{background:#FFFFFF;border:1px solid #DDE4F5;"
                                 "border-radius:14px;}"_s);
  icon_->setText(isOpen ? u"⏱"_s : u"🔒"_s);
  HsStyle::sheet(icon_,
                 isOpen ? u"font-size:18pt;color:#0D6B30;"_s : u"font-size:18pt;color:#6B7794;"_s);
  // current_ is read in the open branch alone; when the shift is closed there is no value behind
  // it. The text below follows the same rule.
  title_->setData(isOpen ? u"وردية الاستقبال #%1 مفتوحة"_s.arg(current_->no)
                         : u"وردية الاستقبال مغلقة"_s);
  HsStyle::sheet(title_, isOpen ? u"font-weight:800;color:#0D6B30;font-size:11pt;"_s
                                : u"font-weight:800;color:#14213D;font-size:11pt;"_s);
  sub_->setText(isOpen ? u"منذ "_s + oTime(BusinessClock::onHotelClock(current_->shift.openedAt)) +
                             u" · دفعات النزلاء تُسجَّل على ورديتك"_s
                       : u"افتح وردية قبل قبض دفعات النزلاء ليُسجَّل استلامك"_s);
  closeButton_->setVisible(isOpen);
  openButton_->setVisible(!isOpen);
  // Both buttons follow busy_, though one of them is hidden, so whichever is shown next has the
  // right state.
  closeButton_->setEnabled(!busy_);
  openButton_->setEnabled(!busy_);
}
