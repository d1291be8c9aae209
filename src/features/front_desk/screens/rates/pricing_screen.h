#pragma once

#include "features/rates/hotel_pricing_service.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class BusyRunner;
class HsController;
class QVBoxLayout;

// One loaded room type as the pricing page shows it.
struct PricingRoomType {
  QString id;
  QString name;
  double base = 0;
};

// One day of the price calendar.
struct PricingDay {
  QDate date;
  int offset = 0;  // days from the business date
  NightPrice night;
  qint64 shown = 0; // the price rounded, halves away from zero
  QString note;     // the rule, "أساسي" or the ladder's increase
  int tone = 0;     // 1 above the base, -1 below it, 0 about equal
};

// The hotel's price rules, a month of resulting night prices for one room
// type, and the occupancy ladder (changed by the owner only). Each load also
// replaces the front desk's cached rules and policy.
class HotelPricingScreen : public QWidget {
  Q_OBJECT
public:
  HotelPricingScreen(QString providerId, HsController *controller, bool owner,
                     QWidget *parent = nullptr);

  QCoro::Task<void> load();
  // The ladder form checked and saved; refusals say why and save nothing.
  QCoro::Task<void> saveDyn();
  // Opens the rule editor (none: a new rule) and runs what it answers.
  QCoro::Task<void> editRule(std::optional<PriceRule> rule);

  bool loading() const { return loading_; }
  bool busy() const;
  QString tab() const { return tab_; }
  void setTab(const QString &tab);
  QDate month() const { return month_; }
  void setMonth(const QDate &firstDay);
  void chooseType(const QString &id);
  const QList<PriceRule> &rules() const { return rules_; }
  const DynPolicy &policy() const { return policy_; }
  // The days of the shown month for the shown room type.
  QList<PricingDay> monthDays() const;
  std::optional<PricingRoomType> shownType() const;

private:
  void rebuild();
  QWidget *rulesTab();
  QWidget *ruleCard(const PriceRule &rule);
  QWidget *calTab();
  QWidget *dynTab();
  void fillDynForm();

  QString providerId_;
  QPointer<HsController> controller_;
  bool owner_;
  BusyRunner *runner_;
  QVBoxLayout *body_;
  QPointer<QWidget> content_;

  QString tab_ = QStringLiteral("rules");
  bool loading_ = true;
  QList<PriceRule> rules_;
  DynPolicy policy_;
  QList<PricingRoomType> types_;
  std::optional<QString> chosenType_;
  QDate month_;
  // The ladder form as typed.
  bool dynOn_ = false;
  QStringList dynOcc_, dynUp_;
  QString dynFloor_, dynCeil_;
};
