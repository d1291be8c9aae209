#pragma once

#include "core/ui/form_dialog.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QComboBox;
class QLineEdit;

// The folio's charge form on its own, for the room board's "add service or
// meal": category, amount and note, written on the stay's folio.
class FolioChargeDialog : public FormDialog {
  Q_OBJECT
public:
  FolioChargeDialog(QString providerId, QString stayId, QString roomNo,
                    std::function<void()> onChanged, QWidget *parent = nullptr);

  QCoro::Task<void> submit();
  QString error() const;

protected:
  void confirm() override;

private:
  QString pid_;
  QString stayId_;
  std::function<void()> onChanged_;
  bool busy_ = false;
  QComboBox *category_ = nullptr;
  QLineEdit *amount_ = nullptr;
  QLineEdit *note_ = nullptr;
};
