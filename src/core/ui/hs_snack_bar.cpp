/*
 * Shows messages over the bottom of a window, one at a time. Each window has one HsSnackHost as a
 * direct child, created on the first message, which holds the waiting bars, the current bar and
 * its timer. Bars enter through enqueue() and leave through dismiss(), whether their time ran out
 * or someone closed them, and dismiss() brings up the next.
 */
#include "core/ui/hs_snack_bar.h"

#include "core/ui/hs_style.h"
#include "core/ui/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QList>
#include <QTimer>

namespace {
constexpr int kFloatingMargin = 15;
constexpr int kFloatingBottom = 12;
constexpr int kFloatingMaxWidth = 640;
const QString kHostName = QStringLiteral("hsSnackHost");
} // namespace

// The one message overlay of a window: keeps the queue and places the bar
// shown now over the bottom of the window, following its size.
class HsSnackHost : public QObject {
public:
  static HsSnackHost *of(QWidget *window, bool create) {
    // The class declares no meta-object of its own, so the lookup by type matches any QObject
    // child; the name is what picks out the host.
    auto *host = window->findChild<HsSnackHost *>(kHostName, Qt::FindDirectChildrenOnly);
    if (!host && create) host = new HsSnackHost(window);
    return host;
  }

  HsSnackBar *current() const { return current_; }

  HsSnackBar *enqueue(const QString &text, bool floating, int durationMs) {
    auto *bar = new HsSnackBar(text, floating, durationMs, window_);
    // Hidden explicitly, so that showing the window does not bring up a waiting bar with its other
    // children.
    bar->hide();
    queue_.append(bar);
    if (!current_) showNext();
    return bar;
  }

  void hideCurrent() {
    if (current_) dismiss(current_);
  }

  void dismiss(HsSnackBar *bar) {
    if (bar == current_) {
      timer_.stop();
      // Cleared before the signal, so that a slot that queues a new message finds the place free
      // and has it shown at once; the check at the end then leaves that bar alone.
      current_ = nullptr;
    } else {
      queue_.removeAll(bar);
    }
    emit bar->dismissed();
    // Deletion is deferred because the call may come from the bar's own dismiss().
    bar->deleteLater();
    if (!current_) showNext();
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == window_ && event->type() == QEvent::Resize) place();
    // The resize is only observed; the window still has to handle it.
    return false;
  }

private:
  explicit HsSnackHost(QWidget *window) : QObject(window), window_(window) {
    setObjectName(kHostName);
    window->installEventFilter(this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { hideCurrent(); });
  }

  void showNext() {
    // A bar deleted while it waited has become a null entry, and the loop passes over it.
    while (!queue_.isEmpty() && !current_)
      current_ = queue_.takeFirst();
    if (!current_) return;
    place();
    current_->show();
    current_->raise();
    timer_.start(current_->durationMs());
  }

  void place() {
    if (!current_) return;
    const QRect area = window_->rect();
    const int h = current_->heightForWidth(area.width());
    if (current_->floating()) {
      const int w = qMin(area.width() - 2 * kFloatingMargin, kFloatingMaxWidth);
      // In a window 1000 by 800 the bar is 640 wide and starts at 499 - 320 = 179. If it is 44
      // high, its top is 799 - 12 - 44 + 1 = 744, which leaves 12 pixels below it.
      const int bh = qMax(current_->sizeHint().height(), current_->heightForWidth(w));
      current_->setGeometry(area.center().x() - w / 2, area.bottom() - kFloatingBottom - bh + 1, w,
                            bh);
    } else {
      const int bh = qMax(current_->sizeHint().height(), h);
      current_->setGeometry(0, area.bottom() - bh + 1, area.width(), bh);
    }
  }

  QWidget *window_;
  // The bars are children of the window and can be deleted without the host, hence the guarded
  // pointers here and in the queue.
  QPointer<HsSnackBar> current_;
  QList<QPointer<HsSnackBar>> queue_;
  QTimer timer_;
};

HsSnackBar::HsSnackBar(const QString &text, bool floating, int durationMs, QWidget *window)
    : QFrame(window), text_(new Text(text, this)), floating_(floating), durationMs_(durationMs) {
  setObjectName(QStringLiteral("hsSnackBar"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#hsSnackBar { background: #323946; border-radius: %1px; }")
                    .arg(floating ? 8 : 0));
  text_->setWordWrap(true);
  QFont f = text_->font();
  f.setPixelSize(14);
  text_->setFont(f);
  QPalette p = text_->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  text_->setPalette(p);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->addWidget(text_);
}

QString HsSnackBar::text() const {
  return text_->data();
}

void HsSnackBar::dismiss() {
  if (auto *host = HsSnackHost::of(parentWidget(), false)) host->dismiss(this);
}

namespace hs {

void toast(QWidget *screen, const QString &text, int durationMs) {
  if (!screen) return;
  auto *host = HsSnackHost::of(screen->window(), true);
  // If others are waiting, this brings up the next of them, and the new message joins the end of
  // the queue.
  host->hideCurrent();
  host->enqueue(text, true, durationMs);
}

// Does not cut short the bar shown now. The result turns null once the bar is deleted, so the
// caller may keep it.
QPointer<HsSnackBar> toastPlain(QWidget *screen, const QString &text, int durationMs) {
  if (!screen) return nullptr;
  return HsSnackHost::of(screen->window(), true)->enqueue(text, false, durationMs);
}

HsSnackBar *currentSnackBar(QWidget *screen) {
  if (!screen) return nullptr;
  auto *host = HsSnackHost::of(screen->window(), false);
  return host ? host->current() : nullptr;
}

} // namespace hs
