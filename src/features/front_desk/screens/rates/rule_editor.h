#pragma once

#include "core/ui/form_dialog.h"
#include "features/rates/hotel_pricing_service.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class DatePickButton;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The editor of one price rule. It checks what was typed before it lets the
// save run and stays open with it on a refusal; an existing rule can also be
// deleted from here.
class RuleEditor : public FormDialog {
  Q_OBJECT
public:
  // types: the loaded room types as (id, name); today: the first day a new rule covers.
  RuleEditor(std::optional<PriceRule> rule, QList<std::pair<QString, QString>> types,
             const QDate &today, QWidget *parent);

  bool isNew() const { return !original_; }
  bool deleteAsked() const { return deleteAsked_; }
  // The refusal of the typed values, or the empty text when they can be saved.
  QString problemOfForm() const;
  // The rule as typed; call once problemOfForm() is empty.
  PriceRule rule() const;

protected:
  // A refusal shows the field it is about.
  void confirm() override;

private:
  // The first problem of the typed values and its field.
  std::pair<QString, QWidget *> firstProblem() const;
  void relabelValue();

  std::optional<PriceRule> original_;
  QLineEdit *name_;
  DatePickButton *from_;
  DatePickButton *to_;
  QComboBox *days_;
  QComboBox *type_;
  QComboBox *kind_;
  QLineEdit *value_;
  QWidget *valueField_ = nullptr;
  QLineEdit *priority_;
  QCheckBox *active_;
  bool deleteAsked_ = false;
};
