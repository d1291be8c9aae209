#pragma once

#include "features/marketplace/hotel_zv_service.h"
#include "features/marketplace/zv_listing.h"
#include "features/marketplace/zv_records.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HsController;
struct HsReservation;
class QScrollArea;
class QTimer;

// The hotel's listing on the marketplace, one page per section: "prop" (the
// visibility card and the property's data, location, stars, amenities and
// photos), "rooms" (room types, the availability guests see and the
// acceptance rules), "disc" (discounts) and "pol" (the cancellation policy).
// Every save goes through run(): busy, the call, the message, a reload.
class HotelZvSectionScreen : public QWidget {
  Q_OBJECT
public:
  struct Options {
    QString pid;
    HsController *controller = nullptr;
    bool canSet = false;
    std::function<void()> onOpenBookings;
    QString section;
  };
  static constexpr int kTickMs = 30000;
  static constexpr int kTypePhotos = 10;
  static constexpr int kPropertyPhotos = 15;
  static const QStringList &amenityLabels();

  explicit HotelZvSectionScreen(Options options, QWidget *parent = nullptr);
  ~HotelZvSectionScreen() override;

  QCoro::Task<void> load();
  QCoro::Task<void> loadAv();
  // The save routine of every tab; nothing while busy.
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString success);
  // Picks photos and uploads up to `max` of them; their links in pick order.
  QCoro::Task<QStringList> pickAndUpload(QString bucket, int max);

  // Read by tests and the tabs.
  const QString &tab() const { return tab_; }
  void setTab(const QString &tab);
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool availLoaded() const { return availLoaded_; }
  // The extras could not be read: the policy and discounts cannot be saved.
  bool extraFailed() const { return extraFailed_; }
  const std::optional<ZvData> &data() const { return data_; }
  std::optional<QString> error() const { return error_; }
  const QStringList &photos() const { return photos_; }
  std::optional<double> lat() const { return lat_; }
  std::optional<double> lng() const { return lng_; }
  QString policy() const { return policy_; }
  const QHash<QString, QString> &discountTexts() const { return discounts_; }
  std::optional<QDate> offerStart() const { return offerStart_; }
  std::optional<QDate> offerEnd() const { return offerEnd_; }
  // The types' grid columns at a width: 3 from 900, 2 from 560, else 1.
  static int columnsFor(int width);

  // Actions of the tabs, public for tests.
  QCoro::Task<void> applyGeo(QString text);
  void saveProperty();
  void savePolicy();
  void saveDiscounts();
  void setPolicy(const QString &key) { policy_ = key; redraw(); }
  void setDays(const QString &text) { days_ = text; }
  void setDiscount(const QString &typeId, const QString &text) { discounts_[typeId] = text; }
  void setOffer(std::optional<QDate> start, std::optional<QDate> end) {
    offerStart_ = start;
    offerEnd_ = end;
    redraw();
  }
  void makeCover(int index);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void redraw();
  void toast(const QString &text);
  QWidget *content();
  QWidget *pills();
  QWidget *extraNote();
  // Tabs.
  QWidget *typesTab();
  QWidget *typeCard(const ZvType &t, int width);
  void typeFlag(const ZvType &t, std::optional<bool> active, std::optional<bool> accepting,
                const QString &success);
  QCoro::Task<void> confirmDeleteType(ZvType t);
  QCoro::Task<void> typeDialog(std::optional<ZvType> t);
  struct TypeEdit;
  QCoro::Task<void> typePhotos(std::shared_ptr<TypeEdit> edit);
  QCoro::Task<void> saveTypeForm(std::shared_ptr<TypeEdit> edit, HotelZvService::TypeForm form);
  QWidget *dataTab();
  QWidget *thumb(int index);
  QCoro::Task<void> addPhotos();
  QWidget *polTab();
  QWidget *polOption(const QString &key, const QString &title, const QString &sub,
                     const QString &desc, QWidget *extra);
  QWidget *discTab();
  QWidget *dateBox(const QString &label, bool start);
  QWidget *rulesTab();
  QWidget *pendRow(const HsReservation &r);
  QWidget *availTab();
  QWidget *visibility();

  Options o_;
  QPointer<HsController> c_;
  QString tab_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<ZvData> data_;
  std::optional<ZvExtra> extra_;
  bool extraFailed_ = false;
  QList<ZvAvailType> avail_;
  QDate availFrom_; // the hotel's business day the availability was read from
  bool availLoaded_ = false;
  int window_ = 180;
  // The property being edited.
  int stars_ = 3;
  QString city_, address_, description_;
  QStringList photos_;
  std::optional<double> lat_, lng_;
  QString mapText_, geoNote_;
  bool reading_ = false;
  QStringList amenities_;
  // Discounts and the policy being edited.
  QHash<QString, QString> discounts_;
  std::optional<QDate> offerStart_, offerEnd_;
  QString policy_ = QStringLiteral("no_refund");
  QString days_;

  int columns_ = 0;
  QTimer *timer_;
  QScrollArea *scroll_;
};
