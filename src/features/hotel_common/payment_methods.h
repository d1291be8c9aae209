#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// One way a guest can pay: the key stored in payment rows, its Arabic label,
// and its logo among the assets (empty when none) or an emoji picture.
struct HotelPayMethod {
  QString key;
  QString label;
  QString asset;
  QString emoji;
};

// The six methods handled at the desk, in the order they are offered.
const QList<HotelPayMethod> &kBasePayMethods();
// The thirteen electronic payment services, in the order they are offered.
const QList<HotelPayMethod> &kEPayMethods();

// Key to Arabic label for every method, plus the day-close keys "card" and
// "wallet" that older payment rows still carry. Keeps insertion order.
class PayLabels {
public:
  QString value(const QString &key) const;
  bool contains(const QString &key) const;
  int size() const { return int(keys_.size()); }
  const QList<QString> &keys() const { return keys_; }

private:
  friend const PayLabels &kAllPayLabels();
  void add(const QString &key, const QString &label);
  QList<QString> keys_;
  QMap<QString, QString> labels_;
};
const PayLabels &kAllPayLabels();

// The cash-drawer key under which the day close counts a payment method:
// "cash", "card", "wallet", "company_transfer" or "other".
QString dayCloseKeyOf(const QString &methodKey);

// The payment-method list with radio rows. Keeps no selection of its own: the
// owner passes the chosen key back through setSelected.
class HotelPayPicker : public QWidget {
  Q_OBJECT
public:
  explicit HotelPayPicker(std::optional<QString> selected,
                          std::function<void(const QString &)> onChanged,
                          QWidget *parent = nullptr);

  void setSelected(std::optional<QString> selected);
  std::optional<QString> selected() const { return selected_; }

private:
  void rebuild();
  QWidget *row(const HotelPayMethod &method);

  std::optional<QString> selected_;
  std::function<void(const QString &)> onChanged_;
};
