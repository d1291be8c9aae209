/*
 * Builds a page's title bar and its row of tabs as plain widgets laid out from the leading edge.
 * Both keep copies of the callbacks they are given, so the caller's own function objects need not
 * outlive the call. The selected tab is found by comparing keys with current while the row is
 * built.
 */
#include "core/ui/page_bar.h"

#include "core/ui/hs_pill.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace vk {

QWidget *appBar(const QString &title, std::function<void()> back, QWidget *parent) {
  auto *bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setAttribute(Qt::WA_StyledBackground, true);
  bar->setFixedHeight(52);
  // Sizes are in px, which HsStyle::sheet does not scale, so the texts keep fitting the fixed
  // height of 52.
  HsStyle::sheet(
      bar,
      QStringLiteral("#appBar{background:#0B1F5C;}"
                     "#appBar QLabel{color:white;font-size:15px;font-weight:700;}"
                     "#appBar QToolButton{border:none;color:white;padding:4px;font-size:18px;}"));
  auto *line = new QHBoxLayout(bar);
  line->setContentsMargins(12, 0, 16, 0);
  line->setSpacing(8);
  // Without a callback there is no arrow and the title moves to the leading edge.
  if (back) {
    auto *arrow = new QToolButton(bar);
    arrow->setObjectName(QStringLiteral("back"));
    // In a right-to-left layout the row begins at the right, so the way back points right.
    arrow->setText(QStringLiteral("→"));
    arrow->setToolTip(QStringLiteral("رجوع"));
    arrow->setCursor(Qt::PointingHandCursor);
    QObject::connect(arrow, &QToolButton::clicked, bar, [back] { back(); });
    line->addWidget(arrow);
  }
  auto *name = new Text(title, bar);
  name->setObjectName(QStringLiteral("title"));
  line->addWidget(name);
  line->addStretch(1);
  return bar;
}

QWidget *pillTabs(const QList<std::pair<QString, QString>> &tabs, const QString &current,
                  std::function<void(const QString &)> pick, QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  for (const auto &[key, label] : tabs) {
    // k is a copy of the key, because the tabs list may be gone by the time a pill is tapped.
    auto *pill = new HsPill(label, key == current, [pick, k = key] { pick(k); });
    pill->setObjectName(QStringLiteral("tab_") + key);
    line->addWidget(pill);
  }
  // Takes up the spare width, so the pills are not spread out.
  line->addStretch(1);
  return w;
}

} // namespace vk
