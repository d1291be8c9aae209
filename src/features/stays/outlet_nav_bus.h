#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The outlet chips of the main screen's side bar: the outlets page publishes
// them while it shows its outlets with the side bar on, and clears them when
// it closes; the side bar draws what is published.
class OutletNavBus : public QObject {
  Q_OBJECT
public:
  struct Item {
    QColor color;
    QString id;
    QString label;
  };

  static OutletNavBus &I();

  const QList<Item> &items() const { return items_; }
  const std::optional<QString> &selected() const { return selected_; }
  const std::function<void(const QString &)> &onSelect() const { return onSelect_; }
  const std::function<void()> &onRefresh() const { return onRefresh_; }
  // Null when the user may not create outlets.
  const std::function<void()> &onAdd() const { return onAdd_; }

  void publish(QList<Item> items, std::optional<QString> selected,
               std::function<void(const QString &)> onSelect, std::function<void()> onRefresh,
               std::function<void()> onAdd);
  // Nothing to clear sends nothing.
  void clear();

signals:
  void changed();

private:
  QList<Item> items_;
  std::optional<QString> selected_;
  std::function<void(const QString &)> onSelect_;
  std::function<void()> onRefresh_;
  std::function<void()> onAdd_;
};
