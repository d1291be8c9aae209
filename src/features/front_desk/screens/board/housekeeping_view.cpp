/*
 * Shows the rooms that wait for cleaning or are under maintenance, and rebuilds that list whole
 * whenever the controller reports a change. Each change first draws the rows with the causes known
 * so far, then starts a background read of why the cleaning rooms wait. When that read brings
 * something new, it replaces the stored causes and the list is drawn once more. The causes map and
 * the read counter are the state these two steps share.
 */
#include "features/front_desk/screens/board/housekeeping_view.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "features/stays/hs_controller.h"
#include "features/front_desk/screens/hs_view_kit.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

HousekeepingView::HousekeepingView(const BoardEnv &env, QWidget *parent)
    : QWidget(parent), env_(env) {
  setObjectName(QStringLiteral("housekeeping"));
  setLayoutDirection(Qt::RightToLeft);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  const auto follow = [this] {
    rebuild();
    QStringList waiting;
    // Rooms without an id are not asked about; rebuild() still lists them, with the general
    // wording.
    for (const HsRoom &r : env_.c->rooms)
      if (r.status == HsRoomStatus::cleaning && !r.id.isEmpty()) waiting << r.id;
    readCauses(waiting);
  };
  connect(env_.c, &HsController::changed, this, follow);
  follow();
}

// The ids are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<void> HousekeepingView::readCauses(QStringList roomIds) {
  QPointer<HousekeepingView> self(this);
  // Numbers this read. If a change starts read 2 while read 1 still waits, read 1 later finds 1 !=
  // 2 and drops its result.
  const int mine = ++reads_;
  // Stays empty when the read fails, and then replaces the earlier causes, so the rows fall back
  // to the general wording.
  QHash<QString, CleaningCause> read;
  try {
    read = co_await RoomCleaning::causes(env_.c->providerId.value_or(env_.ctx.providerId),
                                         roomIds);
  } catch (...) {
    // The rows keep saying only that the room waits to be cleaned.
  }
  // A later read, for the rooms as they stand now, decides.
  if (!self || mine != reads_ || read == causes_) co_return;
  // Calls rebuild() alone, not the whole reaction to a change, so showing the causes starts no
  // further read.
  causes_ = read;
  rebuild();
}

void HousekeepingView::rebuild() {
  HsController *c = env_.c;
  auto *content = new QWidget;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  // These pointers into the controller's list serve only within this call; the click handlers get
  // a copy of the number instead.
  QList<const HsRoom *> listed;
  for (const HsRoom &r : c->rooms)
    if (r.status == HsRoomStatus::cleaning || r.status == HsRoomStatus::maintenance) listed << &r;
  QList<QWidget *> rows{hsv::heading(QStringLiteral("🧹 التنظيف والصيانة"),
                                     QString::number(listed.size()) + QStringLiteral(" غرفة"))};
  if (listed.isEmpty()) rows << hsv::note(QStringLiteral("كل الغرف جاهزة"));
  const BoardEnv env = env_;
  for (const HsRoom *r : listed) {
    const QString number = r->number;
    const bool cleaning = r->status == HsRoomStatus::cleaning;
    hsv::BtnLook look;
    look.small = true;
    look.outlined = !cleaning;
    QPushButton *b =
        cleaning ? hsv::btn(
                       QStringLiteral("تم التنظيف"),
                       [env, number] {
                         env.c->markCleaned(number);
                         env.toast(QStringLiteral("الغرفة ") + number + QStringLiteral(" جاهزة"));
                       },
                       look)
                 : hsv::btn(
                       QStringLiteral("إعادة فتح"),
                       // Said once stored: an open urgent work order keeps the room under
                       // maintenance.
                       [env, number] {
                         env.sayRoomAfter(env.c->unblock(number), number, reopenedText);
                       },
                       look);
    b->setObjectName(QStringLiteral("house_") + number);
    QString why = QStringLiteral("مغلقة للصيانة");
    if (cleaning) {
      const auto cause = causes_.find(r->id);
      why = cause == causes_.end()                ? QStringLiteral("بانتظار التنظيف")
            : *cause == CleaningCause::repair ? QStringLiteral("بانتظار التنظيف بعد الصيانة")
                                              : QStringLiteral("بانتظار التنظيف بعد المغادرة");
    }
    rows << hsv::row(hsv::bold(QStringLiteral("غرفة ") + number + QStringLiteral(" · ") + r->type),
                     why, b);
  }
  auto *list = hsv::card(rows);

  col->addWidget(list);

  // Each way out is offered once its page is built.
  hsv::BtnLook full;
  full.full = true;
  if (c->canPage(QStringLiteral("house")) && BoardEnv::canOpen(kWorkOrders)) {
    auto *open = hsv::btn(
        QStringLiteral("فتح أوامر الصيانة"), [env] { env.openPage(kWorkOrders, {}); }, full);
    open->setObjectName(QStringLiteral("openWorkOrders"));
    col->addWidget(hsv::card(
        {hsv::heading(QStringLiteral("🔧 أوامر الصيانة")),
         hsv::note(QStringLiteral("افتح أمراً للأعطال وتابع تنفيذها. الأمر العاجل على غرفة "
                                  "يُخرجها من البيع حتى يُغلق.")),
         open}));
  }
  if (c->canPage(QStringLiteral("house")) && BoardEnv::canOpen(kClosures)) {
    auto *open = hsv::btn(
        QStringLiteral("إدارة الإغلاقات"),
        [env] {
          // Collected at the click, so the page gets the rooms as they stand then, not as they
          // stood when the button was built.
          QVariantList rooms;
          for (const HsRoom &r : env.c->rooms)
            if (!r.id.isEmpty())
              rooms << QVariantMap{{QStringLiteral("id"), r.id},
                                   {QStringLiteral("label"), QStringLiteral("غرفة ") + r.number}};
          env.openPage(kClosures, {{QStringLiteral("rooms"), rooms}});
        },
        full);
    open->setObjectName(QStringLiteral("openClosures"));
    col->addWidget(hsv::card(
        {hsv::heading(QStringLiteral("⛔ الغرف خارج الخدمة")),
         hsv::note(QStringLiteral("أغلق غرفة لصيانة أو لسبب إداري بتاريخ بداية ونهاية. تُستثنى "
                                  "ليالي الإغلاق من الغرف المتاحة للبيع في كل المؤشرات.")),
         open}));
  }
  col->addWidget(hsv::note(
      QStringLiteral("لا تُعرض الغرفة للزبائن ولا تُعيَّن لنزيل قبل أن يؤكد الموظف تنظيفها.")));

  if (content_) {
    // replaceWidget() hands back the old layout item, which is deleted here. The old widget itself
    // goes through retireWidget(), since the click behind this rebuild may come from one of its
    // buttons.
    delete column_->replaceWidget(content_, content);
    retireWidget(content_);
  } else {
    column_->addWidget(content);
  }
  content_ = content;
}
