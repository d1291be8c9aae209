#include "features/treasury/treasury_tab.h"

#include "features/treasury/hotel_treasuries_screen.h"

#include <QVBoxLayout>

TreasuryTab::TreasuryTab(HotelTreasuriesScreen &screen)
    : QWidget(&screen), screen_(screen), pid_(screen.pid()), hotelName_(screen.hotelName()),
      summary_(screen.summary()), runner_(screen.runner()) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  hide();
}

void TreasuryTab::redraw() {
  if (!shown_) return;
  drop();
  body_ = build();
  column_->addWidget(body_);
}

void TreasuryTab::setShown(bool shown) {
  shown_ = shown;
  setVisible(shown);
  if (shown) {
    redraw();
  } else {
    drop();
  }
}

void TreasuryTab::drop() {
  if (!body_) return;
  // Out of the tree at once, so nothing finds it; deleted later, since the tap
  // that asked for the redraw may still run inside it.
  body_->setParent(nullptr);
  body_->deleteLater();
  body_ = nullptr;
}

bool TreasuryTab::busy() const {
  return screen_.busy();
}

void TreasuryTab::toast(const QString &text) {
  screen_.toast(text);
}

QPushButton *TreasuryTab::button(const QString &label, std::function<void()> tap,
                                 const char *look) {
  return screen_.button(label, std::move(tap), look);
}
