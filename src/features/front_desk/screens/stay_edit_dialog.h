#pragma once

#include "features/stays/stay_edit_service.h"
#include "core/ui/form_dialog.h"
#include "offline/row.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QButtonGroup;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
struct PageContext;

// StayEditService::load on the hotel's business date.
QCoro::Task<StayEditInputs> loadStayEditInputs(QString providerId, QString roomLabel, Row stay,
                                               bool canOverrideFee);

// The modal dialog in which staff extend, shorten, move or cancel a stay. A
// failed write keeps it open with the reason.
class StayEditDialog : public FormDialog {
  Q_OBJECT
public:
  StayEditDialog(StayEditInputs inputs, QWidget *parent = nullptr);

  // The dialog as the page "stay.edit" that other areas open by id. Its
  // arguments: "stay" (a row of HotelSystemService::fetchStayDetail),
  // "roomLabel", "canOverrideFee" and "mode". Null for a stay that is neither
  // confirmed nor in house. It shows once its inputs are read; its result is
  // Accepted when an edit was stored.
  static StayEditDialog *asPage(const PageContext &ctx, QWidget *parent);

  bool changed() const { return changed_; }
  const StayEditState &state() const { return state_; }
  const StayEditPreview &preview() const { return preview_; }
  QString runError() const { return runError_; }
  // Opens on that change ("room"...) when the stay offers it.
  void startIn(const QString &mode) {
    if (in_.modes.contains(mode)) setMode(mode);
  }

protected:
  // A page still reading its inputs shows once they are read.
  void setVisible(bool visible) override;

private:
  StayEditDialog(const QString &roomLabel, QWidget *parent);
  QCoro::Task<void> loadAsPage(QString providerId, QString roomLabel, Row stay, bool canOverrideFee,
                               QString mode);
  void build();
  void refresh();
  void setMode(const QString &mode);
  void step(int delta);
  QCoro::Task<void> apply();

  StayEditInputs in_;
  StayEditState state_;
  StayEditPreview preview_;
  bool changed_ = false;
  bool loaded_ = true;
  bool showWhenLoaded_ = false;
  // Set once a cancellation's refund is stored, so that trying again after a
  // later write failed does not refund twice.
  bool refundStored_ = false;
  QString runError_;

  QButtonGroup *chips_ = nullptr;
  QWidget *countRow_ = nullptr;
  QLabel *countLabel_ = nullptr;
  QLabel *countValue_ = nullptr;
  QPushButton *minus_ = nullptr;
  QPushButton *plus_ = nullptr;
  QWidget *roomBox_ = nullptr;
  QComboBox *typeCombo_ = nullptr;
  QComboBox *roomCombo_ = nullptr;
  QWidget *cancelBox_ = nullptr;
  QWidget *feeBox_ = nullptr;
  QLineEdit *feeEdit_ = nullptr;
  QLineEdit *reasonEdit_ = nullptr;
  QFrame *previewBox_ = nullptr;
  QGridLayout *previewGrid_ = nullptr;
  QLabel *message_ = nullptr;
};

// Opens the dialog for a confirmed or in-house stay (a row of
// HotelSystemService::fetchStayDetail), on the change `mode` when given;
// true when an edit was stored.
QCoro::Task<bool> showStayEditDialog(QWidget *parent, bool canOverrideFee, QString providerId,
                                     QString roomLabel, Row stay, QString mode = {});
