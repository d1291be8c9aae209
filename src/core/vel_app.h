#pragma once

#include <QPointer>
#include <QWidget>

class Navigator;
class QVBoxLayout;

// The application's frame, built once around the navigator: interface text
// scale, right-to-left direction, the update gate's layer, and a column with
// the sync bar above the pages.
class VelApp : public QWidget {
  Q_OBJECT
public:
  // Builds the frame inside the view, with firstPage as the first page.
  VelApp(QWidget *view, QWidget *firstPage);
  ~VelApp() override;

  static VelApp *instance();
  static inline const QString kTitle = QStringLiteral("منظومة زنتافو");

  // Installs the application-wide look: Arabic (Latin digits), right to left,
  // the blue theme and fonts with Arabic glyphs. Call once, before any widget.
  static void applyTheme();

  Navigator *navigator() const { return navigator_; }
  // The strip above the pages (the sync bar) — replaces any earlier one.
  void setTopBar(QWidget *bar);
  // A layer over the whole frame (the update card) that shows and hides
  // itself; null removes it.
  void setCover(QWidget *cover);
  QWidget *cover() const { return cover_; }

  // The text scale now applied.
  double textScale() const { return textScale_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void applyScale();

  Navigator *navigator_ = nullptr;
  QVBoxLayout *column_ = nullptr;
  QPointer<QWidget> topBar_;
  QPointer<QWidget> cover_;
  double textScale_ = 1.0;
  double baseFontSize_ = 10.0;
};
