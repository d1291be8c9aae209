/*
 * Shows a hotel's contract with the platform and lets its owner accept or reject it and send the
 * required documents. The contract is one JSON object, c_, fetched by load(); small predicates
 * read its state, and redraw() rebuilds the page from it. respond() and submitDocs() share the
 * busy_ flag, so one action runs at a time, and on success each reloads the contract before
 * telling onChanged_. What the user has typed or picked lives in members, since no widget outlasts
 * a redraw. Coroutines check a QPointer after each wait, as the page may be gone by then.
 */
#include "features/marketplace/screens/hotel_platform_contract_screen.h"

#include "core/ui/file_pick.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "features/hotel_common/hs_format.h"
#include "features/marketplace/screens/zv_kit.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QGridLayout>

#include <algorithm>

using zvk::box;
using zvk::chip;
using zvk::ink;
using zvk::outlined;
using zvk::primary;
using zvk::text;

namespace {

const QColor kOrange = QColor::fromRgba(0xFFD97706);

// Lets a field arrive as a string or a number: "12.5" and 12.5 both give "12.5", and 7.0 gives
// "7". Null, absent values, arrays and objects give an empty string.
QString textOf(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

// A key that is not there reads as undefined and a stored null as null; both count as absent. Zero
// and empty text count as present, so a proposed commission of 0 is still a proposal.
bool present(const QJsonValue &v) {
  return !v.isNull() && !v.isUndefined();
}

} // namespace

// The scroll area must exist before redraw(), which puts its content there. load() is started and
// not awaited: it runs up to its first wait here and goes on from the event loop, handling its own
// failures.
HotelPlatformContractScreen::HotelPlatformContractScreen(QString pid, QString hotelName,
                                                         std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), hotelName_(std::move(hotelName)), onChanged_(std::move(onChanged)),
      progress_(std::make_shared<HotelPlatformContractService::Progress>()) {
  setObjectName(QStringLiteral("contractPage"));
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#contractPage{background:%1;}").arg(HsC::bg.name()));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  col->addWidget(scroll_);
  redraw();
  load();
}

// Passes through a number to drop idle zeros: "12.50" and 12.5 both show as "12.5%". Null or text
// that is not a number shows a dash.
QString HotelPlatformContractScreen::rate(const QJsonValue &v) {
  bool ok = false;
  const double r = textOf(v).trimmed().toDouble(&ok);
  if (!ok) return QStringLiteral("—");
  return QString::number(r, 'g', 15) + QStringLiteral("%");
}

// The hotel's own clock decides the day first; the plain parse is tried only when that yields
// nothing. Text neither can read gives an empty string, not a placeholder.
QString HotelPlatformContractScreen::day(const QJsonValue &v) {
  const QString text = textOf(v);
  if (const QString onHotelClock = hs::hotelDay(text); !onHotelClock.isEmpty()) return onHotelClock;
  const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs); // a date alone
  return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void HotelPlatformContractScreen::toast(const QString &t) {
  hs::toast(this, t);
}

// Strict on purpose of type: only a JSON true counts. A missing key, null, 1 or the text "true"
// all read as false.
bool HotelPlatformContractScreen::flag(const char *key) const {
  const QJsonValue v = c_.value(QLatin1String(key));
  return v.isBool() && v.toBool();
}
// This and the next two compare the same field, so at most one holds. With another status, or
// none, all three are false, and callers need a branch for that.
bool HotelPlatformContractScreen::pending() const { return c_.value("status").toString() == QLatin1String("pending"); }
bool HotelPlatformContractScreen::accepted() const { return c_.value("status").toString() == QLatin1String("accepted"); }
bool HotelPlatformContractScreen::rejected() const { return c_.value("status").toString() == QLatin1String("rejected"); }
// Any one of three signs marks a pending contract as revised: acceptance required, a proposed
// commission, or a version above 1. An absent version counts as 1. A version 2 contract stops
// being revised once it is accepted or rejected, because pending() no longer holds.
bool HotelPlatformContractScreen::revised() const {
  const QJsonValue version = c_.value("version");
  const double v = present(version) ? textOf(version).toDouble() : 1;
  return pending() && (flag("requires_acceptance") || present(c_.value("proposed_commission")) || v > 1);
}
// Implies accepted(): a request date on a contract in another state is ignored, and the documents
// card stays hidden. docsSubmitted() looks at its date alone, whatever the status.
bool HotelPlatformContractScreen::docsRequested() const {
  return accepted() && present(c_.value("docs_requested_at"));
}
bool HotelPlatformContractScreen::docsSubmitted() const { return present(c_.value("docs_submitted_at")); }
bool HotelPlatformContractScreen::owner() const { return flag("is_owner"); }
// All three are needed: the owner, an open decision and a confirmed commission. contractCard()
// draws the accept and reject buttons only when this holds.
bool HotelPlatformContractScreen::mayDecide() const { return owner() && pending() && flag("commission_confirmed"); }

// Labels of the documents the contract already lists. They are compared with the required labels
// as exact text, so a different spelling counts as not sent.
QStringList HotelPlatformContractScreen::sentLabels() const {
  QStringList out;
  for (const QJsonValue &d : c_.value("docs").toArray()) out << textOf(d.toObject().value("label"));
  return out;
}

// Catches every failure of the fetch itself, so a caller awaiting it goes on as usual. After a
// failure c_ keeps its old contents, but redraw() shows the error card in their place.
QCoro::Task<void> HotelPlatformContractScreen::load() {
  QPointer<HotelPlatformContractScreen> self(this);
  loading_ = true;
  error_.reset();
  redraw();
  // The copy lives in the coroutine frame, so the request does not depend on a page that may be
  // destroyed while it waits.
  const QString pid = pid_;
  try {
    QJsonObject c = co_await HotelPlatformContractService::get(pid);
    if (!self) co_return;
    c_ = c;
  } catch (...) {
    if (!self) co_return;
    error_ = QStringLiteral("تعذر تحميل العقد: يلزم اتصال بالإنترنت وصلاحية الإعدادات.");
  }
  loading_ = false;
  redraw();
}

// The decision is "accepted" or "rejected". busy_ is tested and set before the first wait, so a
// second click in between returns at once. A rejection needs a reason that is not just spaces; the
// text itself is sent untrimmed.
QCoro::Task<void> HotelPlatformContractScreen::respond(QString decision) {
  if (busy_) co_return;
  const bool reject = decision == QLatin1String("rejected");
  if (reject && reason_.trimmed().isEmpty()) {
    toast(QStringLiteral("اكتب سبب الرفض أولاً"));
    co_return;
  }
  QPointer<HotelPlatformContractScreen> self(this);
  busy_ = true;
  redraw();
  const QString pid = pid_, reason = reason_;
  try {
    co_await HotelPlatformContractService::respond(pid, decision, reason);
    if (!self) co_return;
    toast(reject ? QStringLiteral("تم تسجيل رفض العقد") : QStringLiteral("تم قبول العقد"));
    // Cleared only after the backend has taken the decision. When the call fails, the reason field
    // stays open with its text, ready for another try.
    rejectMode_ = false;
    reason_.clear();
    // busy_ is still set during this reload, so buttons it draws are disabled until the last
    // redraw. A failed reload does not throw, so onChanged_ is still told of the decision already
    // recorded.
    co_await load();
    if (!self) co_return;
    if (onChanged_) onChanged_();
  } catch (...) {
    if (self) toast(HotelPlatformContractService::respondError(std::current_exception()));
  }
  // Checked again because the page can also have gone during the calls in the block above, and
  // busy_ belongs to it.
  if (!self) co_return;
  busy_ = false;
  redraw();
}

// A refused file changes nothing: an earlier pick for the label stays, with its progress. An
// accepted one replaces the label's entry, so picks_ holds one file per label. Its progress marks
// must go too, or the new bytes would be taken for ones already sent.
void HotelPlatformContractScreen::setPicked(const QString &label, const QString &name, const QByteArray &bytes) {
  if (const auto why = HotelPlatformContractService::pickError(name, bytes)) {
    toast(*why);
    return;
  }
  // A new file for a label is sent anew.
  progress_->uploaded.remove(label);
  progress_->recorded.remove(label);
  for (HotelPlatformContractService::Pick &p : picks_)
    if (p.label == label) {
      p.name = name;
      p.bytes = bytes;
      redraw();
      return;
    }
  picks_ << HotelPlatformContractService::Pick{label, name, bytes};
  redraw();
}

// A cancelled dialog and an empty file both end here without a message; other files get their
// verdict in setPicked().
void HotelPlatformContractScreen::pick(const QString &label) {
  const QList<PickedFile> files =
      filepick::one(this, label, QStringLiteral("المستندات (*.pdf *.jpg *.jpeg *.png *.PDF *.JPG *.JPEG *.PNG)"));
  if (files.isEmpty() || files.first().bytes.isEmpty()) return;
  setPicked(label, files.first().name, files.first().bytes);
}

// Only shows or hides the reason field. reason_ is kept, so closing and reopening it brings the
// typed text back.
void HotelPlatformContractScreen::setRejectMode(bool on) {
  rejectMode_ = on;
  redraw();
}

// Each required label must be either on the contract already or picked now: with two required, one
// sent earlier and one picked is enough. Labels that are neither are all named in a single
// message, before anything is sent.
QCoro::Task<void> HotelPlatformContractScreen::submitDocs() {
  if (busy_) co_return;
  const QStringList sent = sentLabels();
  QStringList missing;
  for (const QString &label : HotelPlatformContractService::required()) {
    const bool picked = std::any_of(picks_.begin(), picks_.end(),
                                    [&](const HotelPlatformContractService::Pick &p) { return p.label == label; });
    if (!sent.contains(label) && !picked) missing << label;
  }
  if (!missing.isEmpty()) {
    toast(QStringLiteral("أرفق: ") + missing.join(QStringLiteral(" و ")));
    co_return;
  }
  QPointer<HotelPlatformContractScreen> self(this);
  busy_ = true;
  redraw();
  const QString pid = pid_;
  // The files are copied, so later picks do not alter a submission under way. The progress is
  // shared, not copied: what a failed attempt noted there is still in progress_ and is handed to
  // the next attempt with the same picks.
  const QList<HotelPlatformContractService::Pick> picks = picks_;
  const auto progress = progress_;
  try {
    co_await HotelPlatformContractService::submitDocs(pid, picks, progress);
    if (!self) co_return;
    picks_.clear();
    // A fresh object, so marks from this submission cannot carry over to files picked later.
    progress_ = std::make_shared<HotelPlatformContractService::Progress>();
    toast(QStringLiteral("أُرسلت المستندات للتوثيق"));
    co_await load();
    if (!self) co_return;
    if (onChanged_) onChanged_();
  } catch (...) {
    if (self) toast(QStringLiteral("تعذر إرسال المستندات، حاول مرة أخرى"));
  }
  if (!self) co_return;
  busy_ = false;
  redraw();
}

// --- layout

void HotelPlatformContractScreen::redraw() {
  // Builds a whole new tree each time and hands it to the scroll area. Anything that must survive,
  // such as the reason, the picks or the open reject field, has to be in a member, and pointers to
  // drawn widgets must not be kept.
  auto *outer = new QWidget;
  auto *h = new QHBoxLayout(outer);
  h->setContentsMargins(12, 12, 12, 12);
  auto *body = new QWidget;
  body->setMaximumWidth(860);
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  h->addStretch(1);
  // The large stretch gives the body nearly all the width until its 860 maximum; the rest is then
  // split evenly and centres it. With 1176 available, about 158 stays on each side.
  h->addWidget(body, 100);
  h->addStretch(1);
  // Returns before the refresh button is made, so a load cannot be started again from the page
  // while one is running.
  if (loading_) {
    col->addStretch(1);
    col->addWidget(zvk::spinner(QStringLiteral("loading")), 0, Qt::AlignCenter);
    col->addStretch(1);
    zvk::replaceContent(scroll_, outer);
    return;
  }
  auto *top = new QHBoxLayout;
  top->addStretch(1);
  auto *refresh = new QToolButton;
  refresh->setObjectName(QStringLiteral("refresh"));
  refresh->setText(QStringLiteral("⟳"));
  refresh->setToolTip(QStringLiteral("تحديث"));
  refresh->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:8px;padding:4px 10px;"
                                        "background:white;font-size:13pt;color:%2;}")
                             .arg(HsC::line.name(), HsC::blue.name()));
  connect(refresh, &QToolButton::clicked, this, [this] { load(); });
  top->addWidget(refresh);
  col->addLayout(top);
  // An error hides the contract even if an earlier load succeeded. The refresh button is already
  // above it, so the user can retry.
  if (error_) {
    QVBoxLayout *c;
    QFrame *f = box(&c, QColor::fromRgba(0xFFFDECEC), HsC::red, QStringLiteral("errorCard"));
    c->addWidget(text(*error_, ink(0, 700, HsC::red)));
    col->addWidget(f);
  } else {
    col->addWidget(content());
  }
  col->addStretch(1);
  zvk::replaceContent(scroll_, outer);
}

// Without a contract only the notice is drawn. Otherwise the cards are stacked in reading order;
// banner(), notesCard() and historyCard() give nullptr when they have nothing to say and are then
// skipped.
QWidget *HotelPlatformContractScreen::content() {
  if (!flag("exists")) {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("noContract"));
    c->addWidget(text(QStringLiteral("لا يوجد عقد إلكتروني لهذا الفندق بعد. يُنشأ العقد المبدئي عند الانضمام إلى زنتافو."),
                      ink(0, 600, HsC::muted)));
    return f;
  }
  QVBoxLayout *col;
  QWidget *w = zvk::column(&col);
  if (QWidget *b = banner()) col->addWidget(b);
  col->addWidget(contractCard());
  if (docsRequested()) col->addWidget(docsCard());
  col->addWidget(clausesCard());
  if (QWidget *n = notesCard()) col->addWidget(n);
  if (QWidget *hcard = historyCard()) col->addWidget(hcard);
  return w;
}

// The first matching branch wins, and the order matters. revised() implies pending() and
// docsRequested() implies accepted(), so the narrower case must come before the wider one or it
// would never be reached. A status matching no branch gives no banner.
QWidget *HotelPlatformContractScreen::banner() {
  QString emoji, title, body;
  QColor tone;
  if (rejected()) {
    emoji = QStringLiteral("⛔");
    title = QStringLiteral("رُفض العقد");
    const QJsonValue why = c_.value("rejection_reason");
    body = QStringLiteral("سبب الرفض: ") + (present(why) ? textOf(why) : QStringLiteral("—")) +
           QStringLiteral(". تواصل مع إدارة زنتافو لإرسال عقد جديد.");
    tone = HsC::red;
  } else if (revised()) {
    emoji = QStringLiteral("⚠️");
    title = QStringLiteral("عقد معدَّل بانتظار قرارك");
    body = QStringLiteral("أرسل المالك عقداً معدَّلاً");
    // With a proposal of 12 and a current rate of 10 the sentence names 12% and then 10% in
    // brackets. Without a proposal it closes right after the opening words.
    if (present(c_.value("proposed_commission")))
      body += QStringLiteral(": العمولة المقترحة ") + rate(c_.value("proposed_commission")) + QStringLiteral(" (الحالية ") +
              rate(c_.value("commission")) + QStringLiteral(")");
    body += QStringLiteral(".");
    if (flag("requires_acceptance")) body += QStringLiteral(" القبول مطلوب لمتابعة الحجوزات الجديدة.");
    const QString note = textOf(c_.value("revision_note"));
    if (!note.isEmpty()) body += QStringLiteral("\nملاحظة: ") + note;
    tone = HsC::red;
  } else if (pending() && flag("commission_confirmed")) {
    emoji = QStringLiteral("📝");
    title = QStringLiteral("العقد المبدئي بانتظار قبولك");
    body = QStringLiteral("اطّلع على البنود ثم اضغط «قبول العقد». تستمر بالعمل ولا يتأثر شيء حتى يُلزمك المالك بالقبول.");
    tone = kOrange;
  } else if (pending()) {
    emoji = QStringLiteral("⏳");
    title = QStringLiteral("بانتظار تحديد العمولة");
    body = QStringLiteral("لم ترسل إدارة زنتافو نسبة العمولة بعد، وسيصلك إشعار عند جاهزية العقد للقبول.");
    tone = HsC::blue;
  } else if (docsRequested() && !docsSubmitted()) {
    emoji = QStringLiteral("📎");
    title = QStringLiteral("أضف المستندات المطلوبة وأرسلها للتوثيق");
    body = QStringLiteral("وصلك أول حجز، فنرجو إرفاق المستندات. تستمر باستقبال الحجوزات بالعقد المبدئي.");
    // Reached when documents were not asked for or have been sent; the title and the second date
    // tell these two apart.
    tone = HsC::blue;
  } else if (accepted()) {
    emoji = QStringLiteral("✅");
    title = docsSubmitted() ? QStringLiteral("العقد مقبول وموثّق") : QStringLiteral("العقد مقبول");
    body = QStringLiteral("قُبل بتاريخ ") + day(c_.value("decided_at"));
    if (docsSubmitted()) body += QStringLiteral(" وأُرسلت المستندات بتاريخ ") + day(c_.value("docs_submitted_at"));
    body += QStringLiteral(".");
    tone = HsC::green;
  } else {
    return nullptr;
  }
  QVBoxLayout *c;
  QFrame *f = box(&c, HsC::tagBg(tone), tone, QStringLiteral("banner"));
  auto *row = new QHBoxLayout;
  row->addWidget(text(emoji, QStringLiteral("font-size:20pt;")), 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  auto *t = text(title, ink(12, 800, HsC::tagFg(tone)));
  t->setObjectName(QStringLiteral("bannerTitle"));
  texts->addWidget(t);
  auto *b = text(body, ink(0, 500, HsC::tagFg(tone)));
  b->setObjectName(QStringLiteral("bannerText"));
  texts->addWidget(b);
  row->addLayout(texts, 1);
  c->addLayout(row);
  return f;
}

QWidget *HotelPlatformContractScreen::contractCard() {
  QVBoxLayout *c;
  QFrame *f = box(&c, {}, {}, QStringLiteral("contractCard"));
  // An accepted contract has no suffix, which leaves a space at the end for trimmed() to remove.
  const QString title = (QStringLiteral("العقد الإلكتروني ") +
                         (revised() ? QStringLiteral("المعدَّل") : accepted() ? QString() : QStringLiteral("المبدئي")))
                            .trimmed();
  auto *t = text(title, ink(13, 800));
  t->setObjectName(QStringLiteral("contractTitle"));
  c->addWidget(t);
  const auto cell = [](const QString &label, QWidget *value) {
    QVBoxLayout *cc;
    QFrame *fr = box(&cc, QColor::fromRgba(0xFFF5F7FB));
    cc->addWidget(text(label, ink(9, 600, HsC::muted)));
    cc->addWidget(value);
    return fr;
  };
  // An open proposal takes the main place in red, with the current rate in brackets as the former
  // one; otherwise the current rate stands alone.
  QWidget *commission;
  if (!present(c_.value("proposed_commission"))) {
    commission = text(rate(c_.value("commission")), ink(12, 800));
  } else {
    commission = text(rate(c_.value("proposed_commission")) + QStringLiteral(" (كانت ") + rate(c_.value("commission")) +
                          QStringLiteral(")"),
                      ink(12, 800, HsC::red));
  }
  commission->setObjectName(QStringLiteral("commission"));
  auto *tags = new QWidget;
  auto *tr = new QHBoxLayout(tags);
  tr->setContentsMargins(0, 0, 0, 0);
  if (accepted()) tr->addWidget(chip(QStringLiteral("مقبول"), HsC::green, QStringLiteral("statusTag")));
  else if (rejected()) tr->addWidget(chip(QStringLiteral("مرفوض"), HsC::red, QStringLiteral("statusTag")));
  else if (revised()) tr->addWidget(chip(QStringLiteral("بانتظار قرارك"), kOrange, QStringLiteral("statusTag")));
  else tr->addWidget(chip(QStringLiteral("مبدئي"), kOrange, QStringLiteral("statusTag")));
  if (docsRequested())
    tr->addWidget(docsSubmitted() ? chip(QStringLiteral("موثّق"), HsC::green, QStringLiteral("docsTag"))
                                  : chip(QStringLiteral("مستندات مطلوبة"), kOrange, QStringLiteral("docsTag")));
  tr->addStretch(1);
  auto *grid = new QGridLayout;
  grid->setSpacing(8);
  grid->addWidget(cell(QStringLiteral("الطرف الأول"), text(QStringLiteral("شركة زنتافو"), ink(0, 800))), 0, 0);
  grid->addWidget(cell(QStringLiteral("الطرف الثاني"), text(hotelName_, ink(0, 800))), 0, 1);
  grid->addWidget(cell(QStringLiteral("عمولة المنصة"), commission), 1, 0);
  grid->addWidget(cell(QStringLiteral("الحالة"), tags), 1, 1);
  c->addLayout(grid);
  if (!owner() && pending())
    c->addWidget(text(QStringLiteral("قبول العقد أو رفضه من صلاحية مالك الفندق فقط."), ink(0, 600, HsC::muted)));
  // Accepting is sent at once. Rejecting takes two steps: the first button opens or closes the
  // reason field, and only the confirm button under it sends the decision.
  if (mayDecide()) {
    auto *row = new QHBoxLayout;
    auto *accept = primary(revised() ? QStringLiteral("قبول العقد المعدَّل") : QStringLiteral("قبول العقد"),
                           QStringLiteral("accept"));
    auto *reject = outlined(QStringLiteral("رفض مع ذكر السبب"), QStringLiteral("reject"), HsC::red);
    accept->setEnabled(!busy_);
    reject->setEnabled(!busy_);
    connect(accept, &QPushButton::clicked, this, [this] { respond(QStringLiteral("accepted")); });
    connect(reject, &QPushButton::clicked, this, [this] { setRejectMode(!rejectMode_); });
    row->addWidget(accept);
    row->addWidget(reject);
    row->addStretch(1);
    c->addLayout(row);
    if (rejectMode_) {
      auto *why = new QPlainTextEdit(reason_);
      why->setObjectName(QStringLiteral("reason"));
      why->setPlaceholderText(QStringLiteral("سبب الرفض (إلزامي)"));
      why->setFixedHeight(why->fontMetrics().lineSpacing() * 3 + 16);
      // Stores each edit, because the next redraw makes a new editor from reason_. It does not
      // redraw here, which would replace the editor under the user's cursor.
      connect(why, &QPlainTextEdit::textChanged, this, [this, why] { reason_ = why->toPlainText(); });
      c->addWidget(why);
      auto *confirm = outlined(QStringLiteral("تأكيد الرفض"), QStringLiteral("confirmReject"), HsC::red);
      confirm->setEnabled(!busy_);
      connect(confirm, &QPushButton::clicked, this, [this] { respond(QStringLiteral("rejected")); });
      c->addWidget(confirm, 0, Qt::AlignLeading);
    }
  }
  return f;
}

// Gives each required label one of three rows: sent, open for picking, or not uploaded. A label
// already on the contract shows as sent even if a file is also picked for it. Picking is offered
// to the owner alone, and only until the documents are submitted.
QWidget *HotelPlatformContractScreen::docsCard() {
  QVBoxLayout *c;
  QFrame *f = box(&c, {}, {}, QStringLiteral("docsCard"));
  c->addWidget(text(QStringLiteral("المستندات المطلوبة"), ink(11, 800)));
  const QStringList sent = sentLabels();
  const bool submitted = docsSubmitted();
  int i = 0;
  for (const QString &label : HotelPlatformContractService::required()) {
    auto *row = new QHBoxLayout;
    row->addWidget(text(label, ink(0, 700)), 1);
    // Counts every row whatever its state, so the number in an object name is the label's place in
    // the required list: "sent0" may be followed by "pick1".
    const QString n = QString::number(i++);
    if (sent.contains(label)) {
      row->addWidget(chip(submitted ? QStringLiteral("أُرسل") : QStringLiteral("مرفوع"), HsC::green,
                          QStringLiteral("sent") + n));
    } else if (owner() && !submitted) {
      const auto it = std::find_if(picks_.begin(), picks_.end(),
                                   [&](const HotelPlatformContractService::Pick &p) { return p.label == label; });
      if (it != picks_.end()) row->addWidget(text(it->name, ink(0, 700, HsC::green)));
      auto *b = outlined(it != picks_.end() ? QStringLiteral("تغيير") : QStringLiteral("إرفاق ملف"),
                         QStringLiteral("pick") + n);
      b->setEnabled(!busy_);
      // The label is captured by value, since the loop's reference does not last until the click.
      connect(b, &QPushButton::clicked, this, [this, label] { pick(label); });
      row->addWidget(b);
    } else {
      row->addWidget(chip(QStringLiteral("غير مرفوع"), kOrange, QStringLiteral("missing") + n));
    }
    c->addLayout(row);
  }
  // Once submitted, the card is a plain record, with neither the button nor the note about the
  // owner.
  if (!submitted) {
    if (owner()) {
      auto *send = primary(QStringLiteral("إرسال المستندات للتوثيق"), QStringLiteral("submitDocs"));
      send->setEnabled(!busy_);
      connect(send, &QPushButton::clicked, this, [this] { submitDocs(); });
      c->addWidget(send, 0, Qt::AlignLeading);
    } else {
      c->addWidget(text(QStringLiteral("إرسال المستندات من صلاحية مالك الفندق فقط."), ink(0, 600, HsC::muted)));
    }
  }
  return f;
}

QWidget *HotelPlatformContractScreen::clausesCard() {
  QVBoxLayout *c;
  QFrame *f = box(&c, {}, {}, QStringLiteral("clausesCard"));
  c->addWidget(text(QStringLiteral("بنود العقد"), ink(11, 800)));
  int n = 0;
  for (const QJsonValue &v : c_.value("clauses").toArray()) {
    const QJsonObject clause = v.toObject();
    c->addWidget(zvk::divider());
    // Numbered from 1 in the order received. The number is filled in before the title is joined
    // on, so a "%1" inside a title stays as written.
    c->addWidget(text(QStringLiteral("%1. ").arg(++n) + textOf(clause.value("title")), ink(0, 800)));
    c->addWidget(text(textOf(clause.value("text")), ink(0, 500)));
  }
  return f;
}

// Keeps only the notes with more than blank space, in the order listed here, and gives nullptr
// when none is left so that no empty card is drawn.
QWidget *HotelPlatformContractScreen::notesCard() {
  const QList<std::pair<QString, const char *>> pairs = {{QStringLiteral("الاستقطاعات"), "deductions_notes"},
                                                         {QStringLiteral("التعامل مع الزبائن"), "customer_handling_notes"},
                                                         {QStringLiteral("آلية الحجز"), "booking_process_notes"},
                                                         {QStringLiteral("شروط إضافية"), "additional_terms"}};
  QList<std::pair<QString, QString>> kept;
  for (const auto &[label, key] : pairs) {
    const QString v = textOf(c_.value(QLatin1String(key)));
    if (!v.trimmed().isEmpty()) kept.append({label, v});
  }
  if (kept.isEmpty()) return nullptr;
  QVBoxLayout *c;
  QFrame *f = box(&c, {}, {}, QStringLiteral("notesCard"));
  c->addWidget(text(QStringLiteral("ملاحظات وشروط"), ink(11, 800)));
  for (const auto &[label, value] : kept) {
    c->addWidget(zvk::divider());
    c->addWidget(text(label, ink(0, 800)));
    c->addWidget(text(value, ink(0, 500)));
  }
  return f;
}

// One line for each date the contract carries. The order is fixed here, from submission back to
// revision, and is not sorted by the dates themselves. With no dates there is no card.
QWidget *HotelPlatformContractScreen::historyCard() {
  QStringList lines;
  if (present(c_.value("docs_submitted_at")))
    lines << day(c_.value("docs_submitted_at")) + QStringLiteral(" · أُرسلت المستندات");
  if (present(c_.value("docs_requested_at")))
    lines << day(c_.value("docs_requested_at")) + QStringLiteral(" · طُلبت المستندات");
  if (present(c_.value("decided_at")))
    lines << day(c_.value("decided_at")) + QStringLiteral(" · ") +
                 (accepted() ? QStringLiteral("قُبل العقد") : QStringLiteral("رُفض العقد"));
  if (present(c_.value("revision_sent_at")))
    lines << day(c_.value("revision_sent_at")) + QStringLiteral(" · أرسل المالك عقداً معدَّلاً");
  if (lines.isEmpty()) return nullptr;
  QVBoxLayout *c;
  QFrame *f = box(&c, {}, {}, QStringLiteral("historyCard"));
  c->addWidget(text(QStringLiteral("السجل"), ink(11, 800)));
  for (const QString &l : lines) c->addWidget(text(QStringLiteral("• ") + l, ink(0, 500)));
  return f;
}
