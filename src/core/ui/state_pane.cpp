/*
 * Swaps one widget for another in a single-column pane. Each show method prepares a widget and
 * passes it to replace, which alone changes state_ and shown_, so the two change together. The
 * constructor makes the column first and then shows the loading bar, so the pane does not start
 * out blank.
 */
#include "core/ui/state_pane.h"

#include "core/ui/card.h"
#include "core/ui/view_kit.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// A page that keeps its piece at the top, or in the middle, of the pane.
QWidget *holding(QWidget *piece, bool centred) {
  auto *page = new QWidget;
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  // Stretches above and below centre the piece; the lower one alone pushes it to the top, where an
  // empty alignment lets it fill the width.
  if (centred) col->addStretch(1);
  col->addWidget(piece, 0, centred ? Qt::AlignHCenter : Qt::Alignment());
  col->addStretch(1);
  return page;
}

} // namespace

StatePane::StatePane(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statePane"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  showLoading();
}

void StatePane::showLoading() {
  // A busy bar stands in for a spinner: it moves without a timer of ours.
  auto *bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("loading"));
  // An empty range puts QProgressBar into its busy mode.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(160, 6);
  replace(State::Loading, holding(bar, true));
}

void StatePane::showEmpty(const QString &text) {
  Card *c = vk::card({vk::note(text)});
  c->setObjectName(QStringLiteral("empty"));
  replace(State::Empty, holding(c, false));
}

void StatePane::showError(const QString &message, std::function<void()> retry,
                          const QString &title) {
  Card *c = vk::loadError(message, std::move(retry));
  // Index 0 puts the title above what the card already holds.
  if (!title.isEmpty()) c->column()->insertWidget(0, vk::heading(title));
  replace(State::Error, holding(c, false));
}

void StatePane::showContent(QWidget *content) {
  replace(State::Content, content);
}

void StatePane::replace(State state, QWidget *next) {
  state_ = state;
  // Showing the same widget again must skip the removal, or the content just asked for would be
  // deleted. shown_ is a QPointer, so a widget deleted elsewhere reads as null here.
  if (shown_ && shown_ != next) {
    shown_->setParent(nullptr);
    shown_->deleteLater();
  }
  shown_ = next;
  column_->addWidget(next);
}
