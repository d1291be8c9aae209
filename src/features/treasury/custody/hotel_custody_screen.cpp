/*
 * Loads the cash advances and the items of a hotel, keeps both replies as JSON and draws one of
 * two tabs from them. A change of tab, filter or loading state goes through redraw(), which builds
 * a new widget tree from the held state, so nothing worth keeping may live in the cards. Changes
 * to server data end in run(), which shows the outcome and calls load() again. Their buttons are
 * registered through guarded() and are disabled while the runner is busy; printing stays outside
 * that rule. Code that goes on after a wait tests a QPointer to the screen before it uses a
 * member.
 */
#include "features/treasury/custody/hotel_custody_screen.h"

#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/treasury/custody/custody_records.h"
#include "features/treasury/custody/custody_service.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using custody::text;

namespace {

// The limit on past returns listed under the items; astTab() takes the first ones in the order of
// the reply.
constexpr int kHistoryShown = 30;

// The names with a dollar sign are filled in by HsStyle::withPalette before the sheet is set. The
// selectors match object names, so renaming a widget below drops its style without an error.
const char *kCss = R"(
  #custodyScreen { background: $bg; }
  QScrollArea, #tabBody { background: transparent; border: none; }
  QLabel#grey { color: $muted; font-size: 12px; }
  QLabel#empty { color: $muted; font-size: 11pt; }
  QLabel#loadFailed { color: $red; font-size: 11pt; font-weight: 700; }
  QToolButton#refresh { border: 1px solid $line; border-radius: 10px; background: white; padding: 5px; }
)";

// Wrapping is switched on for each text made here. Callers that put a text in a row beside others
// switch it off again afterwards.
Text *label(const QString &s, const QString &name = {}, const QString &css = {}) {
  auto *t = new Text(s);
  if (!name.isEmpty()) t->setObjectName(name);
  if (!css.isEmpty()) t->setStyleSheet(css);
  t->setWordWrap(true);
  return t;
}

// Builds the style piece by piece; a px of 0 leaves the size to the sheet. Amber, not bold and 12
// gives a colour followed by font-size:12px.
Text *coloured(const QString &s, const QColor &color, bool bold = false, int px = 0) {
  QString css = u"color:%1;"_s.arg(color.name());
  if (bold) css += u"font-weight:700;"_s;
  if (px > 0) css += u"font-size:%1px;"_s.arg(px);
  return label(s, {}, css);
}

// A date inside an Arabic line keeps its year first.
QString iso(const QString &day) {
  // U+2066 opens a left-to-right isolate and U+2069 closes it, so the surrounding Arabic can't
  // reorder the parts of the date. Without the closing mark the direction would run on into the
  // rest of the line. An empty day stays empty and gets no invisible characters.
  return day.isEmpty() ? day : QChar(0x2066) + day + QChar(0x2069);
}

Chip *pill(const QString &s, const QColor &status) {
  auto *c = new Chip(s, status);
  // setStyleSheet replaces the whole sheet, so the chip's own one is read first and added to.
  // Setting the font alone would lose its colours.
  c->setStyleSheet(c->styleSheet() + u"font-size:11pt;font-weight:700;"_s);
  return c;
}

vk::BtnLook outlined() {
  vk::BtnLook look;
  look.outlined = true;
  look.small = true;
  return look;
}

// The layout comes back without a parent, so the caller has to pass it to setLayout or addLayout.
// The trailing stretch keeps the items together at the leading edge; a caller that wants one item
// to fill the row passes false.
QHBoxLayout *line(const QList<QWidget *> &items, bool stretch = true) {
  auto *l = new QHBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  for (QWidget *w : items)
    l->addWidget(w);
  if (stretch) l->addStretch(1);
  return l;
}

// A scrolling column of the tab's rows.
QScrollArea *scrolling(QWidget *column) {
  auto *scroll = new QScrollArea;
  // Lets the column follow the width of the view, which the wrapped texts need. The object name
  // set below is the one that the sheet makes transparent.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  column->setObjectName(u"tabBody"_s);
  scroll->setWidget(column);
  return scroll;
}

QWidget *centred(QWidget *w) {
  auto *holder = new QWidget;
  auto *col = new QVBoxLayout(holder);
  // The stretches of 1 above and 2 below place the widget above the middle: of 300 spare pixels,
  // 100 go above it and 200 below.
  col->addStretch(1);
  // A wrapped text takes the width and centres its lines: placed by an
  // alignment it would be given the height of too narrow a line and cut.
  if (qobject_cast<QLabel *>(w))
    col->addWidget(w);
  else
    col->addWidget(w, 0, Qt::AlignHCenter);
  col->addStretch(2);
  return holder;
}

} // namespace

HotelCustodyScreen::HotelCustodyScreen(QString pid, QString hotelName, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), hotelName_(std::move(hotelName)) {
  setObjectName(u"custodyScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground, true);
  // The runner calls this back so that the registered controls follow its busy state. The list
  // holds QPointers because a redraw may have destroyed a control in the meantime.
  runner_ = new BusyRunner(this, [this] {
    for (const QPointer<QWidget> &w : std::as_const(guarded_))
      if (w) w->setEnabled(!runner_->busy());
  });
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(20, 16, 20, 12);
  root_->setSpacing(0);
  HsStyle::sheet(this, HsStyle::withPalette(QString::fromUtf8(kCss)));
  load(); // runs on; the body shows the progress until it ends
}

// Redraws from the replies already held, without asking the server. redraw() compares with "fin",
// so any other key shows the items.
void HotelCustodyScreen::setTab(const QString &key) {
  tab_ = key;
  redraw();
}

// Fetches the advances and then the items, and draws twice: once with the progress bar and once
// with the result. It serves the first load, the refresh button and the reload after a change. If
// the second request fails, custody_ is already new, but the error takes the place of both tabs.
QCoro::Task<void> HotelCustodyScreen::load() {
  QPointer<HotelCustodyScreen> self = this;
  // Set before the first wait, so the progress bar is up while the requests run. Clearing the old
  // error matters too, or it would show again after a load that succeeded.
  loading_ = true;
  error_.clear();
  redraw();
  const QString pid = pid_;
  std::exception_ptr failed;
  try {
    auto advances = CustodyService::advances(pid);
    const QJsonObject custody = co_await std::move(advances);
    // Tested after each wait and before the reply is stored, since the screen may have been closed
    // while the request was out.
    if (!self) co_return;
    custody_ = custody;
    auto items = CustodyService::assets(pid);
    const QJsonObject assets = co_await std::move(items);
    if (!self) co_return;
    assets_ = assets;
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) error_ = directErr(failed);
  // Reached after success and failure alike, so the progress bar can't stay up after a failed
  // request.
  loading_ = false;
  redraw();
}

// Hands the runner the action, the reload and the success message together. A failure comes out as
// an exception and is shown as a toast; the tabs stay as they are unless the caller asked for a
// reload.
QCoro::Task<void> HotelCustodyScreen::run(BusyRunner::Action action, QString message,
                                          bool reloadAfterFailure) {
  QPointer<HotelCustodyScreen> self = this;
  // Holds the guarded pointer and not this, because it runs after the action and the screen may be
  // gone by then.
  const BusyRunner::Action reload = [self]() -> QCoro::Task<void> {
    if (self) co_await self->load();
  };
  const BusyRunner::Message done = [message] { return std::optional<QString>(message); };
  // C++ doesn't allow co_await inside a catch handler, so the exception is kept and the reload
  // after a failure waits until the handler has ended.
  std::exception_ptr failed;
  try {
    co_await runner_->runThen(action, reload, done);
  } catch (...) {
    failed = std::current_exception();
  }
  if (!failed || !self) co_return;
  hs::toast(this, directErr(failed));
  if (reloadAfterFailure) co_await load();
}

// Goes round the runner: printing changes no server data, so it needs no reload and doesn't
// disable the other buttons. An exception becomes a fixed text, and a result whose message is
// empty shows no toast.
QCoro::Task<void> HotelCustodyScreen::printVoucher(CustodyVoucher voucher) {
  QPointer<HotelCustodyScreen> self = this;
  QString message;
  try {
    auto printing = CustodyVouchers::print(std::move(voucher));
    message = custody::printMessage(co_await std::move(printing));
  } catch (...) {
    message = u"تعذّر إنشاء المستند"_s;
  }
  if (self && !message.isEmpty()) hs::toast(this, message);
}

// Sets the state at once as well as registering the control, so a button built while the runner is
// busy starts out disabled. Controls that change data have to pass through here.
QWidget *HotelCustodyScreen::guarded(QWidget *control) {
  control->setEnabled(!runner_->busy());
  guarded_.append(control);
  return control;
}

void HotelCustodyScreen::redraw() {
  // A click may be what asked for the redraw: the old tree goes later.
  if (content_) content_->deleteLater();
  // The controls in the list belong to the tree being dropped; the new tree registers its own as
  // it is built.
  guarded_.clear();
  auto *content = new QWidget(this);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  // The header is drawn in every state, so the refresh button is still there after a failed load
  // and serves as the way to try again.
  col->addWidget(header());
  // The order matters: loading comes before an error, and an error before the tabs, so a tab is
  // drawn only when there is neither.
  if (loading_) {
    auto *bar = new QProgressBar;
    bar->setObjectName(u"loading"_s);
    // In Qt a range of 0 to 0 turns the bar into a busy indicator without a percentage, which
    // suits requests whose length isn't known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(180);
    col->addWidget(centred(bar), 1);
  } else if (!error_.isEmpty()) {
    Text *failed = label(error_, u"loadFailed"_s);
    failed->setAlignment(Qt::AlignCenter);
    col->addWidget(centred(failed), 1);
  } else {
    col->addWidget(tab_ == "fin"_L1 ? finTab() : astTab(), 1);
  }
  content_ = content;
  root_->addWidget(content);
}

QWidget *HotelCustodyScreen::header() {
  auto *w = new QWidget;
  QPointer<HotelCustodyScreen> self = this;
  // The click handler ends in redraw(), which replaces this header along with the control that was
  // clicked. That is why the old tree is removed by deleteLater.
  QWidget *tabs = vk::choiceRow({{u"fin"_s, u"العهد المالية"_s}, {u"ast"_s, u"العهد العينية"_s}},
                                tab_, [self](const QString &key) {
                                  if (self) self->setTab(key);
                                });
  auto *refresh = new QToolButton(w);
  refresh->setObjectName(u"refresh"_s);
  refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  refresh->setToolTip(u"تحديث"_s);
  refresh->setCursor(Qt::PointingHandCursor);
  // Off during a load, so a second one can't be started from here while the first is under way.
  refresh->setEnabled(!loading_);
  connect(refresh, &QToolButton::clicked, this, [this] { load(); });
  auto *row = line({tabs});
  row->addWidget(refresh);
  w->setLayout(row);
  return w;
}

// ---------------------------------------------------------------- cash advances

QWidget *HotelCustodyScreen::finTab() {
  // The rights come with the server's reply, so they change only with a reload. Without them the
  // buttons aren't built at all.
  const bool canIssue = custody::granted(custody_, u"can_issue"_s);
  const bool canDesignate = custody::granted(custody_, u"can_designate"_s);
  const QList<QJsonObject> advances = custody::list(custody_.value("custodies"_L1));
  // Adds up what is still held under open advances, in whole millis, so no rounding creeps in. Two
  // open advances holding 300 and 200 and a closed one give 500.
  qint64 open = 0;
  for (const QJsonObject &a : advances)
    if (a.value("status"_L1).toString() == "open"_L1)
      open += Money::fromReplyOrZero(a.value("held"_L1)).millis();

  auto *column = new QWidget;
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  QList<QWidget *> first;
  if (canIssue) {
    QPushButton *b = vk::btn(u"تسليم عهدة"_s, [this] { issue(); });
    b->setObjectName(u"issue"_s);
    first << guarded(b);
  }
  if (canDesignate) {
    QPushButton *b = vk::btn(
        u"من يسلّم العهد؟"_s, [this] { grantors(); }, outlined());
    b->setObjectName(u"grantors"_s);
    first << guarded(b);
  }
  Chip *total = pill(u"عهد مفتوحة: "_s + Money(open).backend() + u' ' + custody::cur(), HsC::blue);
  total->setObjectName(u"openTotal"_s);
  first << total;
  col->addLayout(line(first));

  if (advances.isEmpty()) {
    Text *none = label(u"لا توجد عهد مالية بعد."_s, u"empty"_s);
    none->setAlignment(Qt::AlignCenter);
    col->addSpacing(30);
    col->addWidget(none);
  }
  for (const QJsonObject &a : advances)
    col->addWidget(advanceCard(a, canIssue));
  col->addStretch(1);
  return scrolling(column);
}

// Draws one advance from its record. The settle button needs both the right to issue and an open
// status; the print button is there either way and its caption follows the status.
QWidget *HotelCustodyScreen::advanceCard(const QJsonObject &a, bool canIssue) {
  const bool open = a.value("status"_L1).toString() == "open"_L1;
  QList<QWidget *> content;
  auto *top = new QWidget;
  Text *who = label(text(a.value("employee"_L1)) + u" — "_s + text(a.value("purpose"_L1)), {},
                    u"color:%1;font-weight:700;"_s.arg(HsC::ink.name()));
  // Kept on one line because it shares a row with the status chip.
  who->setWordWrap(false);
  top->setLayout(line({who, open ? pill(u"مفتوحة"_s, HsC::amber) : pill(u"مقفلة"_s, HsC::green)}));
  content << top;
  content << label(u"من خزينة "_s + text(a.value("treasury"_L1)) + u" • "_s +
                       iso(custody::day(a.value("issued_at"_L1))),
                   u"grey"_s);

  QList<QWidget *> figures{
      coloured(u"المسلَّم: "_s + Money::fromReplyOrZero(a.value("amount"_L1)).backend() + u' ' +
                   custody::cur(),
               HsC::ink, true),
      coloured(u"المتبقي مع الموظف: "_s + Money::fromReplyOrZero(a.value("held"_L1)).backend(),
               HsC::ink),
      coloured(u"المصروف: "_s + Money::fromReplyOrZero(a.value("spent"_L1)).backend(), HsC::ink)};
  // The two differences appear only above zero, as they do on the printed voucher.
  if (const qint64 s = Money::fromReplyOrZero(a.value("shortage"_L1)).millis(); s > 0)
    figures << coloured(u"عجز: "_s + Money(s).backend(), HsC::red, true);
  if (const qint64 s = Money::fromReplyOrZero(a.value("surplus"_L1)).millis(); s > 0)
    figures << coloured(u"زيادة: "_s + Money(s).backend(), HsC::green, true);
  // The cast holds because each figure was made by coloured(), which returns a Text. A widget of
  // another kind in this list would make it invalid.
  for (QWidget *fig : figures)
    static_cast<QLabel *>(fig)->setWordWrap(false);
  auto *numbers = new QWidget;
  numbers->setLayout(line(figures));
  content << numbers;

  QList<QWidget *> buttons;
  if (canIssue && open) {
    QPushButton *b = vk::btn(
        u"تسوية / إقفال"_s, [this, a] { settle(a); }, outlined());
    b->setObjectName(u"settle"_s);
    buttons << guarded(b);
  }
  QPointer<HotelCustodyScreen> self = this;
  const QString hotel = hotelName_;
  // The button keeps its own copy of the record, so it prints the advance as the card shows it.
  // advance() picks the hand-over or the settlement voucher from the same status.
  QPushButton *print = vk::btn(
      open ? u"طباعة سند التسليم"_s : u"طباعة سند التسوية"_s,
      [self, a, hotel] {
        if (self) self->printVoucher(CustodyVouchers::advance(a, hotel));
      },
      outlined());
  print->setObjectName(u"print"_s);
  buttons << print;
  auto *actions = new QWidget;
  actions->setLayout(line(buttons));
  content << actions;
  Card *card = vk::card(content);
  card->setProperty("custody", u"advance"_s);
  return card;
}

// ---------------------------------------------------------------- items

QWidget *HotelCustodyScreen::astTab() {
  const bool manages = custody::granted(assets_, u"can_manage"_s);
  const QList<QJsonObject> items = custody::list(assets_.value("assets"_L1));
  // Each comparison adds 0 or 1. The count covers the whole list and ignores the filter, so the
  // number on the filter button stays the same when it is pressed.
  int out = 0;
  for (const QJsonObject &i : items)
    out += i.value("status"_L1).toString() == "assigned"_L1;

  auto *column = new QWidget;
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  QList<QWidget *> first;
  if (manages) {
    QPushButton *b = vk::btn(u"صنف جديد"_s, [this] { assetDialog(std::nullopt); });
    b->setObjectName(u"newAsset"_s);
    first << guarded(b);
  }
  QPointer<HotelCustodyScreen> self = this;
  // A choice row with a single entry serves as a switch: the selected key is "out" when it is on
  // and empty when it is off. The handler therefore ignores the key it is given and flips the
  // flag.
  QWidget *filter = vk::choiceRow({{u"out"_s, u"غير المُعادة ("_s + QString::number(out) + u')'}},
                                  notReturned_ ? u"out"_s : QString(), [self](const QString &) {
                                    if (!self) return;
                                    self->notReturned_ = !self->notReturned_;
                                    self->redraw();
                                  });
  filter->setObjectName(u"notReturned"_s);
  first << filter;
  col->addLayout(line(first));

  const QString me = CustodyService::sessionUserId();
  int listed = 0;
  for (const QJsonObject &item : items) {
    if (notReturned_ && item.value("status"_L1).toString() != "assigned"_L1) continue;
    col->addWidget(assetCard(item, manages, me));
    ++listed;
  }
  // Counts the cards drawn and not the items received, so the message also appears when the filter
  // has hidden everything.
  if (listed == 0) {
    Text *none = label(u"لا توجد أصناف."_s, u"empty"_s);
    none->setAlignment(Qt::AlignCenter);
    col->addSpacing(30);
    col->addWidget(none);
  }

  // The history also holds assignments that aren't returned yet, so records without a return date
  // are passed over and don't use up the limit. The list is shown only to those who manage items.
  QList<QJsonObject> returns;
  for (const QJsonObject &r : custody::list(assets_.value("history"_L1)))
    if (custody::present(r.value("returned_at"_L1)) && returns.size() < kHistoryShown)
      returns.append(r);
  if (manages && !returns.isEmpty()) {
    col->addSpacing(8);
    col->addWidget(vk::bold(u"سندات الإرجاع السابقة"_s));
    const QString hotel = hotelName_;
    for (const QJsonObject &r : returns) {
      Text *what = label(text(r.value("asset"_L1)) + u" — "_s + text(r.value("employee"_L1)) +
                         u" • "_s + iso(custody::day(r.value("returned_at"_L1))) + u" • "_s +
                         custody::conditionLabel(text(r.value("cond_in"_L1))));
      QPushButton *print = vk::btn(
          u"طباعة السند"_s,
          [self, r, hotel] {
            if (self) self->printVoucher(CustodyVouchers::giveBack(r, hotel));
          },
          outlined());
      print->setObjectName(u"printReturn"_s);
      auto *row = new QWidget;
      // Built without the trailing stretch; the text at index 0 takes the spare width instead,
      // which pushes the print button to the far end and gives a long line room before it wraps.
      auto *l = line({what}, false);
      l->setStretch(0, 1);
      l->addWidget(print);
      row->setLayout(l);
      Card *card = vk::card({row});
      card->setProperty("custody", u"return"_s);
      col->addWidget(card);
    }
  }
  col->addStretch(1);
  return scrolling(column);
}

// Draws one item. The status decides most of the card: an assigned item shows its holder, its
// acknowledgement and its return, any other can be edited. manages and me decide which buttons
// appear and how the acknowledgement is worded.
QWidget *HotelCustodyScreen::assetCard(const QJsonObject &item, bool manages, const QString &me) {
  const QString status = item.value("status"_L1).toString();
  const bool assigned = status == "assigned"_L1;
  const QString cond = text(item.value("cond"_L1));
  QList<QWidget *> content;

  QString title = text(item.value("name"_L1));
  if (custody::present(item.value("category"_L1)))
    title += u" • "_s + text(item.value("category"_L1));
  auto *top = new QWidget;
  Text *name = label(title, {}, u"color:%1;font-weight:700;"_s.arg(HsC::ink.name()));
  name->setWordWrap(false);
  top->setLayout(line({name, pill(custody::conditionLabel(cond), custody::conditionColor(cond)),
                       pill(custody::statusLabel(status), custody::statusColor(status))}));
  content << top;

  // Either code may be missing, so the line is built from what is there and left out when neither
  // is.
  const bool hasSerial = custody::present(item.value("serial"_L1));
  const bool hasBarcode = custody::present(item.value("barcode"_L1));
  if (hasSerial || hasBarcode) {
    QString codes;
    if (hasSerial) codes += u"S/N: "_s + text(item.value("serial"_L1)) + u"   "_s;
    if (hasBarcode) codes += u"باركود: "_s + text(item.value("barcode"_L1));
    Text *l = label(codes, u"grey"_s);
    // The codes are read from left to right, so this line leaves the screen's right-to-left
    // direction and is aligned to match.
    l->setLayoutDirection(Qt::LeftToRight);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    content << l;
  }
  const bool acknowledged = custody::present(item.value("ack_at"_L1));
  if (assigned) {
    QString holder = u"بعهدة: "_s + text(item.value("employee"_L1)) + u" منذ "_s +
                     iso(custody::day(item.value("assigned_at"_L1)));
    if (custody::present(item.value("purpose"_L1)))
      holder += u" — "_s + text(item.value("purpose"_L1));
    content << label(holder, {}, u"color:%1;"_s.arg(HsC::ink.name()));
    // Three outcomes: no ack_at shows the amber reminder, ack_kind "self" says that the employee
    // confirmed it, and any other kind is shown as approved by the supervisor.
    if (!acknowledged)
      content << coloured(u"لم يوقّع إقرار الاستلام بعد"_s, HsC::amber, false, 12);
    else
      content << coloured(u"إقرار الاستلام: "_s +
                              (item.value("ack_kind"_L1).toString() == "self"_L1
                                   ? u"إلكترونيًا من الموظف"_s
                                   : u"باعتماد المشرف"_s) +
                              u" • "_s + iso(custody::day(item.value("ack_at"_L1))),
                          HsC::green, false, 12);
  }

  QList<QWidget *> buttons;
  QPointer<HotelCustodyScreen> self = this;
  if (assigned && !acknowledged) {
    const bool holder = text(item.value("employee_id"_L1)) == me;
    // The supervisor's wording needs a manager who isn't the holder. A manager confirming an item
    // in their own keeping gets the employee's wording, as does anyone who doesn't manage.
    const QString caption =
        manages && !holder ? u"اعتماد الإقرار (مشرف)"_s : u"أُقرّ باستلام العهدة"_s;
    const QJsonValue assignId = item.value("assign_id"_L1);
    QPushButton *b = vk::btn(caption, [self, assignId] {
      if (!self) return;
      // The assignment's id is captured, not the item's, because the acknowledgement belongs to
      // this hand-over and a later one needs its own.
      const BusyRunner::Action ack = [assignId] { return CustodyService::acknowledge(assignId); };
      self->run(ack, u"تم تسجيل إقرار الاستلام"_s);
    });
    b->setObjectName(u"acknowledge"_s);
    buttons << guarded(b);
  }
  // An item can be handed over only from the store, and not when it is damaged or lost. Such an
  // item still gets the edit button below, where its condition can be changed.
  if (manages && status == "store"_L1 && cond != "damaged"_L1 && cond != "lost"_L1) {
    QPushButton *b = vk::btn(
        u"تسليم لموظف"_s, [this, item] { assign(item); }, outlined());
    b->setObjectName(u"assign"_s);
    buttons << guarded(b);
  }
  if (assigned) {
    const QString hotel = hotelName_;
    QPushButton *b = vk::btn(
        u"طباعة الإقرار"_s,
        [self, item, hotel] {
          if (self) self->printVoucher(CustodyVouchers::acknowledgement(item, hotel));
        },
        outlined());
    b->setObjectName(u"printAck"_s);
    buttons << b;
  }
  // Returning and editing exclude each other through the assigned flag: an item in someone's
  // keeping has to come back before its details can be edited here.
  if (manages && assigned) {
    QPushButton *b = vk::btn(
        u"سند إرجاع"_s, [this, item] { takeBack(item); }, outlined());
    b->setObjectName(u"return"_s);
    buttons << guarded(b);
  }
  if (manages && !assigned) {
    QPushButton *b = vk::btn(
        u"تعديل"_s, [this, item] { assetDialog(item); }, outlined());
    b->setObjectName(u"edit"_s);
    buttons << guarded(b);
  }
  // A viewer who doesn't manage items gets no buttons on an unassigned one, and the card then ends
  // without an empty row.
  if (!buttons.isEmpty()) {
    auto *actions = new QWidget;
    actions->setLayout(line(buttons));
    content << actions;
  }
  Card *card = vk::card(content);
  card->setProperty("custody", u"asset"_s);
  return card;
}
