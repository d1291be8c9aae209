#pragma once

#include <QFrame>
#include <QPointer>

class Text;

// A short message at the bottom of the window. Bars of one window are shown one
// at a time, in the order they were asked for, each for its duration.
class HsSnackBar : public QFrame {
  Q_OBJECT
public:
  static constexpr int kDefaultMs = 4000;

  // The text as written (shown in the hotel's words).
  QString text() const;
  bool floating() const { return floating_; }
  int durationMs() const { return durationMs_; }
  // Takes the bar away now; the next waiting bar follows.
  void dismiss();

signals:
  void dismissed();

private:
  friend class HsSnackHost;
  HsSnackBar(const QString &text, bool floating, int durationMs, QWidget *window);

  Text *text_;
  bool floating_;
  int durationMs_;
};

namespace hs {

// Floating form: hides the bar shown now, then shows the text floating above
// the bottom edge. Nothing happens when the screen is gone.
void toast(QWidget *screen, const QString &text, int durationMs = HsSnackBar::kDefaultMs);

// Plain form: a full-width bar at the bottom edge, shown after the one shown
// now. Gives the new bar (null when the screen is gone).
QPointer<HsSnackBar> toastPlain(QWidget *screen, const QString &text,
                                int durationMs = HsSnackBar::kDefaultMs);

// The bar shown now on the screen's window, or null.
HsSnackBar *currentSnackBar(QWidget *screen);

} // namespace hs
