#pragma once

#include "core/ui/form_dialog.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

// One notification of the hotel, as the backend lists it.
struct HotelNotif {
  QString key;
  QString section; // "m" management, "r" reception
  QString type;
  QString title;
  QString body;
  std::optional<QDateTime> time; // local
  bool critical = false;
  bool read = false;

  static HotelNotif fromJson(const QJsonObject &json);
  bool isMgmt() const { return section == QLatin1String("m"); }
};

// The bell and its dialog hold the same records: marking one read in the
// dialog marks the bell's too.
using HotelNotifList = QList<std::shared_ptr<HotelNotif>>;

namespace HotelNotifService {
inline constexpr int kLimit = 60;
// The newest notifications; none on any failure (offline included).
QCoro::Task<std::optional<HotelNotifList>> list(QString pid);
// Records the keys as read; failures are ignored.
QCoro::Task<void> mark(QString pid, QStringList keys);
} // namespace HotelNotifService

namespace HotelNotifLook {
QString icon(const HotelNotif &n);
QColor color(const HotelNotif &n);
// "الآن", "قبل 5 دقيقة", "قبل 3 ساعة", "أمس", "قبل 4 أيام"; empty without a time.
QString ago(const std::optional<QDateTime> &time,
            const QDateTime &now = QDateTime::currentDateTime());
} // namespace HotelNotifLook

// The header's bell: unread count on a badge (red when one unread is critical),
// loaded when first shown and every minute; opens the notification dialog.
class HotelNotifBell : public QToolButton {
  Q_OBJECT
public:
  static constexpr int kReloadMs = 60000;

  explicit HotelNotifBell(QString providerId, QWidget *parent = nullptr);

  QCoro::Task<void> load();
  int unread() const;
  bool critUnread() const;
  const HotelNotifList &items() const { return items_; }
  QLabel *badge() const { return badge_; }
  QTimer *timer() const { return timer_; }
  // The dialog shown by a press, while it is open.
  class NotifDialog *dialog() const {
    return dialog_;
  }

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  QCoro::Task<void> openDialog();
  void redraw();

  QString pid_;
  HotelNotifList items_;
  QTimer *timer_;
  QLabel *badge_;
  QPointer<class NotifDialog> dialog_;
  bool started_ = false;
};

// The list of notifications by section, with marking one or all as read.
class NotifDialog : public FormDialog {
  Q_OBJECT
public:
  NotifDialog(QString providerId, HotelNotifList items, QWidget *parent = nullptr);

  QCoro::Task<void> refresh();
  void setFilter(const QString &filter);
  void markOne(const std::shared_ptr<HotelNotif> &item);
  void markAll();

  const HotelNotifList &items() const { return items_; }
  QString filter() const { return filter_; }
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  // "all", then "m" and "r" when both kinds are present.
  QStringList tabs() const;
  HotelNotifList shown() const;

private:
  void redraw();
  QWidget *itemRow(const std::shared_ptr<HotelNotif> &item, bool labels);

  QString pid_;
  HotelNotifList items_;
  QString filter_ = QStringLiteral("all");
  bool loading_ = true;
  bool failed_ = false;
  QPointer<QWidget> shown_;
};
