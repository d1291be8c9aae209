/*
 * Fetches a hotel's notifications through the offline client, turns them into shared records and
 * shows them in the header's bell and in the dialog it opens. The bell hands its list to the
 * dialog, so there is something to show before the dialog's own refresh returns. A mark changes
 * the record and redraws the dialog first, then goes to the backend. The bell's badge follows its
 * own list and is recounted when the bell loads, which also happens after the dialog closes.
 */
#include "features/front_desk/screens/bell/hotel_notifications.h"

#include "core/ui/chip.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/stays/hs_controller.h"
#include "offline/offline_client.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// --- Records and service ---

HotelNotif HotelNotif::fromJson(const QJsonObject &j) {
  // Turns a scalar of any JSON kind into text: a number 5 becomes "5", and a missing or null field
  // becomes "null" rather than an empty string. A record without "sec" therefore has a section
  // that is neither "m" nor "r".
  const auto textOf = [&j](const char *k) {
    const QJsonValue v = j.value(QLatin1String(k));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble());
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
  };
  HotelNotif n;
  n.key = textOf("key");
  n.section = textOf("sec");
  n.type = textOf("type");
  n.title = j.value(QLatin1String("title")).toString();
  n.body = j.value(QLatin1String("body")).toString();
  const QDateTime at =
      QDateTime::fromString(j.value(QLatin1String("at")).toString(), Qt::ISODateWithMs);
  // A missing or unreadable time leaves the field empty, and the row then shows no age.
  if (at.isValid()) n.time = at.toLocalTime();
  // Only a JSON true counts; a 1, a "true" string or a missing field gives false, here and for the
  // read flag.
  n.critical = j.value(QLatin1String("crit")) == QJsonValue(true);
  n.read = j.value(QLatin1String("read")) == QJsonValue(true);
  return n;
}

namespace HotelNotifService {

QCoro::Task<std::optional<HotelNotifList>> list(QString pid) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  params.insert(QStringLiteral("p_limit"), kLimit);
  QJsonValue reply;
  bool ok = true;
  try {
    reply = co_await OfflineClient::instance().call(QStringLiteral("hotel_notif_list"), params,
                                                    RpcOptions::reads());
  } catch (...) {
    ok = false;
  }
  std::optional<HotelNotifList> out;
  if (!ok) co_return out;
  // From here an empty list means the backend answered with nothing (a reply that is no array
  // counts as that too), while no value means the call failed. The dialog shows different texts
  // for the two.
  out.emplace();
  for (const QJsonValue &v : reply.toArray())
    out->append(std::make_shared<HotelNotif>(HotelNotif::fromJson(v.toObject())));
  co_return out;
}

QCoro::Task<void> mark(QString pid, QStringList keys) {
  // Marking all with nothing unread ends here, without a call.
  if (keys.isEmpty()) co_return;
  try {
    QJsonObject params;
    params.insert(QStringLiteral("p_pid"), pid);
    params.insert(QStringLiteral("p_keys"), QJsonArray::fromStringList(keys));
    co_await OfflineClient::instance().call(QStringLiteral("hotel_notif_mark"), params,
                                            RpcOptions::changes());
  } catch (...) {
    // The next load shows what the backend holds.
  }
}

} // namespace HotelNotifService

namespace HotelNotifLook {

QString icon(const HotelNotif &n) {
  static const QHash<QString, QString> icons = {
      {"listing_rejected", "⛔"},
      {"listing_approved", "✅"},
      {"listing_name_approved", "✅"},
      {"account_approved", "✅"},
      {"new_booking", "📥"},
      {"booking_paid_confirm", "💵"},
      {"paid_booking_confirm_reminder", "💵"},
      {"booking_cancelled_by_customer", "📅"},
      {"staff_lock", "🔒"},
      {"withdrawal_approved", "👛"},
      {"balance_adjusted", "👛"},
  };
  // A type the table doesn't know still gets a plain bell.
  return icons.value(n.type, QStringLiteral("🔔"));
}

QColor color(const HotelNotif &n) {
  // The order decides: a critical record is red whatever its type. The "approved" test below is by
  // substring, so listing_approved and withdrawal_approved both turn green.
  if (n.critical) return QColor(0xDC2626);
  if (n.type == QLatin1String("staff_lock")) return QColor(0x8A4B00);
  if (n.type.contains(QLatin1String("approved"))) return QColor(0x0D6B30);
  return QColor(0x1E4FD8);
}

QString ago(const std::optional<QDateTime> &time, const QDateTime &now) {
  if (!time) return {};
  const qint64 secs = time->secsTo(now);
  // Whole units, rounded down: 7199 seconds are 119 minutes and 1 hour, so the text says one hour.
  // A time slightly in the future gives less than one minute and reads as now.
  const qint64 minutes = secs / 60, hours = secs / 3600, days = secs / 86400;
  if (minutes < 1) return QStringLiteral("الآن");
  if (minutes < 60) return QStringLiteral("قبل %1 دقيقة").arg(minutes);
  if (hours < 24) return QStringLiteral("قبل %1 ساعة").arg(hours);
  // Counts elapsed hours (24 to 47), not calendar days, so the day count below starts at 2.
  if (hours < 48) return QStringLiteral("أمس");
  return QStringLiteral("قبل %1 أيام").arg(days);
}

} // namespace HotelNotifLook

// --- The bell ---

HotelNotifBell::HotelNotifBell(QString providerId, QWidget *parent)
    : QToolButton(parent), pid_(std::move(providerId)) {
  setObjectName(QStringLiteral("notifBell"));
  setToolTip(QStringLiteral("الإشعارات"));
  setCursor(Qt::PointingHandCursor);
  setAutoRaise(true);
  setFixedSize(40, 36);
  badge_ = new QLabel(this);
  badge_->setObjectName(QStringLiteral("notifBadge"));
  badge_->setAlignment(Qt::AlignCenter);
  // The badge lies over the button; without this a press on it would not reach the button.
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge_->hide();
  timer_ = new QTimer(this);
  timer_->setInterval(kReloadMs);
  connect(timer_, &QTimer::timeout, this, [this] { load(); });
  connect(this, &QToolButton::clicked, this, [this] { openDialog(); });
  redraw();
}

void HotelNotifBell::showEvent(QShowEvent *event) {
  QToolButton::showEvent(event);
  // A widget gets a show event each time it reappears; the flag keeps the first load and the timer
  // start to one time.
  if (started_) return;
  started_ = true;
  load();
  timer_->start();
}

void HotelNotifBell::resizeEvent(QResizeEvent *event) {
  QToolButton::resizeEvent(event);
  redraw();
}

int HotelNotifBell::unread() const {
  int n = 0;
  for (const auto &i : items_)
    if (!i->read) ++n;
  return n;
}

bool HotelNotifBell::critUnread() const {
  for (const auto &i : items_)
    if (i->critical && !i->read) return true;
  return false;
}

QCoro::Task<void> HotelNotifBell::load() {
  QPointer<HotelNotifBell> self = this;
  const QString pid = pid_;
  const std::optional<HotelNotifList> list = co_await HotelNotifService::list(pid);
  // The bell may be deleted while the call is out, so the pointer is checked before any member is
  // touched. A failed load keeps the previous list and badge.
  if (!self || !list) co_return;
  items_ = *list;
  redraw();
}

void HotelNotifBell::redraw() {
  const int n = unread();
  // A ringing, filled bell while something is unread; a quiet outline otherwise.
  setText(n >= 1 ? QStringLiteral("🔔") : QStringLiteral("🔔\uFE0E"));
  setProperty("ringing", n >= 1);
  setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:10px;font-size:17px;"
                               "color:%1;}QToolButton:hover{background:white;}")
                    .arg((n >= 1 ? HsC::ink : HsC::muted).name()));
  badge_->setVisible(n > 0);
  if (n <= 0) return;
  badge_->setText(QString::number(n));
  // One unread critical record is enough to turn the whole badge red.
  const QColor fill = critUnread() ? QColor(0xDC2626) : HsC::blue;
  badge_->setProperty("fill", fill.name());
  badge_->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:8px;"
                                       "font-size:10px;font-weight:800;padding:0 4px;")
                            .arg(fill.name()));
  // Measured after the text and style are set, since both the digits and the padding change the
  // width. The minimum of 16 keeps a single digit from being narrower than the badge is high.
  badge_->adjustSize();
  badge_->resize(std::max(16, badge_->width()), 16);
  badge_->move(0, 0);
  badge_->raise();
}

QCoro::Task<void> HotelNotifBell::openDialog() {
  // The guarded pointer empties itself when the closed dialog is deleted, so a press does nothing
  // while one is open and works again afterwards.
  if (dialog_) co_return;
  QPointer<HotelNotifBell> self = this;
  auto *dlg = new NotifDialog(pid_, items_, window());
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  // A pop-up under the bell: a click anywhere outside it closes it.
  dlg->setWindowFlags(Qt::Popup);
  // Right to left, the dialog's left edge meets the button's and it extends rightwards; otherwise
  // the right edges meet. With a 40 wide button at x 900 and a 420 wide dialog, the dialog starts
  // at 900 - 380 = 520 and both end at 940.
  const QPoint under = mapToGlobal(QPoint(0, height() + 4));
  dlg->move(layoutDirection() == Qt::RightToLeft ? under
                                                 : under - QPoint(dlg->width() - width(), 0));
  dialog_ = dlg;
  // Not awaited: the dialog shows the bell's records meanwhile and redraws itself when the reply
  // comes.
  dlg->refresh();
  co_await Dialogs::await(dlg);
  // The dialog's refresh may have replaced its records with new ones, so the bell loads again to
  // catch up with what was marked there.
  if (self) co_await load();
}

// --- The dialog ---

namespace {

// A frame that calls a function on a left click. The function may rebuild the list and retire this
// very row, so nothing may touch the row after the call.
class TapRow : public QFrame {
public:
  std::function<void()> onTap;

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && onTap) onTap();
  }
};

} // namespace

NotifDialog::NotifDialog(QString providerId, HotelNotifList items, QWidget *parent)
    : FormDialog(QStringLiteral("الإشعارات"), parent, 420), pid_(std::move(providerId)),
      items_(std::move(items)) {
  setObjectName(QStringLiteral("notifDialog"));
  setButtons(QString(), QStringLiteral("إغلاق"));
  redraw();
}

QCoro::Task<void> NotifDialog::refresh() {
  QPointer<NotifDialog> self = this;
  const QString pid = pid_;
  const std::optional<HotelNotifList> list = co_await HotelNotifService::list(pid);
  // The dialog closes on any outside click, possibly before the reply arrives.
  if (!self) co_return;
  loading_ = false;
  // A failure keeps the records already shown and only adds the notice above them.
  failed_ = !list;
  if (list) items_ = *list;
  redraw();
}

QStringList NotifDialog::tabs() const {
  bool mgmt = false, other = false;
  for (const auto &i : items_)
    (i->isMgmt() ? mgmt : other) = true;
  // With one kind present the tabs would show the same list twice, so "all" stands alone. The
  // result has either one or three entries, and the drawing code relies on that.
  return mgmt && other ? QStringList{"all", "m", "r"} : QStringList{"all"};
}

HotelNotifList NotifDialog::shown() const {
  // The chosen tab can vanish when a reload brings one section only; the list then falls back to
  // all.
  const QString f = tabs().contains(filter_) ? filter_ : QStringLiteral("all");
  if (f == QLatin1String("all")) return items_;
  HotelNotifList out;
  for (const auto &i : items_)
    if (i->section == f) out.append(i);
  return out;
}

void NotifDialog::setFilter(const QString &filter) {
  filter_ = filter;
  redraw();
}

void NotifDialog::markOne(const std::shared_ptr<HotelNotif> &item) {
  if (item->read) return;
  // Set before the backend is told, so the row changes at once. If the mark fails, a later load
  // brings the record back as unread.
  item->read = true;
  redraw();
  HotelNotifService::mark(pid_, {item->key});
}

void NotifDialog::markAll() {
  QStringList keys;
  // Goes over the full list, not the filtered one, so unread records under the other tab are
  // marked as well.
  for (const auto &i : items_)
    if (!i->read) {
      keys << i->key;
      i->read = true;
    }
  redraw();
  HotelNotifService::mark(pid_, keys);
}

QWidget *NotifDialog::itemRow(const std::shared_ptr<HotelNotif> &item, bool labels) {
  const QColor c = HotelNotifLook::color(*item);
  auto *row = new TapRow;
  row->setObjectName(QStringLiteral("notif_") + item->key);
  row->setCursor(Qt::PointingHandCursor);
  // The rule names this row because QLabel is a QFrame too: a bare QFrame rule would give the
  // labels inside the same background and border.
  row->setStyleSheet(
      QStringLiteral("QFrame#%1{background:%2;border-bottom:1px solid %3;}")
          .arg(row->objectName(),
               item->read ? QStringLiteral("transparent") : QStringLiteral("#EAF0FF"),
               HsC::line.name()));
  // The row doesn't keep its record alive; a tap after the record is gone does nothing.
  std::weak_ptr<HotelNotif> weak = item;
  row->onTap = [this, weak] {
    if (auto i = weak.lock()) markOne(i);
  };
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(10, 10, 10, 10);
  line->setSpacing(10);
  auto *icon = new QLabel(HotelNotifLook::icon(*item));
  icon->setObjectName(QStringLiteral("notifIcon"));
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(34, 34);
  QColor tint = c;
  tint.setAlphaF(0.12);
  // The tint is written with its alpha; the plain name would drop it and paint the square in the
  // icon's full colour.
  icon->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:9px;font-size:16px;")
                          .arg(tint.name(QColor::HexArgb), c.name()));
  line->addWidget(icon, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *title = new Text(item->title);
  title->setObjectName(QStringLiteral("notifTitle"));
  title->setWordWrap(true);
  title->setStyleSheet(QStringLiteral("font-weight:%1;color:%2;")
                           .arg(item->read ? 600 : 700)
                           .arg(item->critical ? QStringLiteral("#DC2626") : HsC::ink.name()));
  texts->addWidget(title);
  if (!item->body.isEmpty()) {
    auto *body = new Text(item->body);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
    texts->addWidget(body);
  }
  if (labels) {
    auto *sec = new Text(item->isMgmt() ? QStringLiteral("إدارة") : QStringLiteral("استقبال"));
    sec->setObjectName(QStringLiteral("notifSection"));
    sec->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(HsC::blue.name()));
    texts->addWidget(sec);
  }
  line->addLayout(texts, 1);
  auto *when = new QLabel(HotelNotifLook::ago(item->time));
  when->setObjectName(QStringLiteral("notifAgo"));
  when->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(HsC::muted.name()));
  line->addWidget(when, 0, Qt::AlignTop);
  return row;
}

void NotifDialog::redraw() {
  // Reset before the chips are made, so that the checked chip matches the list below.
  if (!tabs().contains(filter_)) filter_ = QStringLiteral("all");
  // The old content goes by deleteLater because this often runs inside a click on one of its own
  // rows, chips or buttons. Hiding and detaching it takes it off the dialog at once.
  if (shown_) {
    shown_->hide();
    shown_->setParent(nullptr);
    shown_->deleteLater();
  }
  auto *part = new QWidget;
  shown_ = part;
  auto *col = new QVBoxLayout(part);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  body()->addWidget(part);

  auto *head = new QHBoxLayout;
  head->addStretch(1);
  bool anyUnread = false;
  // Looks at the full list, as marking all does, so the button stays enabled while the other tab
  // has unread records.
  for (const auto &i : items_)
    anyUnread = anyUnread || !i->read;
  auto *all = HsStyle::button(QStringLiteral("تعليم الكل كمقروء"), HsStyle::Button::Text);
  all->setObjectName(QStringLiteral("markAll"));
  all->setEnabled(anyUnread);
  connect(all, &QPushButton::clicked, this, [this] { markAll(); });
  head->addWidget(all);
  col->addLayout(head);

  const QStringList t = tabs();
  if (t.size() == 3) {
    static const QHash<QString, QString> names = {
        {"all", "الكل"}, {"m", "الإدارة"}, {"r", "الاستقبال"}};
    auto *chips = new QHBoxLayout;
    for (const QString &id : t) {
      auto *chip = new FilterChip(names.value(id));
      chip->setObjectName(QStringLiteral("tab_") + id);
      chip->setChecked(filter_ == id);
      connect(chip, &QPushButton::clicked, this, [this, id] { setFilter(id); });
      chips->addWidget(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);
  }
  if (failed_) {
    auto *notice =
        new Text(QStringLiteral("تعذّر التحديث الآن (يلزم اتصال بالإنترنت). المعروض آخر ما وصل."));
    notice->setObjectName(QStringLiteral("failedNotice"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("background:#FFF4E0;color:#8A4B00;border-radius:8px;"
                                         "padding:8px;"));
    col->addWidget(notice);
  }
  const HotelNotifList items = shown();
  // The busy bar (a range of 0 to 0) appears only while the first reply is awaited and the bell
  // had nothing to hand over.
  if (loading_ && items.isEmpty()) {
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    col->addWidget(bar);
    col->addStretch(1);
    return;
  }
  if (items.isEmpty()) {
    auto *none = new Text(QStringLiteral("لا توجد إشعارات."));
    none->setObjectName(QStringLiteral("emptyText"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("color:%1;padding:30px;").arg(HsC::muted.name()));
    col->addWidget(none);
    col->addStretch(1);
    return;
  }
  auto *list = new QVBoxLayout;
  list->setSpacing(0);
  for (const auto &i : items)
    list->addWidget(itemRow(i, t.size() == 3));
  col->addLayout(list);
  col->addStretch(1);
}
