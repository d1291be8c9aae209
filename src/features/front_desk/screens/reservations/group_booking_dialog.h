#pragma once

#include "core/ui/form_dialog.h"
#include "features/front_desk/screens/reservations/res_form_kit.h"
#include "features/rates/hotel_contracts_service.h"

#include <QList>
#include <QMap>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class HotelSystemScreen;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Several rooms of one or more room types for a delegation or a company,
// under one leader: a booking group and one confirmed stay per room.
// Saving waits for the write with both actions off; a failed write keeps
// the dialog open with what was typed and says why.
class GroupBookingDialog : public FormDialog {
  Q_OBJECT
public:
  GroupBookingDialog(HotelSystemScreen *host, QList<HotelCompany> companies,
                     QList<GuestCategory> categories);

  void setCount(const QString &type, int count);
  int count(const QString &type) const { return counts_.value(type); }
  void setCompany(const std::optional<QString> &id);
  void setCategory(const std::optional<QString> &id);
  void setArrival(int days);
  void setNights(int nights);
  void setBillMode(const QString &mode);
  QString error() const { return error_; }
  bool busy() const { return busy_; }
  // Room-type names asked for beyond the hotel's rooms of that type.
  QStringList over() const;
  // One room's price for every type, at the current choices.
  QMap<QString, StayPrice> prices() const;

  QCoro::Task<void> save();

protected:
  void confirm() override;

private:
  void build();
  void refresh();
  std::optional<HotelCompany> companyOf(const std::optional<QString> &id) const;
  std::optional<GuestCategory> catOf(const std::optional<QString> &id) const;

  QPointer<HotelSystemScreen> host_;
  QList<HotelCompany> companies_;
  QList<GuestCategory> categories_;
  QStringList types_;
  QMap<QString, int> counts_;
  std::optional<QString> company_;
  std::optional<QString> category_;
  QString billMode_ = QStringLiteral("single");
  int arrival_ = 0;
  int nights_ = 1;
  QString error_;
  bool busy_ = false;

  resf::Field groupName_, leader_, phone_, doc_;
  QComboBox *arrivalBox_ = nullptr;
  QComboBox *nightsBox_ = nullptr;
  QComboBox *companyBox_ = nullptr;
  QComboBox *categoryBox_ = nullptr;
  QVBoxLayout *typeRows_ = nullptr;
  QLabel *overLine_ = nullptr;
  QLabel *sum1_ = nullptr;
  QLabel *sum2_ = nullptr;
  QLabel *sum3_ = nullptr;
};

// Opens the dialog (after reading the active companies and categories) and
// completes when it closes.
QCoro::Task<void> hsNewGroup(QPointer<HotelSystemScreen> host);
