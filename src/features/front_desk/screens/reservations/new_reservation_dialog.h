#pragma once

#include "core/ui/form_dialog.h"
#include "features/front_desk/screens/reservations/res_form_kit.h"
#include "features/rates/hotel_contracts_service.h"
#include "features/reports/hotel_reports_service.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class HotelPayPicker;
class HotelSystemScreen;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The walk-in and telephone booking of one room type for a named guest and
// the companions who share the room. Saving waits for the write: the dialog
// closes only once the booking is stored, and otherwise keeps what was typed
// and shows why.
class NewReservationDialog : public FormDialog {
  Q_OBJECT
public:
  NewReservationDialog(HotelSystemScreen *host, QList<HotelCompany> companies,
                       QList<GuestCategory> categories);

  // The current choices' price.
  StayPrice priceNow() const;
  QString generalError() const { return generalError_; }
  bool busy() const { return busy_; }

  // The form's choices (tests and the form's own controls set them).
  void setType(const QString &type);
  void setGuests(int guests);
  void setCompany(const std::optional<QString> &id);
  void setCategory(const std::optional<QString> &id);
  void setArrival(int days);
  void setNights(int nights);
  void setTiming(const QString &timing);
  void setMethod(const QString &key);
  void setAgency(const std::optional<QString> &id);

  QCoro::Task<void> save();

protected:
  void confirm() override;

private:
  struct Companion {
    resf::Field name;
    resf::Field doc;
  };

  void build();
  void refresh();
  void syncComp();
  void rebuildGuests();
  void rebuildPayment();
  std::optional<HotelCompany> companyOf(const std::optional<QString> &id) const;
  std::optional<GuestCategory> catOf(const std::optional<QString> &id) const;
  bool validate();
  QCoro::Task<void> loadAgencies();

  QPointer<HotelSystemScreen> host_;
  QList<HotelCompany> companies_;
  QList<GuestCategory> categories_;
  QList<HotelAgency> agencies_;

  QString type_;
  int guests_ = 1;
  std::optional<QString> company_;
  std::optional<QString> category_;
  int arrival_ = 0;
  int nights_ = 1;
  QString timing_ = QStringLiteral("later");
  std::optional<QString> method_;
  std::optional<QString> agency_;
  QString generalError_;
  bool busy_ = false;
  bool agenciesLoading_ = false;

  resf::Field name_, phone_, docNumber_, deposit_;
  QComboBox *docType_ = nullptr;
  QComboBox *typeBox_ = nullptr;
  QComboBox *arrivalBox_ = nullptr;
  QComboBox *nightsBox_ = nullptr;
  QComboBox *companyBox_ = nullptr;
  QComboBox *categoryBox_ = nullptr;
  QLabel *price1_ = nullptr;
  QLabel *price2_ = nullptr;
  QLabel *price3_ = nullptr;
  QLabel *capacity_ = nullptr;
  QHBoxLayout *guestChips_ = nullptr;
  QWidget *companionsBox_ = nullptr;
  QList<Companion> companions_;
  QList<QPushButton *> timingChips_;
  QWidget *payBox_ = nullptr;
  HotelPayPicker *picker_ = nullptr;
  QWidget *agencyBox_ = nullptr;
};

// Opens the dialog with an empty form (after reading the active companies
// and categories) and completes when it closes. Without room types it only
// says so.
QCoro::Task<void> hsNewReservation(QPointer<HotelSystemScreen> host);
