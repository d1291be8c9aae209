/*
 * Builds widgets for screens that redraw themselves: a replaceable body, a busy bar and an error
 * card. The widgets are made without a parent, except the body, so the layout that receives them
 * takes ownership.
 */
#include "features/outlets/screens/outlet_view_parts.h"

#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace outlet_parts {

QVBoxLayout *freshBody(QWidget *owner, QVBoxLayout *root, QPointer<QWidget> &body, int spacing) {
  if (body) {
    body->hide();
    body->deleteLater();
  }
  // Assigning through the reference moves the caller's pointer to the new body, so the next call
  // hides and deletes this one.
  body = new QWidget(owner);
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(spacing);
  root->addWidget(body);
  return col;
}

QProgressBar *busyBar(int width, int height) {
  auto *bar = new QProgressBar;
  bar->setObjectName(u"busy"_s);
  // Qt shows an endless busy animation when minimum and maximum are both 0.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(width, height);
  return bar;
}

QWidget *errorCard(const QString &error, std::function<void()> retry) {
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto *t = new Text(error);
  t->setObjectName(u"errorText"_s);
  t->setWordWrap(true);
  t->setAlignment(Qt::AlignCenter);
  v->addWidget(t);
  if (retry) {
    QPushButton *again = oBtn(u"إعادة المحاولة"_s, std::move(retry), {.primary = true});
    again->setObjectName(u"retry"_s);
    v->addWidget(again, 0, Qt::AlignHCenter);
  }
  return oCard(box);
}

} // namespace outlet_parts
