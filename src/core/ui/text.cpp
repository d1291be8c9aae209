/*
 * Keeps one process-wide hook and one notifier, each created on first use. Every Text subscribes
 * to the notifier when built, and construction, new data, elision and resizing all end in
 * rebuild(), which derives the visible string afresh from data_.
 */
#include "core/ui/text.h"

#include <QFontMetrics>

namespace {
Text::Relabel &relabelHook() {
  static Text::Relabel hook;
  return hook;
}

// Tells every Text to show itself again. Lives until the process ends.
class RelabelNotifier : public QObject {
  Q_OBJECT
public:
  static RelabelNotifier &instance() {
    static auto *notifier = new RelabelNotifier;
    return *notifier;
  }
signals:
  void changed();
};
} // namespace

void Text::setRelabel(Relabel relabel) {
  relabelHook() = std::move(relabel);
}

Text::Relabel Text::relabel() {
  return relabelHook();
}

void Text::relabelAll() {
  emit RelabelNotifier::instance().changed();
}

Text::Text(QString data, QWidget *parent) : QLabel(parent), data_(std::move(data)) {
  setTextFormat(Qt::PlainText);
  connect(&RelabelNotifier::instance(), &RelabelNotifier::changed, this, &Text::rebuild);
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
  const Relabel &relabel = relabelHook();
  QString shown = relabel ? relabel(data_) : data_;
  // The cut comes after the hook, so the width is measured on the words that are really shown.
  if (elided_) shown = fontMetrics().elidedText(shown, Qt::ElideRight, contentsRect().width());
  // Setting the text only on a difference spares a new layout pass when a resize leaves the string
  // alone.
  if (text() != shown) setText(shown);
}

#include "text.moc"
