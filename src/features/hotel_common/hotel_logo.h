#pragma once

#include <QPixmap>
#include <QWidget>

// The hotel's logo as a square tile, or the first letter of its name on the
// house blue when there is no logo. Follows the logo as it changes.
class HotelLogo : public QWidget {
  Q_OBJECT
public:
  HotelLogo(const QString &hotelName, int size, int radius, bool border, QWidget *parent = nullptr);

  // The letter shown when there is no logo: the first character of the trimmed
  // name, or "؟" for an empty one.
  static QString initialOf(const QString &hotelName);
  bool showsLogo() const { return !logo_.isNull(); }

  QSize sizeHint() const override { return QSize(size_, size_); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void reload();

  QString name_;
  int size_;
  int radius_;
  bool border_;
  QPixmap logo_;
};
