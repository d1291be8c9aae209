#pragma once

#include "features/rates/hotel_direct_service.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class BusyRunner;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The hotel's channel manager: the four outside channels with the state of
// their calendar (iCal) sync, the links of each room type at a channel, a
// "sync now" and the sync log. Dates only travel; imports are the backend's
// work. Only whoever canEdit sees it; the others get a notice and nothing is
// fetched.
class HotelChannelsScreen : public QWidget {
  Q_OBJECT
public:
  HotelChannelsScreen(QString pid, bool canEdit, bool embedded, std::function<void()> onBack,
                      QWidget *parent = nullptr);

  // The channels in their fixed order: code and display name.
  static const QList<std::pair<QString, QString>> &channels();
  static QString channelName(const QString &code);
  // A channel's calendar state as its card shows it: text and colour.
  static std::pair<QString, QColor> icalState(const QList<IcalFeed> &feeds, const QString &code,
                                              const QDateTime &now);

  // What "sync now" says once the feeds are read again: done, or which
  // channel and room type imports failed (every set-up feed reports its last
  // import).
  static QString syncOutcome(const QList<IcalFeed> &feeds);

  // Reloads the feeds, the log and the channel data, then refills the fields.
  QCoro::Task<void> load();

  bool loading() const { return loading_; }
  bool busy() const;
  QString errorText() const { return error_; }
  QString tab() const { return tab_; }
  QString channel() const { return channel_; }
  void setTab(const QString &key);
  void setChannel(const QString &code);

private:
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString message);
  QCoro::Task<void> syncNow();
  void redraw();
  QWidget *channelsTab();
  QWidget *channelCard(const QString &code, const QString &name);
  QWidget *roomsTab();
  QWidget *feedCard(const IcalFeed &feed);
  QWidget *logTab();
  QPushButton *guarded(QPushButton *button);
  QLineEdit *fieldFor(QHash<QString, QPointer<QLineEdit>> &fields, const QString &key,
                      const QString &name);

  QString pid_;
  bool canEdit_;
  bool embedded_;
  QString tab_ = QStringLiteral("ch");
  QString channel_ = QStringLiteral("booking");
  bool loading_ = true;
  QString error_;
  QList<IcalFeed> feeds_;
  QList<IcalLog> log_;
  ChannelsData data_;

  BusyRunner *runner_;
  QVBoxLayout *body_;
  QPointer<QWidget> shown_;
  QList<QPointer<QPushButton>> guarded_;
  // The fields outlive each drawing (what was typed stays until a load).
  QWidget *keep_;
  QHash<QString, QPointer<QLineEdit>> urls_, roomIds_, rateIds_, hotelIds_;
};
