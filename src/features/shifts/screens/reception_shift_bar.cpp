#include "features/shifts/screens/reception_shift_bar.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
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
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  setVisible(false);
  load();
}

QCoro::Task<void> ReceptionShiftBar::load() {
  QPointer<ReceptionShiftBar> self(this);
  const QString pid = pid_;
  std::optional<HShiftRow> got;
  bool failed = false;
  try {
    got = co_await HotelShiftsService::receptionCurrent(pid);
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  current_ = std::move(got);
  loaded_ = true;
  failed_ = failed;
  rebuild();
}

QCoro::Task<void> ReceptionShiftBar::open() {
  if (busy_) co_return;
  QPointer<ReceptionShiftBar> self(this);
  busy_ = true;
  rebuild();
  const QString pid = pid_;
  try {
    HShiftRow row = co_await HotelShiftsService::receptionOpen(pid);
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
  if (!yes || !self || busy_) co_return;
  busy_ = true;
  rebuild();
  const QString pid = pid_;
  try {
    co_await HotelShiftsService::receptionClose(pid);
    if (self) {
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

void ReceptionShiftBar::rebuild() {
  while (QLayoutItem *item = column_->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const bool shown = loaded_ && !failed_;
  setVisible(shown);
  if (!shown) return;
  const bool isOpen = current_.has_value();
  auto *strip = new QFrame;
  strip->setObjectName(u"strip"_s);
  strip->setStyleSheet(isOpen ? u"QFrame#strip{background:#E7F7EC;border:1px solid #16A34A;"
                                "border-radius:14px;}"_s
                              : u"QFrame#strip{background:#FFFFFF;border:1px solid #DDE4F5;"
                                "border-radius:14px;}"_s);
  auto *h = new QHBoxLayout(strip);
  h->setContentsMargins(14, 10, 14, 10);
  h->setSpacing(12);
  auto *icon = new QLabel(isOpen ? u"⏱"_s : u"🔒"_s);
  HsStyle::sheet(icon,
                 isOpen ? u"font-size:18pt;color:#0D6B30;"_s : u"font-size:18pt;color:#6B7794;"_s);
  h->addWidget(icon);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *title = new Text(isOpen ? u"وردية الاستقبال #%1 مفتوحة"_s.arg(current_->no)
                                : u"وردية الاستقبال مغلقة"_s);
  title->setObjectName(u"title"_s);
  HsStyle::sheet(title, isOpen ? u"font-weight:800;color:#0D6B30;font-size:11pt;"_s
                               : u"font-weight:800;color:#14213D;font-size:11pt;"_s);
  QLabel *sub = oSmall(isOpen ? u"منذ "_s + oTime(current_->shift.openedAt) +
                                    u" · دفعات النزلاء تُسجَّل على ورديتك"_s
                              : u"افتح وردية قبل قبض دفعات النزلاء ليُسجَّل استلامك"_s);
  sub->setObjectName(u"sub"_s);
  texts->addWidget(title);
  texts->addWidget(sub);
  h->addLayout(texts, 1);
  QPointer<ReceptionShiftBar> self(this);
  QPushButton *button = isOpen ? oBtn(u"إغلاق الوردية"_s,
                                      [self] {
                                        if (self) self->close();
                                      },
                                      {.danger = true})
                               : oBtn(u"فتح وردية"_s,
                                      [self] {
                                        if (self) self->open();
                                      },
                                      {.primary = true});
  button->setObjectName(isOpen ? u"closeShift"_s : u"openShift"_s);
  button->setEnabled(!busy_);
  h->addWidget(button);
  column_->addWidget(strip);
}
