#pragma once

#include "features/marketplace/hotel_platform_contract_service.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

// The hotel's commission contract with the marketplace: its state, the
// contract card with the owner's decision, the documents asked for after the
// first booking, the clauses, notes and history. Everything is read and
// written on the backend; onChanged follows every decision and submission.
class HotelPlatformContractScreen : public QWidget {
  Q_OBJECT
public:
  HotelPlatformContractScreen(QString pid, QString hotelName, std::function<void()> onChanged = {},
                              QWidget *parent = nullptr);

  QCoro::Task<void> load();
  QCoro::Task<void> respond(QString decision);
  QCoro::Task<void> submitDocs();
  // Takes a file for a required document (checked by its bytes and size).
  void pick(const QString &label);
  void setPicked(const QString &label, const QString &name, const QByteArray &bytes);
  void setRejectMode(bool on);
  void setReason(const QString &reason) { reason_ = reason; }

  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const QJsonObject &contract() const { return c_; }
  std::optional<QString> error() const { return error_; }
  // The progress of the last submission (what a retry will not send again).
  const HotelPlatformContractService::Progress &progress() const { return *progress_; }

  // Texts of the page.
  static QString rate(const QJsonValue &v);
  static QString day(const QJsonValue &v);

private:
  void redraw();
  void toast(const QString &text);
  QWidget *content();
  QWidget *banner();
  QWidget *contractCard();
  QWidget *docsCard();
  QWidget *clausesCard();
  QWidget *notesCard();
  QWidget *historyCard();

  bool flag(const char *key) const;
  bool pending() const;
  bool accepted() const;
  bool rejected() const;
  bool revised() const;
  bool docsRequested() const;
  bool docsSubmitted() const;
  bool owner() const;
  bool mayDecide() const;
  QStringList sentLabels() const;

  QString pid_;
  QString hotelName_;
  std::function<void()> onChanged_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<QString> error_;
  QJsonObject c_;
  QList<HotelPlatformContractService::Pick> picks_;
  std::shared_ptr<HotelPlatformContractService::Progress> progress_;
  bool rejectMode_ = false;
  QString reason_;
  QScrollArea *scroll_;
};
