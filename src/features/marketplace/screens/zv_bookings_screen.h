#pragma once

#include "features/marketplace/zv_bookings.h"
#include "features/marketplace/zv_records.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HsController;
class HotelZvWalletScreen;
class QComboBox;
class QLineEdit;
class QListView;
class ZvBookingDelegate;
class ZvBookingModel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

// The hotel's hub for its marketplace bookings: a menu with the accepting
// card, the next-step strip and the period's figures, and tiles that open the
// bookings list, the wallet and the period summary. The bookings come from the
// replica; each row's state is derived from its fields. With the desk's
// controller the rows offer their answers (the request popup) and the
// cancellation of a confirmed booking; without one (a page made with no desk)
// the hub only shows. Whenever it is shown again, and back on its menu, it
// reads the listing's state again.
class ZvBookingsScreen : public QWidget {
  Q_OBJECT
public:
  struct Options {
    QString pid;
    HsController *controller = nullptr;
    bool embedded = false;
    // Without a controller: whether the user may see the finance figures.
    bool finance = false;
    // Handed on to the contract page.
    QString hotelName;
    bool contractNeedsAction = false;
    std::function<void()> onContractChanged;
  };

  static constexpr int kTickMs = 60000;

  explicit ZvBookingsScreen(Options options, QWidget *parent = nullptr);
  ~ZvBookingsScreen() override;

  QCoro::Task<void> load(bool silent = false);
  QCoro::Task<void> loadProv();
  QCoro::Task<void> setAccepting(bool on);
  QCoro::Task<void> cancelBooking(ZvBooking b);
  QCoro::Task<void> openPopup(ZvBooking b);

  // -1 the menu, 0 the bookings, 1 the wallet, 3 the contract, 4 the summary,
  // 5 to 8 the listing's sections (property, room types, discounts, policy).
  int page() const { return page_; }
  void showPage(int page);
  void setPeriod(const QString &period);
  void setFilter(const QString &group);
  void setOpen(const std::optional<QString> &id);
  const QList<ZvBooking> &rows() const { return rows_; }
  bool loading() const { return loading_; }
  bool failed() const { return err_; }
  std::optional<bool> accepting() const { return accepting_; }
  bool busy() const { return busy_; }
  QLineEdit *search() const { return search_; }
  // The bookings listed on page 0 (group, search and the open row applied).
  const ZvBookingModel *bookingList() const { return model_; }
  QListView *bookingView() const { return list_; }
  HotelZvWalletScreen *wallet() const { return wallet_; }

  // Who may see and do what.
  bool owner() const;
  bool fin() const;
  bool canSet() const;
  // The listing's sections and the contract.
  bool canManage() const;
  bool canContract() const;
  // The page's widget once it exists.
  QWidget *pageWidget(int page) const;
  // The effective accepting flag: the marketplace's, else the desk's.
  bool acceptingNow() const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QWidget *pageHeader(const QString &title, bool period);
  QComboBox *periodBox();
  void redraw();
  void drawMenu();
  void drawList();
  void drawSummary();
  QWidget *acceptCard();
  QWidget *nextStep();
  QWidget *strip(const QList<ZvBooking> &counting);
  QWidget *tiles();
  // Builds a listing or contract page the first time it is opened.
  bool ensurePage(int page);
  // The open row's details and its answer (review or cancel) under its header.
  QWidget *details(const ZvBooking &b, QWidget *parent);
  // Gives the open row (when listed) its details, and takes them from the one before.
  void showOpen();
  QList<ZvBooking> counting() const;
  void toast(const QString &text, int ms = 4000);

  Options o_;
  QPointer<HsController> c_;
  QList<ZvBooking> rows_;
  bool loading_ = true;
  bool err_ = false;
  QString filter_ = QStringLiteral("all");
  QString period_ = QStringLiteral("month");
  int tick_ = 0;
  int page_ = -1;
  std::optional<bool> accepting_;
  std::optional<QString> provStatus_;
  std::optional<ZvData> data_;
  bool busy_ = false;
  bool shownBefore_ = false;
  std::optional<double> balance_;
  std::optional<double> held_;

  QTimer *timer_;
  QStackedWidget *stack_;
  QHash<int, int> stackIndex_;
  QList<QPointer<QComboBox>> periodBoxes_;
  QVBoxLayout *menuBody_;
  QVBoxLayout *listBody_;
  QWidget *listTop_;
  QListView *list_;
  ZvBookingModel *model_;
  ZvBookingDelegate *delegate_;
  QVBoxLayout *summaryBody_;
  QLineEdit *search_;
  HotelZvWalletScreen *wallet_ = nullptr;
};
