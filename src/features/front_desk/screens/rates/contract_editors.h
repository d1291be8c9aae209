#pragma once

#include "core/ui/form_dialog.h"
#include "features/rates/hotel_contracts_service.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

class DatePickButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The editor of a company and its contract. Refusals keep it open with what
// was typed. Stored fixed prices of room types it does not show are kept.
class CompanyEditor : public FormDialog {
  Q_OBJECT
public:
  // listPrices: the desk's base price per room-type name, the fixed-price fields.
  CompanyEditor(std::optional<HotelCompany> company, QMap<QString, int> listPrices,
                const QDate &today, QWidget *parent);

  bool isNew() const { return !original_; }
  QString problemOfForm() const;
  HotelCompany company() const;

protected:
  // A refusal shows the field it is about.
  void confirm() override;

private:
  // The first problem of the typed values and its field.
  std::pair<QString, QWidget *> firstProblem() const;
  void showType();
  void showNoEnd();

  std::optional<HotelCompany> original_;
  QMap<QString, int> listPrices_;
  QLineEdit *name_;
  QLineEdit *phone_;
  QLineEdit *contact_;
  QComboBox *type_;
  QLineEdit *percent_;
  QWidget *percentField_;
  QWidget *fixedBox_;
  QMap<QString, QLineEdit *> fixed_; // by room-type name
  QLineEdit *limit_;
  QLineEdit *payDays_;
  DatePickButton *from_;
  DatePickButton *to_;
  QPushButton *noEnd_;
  QLineEdit *notes_;
  QCheckBox *active_;
};

class CategoryEditor : public FormDialog {
  Q_OBJECT
public:
  CategoryEditor(std::optional<GuestCategory> category, QWidget *parent);

  bool isNew() const { return !original_; }
  QString problemOfForm() const;
  GuestCategory category() const;

protected:
  void confirm() override;

private:
  std::pair<QString, QWidget *> firstProblem() const;
  std::optional<GuestCategory> original_;
  QLineEdit *name_;
  QLineEdit *percent_;
  QLineEdit *note_;
  QCheckBox *active_;
};
