#pragma once

#include "platform/qr/qr_code.h"

#include <QWidget>

// Paints a QR code, black on white with a quiet margin, scaled to the widget.
class QrCodeView : public QWidget {
  Q_OBJECT
public:
  explicit QrCodeView(const QString &text, int side = 150, QWidget *parent = nullptr);
  const QrCode &code() const { return code_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QrCode code_;
};
