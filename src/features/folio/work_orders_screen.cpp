/*
 * Shows the hotel's maintenance orders under a form that opens new ones, and lets each order be
 * started and then closed. User actions go through add() or setStatus(), which wrap the write in a
 * function and hand it to run(); run() blocks overlapping writes, reloads and tells the owner
 * through onChanged_. load() fills orders_ and rooms_, and redraw() rebuilds the room choice and
 * the list from them together with loading_ and busy_. The page can be destroyed while a coroutine
 * waits, so the coroutines hold a QPointer to it and test it before touching members again.
 */
#include "features/folio/work_orders_screen.h"

#include "core/navigator.h"
#include "core/ui/card.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/stays/hotel_system_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A status other than "open" or "in_progress" reads as closed, so a new status needs its own case
// here.
QString statusLabel(const QString &status) {
  if (status == QLatin1String("open")) return QStringLiteral("مفتوح");
  if (status == QLatin1String("in_progress")) return QStringLiteral("قيد التنفيذ");
  return QStringLiteral("مغلق");
}

} // namespace

// The selector takes the page's object name, so the background lands on the page itself and not on
// each child widget. The name passed in must equal the widget's objectName, or the rule matches
// nothing. The $ names are left for HsStyle::withPalette.
QString opsPageStyle(const QString &pageName) {
  return HsStyle::withPalette(
      QStringLiteral("QWidget#%1{background:$bg;}"
                     "#cardTitle{color:$navy;font-weight:800;}"
                     "QLineEdit{border:1px solid $line;border-radius:8px;padding:7px 9px;"
                     "background:white;color:$ink;}"
                     "QLineEdit:focus{border-color:$blue;}")
          .arg(pageName));
}

// Builds the fixed frame once: title bar, form and an empty holder for the list. What changes
// later is put in by redraw(), which needs place_ and listCol_ to exist already.
HotelWorkOrdersScreen::HotelWorkOrdersScreen(QString pid, std::function<void()> onChanged,
                                             QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), onChanged_(std::move(onChanged)) {
  // The name must be set before the style is built, since opsPageStyle() is given objectName().
  setObjectName(QStringLiteral("workOrders"));
  setLayoutDirection(Qt::RightToLeft);
  // A QWidget subclass does not paint a style sheet background by itself; this attribute turns
  // that on.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(opsPageStyle(objectName()));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 0);
  outer->setSpacing(12);
  auto *top = new QHBoxLayout;
  auto *title = new Text(QStringLiteral("أوامر الصيانة"), this);
  HsStyle::sheet(title,
                 QStringLiteral("font-size:16pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  auto *back = HsStyle::button(QStringLiteral("رجوع"), HsStyle::Button::Ghost, this);
  connect(back, &QPushButton::clicked, this, [this] {
    // The page may be shown outside the navigator, so it is removed just when the navigator holds
    // it.
    if (Navigator *nav = Navigator::instance(); nav && nav->indexOf(this) >= 0) nav->remove(this);
  });
  top->addWidget(title, 1);
  top->addWidget(back);
  outer->addLayout(top);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  outer->addWidget(scroll, 1);
  auto *inner = new QWidget;
  inner->setObjectName(QStringLiteral("woInner"));
  // Limited by object name so that the cards and fields inside the scrolled area do not inherit
  // this background.
  inner->setStyleSheet(QStringLiteral("QWidget#woInner{background:%1;}").arg(HsC::bg.name()));
  auto *col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 24);
  col->setSpacing(12);
  scroll->setWidget(inner);

  auto *form = new Card(inner);
  form->addHeading(QStringLiteral("فتح أمر جديد"));
  place_ = new QComboBox(form);
  place_->setObjectName(QStringLiteral("placeChoice"));
  problem_ = new QLineEdit(form);
  problem_->setObjectName(QStringLiteral("problemField"));
  problem_->setPlaceholderText(QStringLiteral("المشكلة"));
  urgent_ = new QCheckBox(QStringLiteral("عاجل (يُخرج الغرفة من البيع)"), form);
  urgent_->setObjectName(QStringLiteral("urgentSwitch"));
  auto *addBtn = HsStyle::button(QStringLiteral("فتح الأمر"), HsStyle::Button::Primary, form);
  addBtn->setObjectName(QStringLiteral("addButton"));
  connect(addBtn, &QPushButton::clicked, this, [this] { add(); });
  auto *placeLabel = new Text(QStringLiteral("الغرفة / المكان"), form);
  auto *problemLabel = new Text(QStringLiteral("المشكلة"), form);
  problemLabel->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
  placeLabel->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
  form->column()->addWidget(placeLabel);
  form->column()->addWidget(place_);
  form->column()->addWidget(problemLabel);
  form->column()->addWidget(problem_);
  form->column()->addWidget(urgent_);
  form->column()->addLayout(actionRow({addBtn}));
  col->addWidget(form);

  // A separate holder keeps the list's place below the form while redraw() swaps its content.
  list_ = new QWidget(inner);
  listCol_ = new QVBoxLayout(list_);
  listCol_->setContentsMargins(0, 0, 0, 0);
  col->addWidget(list_);
  col->addStretch(1);
  // loading_ is still true here, so this first pass draws the progress bar before load() starts.
  // The task of load() is not awaited; it reports through redraw() and toast().
  redraw();
  load();
}

void HotelWorkOrdersScreen::toast(const QString &text) {
  hs::toast(this, text, 3000);
}

// Fetches orders, then rooms, and redraws whether or not that worked. A failure is caught here and
// shown as a message, so callers see no exception from it.
QCoro::Task<void> HotelWorkOrdersScreen::load() {
  QPointer<HotelWorkOrdersScreen> self = this;
  // Copied before the first wait, so that the fetches do not read a member of a page that may be
  // gone.
  const QString pid = pid_;
  try {
    QList<HotelWorkOrder> orders = co_await HotelRolesService::fetchOrders(pid);
    if (!self) co_return;
    // Stored before the rooms are asked for: if the second fetch fails, the new orders are shown
    // with the rooms held before.
    orders_ = std::move(orders);
    const Rows rooms = co_await HotelSystemService::fetchRooms(pid);
    if (!self) co_return;
    rooms_ = rooms;
  } catch (...) {
    if (self) toast(QStringLiteral("تعذّر تحميل الأوامر"));
  }
  if (!self) co_return;
  // Cleared after a failure too, otherwise the progress bar would stay for good.
  loading_ = false;
  redraw();
}

// The common path of the writes: mark busy, write, reload, notify, report. A failed write skips
// the reload, the notification and the success message.
QCoro::Task<void> HotelWorkOrdersScreen::run(std::function<QCoro::Task<void>()> action,
                                             QString message) {
  // A second action during a write is dropped silently, not queued.
  if (busy_) co_return;
  QPointer<HotelWorkOrdersScreen> self = this;
  busy_ = true;
  redraw();
  try {
    co_await action();
    // load() handles its own errors, so a failed reload after a successful write does not turn
    // into the failure message below. Its redraw still finds busy_ set and leaves the list
    // disabled.
    if (self) co_await load();
    if (self && onChanged_) onChanged_();
    if (self) toast(message);
  } catch (...) {
    if (self) toast(QStringLiteral("تعذّر تنفيذ العملية"));
  }
  if (!self) co_return;
  // Reached after success and failure alike; the redraw that follows enables the list again.
  busy_ = false;
  redraw();
}

QCoro::Task<void> HotelWorkOrdersScreen::add() {
  const QString title = problem_->text().trimmed();
  // Counted after trimming, so "  ab " has two characters and is refused.
  if (title.size() < 3) {
    toast(QStringLiteral("اكتب وصف المشكلة"));
    co_return;
  }
  // run() checks this as well, but by then the field would have been cleared and the typed text
  // lost.
  if (busy_) co_return;
  // The general facilities entry carries an empty id, which later becomes an absent room for the
  // service.
  const QString roomId = place_->currentData().toString();
  QString place = QStringLiteral("مرافق عامة");
  if (!roomId.isEmpty())
    for (const QJsonObject &r : rooms_)
      if (r.value(QLatin1String("id")).toString() == roomId)
        place =
            QStringLiteral("غرفة ") + r.value(QLatin1String("room_number")).toVariant().toString();
  const bool urgent = urgent_->isChecked();
  const QString pid = pid_;
  const std::optional<QString> room =
      roomId.isEmpty() ? std::nullopt : std::optional<QString>(roomId);
  problem_->clear();
  // Captures copies, because the action runs from a coroutine that may outlive the page and its
  // fields.
  std::function<QCoro::Task<void>()> action = [pid, place, room, title, urgent] {
    return HotelSystemService::addWorkOrder(pid, place, room, title, urgent);
  };
  co_await run(action, QStringLiteral("فُتح الأمر"));
}

QCoro::Task<void> HotelWorkOrdersScreen::setStatus(QString orderId, QString status,
                                                   QString message) {
  std::function<QCoro::Task<void>()> action = [orderId, status] {
    return HotelSystemService::setWorkOrderStatus(orderId, status);
  };
  co_await run(action, message);
}

// Builds one line of the list with the button for the next step: open leads to in_progress,
// in_progress to done. Other statuses get no button.
QWidget *HotelWorkOrdersScreen::orderRow(const HotelWorkOrder &o) {
  const bool urgent = o.priority == QLatin1String("urgent");
  const bool done = o.status == QLatin1String("done");
  auto *title = vk::bold(o.place + " — " + o.title);
  QPushButton *btn = nullptr;
  // The handlers keep a copy of the id, since orders_ is replaced by each successful load.
  const QString id = o.id;
  if (o.status == QLatin1String("open"))
    btn = vk::btn(
        QStringLiteral("بدء"),
        [this, id] { setStatus(id, QStringLiteral("in_progress"), QStringLiteral("بدأ العمل")); },
        {.small = true});
  else if (o.status == QLatin1String("in_progress"))
    btn = vk::btn(
        QStringLiteral("إغلاق"),
        [this, id] { setStatus(id, QStringLiteral("done"), QStringLiteral("أُغلق الأمر")); },
        {.color = HsC::green, .small = true});
  if (btn) btn->setObjectName(QStringLiteral("statusButton"));
  QWidget *row = vk::row(title,
                          (urgent ? QStringLiteral("عاجل") : QStringLiteral("عادي")) + " · " +
                              statusLabel(o.status),
                          btn);
  row->setObjectName(QStringLiteral("order_") + o.id);
  // The status line: red while an urgent order is still to be done.
  for (QLabel *l : row->findChildren<QLabel *>())
    if (l != title && l->text().contains(QStringLiteral(" · ")))
      l->setStyleSheet(
          QStringLiteral("color:%1;").arg((urgent && !done ? HsC::red : HsC::muted).name()));
  return row;
}

// Rebuilds the room choice and the list from the current state. It may run at any time after
// construction, also from a click on a button inside the list it replaces.
void HotelWorkOrdersScreen::redraw() {
  // Read before clear() so that a reload does not undo the user's choice. If that room is gone,
  // findData() gives -1 and the maximum with 0 selects the general facilities.
  const QString chosen = place_->currentData().toString();
  place_->clear();
  place_->addItem(QStringLiteral("مرافق عامة"), QString());
  for (const QJsonObject &r : rooms_)
    place_->addItem(QStringLiteral("غرفة ") +
                        r.value(QLatin1String("room_number")).toVariant().toString(),
                    r.value(QLatin1String("id")).toString());
  place_->setCurrentIndex(std::max(0, place_->findData(chosen)));

  if (shown_) {
    shown_->hide();
    shown_->setParent(nullptr);
    // Deletion waits for the event loop because the click being handled may come from a button
    // inside this widget.
    shown_->deleteLater();
  }
  QWidget *part = nullptr;
  if (loading_) {
    auto *bar = new QProgressBar;
    // An equal minimum and maximum makes Qt show a moving bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    part = bar;
  } else {
    QList<QWidget *> lines;
    for (const HotelWorkOrder &o : orders_)
      lines << orderRow(o);
    if (orders_.isEmpty()) lines << vk::note(QStringLiteral("لا توجد أوامر"));
    part = vk::card(lines);
    part->setEnabled(!busy_); // the list ignores input while a write runs
  }
  shown_ = part;
  listCol_->addWidget(part);
}
