#pragma once

#include "features/rates/hotel_contracts_service.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class BusyRunner;
class FormDialog;
class QVBoxLayout;

// The hotel's companies and agencies with their contracts and debts, and its
// guest categories; both are edited here and switched off, never deleted.
class HotelContractsScreen : public QWidget {
  Q_OBJECT
public:
  explicit HotelContractsScreen(QString providerId, QWidget *parent = nullptr);

  QCoro::Task<void> load();
  QCoro::Task<void> editCompany(std::optional<HotelCompany> company);
  QCoro::Task<void> editCategory(std::optional<GuestCategory> category);

  bool loading() const { return loading_; }
  bool busy() const;
  QString tab() const { return tab_; }
  void setTab(const QString &tab);
  const QList<HotelCompany> &companies() const { return companies_; }
  const QList<GuestCategory> &categories() const { return categories_; }

  // The status pill of a company at the moment: its text and colour.
  static std::pair<QString, QColor> status(const HotelCompany &company, const QDateTime &now);
  // "خصم 15%", the fixed prices by room type, or "بلا خصم".
  static QString terms(const HotelCompany &company);

private:
  void rebuild();
  QWidget *list(const QString &explanation, const QString &addLabel, const QString &addName,
                std::function<void()> add, const QList<QWidget *> &cards);
  QWidget *companyCard(const HotelCompany &company);
  QWidget *categoryCard(const GuestCategory &category);
  // Waits for the editor; once it saved, reloads and says the message.
  QCoro::Task<void> askThenReload(FormDialog *dialog, QString message);

  QString providerId_;
  BusyRunner *runner_;
  QVBoxLayout *body_;
  QPointer<QWidget> content_;
  QString tab_ = QStringLiteral("companies");
  bool loading_ = true;
  QList<HotelCompany> companies_;
  QList<GuestCategory> categories_;
  QHash<QString, double> debts_; // by company id
};
