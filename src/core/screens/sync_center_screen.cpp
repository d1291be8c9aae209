/*
 * Shows the writes in conflict, the writes still waiting and, to those allowed, the backups, each
 * in a scrolling tab. Nothing is edited in place: a build function reads SyncCenterService and
 * replaces the whole content of its tab, so an action changes the service first and builds again
 * afterwards. The conflicts are also rebuilt when SyncLink signals a change and their number
 * differs from the one shown. Questions, file choosers and backups are awaited in coroutines, and
 * those that use the page afterwards first check that it still exists. The free functions that
 * word conflicts and causes serve the sync bar too.
 */
#include "core/screens/sync_center_screen.h"

#include "offline/table_catalogue.h"

#include "core/navigator.h"
#include "core/screens/sync_link.h"
#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/wall_clock.h"
#include "offline/outbox.h"
#include "offline/sync_center_service.h"

#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

using HsStyle::Button;

namespace {

const QString kBackupRunning = QStringLiteral("جارٍ حفظ النسخة الاحتياطية…");
// Empty in normal use, when the file dialogs are opened. Once setChoosersForTests() fills them
// they stand in for the dialogs on each page, since they belong to the file and not to a page.
SyncCenterScreen::Chooser g_folderChooser;
SyncCenterScreen::Chooser g_fileChooser;

// Gives one line of text for any JSON value: lists and objects become compact JSON, null and
// undefined an empty text.
QString text(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // QString::number() keeps six significant digits of a double, so 1234567 would read
    // 1.23457e+06. Whole numbers go through qint64 to keep all their digits, and the bound keeps
    // that cast within range. 12.5 takes the other path and stays 12.5.
    return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d))
                                                    : QString::number(d);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isNull() || v.isUndefined()) return {};
  return QString::fromUtf8(
      QJsonDocument(v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
          .toJson(QJsonDocument::Compact));
}

// Keeps a missing value apart from an empty text, which text() alone would merge. Other types
// become text, so a code held as the number 42501 still compares equal to the string.
std::optional<QString> optText(const QJsonValue &v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  return text(v);
}

QLabel *label(const QString &t, QWidget *parent, const QString &css = {}) {
  auto *l = new QLabel(t, parent);
  l->setWordWrap(true);
  if (!css.isEmpty()) HsStyle::sheet(l, css);
  return l;
}

// A path read left to right inside the Arabic line.
QString ltr(const QString &path) {
  // U+2066 opens a left-to-right isolate and U+2069 closes it. Without them the slashes and dots
  // of the path would be reordered by the Arabic around it.
  return QChar(0x2066) + path + QChar(0x2069);
}

// Puts a fresh content widget into the tab's scroll area and gives its column.
QVBoxLayout *freshContent(QWidget *tab) {
  // Expects a tab made by scrollTab(): the scroll area is found by its type, not by a name.
  auto *scroll = tab->findChild<QScrollArea *>();
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("tabContent"));
  HsStyle::sheet(content, QStringLiteral("QWidget#tabContent{background:%1;}").arg(HsC::bg.name()));
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(18, 16, 18, 16);
  col->setSpacing(10);
  // The old content may be delivering the click that led here: delete it later.
  if (QWidget *old = scroll->takeWidget()) {
    // takeWidget() hands the old content to the caller, so it must be deleted here. Leaving it in
    // place would make setWidget() below delete it at once, together with the button whose click
    // is still being handled.
    old->hide();
    old->deleteLater();
  }
  scroll->setWidget(content);
  return col;
}

QWidget *scrollTab() {
  auto *tab = new QWidget;
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(tab);
  // Makes the content follow the width of the tab, so that the wrapping labels have a width to
  // wrap to.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  col->addWidget(scroll);
  return tab;
}

QLabel *centredGreen(const QString &t, QWidget *parent) {
  auto *l = label(
      t, parent, QStringLiteral("color:%1;font-weight:600;font-size:12pt;").arg(HsC::green.name()));
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// Takes the dialog over: it deletes itself on closing, so the caller must not use it afterwards. A
// cancel, a dialog that is gone and an empty selection all give no value; otherwise the first
// selected path is returned.
QCoro::Task<std::optional<QString>> chooseWith(QFileDialog *dlg) {
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setOption(QFileDialog::DontUseNativeDialog, false);
  QPointer<QFileDialog> guard = dlg;
  const int r = co_await Dialogs::await(dlg);
  if (r != QDialog::Accepted || !guard || guard->selectedFiles().isEmpty()) co_return std::nullopt;
  co_return guard->selectedFiles().first();
}
} // namespace

// The sync bar, the backup tab and the ignore buttons all ask this one question, so they open and
// close together for a user.
bool syncCenterAllowed() {
  return SyncCenterService::allowed();
}

// Groups the conflicts by operation and table and lists the groups in the order first met. Two
// updates of one table and one insert into another give two parts, the first ending in "× 2" and
// the second without a number.
QString conflictBrief() {
  QStringList order;
  QHash<QString, int> counts;
  for (const Row &c : SyncCenterService::conflicts()) {
    // A held write was not refused: the bar names what the backend refused and what waits
    // for the person, not what waits beside them.
    if (c.value(QStringLiteral("code")).toString() == Outbox::kHeldCode) continue;
    const QString l = SyncCenterText::opLabel(c.value(QStringLiteral("op")).toString()) + u' ' +
                      SyncCenterText::tableLabel(c.value(QStringLiteral("table")).toString());
    // QHash keeps no order, so the labels are also kept in a list. The test must come before the
    // increment, which creates the entry at 0 and makes it 1.
    if (!counts.contains(l)) order << l;
    ++counts[l];
  }
  QStringList parts;
  for (const QString &l : order)
    parts << (counts[l] > 1 ? l + QStringLiteral(" × ") + QString::number(counts[l]) : l);
  return parts.join(QStringLiteral("، "));
}

namespace {

// Named because two places depend on it: the explanation below, and refusalCauses(), which reports
// it as a flag rather than as a sentence.
const QString kRightsCode = QStringLiteral("42501");

// The explanation of a code this program knows; none for any other code. What the reader
// cannot do is left out: only who may ignore a conflict is told to ignore it.
std::optional<QString> knownExplanation(const QString &c, bool hasError, const QString &error,
                                        bool mayIgnore = true) {
  // Codes are compared exactly, case included. mayIgnore changes only the endings of the three
  // texts that would otherwise tell the reader to ignore the item.
  if (c == u"23P01")
    return QStringLiteral("الغرفة محجوزة لنفس الفترة من جهاز/مستخدم آخر أثناء انقطاع الإنترنت. غيّر "
                          "الغرفة أو التواريخ من شاشة الحجوزات") +
           (mayIgnore ? QStringLiteral(" ثم تجاهل هذا العنصر.") : QStringLiteral("."));
  if (c == u"23505")
    return QStringLiteral("سجل مكرر (نفس الرقم/الاسم/اليوم موجود مسبقًا على الخادم).");
  if (c == u"23503")
    return QStringLiteral("يرتبط بسجل لم يصل للخادم (غالبًا بسبب رفض عملية سابقة).");
  if (c == kRightsCode) return QStringLiteral("الخادم رفض العملية لعدم كفاية الصلاحية.");
  // Different rules can raise this one code, so the backend's message, which says which rule it
  // was, comes before the fixed sentence.
  if (c == u"P0001")
    return hasError ? error : QStringLiteral("رفضت قواعد النظام العملية (مثل حدّ الخصم).");
  if (c == u"STORAGE") return QStringLiteral("تعذّر رفع الملف.");
  if (c == Outbox::kStaleCode)
    return QStringLiteral("غُيّر هذا السجل على جهاز آخر في أثناء ذلك، فلم يُطبَّق هذا التغيير "
                          "عليه وبقي كما حفظه الجهاز الآخر. راجعه على الشاشة") +
           (mayIgnore ? QStringLiteral(" ثم تجاهل هذا العنصر.") : QStringLiteral("."));
  if (c == Outbox::kUnsureCode)
    return QStringLiteral("لم يصل ردّ الخادم على تغيير سابق من هذا الإجراء، ووُجد السجل على الخادم "
                          "وقد تغيّر كذلك، فلا يُعرف هل غيّره هذا الجهاز أم جهاز آخر. لم تُرسل "
                          "بقية عمليات الإجراء كي لا تُسجَّل مرتين: راجع السجل على الشاشة، ثم "
                          "أعد إرسالها إن لم تُسجَّل") +
           (mayIgnore ? QStringLiteral(" أو تجاهلها.") : QStringLiteral("."));
  if (c == Outbox::kHeldCode)
    return QStringLiteral("لم تُرسل: رفض الخادم عملية أخرى من نفس الإجراء، فبقيت معها وتُعاد أو "
                          "تُتجاهل معها.");
  // Giving no value, rather than a general sentence, lets explainError() fall back on the
  // backend's message.
  return std::nullopt;
}

// The writes the backend refused, then those left unsent for the person to look at. Writes
// held beside either were never answered: they are counted in neither.
QString conflictsHeading(const Rows &conflicts) {
  // 3 refused and 1 unsure give two parts with a dot between them. A count of 0 drops its part, so
  // two zeros leave the heading empty.
  QStringList parts;
  if (const int refused = SyncCenterService::refusedCount(conflicts); refused > 0)
    parts << QString::number(refused) + QStringLiteral(" عملية مرفوضة");
  if (const int unsure = SyncCenterService::unsureCount(conflicts); unsure > 0)
    parts << QString::number(unsure) + QStringLiteral(" عملية لم تُرسل تنتظر مراجعتك");
  return parts.join(QStringLiteral(" · "));
}

} // namespace

// Tries the text of a known code, then the backend's message, then "unknown error". A known code
// therefore hides the message that came with it, except for P0001; the details dialog still shows
// the whole row.
QString explainError(const std::optional<QString> &code, const std::optional<QString> &error,
                     bool mayIgnore) {
  const bool hasError = error && !error->isEmpty();
  const QString e = error.value_or(QString());
  if (auto known = knownExplanation(code.value_or(QString()), hasError, e, mayIgnore))
    return *known;
  return hasError ? e : QStringLiteral("خطأ غير معروف");
}

RefusalCauses refusalCauses() {
  RefusalCauses out;
  for (const Row &c : SyncCenterService::conflicts()) {
    const QString code = c.value(QStringLiteral("code")).toString();
    // A held write was not refused: the write refused beside it says why.
    if (code == Outbox::kHeldCode) continue;
    if (code == kRightsCode) {
      // Kept out of the named causes because the sync bar words it itself, as a likely reason.
      out.rights = true;
      continue;
    }
    // A code not known here is named in the backend's own words, as the owner's card shows it.
    const QString error = c.value(QStringLiteral("error")).toString();
    // Passes false because the sync bar shows these causes to people who may not open the centre
    // and so have no ignore button.
    const QString why = explainError(code, error, false);
    // Compared by wording, not by code: two P0001 refusals with different messages are both named,
    // while the same message twice is named once.
    if (!out.named.contains(why)) out.named << why;
  }
  return out;
}

namespace SyncCenterText {
// An operation without a label here is shown under its own name rather than left blank.
QString opLabel(const QString &op) {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("insert"), QStringLiteral("إضافة")},
      {QStringLiteral("update"), QStringLiteral("تعديل")},
      {QStringLiteral("upsert"), QStringLiteral("حفظ")},
      {QStringLiteral("delete"), QStringLiteral("حذف")},
      {QStringLiteral("upload"), QStringLiteral("رفع")}};
  return labels.value(op, op);
}

QString tableLabel(const QString &table) {
  return TableCatalogue::rowLabel(table);
}

// Picks at most five fields, in the order of this list and not of the payload. Missing and null
// fields are skipped and do not count: a payload with amount 50, name X and a null status gives
// "name: X · amount: 50". Anything but an object gives an empty text.
QString summary(const QJsonValue &payload) {
  if (!payload.isObject()) return {};
  static const QStringList keys = {
      QStringLiteral("guest_name"),    QStringLiteral("room_number"), QStringLiteral("name"),
      QStringLiteral("title"),         QStringLiteral("method"),      QStringLiteral("category"),
      QStringLiteral("amount"),        QStringLiteral("check_in"),    QStringLiteral("check_out"),
      QStringLiteral("business_date"), QStringLiteral("status")};
  const QJsonObject o = payload.toObject();
  QStringList parts;
  for (const QString &k : keys) {
    const QJsonValue v = o.value(k);
    if (v.isNull() || v.isUndefined()) continue;
    parts << k + QStringLiteral(": ") + text(v);
    if (parts.size() == 5) break;
  }
  return parts.join(QStringLiteral(" · "));
}

QString indented(const QJsonObject &record) {
  // Qt indents by four spaces; a JSON text holds no raw line break inside a string.
  QStringList lines =
      QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented)).split(u'\n');
  for (QString &line : lines) {
    // Counts the leading spaces only, so spaces inside a value stay. A line two levels deep goes
    // from 8 spaces to 4.
    qsizetype n = 0;
    while (n < line.size() && line[n] == u' ')
      ++n;
    line.remove(0, n / 2);
  }
  // The indented JSON ends with a line break, which leaves an empty last line; trimmed() removes
  // it.
  return lines.join(u'\n').trimmed();
}

QString shownTime(const QString &stored) {
  // Stored in UTC; shown on the clock the sync bar shows the last sync on.
  const QDateTime at = QDateTime::fromString(stored, Qt::ISODateWithMs);
  if (at.isValid()) return WallClock::shown(at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // A time that does not parse is still shown, tidied by hand and without moving it to another
  // clock: "2024-13-05T08:30:00.250" has no such month and becomes "2024-13-05 08:30:00".
  QString t = stored;
  const int tPos = t.indexOf(u'T');
  if (tPos >= 0) t[tPos] = u' ';
  const int dot = t.indexOf(u'.');
  if (dot >= 0) t.truncate(dot);
  return t;
}
} // namespace SyncCenterText

// Replaces both choosers together; passing an empty one brings its file dialog back.
void SyncCenterScreen::setChoosersForTests(Chooser folder, Chooser file) {
  g_folderChooser = std::move(folder);
  g_fileChooser = std::move(file);
}

SyncCenterScreen::SyncCenterScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("syncCenter"));
  setLayoutDirection(Qt::RightToLeft);
  setAutoFillBackground(true);
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto *bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("titleBar"));
  HsStyle::sheet(bar,
                 QStringLiteral("QFrame#titleBar{background:white;border-bottom:1px solid %1;}")
                     .arg(HsC::line.name()));
  auto *barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 8, 16, 8);
  auto *back = HsStyle::button(QStringLiteral("→ رجوع"), Button::Text, bar);
  back->setObjectName(QStringLiteral("backButton"));
  auto *title =
      label(QStringLiteral("مركز المزامنة"), bar,
            QStringLiteral("font-size:16pt;font-weight:700;color:%1;").arg(HsC::ink.name()));
  title->setObjectName(QStringLiteral("pageTitle"));
  barRow->addWidget(back);
  barRow->addWidget(title, 1);
  col->addWidget(bar);
  connect(back, &QPushButton::clicked, this, [this] {
    // Names this page instead of asking for whichever page is on top.
    if (Navigator *nav = Navigator::instance()) nav->remove(this);
  });

  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  HsStyle::sheet(tabs_,
                 QStringLiteral("QTabWidget::pane{border:none;border-top:1px solid %1;}"
                                "QTabBar::tab{background:white;border:none;padding:10px 20px;"
                                "color:%2;font-weight:600;}"
                                "QTabBar::tab:selected{color:%3;border-bottom:3px solid %3;}")
                     .arg(HsC::line.name(), HsC::muted.name(), HsC::blue.name()));
  conflictsTab_ = scrollTab();
  pendingTab_ = scrollTab();
  tabs_->addTab(conflictsTab_, QStringLiteral("التعارضات"));
  tabs_->addTab(pendingTab_, QStringLiteral("بانتظار الإرسال"));
  // Asked once for the tab, which stays absent for others, hence the null checks further down.
  // buildConflicts() asks again at each build.
  if (syncCenterAllowed()) {
    backupTab_ = scrollTab();
    tabs_->addTab(backupTab_, QStringLiteral("النسخ الاحتياطي"));
  }
  col->addWidget(tabs_, 1);

  // The tabs must exist by now, as each build looks for the scroll area inside its own. This build
  // also sets shownConflicts_, which the handler connected below compares against.
  buildConflicts();
  buildPending();
  if (backupTab_) buildBackups();
  // A write the sync refuses again (a retried card), or settles, while the centre is open shows
  // here as soon as the answer is in.
  connect(&SyncLink::notifier(), &SyncLinkNotifier::changed, this, [this] {
    // This runs as a slot, and Qt does not support exceptions passing through its signal delivery,
    // so a failing read has to end here.
    try {
      // Only a different number rebuilds the tab; other change signals leave the cards the reader
      // is looking at in place.
      if (SyncCenterService::conflictCount() != shownConflicts_) buildConflicts();
    } catch (...) {
      // The store is closed or damaged: the tab stays as it was.
    }
  });
  // The waiting list stays as it was when opened; the others follow the scale.
  HsStyle::onTextScale(this, [this, title] {
    HsStyle::sheet(title,
                   QStringLiteral("font-size:16pt;font-weight:700;color:%1;").arg(HsC::ink.name()));
    buildConflicts();
    if (backupTab_) buildBackups();
  });
}

// The common end of retrying and ignoring, called after the service has changed its rows: the tab
// shows the new list at once, then the synchroniser is told that there is something new to look
// at.
void SyncCenterScreen::reloadConflicts() {
  buildConflicts();
  SyncLink::instance()->onLocalWrite();
}

void SyncCenterScreen::buildConflicts() {
  QVBoxLayout *col = freshContent(conflictsTab_);
  QWidget *content = col->parentWidget();
  const Rows conflicts = SyncCenterService::conflicts();
  // Recorded before the early return for an empty list, so the next change signal compares with 0
  // and not with an older number.
  shownConflicts_ = int(conflicts.size());
  const bool allowed = syncCenterAllowed();
  if (conflicts.isEmpty()) {
    col->addStretch(1);
    col->addWidget(
        centredGreen(QStringLiteral("لا توجد تعارضات — كل العمليات أُرسلت بنجاح ✓"), content));
    col->addStretch(1);
    return;
  }
  auto *head = new QHBoxLayout;
  head->addWidget(label(conflictsHeading(conflicts), content,
                        QStringLiteral("font-weight:700;font-size:12pt;")),
                  1);
  auto *retryAllBtn =
      HsStyle::button(QStringLiteral("إعادة محاولة الكل"), Button::Primary, content);
  connect(retryAllBtn, &QPushButton::clicked, this, &SyncCenterScreen::retryAll);
  head->addWidget(retryAllBtn);
  // Ignoring deletes writes for good, so it needs the right; retrying and reading the details do
  // not.
  if (allowed) {
    auto *ignoreAllBtn =
        HsStyle::button(QStringLiteral("تجاهل الكل"), Button::DangerOutline, content);
    connect(ignoreAllBtn, &QPushButton::clicked, this, [this] { ignoreAll(); });
    head->addWidget(ignoreAllBtn);
  }
  col->addLayout(head);

  for (const Rows &action : SyncCenterService::conflictsByAction()) {
    // The first row speaks for the whole card: its cause, time, payload and id are used, and the
    // rows after it are only listed as held. This relies on no action being empty.
    const Row &c = action.first();
    // The buttons keep the id instead of a position, so they still mean the same write if the list
    // changes before the click or the answer.
    const qint64 id = c.value(QStringLiteral("id")).toInteger();
    auto *box = new Card(content, 12, QMargins(14, 12, 14, 12), 6);
    QVBoxLayout *bc = box->column();
    auto *top = new QHBoxLayout;
    auto *tag = label(SyncCenterText::opLabel(c.value(QStringLiteral("op")).toString()) +
                          QStringLiteral(" · ") +
                          SyncCenterText::tableLabel(c.value(QStringLiteral("table")).toString()),
                      box,
                      QStringLiteral("color:%1;background:%2;border-radius:8px;padding:3px 10px;"
                                     "font-weight:700;")
                          .arg(HsC::tagFg(HsC::red).name(), HsC::tagBg(HsC::red).name()));
    // label() turns wrapping on, which would let this short tag break over several lines beside
    // the stretch.
    tag->setWordWrap(false);
    top->addWidget(tag);
    top->addStretch(1);
    top->addWidget(
        label(SyncCenterText::shownTime(c.value(QStringLiteral("created_at")).toString()), box,
              QStringLiteral("color:%1;").arg(HsC::muted.name())));
    bc->addLayout(top);
    // The right is passed on so that the text mentions ignoring only when the ignore button stands
    // below it.
    bc->addWidget(label(explainError(optText(c.value(QStringLiteral("code"))),
                                     optText(c.value(QStringLiteral("error"))), allowed),
                        box, QStringLiteral("color:%1;").arg(HsC::ink.name())));
    const QString sum = SyncCenterText::summary(c.value(QStringLiteral("payload")));
    if (!sum.isEmpty())
      bc->addWidget(label(sum, box, QStringLiteral("color:%1;").arg(HsC::muted.name())));
    // The writes of the same action that wait with it, unsent; they go or stay with it.
    for (const Row &h : action.mid(1)) {
      auto *held =
          label(QStringLiteral("لم تُرسل معها: ") +
                    SyncCenterText::opLabel(h.value(QStringLiteral("op")).toString()) +
                    QStringLiteral(" · ") +
                    SyncCenterText::tableLabel(h.value(QStringLiteral("table")).toString()),
                box, QStringLiteral("color:%1;").arg(HsC::muted.name()));
      held->setObjectName(QStringLiteral("heldWrite"));
      bc->addWidget(held);
    }
    auto *retryBtn = HsStyle::button(QStringLiteral("إعادة المحاولة"), Button::Ghost, box);
    connect(retryBtn, &QPushButton::clicked, this, [this, id] { retry(id); });
    auto *detailsBtn = HsStyle::button(QStringLiteral("التفاصيل"), Button::Text, box);
    // c refers into the list being looped over. Capturing it by value copies the row, which the
    // button needs after the list is gone.
    connect(detailsBtn, &QPushButton::clicked, this, [this, c] { details(c); });
    QList<QWidget *> actions{retryBtn, detailsBtn};
    if (allowed) {
      auto *ignoreBtn = HsStyle::button(QStringLiteral("تجاهل"), Button::DangerOutline, box);
      connect(ignoreBtn, &QPushButton::clicked, this, [this, id] { ignore(id); });
      actions << ignoreBtn;
    }
    bc->addLayout(actionRow(actions));
    col->addWidget(box);
  }
  col->addStretch(1);
}

void SyncCenterScreen::retryAll() {
  SyncCenterService::retryAll();
  reloadConflicts();
}

QCoro::Task<void> SyncCenterScreen::ignoreAll() {
  QPointer<SyncCenterScreen> self = this;
  const Rows conflicts = SyncCenterService::conflicts();
  // Counted like the heading, so both show the same total: 3 refused and 1 unsure ask about 4, and
  // held writes are not added.
  const int count =
      SyncCenterService::refusedCount(conflicts) + SyncCenterService::unsureCount(conflicts);
  const bool ok = co_await Dialogs::confirm(
      this, QStringLiteral("تجاهل كل التعارضات (") + QString::number(count) + QStringLiteral(")؟"),
      QStringLiteral("ستُحذف نهائيًا من هذا الجهاز ولن تُرسل للخادم."), QStringLiteral("تجاهل الكل"),
      true);
  // The page may be closed while the question is open. Then nothing is deleted, even after a yes.
  if (!ok || !self) co_return;
  // Gone at once; what they changed is read back on its own.
  SyncCenterService::ignoreAll();
  self->reloadConflicts();
}

void SyncCenterScreen::retry(qint64 id) {
  SyncCenterService::retry(id);
  reloadConflicts();
}

// Deletes for good, so it asks first. The id is kept in the coroutine, so a rebuild of the tab
// during the question does not matter.
QCoro::Task<void> SyncCenterScreen::ignore(qint64 id) {
  QPointer<SyncCenterScreen> self = this;
  const bool ok = co_await Dialogs::confirm(
      this, QStringLiteral("تجاهل هذا العنصر؟"),
      QStringLiteral("سيُحذف نهائيًا من هذا الجهاز ولن يُرسل للخادم."), QStringLiteral("تجاهل"), true);
  // Checked before the delete and not only before the redraw: an answer that arrives after the
  // page is gone changes nothing.
  if (!ok || !self) co_return;
  // Gone at once; what it changed is read back on its own.
  SyncCenterService::ignore(id);
  self->reloadConflicts();
}

// Shows the stored row as it is, including the backend's message that the card may have replaced
// with its own explanation. Nothing uses the page after the wait, so no guard is held.
QCoro::Task<void> SyncCenterScreen::details(Row conflict) {
  auto *dlg = new QDialog(this);
  dlg->setObjectName(QStringLiteral("detailsDialog"));
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(QStringLiteral("تفاصيل"));
  HsStyle::sheet(dlg, QStringLiteral("QDialog{background:white;}"));
  auto *col = new QVBoxLayout(dlg);
  col->addWidget(
      label(QStringLiteral("تفاصيل"), dlg, QStringLiteral("font-size:15pt;font-weight:700;")));
  auto *json = new QPlainTextEdit(dlg);
  json->setObjectName(QStringLiteral("detailsText"));
  json->setReadOnly(true);
  // The page is laid out right to left, which would put the JSON's indents on the wrong side.
  json->setLayoutDirection(Qt::LeftToRight);
  json->setPlainText(SyncCenterText::indented(conflict));
  json->setMinimumSize(520, 360);
  col->addWidget(json);
  auto *close = HsStyle::button(QStringLiteral("إغلاق"), Button::Text, dlg);
  connect(close, &QPushButton::clicked, dlg, &QDialog::accept);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close);
  col->addLayout(row);
  co_await Dialogs::await(dlg);
}

// Unlike the other two builds, this one is called only from the constructor.
void SyncCenterScreen::buildPending() {
  QVBoxLayout *col = freshContent(pendingTab_);
  QWidget *content = col->parentWidget();
  const QList<OutboxEntry> entries = SyncCenterService::pending();
  if (entries.isEmpty()) {
    col->addStretch(1);
    col->addWidget(centredGreen(QStringLiteral("لا توجد عمليات بانتظار الإرسال ✓"), content));
    col->addStretch(1);
    return;
  }
  for (const OutboxEntry &e : entries) {
    auto *box = new Card(content, 12, QMargins(14, 10, 14, 10), -1);
    QVBoxLayout *bc = box->column();
    bc->addWidget(label(SyncCenterText::opLabel(e.op) + QStringLiteral(" · ") +
                            SyncCenterText::tableLabel(e.table),
                        box, QStringLiteral("font-weight:700;color:%1;").arg(HsC::ink.name())));
    // The time keeps its own line even when the payload has none of the summary's fields and the
    // line above it is empty.
    QString below =
        SyncCenterText::summary(e.payload) + u'\n' + SyncCenterText::shownTime(e.createdAt);
    // Tries are mentioned only from the first one on, so a write never attempted shows just its
    // time.
    if (e.tries > 0) below += QStringLiteral(" · محاولات: ") + QString::number(e.tries);
    bc->addWidget(label(below, box, QStringLiteral("color:%1;").arg(HsC::muted.name())));
    col->addWidget(box);
  }
  col->addStretch(1);
}

// Rebuilds the whole tab, and the three buttons take their enabled state from backupRunning_ on
// the way. Callers must set or clear that flag first, or the buttons would show the previous
// state. It also needs the backup tab to exist.
void SyncCenterScreen::setBackupMessage(const QString &message) {
  backupMessage_ = message;
  buildBackups();
}

void SyncCenterScreen::buildBackups() {
  QVBoxLayout *col = freshContent(backupTab_);
  QWidget *content = col->parentWidget();
  col->addWidget(
      label(QStringLiteral("تُحفظ نسخة تلقائية كل 24 ساعة (آخر 14 نسخة) في مجلد بيانات التطبيق."),
            content, QStringLiteral("color:%1;").arg(HsC::muted.name())));
  auto *row = new QHBoxLayout;
  auto *now = HsStyle::button(QStringLiteral("نسخة احتياطية الآن"), Button::Primary, content);
  auto *toFolder = HsStyle::button(QStringLiteral("حفظ نسخة في مجلد…"), Button::Ghost, content);
  auto *restore =
      HsStyle::button(QStringLiteral("استعادة من ملف…"), Button::DangerOutline, content);
  // A backup under way blocks the restore too, not only a second backup.
  for (QPushButton *b : {now, toFolder, restore})
    b->setEnabled(!backupRunning_);
  connect(now, &QPushButton::clicked, this, [this] { backupNow(); });
  connect(toFolder, &QPushButton::clicked, this, [this] { backupToFolder(); });
  connect(restore, &QPushButton::clicked, this, [this] { restoreFromFile(); });
  row->addWidget(now);
  row->addWidget(toFolder);
  row->addWidget(restore);
  row->addStretch(1);
  col->addLayout(row);
  if (!backupMessage_.isEmpty()) {
    QString shown = backupMessage_;
    // The message is recognised by its opening words, which must match what the service returns.
    // Only the path after them is wrapped, so the Arabic part keeps its own direction.
    const QString saved = QStringLiteral("تم الحفظ: ");
    if (shown.startsWith(saved)) shown = saved + ltr(shown.mid(saved.size()));
    // Grey while a backup runs, red when the message begins with "تعذّر", green otherwise. A
    // failure is told apart by that first word alone, so the wording of the messages matters here.
    auto *msg =
        label(shown, content,
              QStringLiteral("color:%1;font-weight:600;")
                  .arg(backupRunning_                                      ? HsC::muted.name()
                       : backupMessage_.startsWith(QStringLiteral("تعذّر")) ? HsC::red.name()
                                                                           : HsC::green.name()));
    msg->setObjectName(QStringLiteral("backupMessage"));
    // Lets the reader copy the path of the saved file.
    msg->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(msg);
  }
  col->addSpacing(8);
  col->addWidget(
      label(QStringLiteral("النسخ المحفوظة"), content,
            QStringLiteral("font-weight:700;font-size:12pt;color:%1;").arg(HsC::ink.name())));
  const QList<QFileInfo> files = SyncCenterService::backups();
  if (files.isEmpty())
    col->addWidget(label(QStringLiteral("لا توجد نسخ بعد."), content,
                         QStringLiteral("color:%1;").arg(HsC::muted.name())));
  for (const QFileInfo &f : files) {
    auto *box = new Card(content, 12, QMargins(14, 8, 14, 8), 2);
    QVBoxLayout *bc = box->column();
    auto *name = label(f.fileName(), box, QStringLiteral("font-weight:600;"));
    // File names read left to right, even on this right-to-left page.
    name->setLayoutDirection(Qt::LeftToRight);
    bc->addWidget(name);
    // Dividing by 1024.0 keeps the fraction for the rounding: 1536 bytes read 2 KB, where whole
    // division would give 1. A file under 512 bytes reads 0 KB.
    bc->addWidget(label(
        QString::number(qRound64(f.size() / 1024.0)) + QStringLiteral(" KB · ") +
            WallClock::shown(f.lastModified()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        box, QStringLiteral("color:%1;").arg(HsC::muted.name())));
    col->addWidget(box);
  }
  col->addSpacing(8);
  auto *path = label(QStringLiteral("مسار البيانات: ") + ltr(SyncCenterService::dataFolder()),
                     content, QStringLiteral("color:%1;").arg(HsC::muted.name()));
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(path);
  col->addStretch(1);
}

// Sets the flag and shows the running text before it waits, then clears the flag and shows the
// service's message. Both calls of setBackupMessage() follow a change of the flag, as that
// function needs.
QCoro::Task<void> SyncCenterScreen::backupNow() {
  QPointer<SyncCenterScreen> self = this;
  // The disabled buttons normally prevent a second start; this also covers a call that reaches
  // here some other way.
  if (backupRunning_) co_return;
  backupRunning_ = true;
  setBackupMessage(kBackupRunning);
  const QString message = co_await SyncCenterService::backupNow();
  // If the page was closed during the backup, its result is not shown.
  if (!self) co_return;
  self->backupRunning_ = false;
  self->setBackupMessage(message);
}

QCoro::Task<void> SyncCenterScreen::backupToFolder() {
  QPointer<SyncCenterScreen> self = this;
  std::optional<QString> folder;
  if (g_folderChooser) {
    folder = co_await g_folderChooser(this);
  } else {
    auto *dlg = new QFileDialog(this, QStringLiteral("اختر مجلد الحفظ (مثلًا فلاش أو قرص خارجي)"));
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOption(QFileDialog::ShowDirsOnly);
    folder = co_await chooseWith(dlg);
  }
  // The running flag is tested after the choice and not before, since another backup may have
  // begun while the chooser was open. No folder means the user cancelled, and the tab stays as it
  // was.
  if (!self || !folder || self->backupRunning_) co_return;
  self->backupRunning_ = true;
  self->setBackupMessage(kBackupRunning);
  const QString message = co_await SyncCenterService::backupToFolder(*folder);
  if (!self) co_return;
  self->backupRunning_ = false;
  self->setBackupMessage(message);
}

// Waits twice, for the file and for the confirmation, and checks the page after each. The file is
// only replaced into the store after both.
QCoro::Task<void> SyncCenterScreen::restoreFromFile() {
  QPointer<SyncCenterScreen> self = this;
  std::optional<QString> file;
  if (g_fileChooser) {
    file = co_await g_fileChooser(this);
  } else {
    auto *dlg = new QFileDialog(this, QStringLiteral("اختر ملف نسخة احتياطية"));
    dlg->setFileMode(QFileDialog::ExistingFile);
    dlg->setNameFilter(QStringLiteral("*.db"));
    file = co_await chooseWith(dlg);
  }
  if (!self || !file) co_return;
  // The number of waiting writes is read now, after the file was chosen, so the warning tells what
  // would be lost at this moment.
  const bool ok = co_await Dialogs::confirm(
      self, QStringLiteral("استعادة نسخة احتياطية؟"),
      QStringLiteral("ستُستبدل كل بيانات هذا الجهاز بمحتوى النسخة. العمليات المعلّقة (") +
          QString::number(SyncCenterService::pendingCount()) +
          QStringLiteral(") التي لم تُرسل ستضيع. سيُحفظ نسخة من الوضع الحالي قبل الاستعادة."),
      QStringLiteral("استعادة"), true);
  if (!ok || !self) co_return;
  // A plain call and not a task: the coroutine does not give up control here, so the page is not
  // checked again before the message is set.
  const SyncCenterService::RestoreOutcome outcome = SyncCenterService::restore(*file);
  // Only a restore that took place is announced to the synchroniser; the message is shown either
  // way.
  if (outcome.restored) SyncLink::instance()->onLocalWrite();
  self->setBackupMessage(outcome.message);
}
