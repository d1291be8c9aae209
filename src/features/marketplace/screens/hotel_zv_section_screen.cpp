/*
 * Shows one section of a hotel's marketplace settings, chosen by the section option: property
 * data, rooms, discounts or cancellation policy. load() fetches the hotel's data and copies it
 * into member fields, and redraw() builds the page anew from those fields, so state changes first
 * and the widgets follow. The rooms section has tabs of its own, with an availability grid that
 * loadAv() fetches separately and a list of pending requests read from the shared desk controller.
 * run() wraps an action on the backend: it blocks a second one, reports the result and loads
 * again. The coroutines can outlive the widget, so they hold a guarded pointer and test it after
 * waiting.
 */
#include "features/marketplace/screens/hotel_zv_section_screen.h"

#include "core/ui/file_pick.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "features/hotel_common/business_clock.h"
#include "features/marketplace/hotel_zv_service.h"
#include "features/marketplace/screens/zv_booking_popup.h"
#include "features/marketplace/screens/zv_kit.h"
#include "features/stays/hs_controller.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using zvk::box;
using zvk::chip;
using zvk::ink;
using zvk::text;

// The list is built on the first call and lives until the program ends, so callers may keep the
// returned reference.
const QStringList &HotelZvSectionScreen::amenityLabels() {
  static const QStringList labels = {
      QStringLiteral("واي فاي مجاني"),       QStringLiteral("موقف سيارات"),
      QStringLiteral("مسبح"),                QStringLiteral("إفطار مجاني"),
      QStringLiteral("مكيّف هواء"),           QStringLiteral("صالة رياضية"),
      QStringLiteral("خدمة الغرف"),          QStringLiteral("يسمح بالحيوانات الأليفة"),
      QStringLiteral("أماكن مخصصة للمدخنين"), QStringLiteral("شوّاية"),
      QStringLiteral("ألعاب أطفال")};
  return labels;
}

// The controller is read from o_, because options has already been moved from. It may be null, and
// the code below then does without pending requests.
HotelZvSectionScreen::HotelZvSectionScreen(Options options, QWidget *parent)
    : QWidget(parent), o_(std::move(options)), c_(o_.controller) {
  // The style sheet selects by this object name, so the background applies to the page alone and
  // does not cascade to child widgets. WA_StyledBackground is needed because a plain QWidget
  // subclass does not paint a style sheet background by itself.
  setObjectName(QStringLiteral("zvSection_") + o_.section);
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#%1{background:%2;}").arg(objectName(), HsC::bg.name()));
  // The rooms section opens on its room types tab, "b". A section that matches none of the three
  // names gets "a".
  tab_ = o_.section == QLatin1String("rooms")  ? QStringLiteral("b")
         : o_.section == QLatin1String("disc") ? QStringLiteral("disc")
         : o_.section == QLatin1String("pol")  ? QStringLiteral("pol")
                                               : QStringLiteral("a");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  col->addWidget(scroll_);
  // The rooms section follows the desk (its pending requests and their time left).
  if (c_ && o_.section == QLatin1String("rooms"))
    connect(c_, &HsController::changed, this, [this] { redraw(); });
  // The time left on a request is worked out while drawing, so the page has to be drawn again for
  // it to move. Only tab "d" shows it, and on the other tabs a tick does nothing.
  timer_ = new QTimer(this);
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (tab_ == QLatin1String("d")) redraw();
  });
  timer_->start();
  redraw();
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
  // owner. load() handles its own errors, since nobody awaits it here.
  load();
}

HotelZvSectionScreen::~HotelZvSectionScreen() = default;

// Both limits belong to the wider layout: 900 gives 3 columns, 899 and 560 give 2, and 559 gives
// 1.
int HotelZvSectionScreen::columnsFor(int width) {
  return width >= 900 ? 3 : width >= 560 ? 2 : 1;
}

void HotelZvSectionScreen::toast(const QString &text) {
  hs::toast(this, text);
}

// Availability is fetched when tab "c" is opened and no fetch has succeeded yet. Later visits show
// the stored grid at once, until the refresh button or a load() on that tab renews it.
void HotelZvSectionScreen::setTab(const QString &tab) {
  tab_ = tab;
  redraw();
  if (tab == QLatin1String("c") && !availLoaded_) loadAv();
}

// Redraws only when the column count changes, not on each pixel of a resize. The 24 is the left
// and right margin of 12 that redraw() sets, so a viewport of 584 leaves 560 and gives two
// columns, while 583 gives one.
void HotelZvSectionScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (o_.section == QLatin1String("rooms") && tab_ == QLatin1String("b") &&
      columnsFor(scroll_->viewport()->width() - 24) != columns_)
    redraw();
}

// Loads in two stages: the main data first, then the policy and discounts. If the first stage
// fails, data_ keeps what an earlier load brought and the error is shown with it; if only the
// second fails, the page still works with the main data.
QCoro::Task<void> HotelZvSectionScreen::load() {
  // The widget may be deleted while the coroutine waits. The guarded pointer turns null then, and
  // it must be tested after each co_await before a member is touched.
  QPointer<HotelZvSectionScreen> self(this);
  loading_ = true;
  error_.reset();
  redraw();
  const QString pid = o_.pid;
  try {
    ZvData d = co_await HotelZvService::load(pid);
    if (!self) co_return;
    data_ = d;
    // The working fields are overwritten with the backend's values, so a reload discards whatever
    // they held before.
    city_ = d.city;
    address_ = d.address;
    description_ = d.description;
    stars_ = d.stars;
    photos_ = d.photos;
    lat_ = d.lat;
    lng_ = d.lng;
    amenities_ = d.amenities;
    // This inner try keeps a failure of the extras away from the outer catch, which would report
    // the whole load as failed.
    try {
      ZvExtra x = co_await HotelZvService::extra(pid);
      if (!self) co_return;
      extra_ = x;
      extraFailed_ = false;
      policy_ = x.policy;
      days_ = x.days ? QString::number(*x.days) : QString();
      // A missing entry and a discount of 0 both become an empty text, so the field reads as "no
      // discount" and not as a number.
      for (const ZvType &t : d.types) {
        const auto it = x.types.constFind(t.id);
        discounts_[t.id] = it != x.types.constEnd() && it->discount > 0 ? zvl::plainNumber(it->discount)
                                                                         : QString();
      }
      const auto period = zvl::offerPeriod(d, x);
      offerStart_ = period.first;
      offerEnd_ = period.second;
    } catch (...) {
      // The policy and discounts are not known: they cannot be saved until they are.
      if (!self) co_return;
      // The policy and discount fields keep their previous values here. The flag makes extraNote()
      // show its warning, with a button that runs load() again.
      extraFailed_ = true;
    }
    // The reply window is set in both places together: rulesTab() prints window_, while pendRow()
    // counts the time left with the controller's copy when there is a controller.
    window_ = d.window;
    if (c_) c_->windowMinutes = d.window;
    // loading_ is still true here, so the spinner stays until the grid has arrived too. loadAv()
    // catches its own errors, so a failure there gives a toast and does not set error_.
    if (tab_ == QLatin1String("c")) co_await loadAv();
  } catch (...) {
    if (!self) co_return;
    error_ = HotelZvService::zvErr(std::current_exception());
  }
  // Both the normal path and the wait for loadAv() end here, and the latter also returns when the
  // widget is gone, so the pointer is tested once more.
  if (!self) co_return;
  loading_ = false;
  redraw();
}

// Replaces the stored grid only on success. A failed refresh shows a toast and leaves the rows and
// their first date as they were.
QCoro::Task<void> HotelZvSectionScreen::loadAv() {
  QPointer<HotelZvSectionScreen> self(this);
  const QString pid = o_.pid;
  // The date is read once, before the wait, and stored along with the rows. The column headings
  // then match the data even if the business day changes in between.
  const QDate from = BusinessClock::today();
  try {
    QList<ZvAvailType> rows = co_await HotelZvService::availability(pid, from);
    if (!self) co_return;
    avail_ = rows;
    availFrom_ = from;
    availLoaded_ = true;
  } catch (...) {
    if (!self) co_return;
    toast(HotelZvService::zvErr(std::current_exception()));
  }
  if (self) redraw();
}

// Runs an action, shows the success text and reloads, so the page ends up with the backend's
// values. If the action throws, the error is shown and there is no reload, which leaves the
// working fields as they were. Both parameters are taken by value because the coroutine needs them
// after the caller has moved on.
QCoro::Task<void> HotelZvSectionScreen::run(std::function<QCoro::Task<void>()> action,
                                            QString success) {
  // A call made while another action runs is dropped, not queued, and shows no message.
  if (busy_) co_return;
  QPointer<HotelZvSectionScreen> self(this);
  busy_ = true;
  redraw();
  try {
    co_await action();
    if (!self) co_return;
    toast(success);
    co_await load();
  } catch (...) {
    if (self) toast(HotelZvService::zvErr(std::current_exception()));
  }
  if (!self) co_return;
  // Reached after success and failure alike. busy_ stays set through the reload, so no new action
  // can start on data that is about to be replaced.
  busy_ = false;
  redraw();
}

// Returns the links of the uploaded pictures, or an empty list when nothing was chosen. Storing
// the links is left to the caller, which must check for itself that the widget still exists.
QCoro::Task<QStringList> HotelZvSectionScreen::pickAndUpload(QString bucket, int max) {
  const QList<PickedFile> files = filepick::images(this, QStringLiteral("اختر الصور"));
  if (files.isEmpty()) co_return QStringList();
  QPointer<HotelZvSectionScreen> self(this);
  const QString pid = o_.pid;
  // The bucket and hotel id are captured by value, so an upload does not depend on the widget
  // still being there.
  zvl::Uploader up = [bucket, pid](QByteArray bytes, int index) {
    return HotelZvService::uploadPhoto(bucket, pid, bytes, index);
  };
  const zvl::PickResult r = co_await zvl::uploadPicked(files, max, up);
  // The messages need the widget, but the links are returned even without it.
  if (self && !r.messages.isEmpty()) toast(r.messages.join(QLatin1Char('\n')));
  co_return r.links;
}

// --- layout

void HotelZvSectionScreen::redraw() {
  // While loading, the spinner takes the place of the whole page, including the data of an earlier
  // load.
  if (loading_) {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->addStretch(1);
    col->addWidget(zvk::spinner(QStringLiteral("loading")), 0, Qt::AlignCenter);
    col->addStretch(1);
    zvk::replaceContent(scroll_, w);
    return;
  }
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("zvSectionBody"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(12, 12, 12, 12);
  col->setSpacing(10);
  // This card is for an error beside data that can still be shown. Without data, content() shows
  // the error itself, and it would otherwise appear twice.
  if (error_ && data_) {
    QVBoxLayout *c;
    QFrame *f = box(&c, QColor::fromRgba(0xFFFDECEC), HsC::red, QStringLiteral("errorCard"));
    c->addWidget(text(*error_, ink(0, 700, HsC::red)));
    col->addWidget(f);
  }
  col->addWidget(content());
  col->addStretch(1);
  zvk::replaceContent(scroll_, w);
}

QWidget *HotelZvSectionScreen::content() {
  // The sections below rely on this check: visibility() dereferences data_ without testing it.
  if (!data_) {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("noData"));
    c->addWidget(error_ ? text(*error_, ink(0, 700, HsC::red))
                        : text(QStringLiteral("لم يتم تحميل البيانات."), ink(0, 600, HsC::muted)));
    return f;
  }
  QVBoxLayout *col;
  QWidget *w = zvk::column(&col);
  const QString &s = o_.section;
  if (s == QLatin1String("prop")) {
    col->addWidget(visibility());
    col->addWidget(dataTab());
  } else if (s == QLatin1String("rooms")) {
    col->addWidget(pills());
    // A tab other than "c" or "d" falls back to the room types. pills() uses the same rule to mark
    // the active pill, so the two must change together.
    col->addWidget(tab_ == QLatin1String("c")   ? availTab()
                   : tab_ == QLatin1String("d") ? rulesTab()
                                                : typesTab());
  } else if (s == QLatin1String("disc")) {
    // The note is null when the extras loaded well, hence the test. It appears in the discounts
    // and policy sections, the two whose values come from the extras.
    if (QWidget *n = extraNote()) col->addWidget(n);
    col->addWidget(discTab());
  } else if (s == QLatin1String("pol")) {
    if (QWidget *n = extraNote()) col->addWidget(n);
    col->addWidget(polTab());
  }
  return w;
}

QWidget *HotelZvSectionScreen::extraNote() {
  if (!extraFailed_) return nullptr;
  QVBoxLayout *c;
  QFrame *f = box(&c, HsC::tagBg(HsC::amber), HsC::amber, QStringLiteral("extraFailed"));
  c->addWidget(text(QStringLiteral("تعذّر تحميل سياسة الإلغاء والخصومات المحفوظة، فلا يمكن حفظها الآن "
                                   "حتى لا تُستبدل بقيم افتراضية. أعد التحميل ثم عدّل."),
                    ink(0, 700, HsC::tagFg(HsC::amber))));
  auto *again = zvk::outlined(QStringLiteral("إعادة التحميل"), QStringLiteral("reloadExtra"));
  connect(again, &QPushButton::clicked, this, [this] { load(); });
  c->addWidget(again, 0, Qt::AlignLeading);
  return f;
}

QWidget *HotelZvSectionScreen::pills() {
  auto *w = new QWidget;
  auto *flow = new FlowLayout(w, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  // Without a controller the count is 0 and the label stays plain; with 3 pending requests it ends
  // in "(3)".
  const int n = c_ ? c_->zvPendingCount() : 0;
  const QList<std::pair<QString, QString>> list = {
      {QStringLiteral("b"), QStringLiteral("أنواع الغرف")},
      {QStringLiteral("c"), QStringLiteral("التوفر كما يراه الزبون")},
      {QStringLiteral("d"), n >= 1 ? QStringLiteral("قواعد القبول (%1)").arg(n) : QStringLiteral("قواعد القبول")}};
  for (const auto &[key, label] : list) {
    // The first pill is also on for any unknown tab, since content() shows the room types in that
    // case.
    const bool on = key == tab_ || (key == QLatin1String("b") && tab_ != QLatin1String("c") &&
                                    tab_ != QLatin1String("d"));
    auto *p = new HsPill(label, on, [this, key] { setTab(key); });
    p->setObjectName(QStringLiteral("pill_") + key);
    flow->addWidget(p);
  }
  return w;
}

// --- acceptance rules, availability, visibility

QWidget *HotelZvSectionScreen::rulesTab() {
  QVBoxLayout *col;
  QWidget *w = zvk::column(&col);
  {
    QVBoxLayout *c;
    QFrame *f = box(&c);
    c->addWidget(text(QStringLiteral("قبول حجوزات الزبائن"), ink(11, 800)));
    c->addWidget(text(QStringLiteral("كل حجز من تطبيق الزبون يصل طلبًا، ولا يتأكد إلا حين يقبله موظف الاستقبال من "
                                     "المنظومة. بهذا يتحقق الموظف من غرفه الفعلية قبل القبول، حتى لو كان توفر "
                                     "الزبون قديمًا."),
                      ink(0, 500, HsC::muted)));
    auto *line = new QHBoxLayout;
    line->addWidget(text(QStringLiteral("مهلة رد الفندق:"), ink(0, 700)));
    auto *pill = text(QStringLiteral("⏱ ") + zvl::windowLabel(window_),
                      QStringLiteral("background:#F1F4FA;border:1px solid %1;border-radius:12px;"
                                     "padding:3px 10px;font-weight:600;")
                          .arg(HsC::line.name()));
    pill->setObjectName(QStringLiteral("window"));
    pill->setWordWrap(false);
    line->addWidget(pill);
    line->addStretch(1);
    c->addLayout(line);
    c->addWidget(text(QStringLiteral("المهلة محددة من إدارة زنتافو (كما في تطبيق المزود) ولا يمكن تعديلها من هنا."),
                      ink(0, 500, HsC::muted)));
    c->addWidget(text(QStringLiteral("إن انتهت المهلة بلا رد يُرفض الطلب تلقائيًا ويُعلَم الزبون."),
                      ink(0, 600, QColor::fromRgba(0xFF8A4B00))));
    col->addWidget(f);
  }
  {
    QVBoxLayout *c;
    QFrame *f = box(&c, QColor::fromRgba(0xFFF1F4FA));
    c->addWidget(text(QStringLiteral("أثناء انتظار الرد"), ink(11, 800)));
    for (const char *line : {"الطلب المعلّق يحجز الغرفة في التوفر حتى لا يُطلب أكثر من المتاح.",
                             "يرى الزبون «بانتظار تأكيد الفندق» ويصله إشعار بالقبول أو الرفض.",
                             "عند القبول تظهر للموظف غرفه المتاحة فعلًا ليعيّن غرفة.",
                             "تظهر نافذة تنبيه مع صوت لكل طلب جديد، وتتكرر كل 5 دقائق ما دام معلّقًا."})
      c->addWidget(text(QStringLiteral("• ") + QString::fromUtf8(line), ink(0, 500)));
    col->addWidget(f);
  }
  {
    // The list is collected again on each draw, so a request that was answered or has just arrived
    // is right after the next timer tick or desk change. Without a controller it stays empty.
    QList<HsReservation> pending;
    if (c_)
      for (const HsReservation &r : c_->reservations)
        if (HsController::zvAwaitsHotel(r)) pending << r;
    // The time is read once, because a clock that moved between comparisons would give the sort an
    // inconsistent order. Oldest requests come first, and one without a creation time counts as
    // created now: 10:00, none and 09:30 become 09:30, 10:00, none. The stable sort keeps equal
    // ones in their given order.
    const QDateTime now = QDateTime::currentDateTime();
    std::stable_sort(pending.begin(), pending.end(), [&](const HsReservation &a, const HsReservation &b) {
      return a.createdAt.value_or(now) < b.createdAt.value_or(now);
    });
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("pendingCard"));
    auto *head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("طلبات بانتظار الرد الآن"), ink(11, 800)), 1);
    head->addWidget(chip(QString::number(pending.size()), pending.isEmpty() ? HsC::green : HsC::amber,
                         QStringLiteral("pendingCount")));
    c->addLayout(head);
    if (pending.isEmpty())
      c->addWidget(text(QStringLiteral("لا توجد طلبات معلّقة."), ink(0, 500, HsC::muted)));
    for (const HsReservation &r : pending) c->addWidget(pendRow(r));
    col->addWidget(f);
  }
  col->addWidget(text(QStringLiteral("القبول يصل الزبون بعد أن يزامن جهاز الاستقبال مع الخادم. فإن كان بلا إنترنت يبقى "
                                     "الطلب معلّقًا حتى يعود الاتصال أو تنتهي المهلة."),
                      ink(9, 500, HsC::muted)));
  return w;
}

QWidget *HotelZvSectionScreen::pendRow(const HsReservation &r) {
  // The controller's window comes first, and window_ stands in when there is no controller.
  const int win = c_ ? c_->windowMinutes : window_;
  const auto left = r.zvLeft(win);
  // The cast drops the seconds, so 29:59 left counts as 29 and is urgent, while 30:00 is not. An
  // expired request has a negative time and is urgent too; one with no known time left is not.
  const bool urgent = left && std::chrono::duration_cast<std::chrono::minutes>(*left).count() < 30;
  auto *f = new QFrame;
  f->setObjectName(QStringLiteral("pend_") + r.id);
  f->setAttribute(Qt::WA_StyledBackground);
  f->setProperty("urgent", urgent);
  // The selector carries the object name because QLabel is itself a QFrame: a bare type selector
  // would draw the border around the labels inside as well.
  f->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:10px;}")
                       .arg(f->objectName(), urgent ? HsC::tagBg(HsC::red).name() : QStringLiteral("#F5F7FB"),
                            urgent ? HsC::red.name() : HsC::line.name()));
  auto *row = new QHBoxLayout(f);
  row->setContentsMargins(12, 8, 12, 8);
  auto *texts = new QVBoxLayout;
  texts->addWidget(text(r.guest + QStringLiteral(" · ") + r.type, ink(0, 800)));
  // The arrow reads right to left, from the arrival to the departure.
  QString dates = zvl::dayMonth(HsController::dateOf(r.inDay)) + QStringLiteral(" \u200F←\u200F ") +
                  zvl::dayMonth(HsController::dateOf(r.outDay));
  if (r.rooms > 1) dates += QStringLiteral(" · %1 غرف").arg(r.rooms);
  texts->addWidget(text(dates, ink(0, 500, HsC::muted)));
  row->addLayout(texts, 1);
  // No chip is shown when the time left is unknown. A negative value shows the expired text in
  // place of a countdown.
  if (left) {
    const QString label = left->count() < 0 ? QStringLiteral("انتهت المهلة")
                                            : QStringLiteral("متبقٍ ") + zvLeftLabel(*left);
    row->addWidget(chip(label, urgent ? HsC::red : HsC::amber, QStringLiteral("left")));
  }
  auto *review = zvk::primary(QStringLiteral("مراجعة"), QStringLiteral("review"));
  // The id is copied for the click handler, since r belongs to a list that is gone once rulesTab()
  // returns.
  const QString id = r.id;
  connect(review, &QPushButton::clicked, this, [this, id] {
    if (!c_) return;
    ZvBookingPopup::show(this, *c_, QStringList{id});
  });
  row->addWidget(review);
  return f;
}

QWidget *HotelZvSectionScreen::availTab() {
  QVBoxLayout *col;
  QWidget *w = zvk::column(&col);
  auto *head = new QHBoxLayout;
  head->addWidget(text(QStringLiteral("ما يراه الزبون خلال 14 يومًا"), ink(11, 800)), 1);
  auto *refresh = zvk::outlined(QStringLiteral("⟳ تحديث"), QStringLiteral("refreshAvail"));
  connect(refresh, &QPushButton::clicked, this, [this] { loadAv(); });
  head->addWidget(refresh);
  col->addLayout(head);
  // Three states are kept apart: not fetched yet shows a spinner, fetched but without room types
  // shows a message, and otherwise the grid is drawn.
  if (!availLoaded_) {
    col->addWidget(zvk::spinner(QStringLiteral("availLoading")), 0, Qt::AlignCenter);
  } else if (avail_.isEmpty()) {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("availEmpty"));
    c->addWidget(text(QStringLiteral("لا توجد أنواع غرف نشطة."), ink(0, 600, HsC::muted)));
    col->addWidget(f);
  } else {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("availCard"));
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("availGrid"));
    auto *g = new QGridLayout(grid);
    g->setSpacing(4);
    // The headings count from the date stored with the rows, not from today, so each number stays
    // under the night it was fetched for.
    const QDate first = availFrom_;
    for (int i = 0; i < 14; ++i) {
      const QDate d = first.addDays(i);
      auto *h = text(zvl::weekday(d) + QLatin1Char('\n') + zvl::dayMonth(d), ink(8, 600, HsC::muted));
      h->setAlignment(Qt::AlignCenter);
      h->setMinimumWidth(52);
      // Row 0 holds the dates and column 0 the type names, so day i sits in column i + 1.
      g->addWidget(h, 0, i + 1);
    }
    int r = 1;
    for (const ZvAvailType &t : avail_) {
      auto *name = text(QStringLiteral("%1 (%2)").arg(t.name).arg(t.total), ink(0, 700));
      name->setMinimumWidth(130);
      g->addWidget(name, r, 0);
      for (int i = 0; i < 14; ++i) {
        // A night missing from the data counts as 0 free rooms, so a short list still fills all 14
        // cells.
        const zvl::AvailCell cell = zvl::availCell(t.free.value(i, 0), t.accepting);
        auto *l = new QLabel(cell.text);
        // Cell names count from zero without the headings: the first type on the first day is
        // cell_0_0, though it sits in row 1, column 1 of the grid.
        l->setObjectName(QStringLiteral("cell_%1_%2").arg(r - 1).arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumHeight(28);
        HsStyle::sheet(l, QStringLiteral("background:%1;color:%2;border-radius:6px;font-weight:800;")
                              .arg(HsC::tagBg(cell.status).name(), HsC::tagFg(cell.status).name()));
        g->addWidget(l, r, i + 1);
      }
      ++r;
    }
    // The grid gets a scroll area of its own, so a narrow window scrolls the 14 days sideways and
    // the page keeps its width.
    auto *sideways = new QScrollArea;
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setWidget(grid);
    sideways->setWidgetResizable(true);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sideways->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns the automatic background fill on for the widget
    // it is given.
    grid->setAutoFillBackground(false);
    sideways->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // The height is read after the grid has been filled, so it covers all the rows. With the
    // vertical bar off, a lower area would cut off the last ones; the extra 18 pixels leave some
    // room below them.
    sideways->setMinimumHeight(grid->sizeHint().height() + 18);
    c->addWidget(sideways);
    col->addWidget(f);
  }
  col->addWidget(text(QStringLiteral("الرقم هو عدد الغرف المتاحة للزبون في تلك الليلة بعد خصم الحجوزات والإقامات "
                                     "وإغلاق الغرف وحجوزات القنوات الخارجية والحجز المباشر. «—» تعني أن النوع غير "
                                     "معتمد أو متوقف الحجز."),
                      ink(9, 500, HsC::muted)));
  return w;
}

QWidget *HotelZvSectionScreen::visibility() {
  // Needs data_ to be set, which content() has checked before calling.
  const ZvData &d = *data_;
  QVBoxLayout *c;
  QFrame *f = box(&c, {}, d.visible ? QColor() : HsC::amber, QStringLiteral("visibilityCard"));
  auto *head = new QHBoxLayout;
  head->addWidget(text(QStringLiteral("الظهور في تطبيق الزبون"), ink(11, 800)), 1);
  head->addWidget(chip(d.visible ? QStringLiteral("منشور") : QStringLiteral("غير ظاهر للزبائن"),
                       d.visible ? HsC::green : HsC::amber, QStringLiteral("visibleTag")));
  c->addLayout(head);
  auto *line = new QHBoxLayout;
  line->addWidget(text(d.accepting ? QStringLiteral("قبول الطلبات من زنتافو: مفعّل")
                                   : QStringLiteral("قبول الطلبات من زنتافو: متوقف"),
                       ink(0, 600)),
                  1);
  auto *go = zvk::outlined(QStringLiteral("تغيير من صفحة الحجوزات"), QStringLiteral("openBookings"));
  // Without a callback the button stays visible but disabled, since accepting requests is changed
  // on another page that only the callback can open.
  go->setEnabled(bool(o_.onOpenBookings));
  connect(go, &QPushButton::clicked, this, [this] {
    if (o_.onOpenBookings) o_.onOpenBookings();
  });
  line->addWidget(go);
  c->addLayout(line);
  // One line is added for each reason that the marketplace data gives for hiding the hotel, and
  // none if the list is empty.
  for (const QString &why : zvl::hiddenReasons(d))
    c->addWidget(text(QStringLiteral("• ") + why, ink(0, 600, QColor::fromRgba(0xFF8A4B00))));
  return f;
}
