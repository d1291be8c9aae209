/*
 * Shows the running version, the state of the release check and the buttons that go with it. The
 * card keeps no update state of its own: its buttons call VelUpdate, VelUpdate emits changed(),
 * and rebuild() reads everything afresh.
 */
#include "core/vel_version_card.h"

#include "core/ui/hs_style.h"
#include "core/ui/wall_clock.h"
#include "core/vel_update.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VelVersionCard::VelVersionCard(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("versionCard"));
  // A plain QWidget subclass paints the background and border of its style sheet only with this
  // attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(HsStyle::withPalette(QStringLiteral(
      "#versionCard { background: white; border: 1px solid $line; border-radius: 14px; }"
      "QLabel#versionHead { color: $navy; font-weight: 700; }"
      "QPushButton { border-radius: 10px; padding: 8px 14px; }"
      "QPushButton#checkBtn { background: white; color: $blue; border: 1px solid $line; }"
      "QPushButton#updateNow { background: $blue; color: white; border: none; }")));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  auto *head = new QLabel(QStringLiteral("🧩 إصدار المنظومة"));
  head->setObjectName(QStringLiteral("versionHead"));
  col->addWidget(head);
  auto *version =
      new QLabel(QStringLiteral("%1 (build %2)").arg(VelUpdate::kVersion).arg(VelUpdate::kBuild));
  // With a left-to-right label AlignRight is not mirrored, so the version reads in its natural
  // order and still lines up with the Arabic texts at the right edge.
  version->setLayoutDirection(Qt::LeftToRight);
  version->setTextFormat(Qt::PlainText);
  version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  col->addWidget(version);
  status_ = new QLabel;
  status_->setWordWrap(true);
  col->addWidget(status_);
  auto *row = new QHBoxLayout;
  updateNow_ = new QPushButton(QStringLiteral("تحديث الآن"));
  updateNow_->setObjectName(QStringLiteral("updateNow"));
  // Does not start a download; it clears the put-off build and lets the listeners of changed()
  // react.
  connect(updateNow_, &QPushButton::clicked, [] { VelUpdate::setDismissed(0); });
  checkBtn_ = new QPushButton;
  checkBtn_->setObjectName(QStringLiteral("checkBtn"));
  connect(checkBtn_, &QPushButton::clicked, [] { VelUpdate::check(); });
  row->addWidget(updateNow_);
  row->addWidget(checkBtn_);
  row->addStretch();
  col->addLayout(row);
  connect(&VelUpdate::instance(), &VelUpdate::changed, this, &VelVersionCard::rebuild);
  rebuild();
}

void VelVersionCard::rebuild() {
  const auto &rel = VelUpdate::available();
  QString text;
  QString color = HsC::muted.name();
  // Failure is tested first because an earlier good check leaves its time and release in place,
  // and those would otherwise hide it. The button for an optional release found earlier stays
  // visible next to the amber text.
  if (VelUpdate::lastCheckFailed()) {
    text = QStringLiteral("تعذّر الفحص: لا يوجد اتصال بالإنترنت. تعمل المنظومة محلياً بشكل طبيعي.");
    color = HsC::amber.name();
  } else if (!VelUpdate::lastCheck()) {
    text = QStringLiteral("لم يُفحص بعد.");
  } else if (!rel) {
    text = QStringLiteral("أنت على أحدث إصدار · آخر فحص ") +
           WallClock::shown(*VelUpdate::lastCheck()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  } else if (rel->force) {
    text = QStringLiteral("يتوفر إصدار أحدث، يلزم التحديث.");
  } else {
    text = QStringLiteral("يتوفر إصدار أحدث (اختياري).");
  }
  status_->setText(text);
  status_->setStyleSheet(QStringLiteral("color: %1;").arg(color));
  updateNow_->setVisible(rel && !rel->force);
  checkBtn_->setText(VelUpdate::checking() ? QStringLiteral("جارٍ الفحص…")
                                           : QStringLiteral("التحقق من التحديثات"));
  // Greyed out during a check, whose start and end both emit changed() and so bring the card here.
  checkBtn_->setEnabled(!VelUpdate::checking());
}
