/*
 * Keeps the written text in data_ and derives the shown text from it on each change of data,
 * eliding, size (when elided) or hotel profile.
 */
#include "features/hotel_common/text.h"

#include "features/hotel_common/hotel_labels.h"
#include "features/hotel_common/hotel_profile.h"

#include <QFontMetrics>

Text::Text(QString data, QWidget *parent) : QLabel(parent), data_(std::move(data)) {
  setTextFormat(Qt::PlainText);
  connect(&HotelProfile::notifier(), &HotelProfileNotifier::changed, this, &Text::rebuild);
  rebuild();
}

void Text::setData(const QString &data) {
  data_ = data;
  rebuild();
}

void Text::setElided(bool elided) {
  elided_ = elided;
  if (elided) {
    setWordWrap(false);
    // The label may be narrower than its text; the ellipsis shows what is cut.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
  }
  rebuild();
}

void Text::resizeEvent(QResizeEvent *event) {
  QLabel::resizeEvent(event);
  if (elided_) rebuild();
}

void Text::rebuild() {
  QString shown = HotelLabels::current().tr(data_);
  // Cut from the full relabelled text, not from what is on display, so widening the label brings
  // words back.
  if (elided_) shown = fontMetrics().elidedText(shown, Qt::ElideRight, contentsRect().width());
  // Skipping an equal text spares a needless relayout on resize.
  if (text() != shown) setText(shown);
}
