/*
 * Builds a four-tab page that links hotel rooms to a door-lock system and runs its load, test and
 * save actions as coroutines. The constructor lays out the frame and starts init, which fetches
 * the configuration and the room map. From then on rebuild creates the current tab's widgets from
 * scratch, so whatever must outlive them sits in members: typed settings in fieldTexts_, typed
 * lock ids in roomTexts_, the log in log_ and logError_. Typed settings reach cfg_ through
 * collect, which runs before a test or a save. Each coroutine checks a QPointer after its wait,
 * since the page may be gone by then.
 */
#include "features/locks/screens/hotel_locks_screen.h"

#include "core/navigator.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/state_pane.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/business_clock.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Both written by the HTTP pill and compared when that pill is drawn, so the two uses share one
// spelling.
const QString kHttp = QStringLiteral("http");

// Pads with zeros to a width of at least two: 7 gives "07", 23 stays "23", and a longer number is
// not cut.
QString two(int n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Month-day hour:minute, no year; "—" without a time.
QString logTime(const std::optional<QDateTime> &at) {
  if (!at) return QStringLiteral("—");
  // Converted before any part is read, so the month and day follow the hotel's clock as well as
  // the hour. 7 March, 09:05 there reads "03-07 09:05".
  const QDateTime t = BusinessClock::onHotelClock(*at);
  return two(t.date().month()) + QLatin1Char('-') + two(t.date().day()) + QLatin1Char(' ') +
         two(t.time().hour()) + QLatin1Char(':') + two(t.time().minute());
}

// The layout makes the row the parent of the pills, so they are deleted along with it. The closing
// stretch takes the spare width and keeps the pills together at the leading edge.
QWidget *pillRow(const QList<HsPill *> &pills) {
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  for (HsPill *p : pills) h->addWidget(p);
  h->addStretch(1);
  return row;
}

// The card comes back without a parent; the caller has to place it in a layout or return it to
// rebuild.
Card *titled(const QString &title) {
  auto *card = new Card;
  card->addHeading(title);
  return card;
}

} // namespace

// The first string of each row is the key under which its text is stored in fieldTexts_ and
// cfg_.p, so renaming one orphans values already saved. The third is a placeholder and is never
// stored: an untouched empty field stays empty. A row that gives no number gets the default of one
// line and becomes a single-line box in fieldRow.
QList<HotelLocksScreen::Field> HotelLocksScreen::fieldsOf(const QString &type, bool tcp) {
  if (type == QLatin1String("dll"))
    return {{QStringLiteral("path"), QStringLiteral("مسار ملف المكتبة (DLL، 64 بت)"), QStringLiteral("C:\\HotelLock\\LockSDK.dll")},
            {QStringLiteral("issueFn"), QStringLiteral("اسم دالة إصدار الكارت"), QStringLiteral("WriteGuestCard")},
            {QStringLiteral("issueArgs"), QStringLiteral("معاملات الإصدار (s: نص، i: رقم)"), QStringLiteral("s:{lock},s:{from_compact},s:{to_compact},i:{count}")},
            {QStringLiteral("cancelFn"), QStringLiteral("اسم دالة الإلغاء (اختياري)"), QStringLiteral("CancelGuestCard")},
            {QStringLiteral("cancelArgs"), QStringLiteral("معاملات الإلغاء"), QStringLiteral("s:{lock}")},
            {QStringLiteral("okValue"), QStringLiteral("القيمة التي تعيدها الدالة عند النجاح"), QStringLiteral("0")}};
  // The keys "ok" and "timeout" appear here and in both network variants. As values are stored by
  // key alone, a timeout typed for this type also shows up in the others.
  if (type == QLatin1String("cmd"))
    return {{QStringLiteral("issue"), QStringLiteral("أمر إصدار الكارت"), QStringLiteral("C:\\Lock\\encoder.exe --issue --door {lock} --from \"{from}\" --to \"{to}\" --keys {count}"), 2},
            {QStringLiteral("cancel"), QStringLiteral("أمر الإلغاء (اختياري)"), QStringLiteral("C:\\Lock\\encoder.exe --cancel --door {lock}"), 2},
            {QStringLiteral("ok"), QStringLiteral("كلمة تدل على النجاح في الناتج (فارغ = رمز الخروج 0)"), QStringLiteral("OK")},
            {QStringLiteral("timeout"), QStringLiteral("مهلة الانتظار بالثواني"), QStringLiteral("15")}};
  // Must come before the plain "net" test below, which would otherwise catch TCP too. The hint for
  // "end" is escaped twice, so the user sees a backslash and a letter rather than a line break;
  // the page stores the typed characters as they are.
  if (type == QLatin1String("net") && tcp)
    return {{QStringLiteral("host"), QStringLiteral("عنوان الخادم"), QStringLiteral("192.168.1.50")},
            {QStringLiteral("port"), QStringLiteral("المنفذ"), QStringLiteral("5010")},
            {QStringLiteral("issueBody"), QStringLiteral("رسالة الإصدار"), QStringLiteral("ISSUE|{lock}|{from_compact}|{to_compact}|{count}"), 2},
            {QStringLiteral("cancelBody"), QStringLiteral("رسالة الإلغاء (اختياري)"), QStringLiteral("CANCEL|{lock}"), 2},
            {QStringLiteral("end"), QStringLiteral("نهاية الرسالة (مثل \\r\\n)"), QStringLiteral("\\r\\n")},
            {QStringLiteral("ok"), QStringLiteral("كلمة تدل على النجاح في الرد (فارغ = أي رد)"), QStringLiteral("OK")},
            {QStringLiteral("timeout"), QStringLiteral("مهلة الانتظار بالثواني"), QStringLiteral("15")}};
  // Reached for "net" when tcp is false, so the HTTP rows are the default. "issueBody" and
  // "cancelBody" are the same keys as in the TCP rows, and switching protocol carries their text
  // over.
  if (type == QLatin1String("net"))
    return {{QStringLiteral("url"), QStringLiteral("عنوان الطلب"), QStringLiteral("http://192.168.1.50:8090/api/card/issue")},
            {QStringLiteral("method"), QStringLiteral("الطريقة"), QStringLiteral("POST")},
            {QStringLiteral("headers"), QStringLiteral("ترويسات (سطر لكل ترويسة)"), QStringLiteral("Authorization: Bearer ...."), 2},
            {QStringLiteral("issueBody"), QStringLiteral("نص طلب الإصدار"), QStringLiteral("{\"door\":\"{lock}\",\"from\":\"{from}\",\"to\":\"{to}\",\"count\":{count}}"), 3},
            {QStringLiteral("cancelBody"), QStringLiteral("نص طلب الإلغاء (اختياري)"), QStringLiteral("{\"door\":\"{lock}\"}"), 2},
            {QStringLiteral("ok"), QStringLiteral("كلمة تدل على النجاح في الرد (فارغ = رمز 2xx)"), QStringLiteral("\"success\":true")},
            {QStringLiteral("timeout"), QStringLiteral("مهلة الانتظار بالثواني"), QStringLiteral("15")}};
  // Types without connection parameters, such as "man" and "none", get no rows.
  return {};
}

// letterTab uses this text both for display and for the clipboard, so the two cannot differ. The
// dotted gaps are blanks for the user to fill in after pasting; nothing here replaces them.
QString HotelLocksScreen::letter(bool english) {
  if (english)
    return QStringLiteral(
        "Dear ........ Team,\n\n"
        "We use your hotel door-lock system at ........ Hotel (Libya) and would like to integrate it "
        "with our VEL so that key cards are issued and cancelled automatically at check-in and "
        "check-out.\n\n"
        "Please provide:\n"
        "1) The integration SDK / DLL / API with documentation, including: issue guest card (room, "
        "from, to, number of cards), cancel card, extend validity, read card.\n"
        "2) Supported connection type (USB / COM / TCP / HTTP) and its settings.\n"
        "3) Sample code in C#, C++ or Python, if available.\n"
        "4) Any license or fees required for integration.\n\n"
        "Model: ........  Software version: ........\n\n"
        "Thank you for your cooperation.");
  return QStringLiteral(
      "السادة / شركة ........ المحترمون،\n\n"
      "تحية طيبة،\n\n"
      "نستخدم نظام أقفال الغرف الذي توردونه في فندق ........ (ليبيا)، ونرغب في ربطه ببرنامج إدارة "
      "الفندق (VEL) لإصدار البطاقات وإلغائها تلقائيًا عند تسجيل الوصول والمغادرة.\n\n"
      "نرجو تزويدنا بما يلي:\n"
      "1) مكتبة الربط (SDK / DLL / API) مع التوثيق ودوال: إصدار بطاقة ضيف (غرفة، من تاريخ، إلى "
      "تاريخ، عدد البطاقات)، إلغاء بطاقة، تمديد الصلاحية، قراءة بطاقة.\n"
      "2) نوع الاتصال المدعوم (USB / COM / TCP / HTTP) وإعداداته.\n"
      "3) أمثلة تعليمية بلغة C# أو C++ أو Python إن وجدت.\n"
      "4) أي ترخيص أو رسوم مطلوبة للربط.\n\n"
      "الموديل: ........  إصدار البرنامج: ........\n\n"
      "شاكرين تعاونكم.");
}

HotelLocksScreen::HotelLocksScreen(QString pid, QList<LockRoom> rooms, bool owner, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), rooms_(std::move(rooms)), owner_(owner) {
  setObjectName(QStringLiteral("locksScreen"));
  // A QWidget subclass does not paint a style sheet background by itself; without this attribute
  // the rule for #locksScreen would have no visible effect.
  setAttribute(Qt::WA_StyledBackground, true);
  setLayoutDirection(Qt::RightToLeft);
  // The rules select by object name, so a label gets the bold field style only when it is named
  // fieldLabel, as fieldRow and the rule rows of settingsTab do.
  setStyleSheet(HsStyle::scaled(HsStyle::withPalette(QStringLiteral(
      "QWidget#locksScreen{background:$bg;}"
      "#cardTitle{color:$navy;font-weight:800;font-size:12pt;}"
      "QLineEdit,QPlainTextEdit{background:white;border:1px solid $line;border-radius:10px;"
      "padding:6px 10px;color:$ink;font-size:10.5pt;}"
      "QLineEdit:disabled,QPlainTextEdit:disabled{background:$bg;color:$muted;}"
      "QLabel#fieldLabel{color:$ink;font-weight:700;}"
      "QCheckBox{color:$ink;}"))));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(24, 16, 24, 16);
  col->setSpacing(12);
  auto *top = new QHBoxLayout;
  auto *title = new QLabel(QStringLiteral("🔑 أقفال الغرف"));
  HsStyle::sheet(title, QStringLiteral("font-size:16pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  top->addWidget(title, 1);
  auto *back = HsStyle::button(QStringLiteral("رجوع"), HsStyle::Button::Ghost, this);
  // The page removes itself by passing its own pointer. Without a navigator the click does
  // nothing.
  connect(back, &QPushButton::clicked, this, [this] {
    if (Navigator *nav = Navigator::instance()) nav->remove(this);
  });
  top->addWidget(back);
  col->addLayout(top);

  const QList<std::pair<QString, QString>> tabs{{QStringLiteral("set"), QStringLiteral("⚙️ إعدادات الربط")},
                                                {QStringLiteral("rooms"), QStringLiteral("🚪 ربط الغرف")},
                                                {QStringLiteral("log"), QStringLiteral("📋 السجل")},
                                                {QStringLiteral("ltr"), QStringLiteral("✉️ رسالة المورّد")}};
  QList<HsPill *> pills;
  for (const auto &[key, label] : tabs) {
    // The key is copied into the callback because the tabs list is local to the constructor and
    // gone by the time a pill is clicked.
    auto *pill = new HsPill(label, key == tab_, [this, k = key] { setTab(k); });
    // setTab finds the pill to highlight through this name, so the prefix must be the same in both
    // places.
    pill->setObjectName(QStringLiteral("tab_") + key);
    pills << pill;
  }
  chips_ = pillRow(pills);
  // Hidden until init has data to show. setTab may still be called from code before that; it then
  // just records the tab.
  chips_->setVisible(false);
  col->addWidget(chips_);

  auto *scroll = new QScrollArea;
  // Lets the pane grow to the width of the viewport instead of keeping its own size; taller
  // content scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  pane_ = new StatePane;
  pane_->setObjectName(QStringLiteral("locksPane"));
  pane_->setAttribute(Qt::WA_StyledBackground, true);
  pane_->setStyleSheet(QStringLiteral("QWidget#locksPane{background:%1;}").arg(HsC::bg.name()));
  scroll->setWidget(pane_);
  col->addWidget(scroll, 1);
  // Shown before init is started, because a QCoro task runs at once up to its first suspension and
  // its result must replace the loading state, not be covered by it.
  pane_->showLoading();
  init();
}

// Reads the device's configuration directly and waits for the room map, then publishes both
// together. Members are untouched until the wait is over, so nothing half loaded is visible
// through settings().
QCoro::Task<void> HotelLocksScreen::init() {
  QPointer<HotelLocksScreen> self = this;
  const LockCfg cfg = HotelLockService::load();
  // Copied into the coroutine frame, as pid_ would vanish with the page if it were closed during
  // the wait.
  const QString pid = pid_;
  const LockMap map = co_await HotelLockService::roomMap(pid);
  if (!self) co_return;
  cfg_ = cfg;
  map_ = map;
  fieldTexts_.clear();
  // Every stored parameter is copied, including "proto", which has no text box. That copy does no
  // harm later, since collect writes back just the keys that fieldsOf lists.
  for (auto it = cfg_.p.cbegin(); it != cfg_.p.cend(); ++it) fieldTexts_.insert(it.key(), it.value());
  // Cleared before rebuild, and from here on setTab rebuilds by itself. If the tab was changed
  // during loading, tab_ already holds it and this first build shows it.
  loading_ = false;
  chips_->setVisible(true);
  rebuild();
}

void HotelLocksScreen::setTab(const QString &tab) {
  // Dropping the old result and error makes rebuild fetch the log again, so each visit to this tab
  // shows fresh entries, and choosing the tab again after a failure retries.
  if (tab == QLatin1String("log")) {
    log_.reset();
    logError_.clear();
  }
  tab_ = tab;
  for (HsPill *p : chips_->findChildren<HsPill *>())
    p->setSelected(p->objectName() == QStringLiteral("tab_") + tab);
  if (!loading_) rebuild();
}

// Records the state and applies it to the current tab's registered buttons. A button comes back on
// only if its "allowed" property is true; one registered without that property would stay
// disabled, because an unset property reads as false.
void HotelLocksScreen::setBusy(bool busy) {
  busy_ = busy;
  for (QPushButton *b : busyButtons_)
    if (b) b->setEnabled(!busy && b->property("allowed").toBool());
}

// Replaces the whole tab. Since text boxes and buttons are recreated, any input not mirrored in a
// member is lost here, which is why the edit handlers store every change at once.
void HotelLocksScreen::rebuild() {
  // Emptied before a tab is built, because the builders append their own buttons and the old
  // pointers belong to the page about to be replaced.
  busyButtons_.clear();
  // An unknown tab name ends up at the settings tab.
  QWidget *content = tab_ == QLatin1String("rooms") ? roomsTab()
                     : tab_ == QLatin1String("log") ? logTab()
                     : tab_ == QLatin1String("ltr") ? letterTab()
                                                    : settingsTab();
  // The tab at the top of the page, whatever its height.
  auto *page = new QWidget;
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(content);
  col->addStretch(1);
  pane_->showContent(page);
  // New buttons start out enabled, so a rebuild during a test or save has to disable them again.
  setBusy(busy_);
  // Loads when there is neither a result nor an error and no load is running. The error test
  // matters: loadLog ends with a rebuild, and without it a failed load would start the next one
  // endlessly.
  if (tab_ == QLatin1String("log") && !log_ && logError_.isEmpty() && !logLoading_) loadLog();
}

// Builds one label with its box, filled from fieldTexts_ and writing back to it. Non-owners see
// the values in a disabled box.
QWidget *HotelLocksScreen::fieldRow(const Field &f) {
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  auto *label = new QLabel(f.label);
  label->setObjectName(QStringLiteral("fieldLabel"));
  v->addWidget(label);
  const QString value = fieldTexts_.value(f.key);
  if (f.lines > 1) {
    auto *edit = new QPlainTextEdit(value);
    edit->setObjectName(QStringLiteral("field_") + f.key);
    // Paths, commands and addresses read left to right, though the page around them runs the other
    // way.
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setPlaceholderText(f.hint);
    // Room for the row's number of text lines at the current font, plus 22 pixels for padding and
    // border. With a line spacing of 18, two lines give 58.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * f.lines + 22);
    edit->setEnabled(owner_);
    // The key is captured by value because f belongs to a temporary list that is gone once the tab
    // is built.
    connect(edit, &QPlainTextEdit::textChanged, this,
            [this, edit, k = f.key] { fieldTexts_[k] = edit->toPlainText(); });
    v->addWidget(edit);
  } else {
    auto *edit = new QLineEdit(value);
    edit->setObjectName(QStringLiteral("field_") + f.key);
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setPlaceholderText(f.hint);
    edit->setEnabled(owner_);
    // textEdited fires for input by the user and not for setText, so filling the box from code
    // does not count as an edit.
    connect(edit, &QLineEdit::textEdited, this,
            [this, k = f.key](const QString &t) { fieldTexts_[k] = t; });
    v->addWidget(edit);
  }
  return box;
}

// Edits on this tab change cfg_ or fieldTexts_ straight away but reach storage only through
// runSave. The cards depend on the type: connection settings for "dll", "cmd" and "net", a note
// for "man", issuing rules for everything except "none".
QWidget *HotelLocksScreen::settingsTab() {
  auto *page = new QWidget;
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  if (!owner_)
    col->addWidget(note(QStringLiteral("تغيير إعدادات الأقفال للمالك فقط. يمكنك الاطلاع عليها واختبار الاتصال."),
                        NoteTone::Warn));

  auto *typeCard = titled(QStringLiteral("1) نوع الربط مع نظام الأقفال"));
  typeCard->column()->addWidget(vk::note(QStringLiteral(
      "اختر ما يدعمه نظام الأقفال في فندقك. هذه الإعدادات تُحفظ على هذا الجهاز لأن جهاز التشفير متصل به.")));
  auto *types = new QWidget;
  auto *flow = new QVBoxLayout(types);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(8);
  QList<HsPill *> row;
  for (const QString &type : LockCfg::types()) {
    auto *pill = new HsPill(LockCfg::typeLabel(type), cfg_.type == type, [this, type] {
      // The pill stays clickable for everyone, so the handler itself turns non-owners away.
      if (!owner_) return;
      cfg_.type = type;
      // The last test result belongs to the previous type and would mislead next to the new one.
      // Typed parameters stay in fieldTexts_ and return when the type is chosen again.
      testMessage_.clear();
      rebuild();
    });
    pill->setObjectName(QStringLiteral("type_") + type);
    row << pill;
    // Pills are laid out three to a row, with the remainder placed after the loop: five types
    // would give rows of three and two.
    if (row.size() == 3) {
      flow->addWidget(pillRow(row));
      row.clear();
    }
  }
  if (!row.isEmpty()) flow->addWidget(pillRow(row));
  typeCard->column()->addWidget(types);
  col->addWidget(typeCard);

  const QString type = cfg_.type;
  if (type == QLatin1String("dll") || type == QLatin1String("cmd") || type == QLatin1String("net")) {
    auto *conn = titled(QStringLiteral("2) إعدادات الاتصال — ") + LockCfg::typeLabel(type));
    // Anything other than "tcp", including a missing entry, leads to the HTTP rows. For "dll" and
    // "cmd" the flag has no effect in fieldsOf.
    const bool tcp = cfg_.p.value(QStringLiteral("proto")) == QLatin1String("tcp");
    if (type == QLatin1String("net")) {
      const QString proto = cfg_.p.value(QStringLiteral("proto"));
      auto *http = new HsPill(QStringLiteral("HTTP / سحابي"), proto.isEmpty() || proto == kHttp, [this] {
        if (!owner_) return;
        // The protocol goes directly into cfg_.p, as it has no text box for collect to read. The
        // rebuild then swaps the parameter rows.
        cfg_.p.insert(QStringLiteral("proto"), kHttp);
        rebuild();
      });
      http->setObjectName(QStringLiteral("proto_http"));
      auto *tcpPill = new HsPill(QStringLiteral("TCP"), tcp, [this] {
        if (!owner_) return;
        cfg_.p.insert(QStringLiteral("proto"), QStringLiteral("tcp"));
        rebuild();
      });
      tcpPill->setObjectName(QStringLiteral("proto_tcp"));
      conn->column()->addWidget(pillRow({http, tcpPill}));
    }
    for (const Field &f : fieldsOf(type, tcp)) conn->column()->addWidget(fieldRow(f));
    conn->column()->addWidget(vk::note(QStringLiteral(
        "المتغيرات المتاحة: {room} رقم الغرفة · {lock} معرّف القفل · {guest} النزيل · {count} عدد الكروت · "
        "{key} رقم الكارت · \u2066{from} {to} (yyyy-MM-dd HH:mm)\u2069 · \u2066{from_date} {from_time} "
        "{to_date} {to_time}\u2069 · \u2066{from_compact} {to_compact} (yyyyMMddHHmm)\u2069.")));
    if (type == QLatin1String("dll"))
      conn->column()->addWidget(vk::note(QStringLiteral(
          "المكتبة يجب أن تكون 64 بت. المعاملات النصية تُمرَّر كمؤشر نص ANSI/UTF-8 والأرقام كأعداد صحيحة. "
          "ما يخالف ذلك يحتاج محوّلًا خاصًا بعد الحصول على وثائق المورّد.")));
    if (type == QLatin1String("cmd"))
      conn->column()->addWidget(vk::note(QStringLiteral(
          "يُشغَّل البرنامج مباشرة بوسائطه دون قشرة النظام، وتُنظَّف القيم من الرموز الخاصة.")));
    auto *testBtn = vk::btn(QStringLiteral("اختبار الاتصال"), [this] { runTest(); }, {.outlined = true});
    testBtn->setObjectName(QStringLiteral("testButton"));
    // Testing is open to non-owners too, unlike saving.
    testBtn->setProperty("allowed", true);
    busyButtons_ << testBtn;
    auto *message = new QLabel(testMessage_);
    message->setObjectName(QStringLiteral("testMessage"));
    message->setWordWrap(true);
    // While a test runs, testOk_ is false, so busy_ is what separates the grey progress text from
    // a red failure.
    HsStyle::sheet(message, QStringLiteral("font-weight:700;color:%1;")
                                .arg((testOk_ ? HsC::green : busy_ ? HsC::muted : HsC::red).name()));
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(testBtn);
    testRow->addWidget(message, 1);
    conn->column()->addLayout(testRow);
    conn->column()->addWidget(vk::note(QStringLiteral("الاختبار لا يصدر أي كارت.")));
    col->addWidget(conn);
  }
  if (type == QLatin1String("man")) {
    auto *man = new Card;
    man->column()->addWidget(vk::note(QStringLiteral(
        "لا يوجد ربط: عند التسكين ستظهر للموظف بيانات الكارت جاهزة للنسخ ويُسجَّل الإصدار كيدوي.")));
    col->addWidget(man);
  }
  if (type != QLatin1String("none")) {
    auto *rules = titled(QStringLiteral("3) قواعد الإصدار"));
    // Adds a labelled drop-down whose items stand for consecutive numbers beginning at first. The
    // setter is copied into the connection, because the parameter itself ends with this call.
    const auto list = [&](const QString &label, const QStringList &items, int current, int first,
                          int fallback, const QString &name, std::function<void(int)> set) {
      auto *line = new QHBoxLayout;
      auto *l = new QLabel(label);
      l->setObjectName(QStringLiteral("fieldLabel"));
      auto *box = new DropBox;
      box->setObjectName(name);
      box->addItems(items);
      // Converts a value to a position: a count of 3 with first 1 is index 2, and choosing index 2
      // gives 3 again. A count of 0 would be index -1, so the box shows the fallback 2 at index 1.
      const int index = current - first;
      box->setCurrentIndex(index >= 0 && index < items.size() ? index : fallback - first);
      box->setEnabled(owner_);
      box->setMinimumWidth(120);
      // Connected after the index has been set, so building the row does not write to cfg_.
      connect(box, &QComboBox::currentIndexChanged, this,
              [set, first, fallback](int i) { set(i < 0 ? fallback : i + first); });
      line->addWidget(l);
      line->addWidget(box);
      line->addStretch(1);
      rules->column()->addLayout(line);
    };
    // The position of each item must match its number: hours start at 0, and the word for no grace
    // period takes position 0, ahead of 1 to 4.
    QStringList counts, hours, grace{QStringLiteral("بلا")};
    for (int n = 1; n <= 6; ++n) counts << QString::number(n);
    for (int h = 0; h <= 23; ++h) hours << two(h) + QStringLiteral(":00");
    for (int g = 1; g <= 4; ++g) grace << QString::number(g) + QStringLiteral(" ساعة");
    list(QStringLiteral("عدد الكروت الافتراضي  "), counts, cfg_.count, 1, 2, QStringLiteral("countBox"),
         [this](int v) { cfg_.count = v; });
    list(QStringLiteral("تنتهي الصلاحية يوم المغادرة الساعة  "), hours, cfg_.outHour, 0, 12,
         QStringLiteral("hourBox"), [this](int v) { cfg_.outHour = v; });
    list(QStringLiteral("مهلة إضافية  "), grace, cfg_.graceHours, 0, 0, QStringLiteral("graceBox"),
         [this](int v) { cfg_.graceHours = v; });
    // As with the drop-downs, the box is filled before it is connected, and the setter is copied
    // so it outlives this function.
    const auto box = [&](const QString &label, bool value, const QString &name,
                         std::function<void(bool)> set) {
      auto *check = new QCheckBox(label);
      check->setObjectName(name);
      check->setChecked(value);
      check->setEnabled(owner_);
      connect(check, &QCheckBox::toggled, this, [set](bool on) { set(on); });
      rules->column()->addWidget(check);
    };
    box(QStringLiteral("إلغاء الكروت القديمة للغرفة عند إصدار أول كارت جديد"), cfg_.cancelOld,
        QStringLiteral("cancelOldBox"), [this](bool on) { cfg_.cancelOld = on; });
    box(QStringLiteral("إلغاء الكروت تلقائيًا عند تسجيل المغادرة"), cfg_.autoCancel,
        QStringLiteral("autoCancelBox"), [this](bool on) { cfg_.autoCancel = on; });
    col->addWidget(rules);
  }
  auto *save = vk::btn(QStringLiteral("حفظ الإعدادات"), [this] { runSave(); });
  save->setObjectName(QStringLiteral("saveButton"));
  // Keeps the button disabled for non-owners even when setBusy(false) turns the others on; runSave
  // checks the owner again.
  save->setProperty("allowed", owner_);
  busyButtons_ << save;
  col->addLayout(actionRow({save}));
  col->addStretch(1);
  return page;
}

// Copies pending texts into cfg_.p for all types, not just the chosen one, so parameters typed
// before switching type are saved as well. Keys shared by several types are written more than once
// with the same value. A key without text is skipped, so no empty entries appear for fields nobody
// touched.
void HotelLocksScreen::collect() {
  for (const QString &type : {QStringLiteral("dll"), QStringLiteral("cmd"), QStringLiteral("net")})
    for (const bool tcp : {false, true})
      for (const Field &f : fieldsOf(type, tcp))
        if (fieldTexts_.contains(f.key)) cfg_.p.insert(f.key, fieldTexts_.value(f.key));
}

QCoro::Task<void> HotelLocksScreen::runTest() {
  // A second run would overwrite the message and the busy state of the first.
  if (busy_) co_return;
  // Brings unsaved edits into cfg_, so the test uses what is on the screen without storing it.
  collect();
  testMessage_ = QStringLiteral("جارٍ الاختبار…");
  testOk_ = false;
  // Set before the rebuild, which reads busy_ for the message colour and for disabling the new
  // button.
  setBusy(true);
  rebuild();
  QPointer<HotelLocksScreen> self = this;
  const LockCfg cfg = cfg_;
  const LockResult r = co_await HotelLockService::test(cfg);
  if (!self) co_return;
  testOk_ = r.ok;
  testMessage_ = (r.ok ? QStringLiteral("✔ ") : QStringLiteral("✖ ")) + r.message;
  // The busy state ends before the rebuild so that a failure is drawn in red, not in the grey of a
  // running test. On another tab no rebuild is needed; the message is kept and appears on return.
  setBusy(false);
  if (tab_ == QLatin1String("set")) rebuild();
}

QCoro::Task<void> HotelLocksScreen::runSave() {
  if (busy_ || !owner_) co_return;
  collect();
  setBusy(true);
  QPointer<HotelLocksScreen> self = this;
  // A copy of the moment: edits made while saving stay on the page and do not alter what is being
  // written.
  const LockCfg cfg = cfg_;
  const QString pid = pid_;
  QString message = QStringLiteral("تم حفظ الإعدادات على هذا الجهاز");
  try {
    co_await HotelLockService::save(cfg, pid);
  } catch (...) {
    // A failure just changes the text, so both outcomes share the ending below, which unlocks the
    // buttons.
    message = HotelLockService::err(std::current_exception());
  }
  if (!self) co_return;
  setBusy(false);
  hs::toast(this, message);
}

// Returns the editable text of a room, seeded from the saved map on first use. Later calls give
// the typed text, so a rebuild does not bring the saved id back over it. A room missing from the
// map starts empty.
QString &HotelLocksScreen::roomText(const QString &room) {
  if (!roomTexts_.contains(room)) roomTexts_.insert(room, map_.value(room));
  return roomTexts_[room];
}

QWidget *HotelLocksScreen::roomsTab() {
  auto *card = titled(QStringLiteral("ربط الغرف بالأقفال"));
  card->column()->addWidget(vk::note(QStringLiteral(
      "اكتب لكل غرفة المعرّف الذي يعرفه نظام الأقفال (رقم الباب أو الاسم). غرفة بلا معرّف تُرسَل برقمها نفسه.")));
  auto *fill = vk::btn(QStringLiteral("ملء تلقائي (نفس رقم الغرفة)"), [this] {
    for (const LockRoom &r : rooms_)
      if (roomText(r.number).trimmed().isEmpty()) roomText(r.number) = r.number;
    rebuild();
  }, {.outlined = true});
  fill->setObjectName(QStringLiteral("autoFill"));
  auto *save = vk::btn(QStringLiteral("حفظ"), [this] { runSaveRooms(); });
  save->setObjectName(QStringLiteral("saveRooms"));
  save->setProperty("allowed", true);
  busyButtons_ << save;
  card->column()->addLayout(actionRow({fill, save}));
  if (rooms_.isEmpty()) card->column()->addWidget(vk::note(QStringLiteral("لا توجد غرف.")));
  for (const LockRoom &r : rooms_) {
    auto *edit = new QLineEdit(roomText(r.number));
    edit->setObjectName(QStringLiteral("room_") + r.number);
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setPlaceholderText(QStringLiteral("معرّف القفل"));
    edit->setMaximumWidth(260);
    connect(edit, &QLineEdit::textEdited, this,
            [this, n = r.number](const QString &t) { roomText(n) = t; });
    auto *line = new QHBoxLayout;
    auto *number = vk::bold(r.number);
    number->setMinimumWidth(70);
    auto *floor = new QLabel(QStringLiteral("طابق ") + QString::number(r.floor));
    HsStyle::sheet(floor, QStringLiteral("color:%1;").arg(HsC::muted.name()));
    line->addWidget(number);
    line->addWidget(floor);
    line->addStretch(1);
    line->addWidget(edit);
    card->column()->addLayout(line);
  }
  return card;
}

QCoro::Task<void> HotelLocksScreen::runSaveRooms() {
  if (busy_) co_return;
  LockMap map;
  // Rooms left blank are included with an empty value rather than omitted, so the service is told
  // about cleared ids too.
  for (const LockRoom &r : rooms_) map.insert(r.number, roomText(r.number).trimmed());
  setBusy(true);
  QPointer<HotelLocksScreen> self = this;
  const QString pid = pid_;
  QString message = QStringLiteral("تم حفظ ربط الغرف");
  bool saved = true;
  try {
    co_await HotelLockService::saveMap(pid, map);
  } catch (...) {
    saved = false;
    message = QStringLiteral("تعذّر الحفظ، تحقق من الاتصال والصلاحية");
  }
  if (!self) co_return;
  // After a failure map_ keeps the last saved state, while the typed ids remain in roomTexts_ for
  // another try.
  if (saved) {
    // The empty entries were needed for the request; in map_ a room without an id is simply
    // absent, and value() returns an empty string for it.
    map.removeIf([](const auto &e) { return e.value().isEmpty(); });
    map_ = map;
  }
  setBusy(false);
  hs::toast(this, message);
}

QWidget *HotelLocksScreen::logTab() {
  // Clearing both members makes the following rebuild show the loading note and start a new load.
  // If one is already running, its result is used instead.
  auto *refresh = vk::btn(QStringLiteral("تحديث"), [this] {
    log_.reset();
    logError_.clear();
    rebuild();
  }, {.outlined = true, .small = true});
  refresh->setObjectName(QStringLiteral("refreshLog"));
  auto *card = new Card;
  card->addHeading(QStringLiteral("سجل عمليات الكروت"), refresh);
  // The order matters: after a failure log_ is empty as well, and testing it first would show the
  // loading note forever.
  if (!logError_.isEmpty()) {
    card->column()->addWidget(note(logError_, NoteTone::Error));
  } else if (!log_) {
    card->column()->addWidget(vk::note(QStringLiteral("جارٍ التحميل…")));
  } else if (log_->isEmpty()) {
    card->column()->addWidget(vk::note(QStringLiteral("لا توجد عمليات بعد.")));
  } else {
    for (const LockEvent &e : *log_) {
      auto *line = new QWidget;
      line->setObjectName(QStringLiteral("logRow"));
      auto *h = new QHBoxLayout(line);
      h->setContentsMargins(0, 4, 0, 4);
      auto *time = new QLabel(logTime(e.at));
      time->setLayoutDirection(Qt::LeftToRight);
      HsStyle::sheet(time, QStringLiteral("color:%1;").arg(HsC::muted.name()));
      time->setMinimumWidth(90);
      h->addWidget(time);
      auto *room = vk::bold(e.room.isEmpty() ? QStringLiteral("—") : e.room);
      room->setMinimumWidth(50);
      h->addWidget(room);
      auto *op = new QLabel(e.who.isEmpty() ? e.op : e.op + QStringLiteral(" · ") + e.who);
      op->setWordWrap(true);
      h->addWidget(op, 1);
      Chip *tag = nullptr;
      // Manual and skipped operations are recognised by their note before ok is looked at, so they
      // keep their own label whatever its value. For a failure the note holds the reason and goes
      // into the tooltip.
      if (e.note == HotelLockService::kManual) tag = new Chip(QStringLiteral("يدوي"), HsC::blue);
      else if (e.note == HotelLockService::kSkipped) tag = new Chip(QStringLiteral("تخطّي"), HsC::amber);
      else if (e.ok) tag = new Chip(QStringLiteral("نجح"), HsC::green);
      else {
        tag = new Chip(QStringLiteral("فشل"), HsC::red);
        tag->setToolTip(e.note);
      }
      tag->setObjectName(QStringLiteral("logTag"));
      h->addWidget(tag);
      card->column()->addWidget(line);
    }
  }
  return card;
}

QCoro::Task<void> HotelLocksScreen::loadLog() {
  // Set before the first wait, so rebuilds that happen meanwhile do not start a second load.
  logLoading_ = true;
  QPointer<HotelLocksScreen> self = this;
  const QString pid = pid_;
  std::optional<QList<LockEvent>> events;
  QString error;
  try {
    events = co_await HotelLockService::log(pid);
  } catch (...) {
    error = QStringLiteral("تعذّر تحميل السجل، تحقق من الاتصال والصلاحية");
  }
  if (!self) co_return;
  logLoading_ = false;
  // After a failure events has no value and error has text; after a success it is the reverse.
  // Either way rebuild finds one of them set and does not load again.
  log_ = events;
  logError_ = error;
  if (tab_ == QLatin1String("log")) rebuild();
}

// The chosen language lives in english_, so it survives rebuilds and visits to other tabs. It is
// separate from the language of the page.
QWidget *HotelLocksScreen::letterTab() {
  auto *card = titled(QStringLiteral("رسالة جاهزة لمورّد الأقفال"));
  card->column()->addWidget(vk::note(QStringLiteral(
      "إن كان نظام الأقفال مغلقًا فالمورّد وحده يملك صيغة الكارت. أرسل له هذه الرسالة لطلب مكتبة الربط.")));
  auto *ar = new HsPill(QStringLiteral("العربية"), !english_, [this] {
    english_ = false;
    rebuild();
  });
  ar->setObjectName(QStringLiteral("letter_ar"));
  auto *en = new HsPill(QStringLiteral("English"), english_, [this] {
    english_ = true;
    rebuild();
  });
  en->setObjectName(QStringLiteral("letter_en"));
  auto *copy = vk::btn(QStringLiteral("نسخ"), [this] {
    // english_ is read at the moment of the click and the text is built anew, so no copy has to be
    // kept.
    QGuiApplication::clipboard()->setText(letter(english_));
    hs::toast(this, QStringLiteral("نُسخت الرسالة"));
  }, {.outlined = true, .small = true});
  copy->setObjectName(QStringLiteral("copyLetter"));
  auto *top = new QHBoxLayout;
  top->addWidget(pillRow({ar, en}), 1);
  top->addWidget(copy);
  card->column()->addLayout(top);
  auto *text = new QLabel(letter(english_));
  text->setObjectName(QStringLiteral("letterText"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setLayoutDirection(english_ ? Qt::LeftToRight : Qt::RightToLeft);
  text->setAlignment(english_ ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignTop);
  HsStyle::sheet(text, QStringLiteral("background:%1;border:1px solid %2;border-radius:10px;padding:14px;"
                                      "color:%3;font-size:10.5pt;")
                           .arg(HsC::bg.name(), HsC::line.name(), HsC::ink.name()));
  card->column()->addWidget(text);
  return card;
}
