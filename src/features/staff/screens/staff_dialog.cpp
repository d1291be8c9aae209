/*
 * Builds a right-to-left dialog whose scrollable body is thrown away and made anew by a builder
 * function that the caller hands to setBuild. Values therefore live with the caller: handlers
 * change them and ask for rebuild(), and the builder reads them back into new widgets. ask() waits
 * for the answer as a coroutine, and the static helpers make the labels, fields and button row
 * that builders put in.
 */
#include "features/staff/screens/staff_dialog.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

StaffDialog::StaffDialog(QWidget *parent, const QString &title, int width) : QDialog(parent) {
  // The dialog deletes itself once closed, so code that awaited ask() must take its answer from
  // its own variables and not from the dialog.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(title);
  setLayoutDirection(Qt::RightToLeft);
  setObjectName(u"staffDialog"_s);
  HsStyle::sheet(this, HsStyle::withPalette(
                           u"QDialog{background:white;}"
                           u"QLabel#dialogTitle{font-size:13pt;font-weight:700;color:$ink;}"
                           u"QLineEdit,QComboBox{border:1px solid $line;border-radius:8px;"
                           u"padding:7px;background:white;}"_s));
  setFixedWidth(width);
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer_->addWidget(scroll_);
}

void StaffDialog::setBuild(Build build) {
  build_ = std::move(build);
  rebuildNow();
}

// Several calls before the event loop turns end in one redraw, as pending_ stays set until the
// timer fires. The dialog is the timer's context, so nothing runs if it is destroyed first.
void StaffDialog::rebuild() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    rebuildNow();
  });
}

void StaffDialog::rebuildNow() {
  if (inner_) {
    inner_->hide();
    inner_->deleteLater();
  }
  auto *inner = new QWidget;
  inner->setObjectName(u"dialogBody"_s);
  inner->setStyleSheet(u"QWidget#dialogBody{background:white;}"_s);
  auto *col = new QVBoxLayout(inner);
  col->setContentsMargins(20, 18, 20, 16);
  col->setSpacing(10);
  if (build_) build_(col);
  // QScrollArea::setWidget would delete the old body at once; taking it out first leaves it to
  // deleteLater, so a handler still running in one of its widgets can finish. It also unparents
  // the old body, so findChild on the dialog no longer meets its labels.
  scroll_->takeWidget();
  scroll_->setWidget(inner);
  inner_ = inner;
  // The dialog grows with its body up to most of the screen, then scrolls.
  scroll_->setMinimumHeight(std::min(inner->sizeHint().height(), 620));
}

QCoro::Task<int> StaffDialog::ask() {
  co_return co_await Dialogs::await(this);
}

QLabel *StaffDialog::title(const QString &text) {
  auto *l = new QLabel(text);
  l->setObjectName(u"dialogTitle"_s);
  l->setWordWrap(true);
  return l;
}

QLabel *StaffDialog::grey(const QString &text) {
  auto *l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(u"color:%1;"_s.arg(HsC::muted.name()));
  return l;
}

QLabel *StaffDialog::red(const QString &text, const QString &name) {
  auto *l = new QLabel(text);
  // Callers that look the label up later pass their own name, such as the wizard's "error:phone".
  l->setObjectName(name.isEmpty() ? u"error"_s : name);
  l->setWordWrap(true);
  HsStyle::sheet(l, u"color:%1;font-weight:700;font-size:9pt;margin:2px 0;"_s.arg(HsC::red.name()));
  return l;
}

QLineEdit *StaffDialog::line(QVBoxLayout *body, const QString &label, const QString &value,
                             const QString &name) {
  auto *l = new QLabel(label);
  l->setStyleSheet(u"color:%1;"_s.arg(HsC::muted.name()));
  body->addWidget(l);
  auto *e = new QLineEdit(value);
  e->setObjectName(name);
  e->setLayoutDirection(Qt::LeftToRight);
  body->addWidget(e);
  return e;
}

void StaffDialog::buttons(QVBoxLayout *body, QDialog *dialog, const QString &cancel,
                          const QString &main, std::function<void()> onMain, QWidget *extra) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  if (extra) row->addWidget(extra);
  // An empty cancel text leaves the button out, as on the wizard's second step.
  if (!cancel.isEmpty()) {
    auto *c = HsStyle::button(cancel, HsStyle::Button::Text, dialog);
    c->setObjectName(u"cancel"_s);
    QObject::connect(c, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(c);
  }
  auto *ok = HsStyle::button(main, HsStyle::Button::Primary, dialog);
  ok->setObjectName(u"main"_s);
  QObject::connect(ok, &QPushButton::clicked, dialog, [onMain] { onMain(); });
  row->addWidget(ok);
  body->addSpacing(4);
  body->addLayout(row);
}
