#pragma once

#include "features/rates/hotel_direct_service.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class BusyRunner;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The hotel's direct-booking page: the requests guests send from it (answered
// here, whoever may open the screen) and the page's settings (changed only by
// whoever canEdit). Everything comes from the backend: the screen works online.
class HotelDirectScreen : public QWidget {
  Q_OBJECT
public:
  HotelDirectScreen(QString pid, bool canEdit, bool embedded, std::function<void()> onBack,
                    QWidget *parent = nullptr);

  // Reloads the requests, then the settings, and refills the page's fields.
  QCoro::Task<void> load();
  // The page tab's "حفظ".
  QCoro::Task<void> save();

  bool loading() const { return loading_; }
  bool busy() const;
  QString errorText() const { return error_; }
  QString tab() const { return tab_; }
  void setTab(const QString &key);
  bool canEdit() const { return canEdit_; }

private:
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString message);
  void redraw();
  void refreshContact();
  QWidget *requestsTab();
  QWidget *requestCard(const DirectRequest &r);
  QWidget *pageTab();
  QPushButton *guarded(QPushButton *button);

  QString pid_;
  bool canEdit_;
  bool embedded_;
  QString tab_ = QStringLiteral("req");
  bool loading_ = true;
  QString error_;
  QList<DirectRequest> requests_;
  std::optional<DirectSettings> settings_;
  bool on_ = false;

  BusyRunner *runner_;
  QVBoxLayout *body_;
  QPointer<QWidget> shown_;
  QList<QPointer<QPushButton>> guarded_;
  // The page's fields live as long as the screen; each redraw places them again.
  QWidget *page_ = nullptr;
  QCheckBox *switch_;
  QLineEdit *slug_, *phone_, *address_, *notice_, *ahead_, *message_;
  QLabel *link_ = nullptr;
  QLabel *phoneErr_, *addrErr_;
};
