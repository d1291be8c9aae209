#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QNetworkReply;

// A picture from a web link in a fixed box, cropped to fill with rounded
// corners; a tinted box with a symbol stands in while there is no link, while
// it loads and when it cannot be loaded.
class NetImage : public QWidget {
  Q_OBJECT
public:
  enum class State { Empty, Loading, Shown, Failed };

  NetImage(const QString &link, QSize size, QWidget *parent = nullptr);
  ~NetImage() override;

  State state() const { return state_; }
  // The symbol and the tint of the stand-in box (a bed, a missing picture).
  void setPlaceholder(const QString &symbol, const QColor &tint);
  void setRadius(int radius);
  // Shown in grey tones.
  void setGrey(bool grey);

signals:
  void stateChanged(NetImage::State state);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void setState(State state);

  State state_ = State::Empty;
  QPixmap pixmap_;
  QString symbol_ = QStringLiteral("🖼");
  QColor tint_;
  int radius_ = 8;
  bool grey_ = false;
  QPointer<QNetworkReply> reply_;
};
