#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The version and update status card of the settings section.
class VelVersionCard : public QWidget {
  Q_OBJECT
public:
  explicit VelVersionCard(QWidget *parent = nullptr);

private:
  void rebuild();

  QLabel *status_ = nullptr;
  QPushButton *updateNow_ = nullptr;
  QPushButton *checkBtn_ = nullptr;
};
