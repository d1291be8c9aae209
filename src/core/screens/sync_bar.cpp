/*
 * Turns one snapshot of the synchroniser's state into a coloured strip: a cloud icon, a sentence
 * and the buttons that fit. The widgets are built once; after that rebuild() runs on each SyncLink
 * change signal and each text-scale change, and reads the state, the conflicts and the signed-in
 * user afresh. The buttons do not touch the strip themselves. They ask for a synchronisation, push
 * the sync centre or start relink(), a coroutine that must cope with the strip or the window going
 * away while it waits.
 */
#include "core/screens/sync_bar.h"

#include "core/navigator.h"
#include "core/screens/entry_hooks.h"
#include "core/screens/sync_center_screen.h"
#include "core/screens/sync_link.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/wall_clock.h"
#include "offline/desktop_auth.h"
#include "offline/login_service.h"
#include "offline/sync_center_service.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A cloud with a tick when online, crossed out otherwise.
QPixmap cloudIcon(const QColor &color, bool online, qreal dpr) {
  // The drawing below works on a grid of 20 by 20 logical pixels. The pixmap holds that times dpr,
  // so 40 by 40 real pixels at a ratio of 2, and setting its ratio before painting keeps the
  // coordinates logical.
  const int s = 20;
  QPixmap pm(QSize(s, s) * dpr);
  pm.setDevicePixelRatio(dpr);
  // A new pixmap holds undefined pixels, and the cloud covers only part of it.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath cloud;
  cloud.addEllipse(QRectF(2, 8, 8, 8));
  cloud.addEllipse(QRectF(6, 4, 10, 10));
  cloud.addEllipse(QRectF(11, 8, 7, 8));
  cloud.addRoundedRect(QRectF(5, 11, 10, 5), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The shapes overlap, and a path is filled by the odd-even rule unless told otherwise, which
  // would leave holes where two of them meet. simplified() merges them into one outline first.
  p.drawPath(cloud.simplified());
  QPen pen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  if (online) {
    p.drawPolyline(QPolygonF({QPointF(7, 11.5), QPointF(9.3, 13.6), QPointF(13.2, 9.4)}));
  } else {
    p.drawLine(QPointF(7, 9), QPointF(13, 15));
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 2), QPointF(18, 18));
  }
  return pm;
}

// False for nobody as well as for a user without the role; a caller that must tell the two apart
// tests the user itself, as rebuild() does.
bool isAdmin(const std::optional<LocalUser> &user) {
  return user && user->isAdmin();
}
} // namespace

SyncBar::SyncBar(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("syncBar"));
  setLayoutDirection(Qt::RightToLeft);
  setAutoFillBackground(true);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 5, 14, 5);
  row->setSpacing(8);
  icon_ = new QLabel(this);
  icon_->setFixedSize(20, 20);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("syncText"));
  text_->setWordWrap(true);
  // The compact look depends on finding this exact padding text in the sheet that
  // HsStyle::button() sets. If the text differs there, the replacement matches nothing and the
  // buttons keep their full height.
  auto small = [this](const QString &label, HsStyle::Button kind) {
    auto *b = HsStyle::button(label, kind, this);
    HsStyle::sheet(b, b->styleSheet().replace(QStringLiteral("padding:9px 16px"),
                                              QStringLiteral("padding:3px 12px")));
    return b;
  };
  relink_ = small(QStringLiteral("ربط الحساب"), HsStyle::Button::Primary);
  syncNow_ = small(QStringLiteral("مزامنة الآن"), HsStyle::Button::Ghost);
  center_ = small(QStringLiteral("مركز المزامنة"), HsStyle::Button::Ghost);
  row->addWidget(icon_);
  // The sentence takes the spare width, so it also gets the room of the buttons that are hidden.
  row->addWidget(text_, 1);
  row->addWidget(relink_);
  row->addWidget(syncNow_);
  row->addWidget(center_);

  connect(relink_, &QPushButton::clicked, this, [this] { relink(); });
  connect(syncNow_, &QPushButton::clicked, this, [] { SyncLink::instance()->syncNow(); });
  connect(center_, &QPushButton::clicked, this, &SyncBar::openCenter);
  connect(&SyncLink::notifier(), &SyncLinkNotifier::changed, this, &SyncBar::rebuild);
  HsStyle::onTextScale(this, [this] { rebuild(); });
  // The signals above only report later changes, so the first state is read here. Until a rebuild
  // finds a pid, fg_ and bg_ are invalid colours.
  rebuild();
}

QString SyncBar::text() const {
  return text_->text();
}

// Converts to the displayed clock first, then pads each number with a zero: five past seven reads
// 07:05.
QString SyncBar::hm(const QDateTime &time) {
  const QTime t = WallClock::shown(time).time();
  return QStringLiteral("%1:%2")
      .arg(t.hour(), 2, 10, QChar('0'))
      .arg(t.minute(), 2, 10, QChar('0'));
}

// The branches run from most to least urgent and the first match wins: refused or unsure writes,
// offline, session to link, synchronising, idle. Offline with 2 refused writes therefore shows the
// refusal, while the crossed cloud still tells that the network is down.
void SyncBar::rebuild() {
  const SyncState s = SyncLink::instance()->state();
  // The sentence is emptied as well as hidden, so text() does not go on returning the previous
  // one.
  if (!s.pid) {
    text_->clear();
    hide();
    return;
  }
  const int n = s.pending;
  // What the backend refused, and apart what waits unsent for the person to look at: the
  // writes held beside either were never answered and are counted in neither.
  const Rows conflicts = s.conflicts > 0 ? SyncCenterService::conflicts() : Rows{};
  // s.conflicts only decides whether the list is read; the numbers shown come from the list. When
  // both are 0 the later branches choose the sentence.
  const int c = SyncCenterService::refusedCount(conflicts);
  const int u = SyncCenterService::unsureCount(conflicts);
  // "N عملية <refused>", then "M عملية لم تُرسل" when some wait for the person.
  const auto counts = [c, u](const QString &refused) {
    // With c = 3 and u = 2 both parts appear, joined by "و"; with c = 0 the joining word is left
    // out too, and only the unsent part remains.
    QString out = c > 0 ? QString::number(c) + refused : QString();
    if (u > 0)
      out += (c > 0 ? QStringLiteral(" و") : QString()) + QString::number(u) +
             QStringLiteral(" عملية لم تُرسل");
    return out;
  };
  const bool allowed = syncCenterAllowed();
  const auto user = DesktopAuth::currentUser();
  // The bar takes the status tag colours of its state.
  const auto tone = [this](const QColor &status) {
    fg_ = HsC::tagFg(status);
    bg_ = HsC::tagBg(status);
  };
  QString t;
  if ((c > 0 || u > 0) && allowed) {
    // Who may open the centre is sent there. The next branch serves those who may not, so it gives
    // the causes and tells them to report to the owner.
    t = counts(QStringLiteral(" عملية رفضها الخادم")) +
        QStringLiteral(" وتحتاج مراجعتك (مركز التعارضات)");
    const QString brief = conflictBrief();
    if (!brief.isEmpty()) t += QStringLiteral(" — ") + brief;
    tone(HsC::red);
  } else if (c > 0 || u > 0) {
    t = counts(QStringLiteral(" عملية لم يقبلها الخادم"));
    const QString brief = conflictBrief();
    if (!brief.isEmpty()) t += QStringLiteral(": ") + brief;
    // The cause the backend gave, as the owner's card words it (a code not known here in the
    // backend's own message); rights only when it said so.
    const RefusalCauses causes = refusalCauses();
    // Each wording comes once, so five writes refused for the same reason add one phrase.
    for (const QString &cause : causes.named)
      t += QStringLiteral(" — ") + cause;
    if (causes.rights) t += QStringLiteral(" (غالبًا لنقص صلاحية)");
    t += QStringLiteral(" — أبلغ المالك");
    tone(HsC::red);
  } else if (!s.online) {
    t = QStringLiteral("بدون إنترنت — العمل مستمر محليًا");
    if (n > 0)
      t += QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" عملية بانتظار الإرسال");
    tone(HsC::amber);
  } else if (s.needsLink && s.foreignPending) {
    // The waiting writes belong to another account, so the sentence asks for that account and
    // relink_ stays hidden below.
    t = QStringLiteral("توجد عمليات معلّقة لحساب آخر — يجب أن يسجّل ذلك الحساب الدخول بالإنترنت");
    tone(HsC::amber);
  } else if (s.needsLink) {
    // The user is tested before the role because isAdmin() is also false when nobody is signed in;
    // that case shares the shorter sentence with the administrator.
    if (user && !isAdmin(user))
      t = QStringLiteral(
          "الاتصال متاح لكن حسابك غير مربوط — اضغط «ربط الحساب»، وإن لم ينجح اطلب من "
          "المدير إعادة تعيين رمزك");
    else
      t = QStringLiteral("الاتصال متاح لكن الجلسة غير مفعّلة — اضغط «ربط الحساب» لإكمال المزامنة");
    if (n > 0) t += QStringLiteral(" (") + QString::number(n) + QStringLiteral(" بالانتظار)");
    tone(HsC::amber);
  } else if (s.syncing) {
    t = QStringLiteral("جارٍ المزامنة…");
    tone(HsC::blue);
  } else {
    t = QStringLiteral("متصل");
    if (s.lastSync) t += QStringLiteral(" · آخر مزامنة ") + hm(*s.lastSync);
    if (n > 0) t += QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" بالانتظار");
    tone(HsC::green);
  }
  text_->setText(t);
  // The frame fills its background from the palette, while the label has a style sheet of its own.
  // Both need the new colours.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, bg_);
  pal.setColor(QPalette::WindowText, fg_);
  setPalette(pal);
  // 12.5 logical pixels, semi-bold
  HsStyle::sheet(text_,
                 QStringLiteral("color:%1;font-size:9.4pt;font-weight:600;").arg(fg_.name()));
  // The colour follows the branch taken above, but the tick or slash follows s.online alone:
  // refused writes with the network up give a red cloud with a tick.
  icon_->setPixmap(cloudIcon(fg_, s.online, devicePixelRatioF()));

  // Judged from the state, not from the branch taken, so the button can also stand beside a red
  // sentence.
  relink_->setVisible(s.needsLink && s.online && !s.foreignPending);
  syncNow_->setVisible(allowed);
  syncNow_->setEnabled(!s.syncing);
  center_->setVisible(allowed);
  // Undoes the hide() of an earlier rebuild that found no pid.
  show();
}

void SyncBar::openCenter() {
  if (Navigator *nav = Navigator::instance()) nav->push(new SyncCenterScreen);
}

// An administrator types the password, which goes to linkBackend() with the login; any other user
// goes through switchSession() without a prompt. Success asks for a synchronisation, failure shows
// a toast for four seconds. After the first wait only locals and the guarded nav are used, never
// the strip's members.
QCoro::Task<void> SyncBar::relink() {
  QPointer<SyncBar> self = this;
  QPointer<Navigator> nav = Navigator::instance();
  const auto user = DesktopAuth::currentUser();
  if (!nav || !user) co_return;
  if (isAdmin(user)) {
    auto *dlg = new QDialog(nav);
    dlg->setObjectName(QStringLiteral("relinkDialog"));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(QStringLiteral("ربط الحساب بالإنترنت"));
    dlg->setLayoutDirection(Qt::RightToLeft);
    HsStyle::sheet(dlg, QStringLiteral("QDialog{background:white;}"));
    auto *col = new QVBoxLayout(dlg);
    col->setContentsMargins(22, 20, 22, 16);
    col->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("ربط الحساب بالإنترنت"), dlg);
    HsStyle::sheet(title, QStringLiteral("font-size:15pt;font-weight:700;"));
    auto *label = new QLabel(QStringLiteral("كلمة مرور ") + user->login, dlg);
    auto *field = new QLineEdit(dlg);
    field->setObjectName(QStringLiteral("relinkPassword"));
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(320);
    col->addWidget(title);
    col->addWidget(label);
    col->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = HsStyle::button(QStringLiteral("إلغاء"), HsStyle::Button::Text, dlg);
    auto *ok = HsStyle::button(QStringLiteral("ربط"), HsStyle::Button::Primary, dlg);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    // The dialog deletes itself on closing, so the password is copied out before accept() and
    // shared with this coroutine. It stays empty unless the dialog was accepted.
    auto typed = std::make_shared<QString>();
    connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto accept = [dlg, field, typed] {
      *typed = field->text();
      dlg->accept();
    };
    connect(ok, &QPushButton::clicked, dlg, accept);
    connect(field, &QLineEdit::returnPressed, dlg, accept);
    field->setFocus();
    const int result = co_await Dialogs::await(dlg);
    // An empty password ends like a cancel: nothing is tried and no toast appears.
    if (result != QDialog::Accepted || typed->isEmpty()) co_return;
    const bool linked = co_await LoginService::linkBackend(user->login, *typed);
    if (linked) {
      SyncLink::instance()->syncNow();
    } else if (nav && nav->top()) {
      // nav is tested again because the window may have closed during the wait.
      entry::toast(nav->top(), QStringLiteral("تعذّر الربط: تأكد من كلمة المرور والإنترنت."), 4000);
    }
    co_return;
  }
  // No value means success. A failure text is not shown as such; the toast gives fixed advice
  // instead.
  const std::optional<QString> failure = co_await DesktopAuth::switchSession(*user);
  if (!failure) {
    SyncLink::instance()->syncNow();
  } else if (nav && nav->top()) {
    entry::toast(nav->top(),
                 QStringLiteral("تعذّر ربط حسابك. اطلب من المدير إعادة تعيين رمزك من «الموظفون "
                                "والصلاحيات»."),
                 4000);
  }
  Q_UNUSED(self);
}
