/*
 * Runs the key-card dialog of a room as a small state machine: issued_, busy_, manualDone_ and
 * three message strings hold the state, and refresh() redraws the widgets from it. A button goes
 * through a guarded method (issueNext, lost, recordManual) to its coroutine, which sets busy_,
 * awaits HotelLockService, stores the outcome and refreshes again. The lock type decides in the
 * constructor which widgets exist. showLockKeysDialog is the entry point and resumes its caller
 * when the dialog finishes.
 */
#include "features/locks/screens/lock_keys_dialog.h"

#include "core/ui/card.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/locks/hotel_lock_service.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

QString stamp(const QDateTime &t) {
  return LockText::ymd(t) + QLatin1Char(' ') + LockText::hm(t);
}

// The label is created without a parent; the layout it is added to gives it one, so a label that
// is never added would leak.
QLabel *line(const QString &text, const QColor &color, bool bold = false) {
  auto *l = new QLabel(text);
  l->setWordWrap(true);
  HsStyle::sheet(l, QStringLiteral("color:%1;font-size:10.5pt;%2")
                        .arg(color.name(), bold ? QStringLiteral("font-weight:700;") : QString()));
  return l;
}

} // namespace

// `in` has been moved from once the initialisers ran, so the body reads in_ only. Button and label
// texts left empty here are filled by the refresh() at the end.
LockKeysDialog::LockKeysDialog(LockKeysInput in, QWidget *parent)
    : QDialog(parent), in_(std::move(in)) {
  setObjectName(QStringLiteral("lockKeysDialog"));
  setLayoutDirection(Qt::RightToLeft);
  setModal(true);
  setWindowTitle(QStringLiteral("كروت دخول الغرفة"));
  setMinimumWidth(520);
  setStyleSheet(HsStyle::withPalette(QStringLiteral("QDialog#lockKeysDialog{background:white;}")));

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto *body = new QWidget;
  body->setObjectName(QStringLiteral("lockKeysBody"));
  // The rule is tied to the object name because a bare background would cascade to the child
  // widgets and paint over their own colours.
  body->setStyleSheet(QStringLiteral("QWidget#lockKeysBody{background:white;}"));
  scroll->setWidget(body);
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(22, 18, 22, 18);
  col->setSpacing(12);

  auto *title = new QLabel(QStringLiteral("🔑 كروت دخول الغرفة ") + in_.room);
  HsStyle::sheet(title, QStringLiteral("font-size:15pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  col->addWidget(title);
  if (in_.justCheckedIn) {
    auto *note = line(QStringLiteral("✔ تم تسكين ") + in_.guest +
                          QStringLiteral(". إصدار الكارت اختياري ويمكن إجراؤه لاحقًا من بطاقة الغرفة."),
                      HsC::green);
    note->setObjectName(QStringLiteral("checkedInNote"));
    col->addWidget(note);
  }

  // Just one branch's widgets are built and the other branch's pointers stay null. refresh() tests
  // picture_ and manualBtn_ for that, so a widget added to a branch must be updated under the same
  // test.
  if (manual()) {
    col->addWidget(line(QStringLiteral("الربط يدوي: اصدر الكارت من برنامج الأقفال بالبيانات التالية."), HsC::ink));
    auto *data = new QLabel(dataLine());
    data->setObjectName(QStringLiteral("dataLine"));
    data->setWordWrap(true);
    data->setTextInteractionFlags(Qt::TextSelectableByMouse);
    HsStyle::sheet(data, QStringLiteral("background:%1;border:1px solid %2;border-radius:10px;"
                                        "padding:10px;color:%3;font-weight:600;")
                             .arg(HsC::bg.name(), HsC::line.name(), HsC::ink.name()));
    col->addWidget(data);
    auto *copyBtn = vk::btn(QStringLiteral("نسخ البيانات"),
                            [this] { copy(QStringLiteral("نُسخت البيانات")); }, {.outlined = true});
    manualBtn_ = vk::btn(QString(), [this] { recordManual(); });
    manualBtn_->setObjectName(QStringLiteral("manualButton"));
    col->addLayout(actionRow({copyBtn, manualBtn_}));
  } else {
    picture_ = new QFrame;
    // refresh() paints the gradient through the selector QFrame#cardPicture; renaming the frame
    // here alone would leave it without a background.
    picture_->setObjectName(QStringLiteral("cardPicture"));
    auto *pc = new QVBoxLayout(picture_);
    pc->setContentsMargins(18, 14, 18, 14);
    auto *number = new QLabel(in_.room);
    number->setAlignment(Qt::AlignCenter);
    HsStyle::sheet(number, QStringLiteral("font-size:30pt;font-weight:900;color:white;background:transparent;"));
    auto *valid = new QLabel(QStringLiteral("صالح حتى ") + stamp(in_.to));
    valid->setAlignment(Qt::AlignCenter);
    HsStyle::sheet(valid, QStringLiteral("color:white;background:transparent;"));
    pictureCount_ = new QLabel;
    pictureCount_->setAlignment(Qt::AlignCenter);
    HsStyle::sheet(pictureCount_, QStringLiteral("color:white;font-weight:700;background:transparent;"));
    pc->addWidget(number);
    pc->addWidget(valid);
    pc->addWidget(pictureCount_);
    picture_->setFixedHeight(150);
    col->addWidget(picture_);

    markers_ = new QHBoxLayout;
    markers_->setSpacing(8);
    markers_->addStretch(1);
    // Markers are numbered from 1 but stored from 0: with max() of 3 the labels 1, 2, 3 sit at
    // indexes 0, 1, 2, which is how refresh() walks them.
    for (int n = 1; n <= max(); ++n) {
      auto *m = new QLabel;
      m->setAlignment(Qt::AlignCenter);
      // The side is twice the 17px radius set in refresh(), which makes the marker a circle;
      // change both together.
      m->setFixedSize(34, 34);
      markerLabels_ << m;
      markers_->addWidget(m);
    }
    markers_->addStretch(1);
    col->addLayout(markers_);

    status_ = line(QString(), HsC::muted);
    status_->setObjectName(QStringLiteral("status"));
    status_->setAlignment(Qt::AlignCenter);
    col->addWidget(status_);
    issueBtn_ = vk::btn(QString(), [this] { issueNext(); }, {.full = true});
    issueBtn_->setObjectName(QStringLiteral("issueButton"));
    lostBtn_ = vk::btn(QStringLiteral("كارت مفقود / إعادة"), [this] { lost(); },
                       {.color = HsC::amber, .outlined = true});
    lostBtn_->setObjectName(QStringLiteral("lostButton"));
    col->addLayout(actionRow({issueBtn_, lostBtn_}));
  }

  warning_label_ = line(QString(), HsC::amber, true);
  warning_label_->setObjectName(QStringLiteral("warning"));
  col->addWidget(warning_label_);
  info_label_ = line(QString(), HsC::green, true);
  info_label_->setObjectName(QStringLiteral("info"));
  col->addWidget(info_label_);

  errorBox_ = new QFrame;
  errorBox_->setObjectName(QStringLiteral("errorBox"));
  errorBox_->setStyleSheet(QStringLiteral("QFrame#errorBox{background:%1;border:1px solid %2;border-radius:10px;}")
                               .arg(HsC::tagBg(HsC::red).name(), HsC::red.name()));
  auto *ec = new QVBoxLayout(errorBox_);
  ec->setContentsMargins(14, 10, 14, 10);
  errorText_ = line(QString(), HsC::red, true);
  errorText_->setObjectName(QStringLiteral("errorText"));
  ec->addWidget(errorText_);
  ec->addWidget(line(QStringLiteral("التسكين لم يتأثر. أعد المحاولة أو اصدر الكارت من برنامج الأقفال."), HsC::ink));
  // After a failed card this repeats the same key number, since issued_ moves only on success.
  retryBtn_ = vk::btn(QStringLiteral("إعادة المحاولة"), [this] { issueNext(); }, {.color = HsC::red});
  retryBtn_->setObjectName(QStringLiteral("retryButton"));
  auto *copyManual = vk::btn(QStringLiteral("نسخ البيانات للإصدار اليدوي"),
                             [this] { copy(QStringLiteral("نُسخت بيانات الكارت لإصداره يدويًا")); },
                             {.color = HsC::red, .outlined = true});
  ec->addLayout(actionRow({retryBtn_, copyManual}));
  col->addWidget(errorBox_);

  col->addStretch(1);
  // The guard in reject() does not cover accept(), so what holds this button back during a write
  // is refresh() disabling it while busy_.
  actionBtn_ = vk::btn(QString(), [this] { accept(); }, {.color = HsC::ink, .outlined = true});
  actionBtn_->setObjectName(QStringLiteral("actionButton"));
  col->addLayout(actionRow({actionBtn_}, RowAlign::End));
  body_ = body;
  // Must come last: refresh() uses the message labels, the error box, the action button and body_
  // without null checks.
  refresh();
}

int LockKeysDialog::max() const {
  // A card count below 1 (a preference edited by hand) issues one card.
  return qMax(1, in_.cfg.count);
}

bool LockKeysDialog::manual() const {
  return in_.cfg.type == QLatin1String("man");
}

// Can turn false again: a successful lost() sets issued_ back to 0. manualDone_, once set, stays
// set for the life of the dialog.
bool LockKeysDialog::done() const {
  return issued_ >= max() || manualDone_;
}

QString LockKeysDialog::dataLine() const {
  return QStringLiteral("الغرفة: ") + in_.room + QStringLiteral(" · من: ") + stamp(in_.from) +
         QStringLiteral(" · إلى: ") + stamp(in_.to) + QStringLiteral(" · عدد الكروت: ") +
         QString::number(in_.cfg.count) + QStringLiteral(" · النزيل: ") + in_.guest;
}

// Derives what is shown from the state alone, so it can be called repeatedly. Call it after
// changing issued_, busy_, manualDone_ or a message, or the screen keeps showing the old state.
void LockKeysDialog::refresh() {
  const bool finished = done();
  if (picture_) {
    const int n = busy_ ? issued_ + 1 : issued_;
    pictureCount_->setText(QStringLiteral("كارت ") + QString::number(n) + QStringLiteral(" من ") +
                           QString::number(in_.cfg.count));
    const QString fill = busy_ ? QStringLiteral("stop:0 #F59E0B, stop:1 #D97706")
                               : QStringLiteral("stop:0 #1E4FD8, stop:1 #0B1F5C");
    picture_->setStyleSheet(
        QStringLiteral("QFrame#cardPicture{border-radius:16px;background:qlineargradient("
                       "x1:0, y1:0, x2:1, y2:1, %1);}")
            .arg(fill));
    for (int i = 0; i < markerLabels_.size(); ++i) {
      // With issued_ at 1 of 3, index 0 shows the tick and the others still show 2 and 3.
      const bool did = i < issued_;
      markerLabels_[i]->setText(did ? QStringLiteral("✔") : QString::number(i + 1));
      markerLabels_[i]->setStyleSheet(
          QStringLiteral("border-radius:17px;font-weight:800;background:%1;color:%2;")
              .arg(did ? HsC::green.name() : HsC::soft.name(),
                   did ? QStringLiteral("white") : HsC::muted.name()));
    }
    status_->setText(finished ? QStringLiteral("اكتمل إصدار الكروت.")
                     : busy_  ? QStringLiteral("جارٍ الكتابة على الكارت… لا ترفعه عن الجهاز.")
                              : QStringLiteral("ضع كارتًا فارغًا على جهاز التشفير ثم اضغط «إصدار»."));
    // Names the next card and stops at the last one: with three cards, issued_ 0 gives 1 and 2
    // gives 3, while 3 would give 4 and is held at 3.
    issueBtn_->setText(QStringLiteral("🔑 إصدار كارت ") + QString::number(qBound(1, issued_ + 1, max())));
    issueBtn_->setEnabled(!busy_ && !finished);
    // Stays enabled after the last card, because cancelling the cards is what opens issuing again.
    lostBtn_->setEnabled(!busy_);
  }
  if (manualBtn_) {
    manualBtn_->setText(manualDone_ ? QStringLiteral("سُجّل الإصدار اليدوي ✔")
                                    : QStringLiteral("تم إصدار الكروت"));
    manualBtn_->setEnabled(!manualDone_ && !busy_);
  }
  warning_label_->setText(warning_);
  warning_label_->setVisible(!warning_.isEmpty());
  info_label_->setText(info_);
  info_label_->setVisible(!info_.isEmpty());
  errorText_->setText(QStringLiteral("✖ ") + error_);
  // Hiding the whole box also hides the retry and copy buttons, so they appear only together with
  // an error.
  errorBox_->setVisible(!error_.isEmpty());
  retryBtn_->setEnabled(!busy_);
  actionBtn_->setText(finished ? QStringLiteral("إنهاء ✔") : QStringLiteral("تخطي / إغلاق"));
  actionBtn_->setEnabled(!busy_);
  // As tall as the content, up to what a screen holds; beyond that it scrolls.
  body_->adjustSize();
  // The width never shrinks below 560 or its present value. The height follows the content on each
  // refresh: 500 gives 504, while 900 is cut to 760 and the scroll area takes over.
  resize(qMax(width(), 560), qMin(body_->sizeHint().height() + 4, 760));
}

// A QCoro task runs at once up to its first suspension, so busy_ is already set when runIssue()
// returns here, and a second click is stopped by the guard.
void LockKeysDialog::issueNext() {
  if (busy_ || issued_ >= max()) return;
  runIssue();
}

void LockKeysDialog::lost() {
  if (busy_) return;
  runLost();
}

void LockKeysDialog::recordManual() {
  if (busy_ || manualDone_) return;
  runManual();
}

// Escape and the window's close button both arrive here, so neither can close the dialog while a
// card is being written.
void LockKeysDialog::reject() {
  if (!busy_) QDialog::reject();
}

// Writes one card and counts it only if the service reports success; a failure leaves issued_
// alone and puts the service's message in the error box.
QCoro::Task<void> LockKeysDialog::runIssue() {
  busy_ = true;
  error_.clear();
  refresh();
  // The dialog can be destroyed during the wait, for example along with its parent. After the
  // co_await no member may be touched before this pointer is checked.
  QPointer<LockKeysDialog> self = this;
  // The copy lives in the coroutine frame, so the values passed to the service outlast the dialog.
  const LockKeysInput in = in_;
  // Key numbers start at 1: the first card is 1, and after two successes the next is 3.
  const int keyNo = issued_ + 1;
  const LockResult r = co_await HotelLockService::issue(in.pid, in.room, in.guest, in.from, in.to, keyNo);
  if (!self) co_return;
  busy_ = false;
  if (r.ok) {
    ++issued_;
    // An empty warning does not overwrite the stored one, so a warning from card 1 is still
    // visible after card 2 succeeds.
    if (!r.warning.isEmpty()) warning_ = r.warning;
  } else {
    error_ = r.message;
  }
  refresh();
}

// Cancels the room's cards under the lost-card reason. On failure issued_ keeps its value, so the
// markers still show what was written.
QCoro::Task<void> LockKeysDialog::runLost() {
  busy_ = true;
  error_.clear();
  refresh();
  QPointer<LockKeysDialog> self = this;
  const QString pid = in_.pid, room = in_.room;
  const LockResult r = co_await HotelLockService::cancel(pid, room, HotelLockService::kLostCard);
  if (!self) co_return;
  busy_ = false;
  if (r.ok) {
    // Starts the set over: the markers clear and the next runIssue() uses key number 1.
    issued_ = 0;
    // A skipped cancel also arrives as ok, so its message goes out as a warning in place of the
    // text saying the old cards were cancelled.
    if (r.skipped) warning_ = r.message;
    else info_ = QStringLiteral("أُلغيت الكروت القديمة. أصدر كروتًا جديدة.");
  } else {
    error_ = r.message;
  }
  refresh();
}

// Makes a single issue call with key number 1 whatever the configured count, then marks the manual
// job done. issued_ is not touched; done() turns true through manualDone_.
QCoro::Task<void> LockKeysDialog::runManual() {
  busy_ = true;
  refresh();
  QPointer<LockKeysDialog> self = this;
  const LockKeysInput in = in_;
  co_await HotelLockService::issue(in.pid, in.room, in.guest, in.from, in.to, 1);
  if (!self) co_return;
  busy_ = false;
  manualDone_ = true;
  refresh();
}

// Rebuilds the text from in_, so the clipboard gets the same line the manual layout displays, and
// the error box can offer it where that line is not on screen.
void LockKeysDialog::copy(const QString &message) {
  QGuiApplication::clipboard()->setText(dataLine());
  hs::toast(this, message, 4000);
}

// The arguments are taken by value because the coroutine outlives the caller's full expression
// whenever it suspends.
QCoro::Task<void> showLockKeysDialog(QWidget *context, QString pid, QString room, QString guest,
                                     QDateTime from, QDateTime to, bool justCheckedIn) {
  QPointer<QWidget> screen = context;
  const LockCfg cfg = HotelLockService::load();
  // With inactive locks, or a screen already gone or hidden, it completes at once without a
  // dialog, so a caller can await it unconditionally.
  if (!cfg.active() || !screen || !screen->isVisible()) co_return;
  auto *dialog = new LockKeysDialog({cfg, pid, room, guest, from, to, justCheckedIn}, screen);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns immediately, unlike exec(), so no nested event loop runs; the wait is the
  // co_await on finished. The dialog deletes itself after closing and must not be used past that
  // point.
  dialog->open();
  co_await qCoro(dialog, &QDialog::finished);
}
