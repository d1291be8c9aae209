#pragma once

#include "features/front_desk/services/stay_edit_service.h"
#include "offline/row.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

// What the stay edit dialog knows when it opens: the stay and the values
// loaded for it. Nothing is read again while the dialog is open.
struct StayEditInputs {
  QString providerId;
  QString roomLabel;
  bool canOverrideFee = false;
  Row stay;
  Rows roomTypes; // active types by price
  Rows freeRooms;
  std::optional<QDate> nextConflict;
  int earlyNights = 0;
  StayEditService::CancelPolicy policy;
  double paid = 0;
  bool paidKnown = true; // false when the stay's payments could not be read
  QDate today;           // the hotel's business date
  QString currency;      // the hotel's currency symbol

  // Fixed from the stay when the dialog opens.
  QDate checkIn;
  QDate checkOut;
  int nights = 1;
  double total = 0;
  double rate = 0;
  std::optional<Row> currentType;
  double currentPrice = 0;
  bool platform = false;
  bool inHouse = false;
  QStringList modes;

  // Fills the values fixed from the stay and the loaded ones.
  void settle();
};

// The dialog's controls.
struct StayEditState {
  QString mode = QStringLiteral("extend");
  int extendCount = 1;
  int shortenCount = 1;
  QString selectedType;
  std::optional<QString> selectedRoom;
  QString feeText;
  QString reasonText;
};

struct StayPreviewRow {
  QString label;
  QString value;
  bool red = false;
};

struct StayEditPreview {
  QList<StayPreviewRow> rows;
  std::optional<QString> message; // blocks the confirm action
  double newTotal = 0;
  QString summary;
  QDate newCheckOut;
  double fee = 0;
  double refund = 0;
  Rows candidates;
  std::optional<Row> room; // the selected candidate
};

// The preview of the current mode. Selects the first candidate room when the
// selection is not one (state is updated).
StayEditPreview computeStayEdit(const StayEditInputs &in, StayEditState &state);

// 100 -> "100", 100.5 -> "100.50"; no digit grouping.
QString stayAmountText(double amount);

// Reads what the dialog needs; a failed read leaves it and the rest at their defaults.
QCoro::Task<StayEditInputs> loadStayEditInputs(QString providerId, QString roomLabel, Row stay,
                                               bool canOverrideFee);

// The modal dialog in which staff extend, shorten, move or cancel a stay.
class StayEditDialog : public QDialog {
  Q_OBJECT
public:
  StayEditDialog(StayEditInputs inputs, QWidget *parent = nullptr);

  bool changed() const { return changed_; }
  const StayEditState &state() const { return state_; }
  const StayEditPreview &preview() const { return preview_; }
  QString runError() const { return runError_; }

  // The sentence a failed apply shows for the error's text.
  static QString runErrorFor(const QString &errorText);

  // Not while an edit is being stored: its outcome decides what the caller hears.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void build();
  void refresh();
  void fitHeight();
  int actionsHeight() const;
  void setMode(const QString &mode);
  void step(int delta);
  QCoro::Task<void> apply();

  StayEditInputs in_;
  StayEditState state_;
  StayEditPreview preview_;
  bool busy_ = false;
  bool changed_ = false;
  // Set once a cancellation's refund is stored, so that trying again after a
  // later write failed does not refund twice.
  bool refundStored_ = false;
  QString runError_;

  QWidget *content_ = nullptr;
  QScrollArea *scroll_ = nullptr;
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
  QLabel *error_ = nullptr;
  QPushButton *back_ = nullptr;
  QPushButton *confirm_ = nullptr;
};

// Opens the dialog for a confirmed or in-house stay (a row of
// HotelSystemService::fetchStayDetail); true when an edit was stored.
QCoro::Task<bool> showStayEditDialog(QWidget *parent, bool canOverrideFee, QString providerId,
                                     QString roomLabel, Row stay);
