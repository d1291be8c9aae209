#pragma once

#include "features/folio/activity_log_service.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

// Who did what in the hotel, read from the backend a page at a time. Every
// load carries a number; an answer to an older load is dropped, so a slow
// answer never replaces the list of the filter now chosen.
class HotelActivityScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSearchDelayMs = 500;

  HotelActivityScreen(QString pid, bool embedded, std::function<void()> onBack = {},
                      QWidget *parent = nullptr);

  QCoro::Task<void> reload();
  QCoro::Task<void> loadMore();

  // Filters as the chips, choices and search field set them.
  void setKind(const QString &kind);
  void setPeriod(const QString &period);
  void setActor(const std::optional<QString> &actor);
  void setSearch(const QString &text);

  bool loading() const { return loading_; }
  bool loadingMore() const { return loadingMore_; }
  bool hasMore() const { return hasMore_; }
  const QList<QJsonObject> &entries() const { return entries_; }
  const std::optional<QString> &error() const { return error_; }
  const ActivityFilter &filter() const { return filter_; }

private:
  void buildFrame();
  void redraw();
  void fillActors();
  QWidget *tiles();
  QWidget *entryRow(int index);

  QString pid_;
  std::function<void()> onBack_;
  ActivityFilter filter_;
  QJsonObject summary_;
  QList<QJsonObject> entries_;
  bool loading_ = true;
  bool loadingMore_ = false;
  bool hasMore_ = false;
  std::optional<QString> error_;
  std::optional<int> expanded_;
  quint64 generation_ = 0;

  QTimer *searchTimer_ = nullptr;
  QPushButton *refresh_ = nullptr;
  QWidget *filters_ = nullptr;
  QComboBox *actors_ = nullptr;
  QComboBox *periods_ = nullptr;
  QLineEdit *search_ = nullptr;
  QList<QPushButton *> kindChips_;
  QVBoxLayout *body_ = nullptr;
  QPointer<QWidget> shown_;
};
