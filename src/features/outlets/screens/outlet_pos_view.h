#pragma once

#include "features/outlets/outlet_cart.h"
#include "features/outlets/outlet_drafts.h"
#include "features/outlets/outlet_records.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QBoxLayout;
class QScrollArea;
class ItemTiles;

// The cashier's selling view of an outlet of priced items: the items by
// category as tiles, and the order being taken as a cart of items with their
// exceptions. The view keeps its state while the same outlet is shown.
//
// Several open invoices are kept per hotel, outlet and device user in the
// device preferences, written 500 ms after the last change and at once when
// the view closes or is handed another outlet. Checkout sends the current
// invoice as one sale; a cashier (level "sell") sells only inside an open
// cash shift, which the shift bar above the cart shows and closes.
class OutletPosView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWideFrom = 860;

  OutletPosView(HOutlet outlet, QString pid, QSet<QString> svcOff,
                std::function<void()> onChanged, QWidget *parent = nullptr);

  // The outlets page's outlet and tab rows, laid out above the content; the
  // page hands new ones on every build of its own.
  void setHeader(QWidget *header);
  // The outlet as the page read it again; another outlet's invoices and shift
  // replace this one's after this one's invoices are written.
  void setOutlet(const HOutlet &outlet);
  ~OutletPosView() override;

  static constexpr int kAutosaveMs = 500;
  static constexpr int kPrintWaitMs = 800;
  // The preference key of the open invoices of this hotel, outlet and user.
  QString draftKey() const;
  const OutletDrafts &drafts() const { return drafts_; }
  bool restored() const { return restored_; }
  bool busy() const { return busy_; }
  QTimer *autosaveTimer() { return &autosave_; }
  const QString &mode() const { return mode_; }
  const std::optional<QString> &svc() const { return svc_; }
  const std::optional<HOShift> &shift() const { return shift_; }
  bool shiftLoaded() const { return shiftLoaded_; }
  bool shiftOpen() const { return shift_ && !shift_->closedAt; }
  // The gate stands in for the selling view.
  bool gated() const;

  // Open invoices.
  void newDraft();
  void switchDraft(int index);
  QCoro::Task<void> askDelete();
  void flush(std::optional<QString> key = std::nullopt);
  // Checkout.
  void setMode(const QString &mode);
  void chooseSvc(std::optional<QString> key);
  void chooseStay(const QString &stayId);
  QCoro::Task<void> confirm();
  // The cashier's shift.
  QCoro::Task<void> openShift();
  QCoro::Task<void> shiftDetails();
  QCoro::Task<void> shiftHistory();
  // The fields of the current invoice, by object name: "tableField",
  // "refField", "recvField", "guestField".
  QLineEdit *field(const QString &name) const;

  const HOutlet &outlet() const { return outlet_; }
  const OutletCart &cart() const { return cart_; }
  const QList<HOItem> &items() const { return items_; }
  bool loading() const { return loading_; }
  std::optional<QString> error() const { return error_; }
  // The category whose items are shown.
  QString category() const;
  bool wide() const { return wide_; }

  QCoro::Task<void> load();
  void add(const HOItem &item);
  void incKey(const QString &key);
  void dec(const QString &key);
  void selectCategory(const QString &category);
  QCoro::Task<void> editMods(QString key);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  // The width the page gives the view: inside a scrolling page, what its viewport
  // holds without scroll bars less the page's own margins, which nothing the view
  // shows can change; elsewhere the view's own width.
  int givenWidth() const;
  void rebuild();
  // The live view that holds the invoices stored under the key, if any.
  static OutletPosView *holderOf(const QString &key);
  // Stores the invoices and stops holding them: a newer view of the same
  // invoices takes them over.
  void handOver();
  // Takes a sold invoice out of the invoices held, then stores them.
  void dropSold(qint64 sold);
  void pruneCarts();
  void changed();
  void restore();
  void applyDraft();
  void snapInto(OutletDraft &d) const;
  void persistSoon();
  QWidget *draftStrip();
  QWidget *checkout();
  QWidget *shiftBar();
  QWidget *shiftGate();
  void updateChange();
  qint64 total() const;
  QCoro::Task<void> loadStays();
  QCoro::Task<void> loadShift();
  QCoro::Task<void> afterSale(HOSale sale);
  QCoro::Task<void> printDay(HOShift fallback);
  QCoro::Task<void> printShift(HOShift shift);
  QCoro::Task<void> custodyNotice(QString lead);
  QWidget *itemsArea();
  QWidget *cartCard();
  QWidget *lineRow(const OutletCart::Line &line, const HOItem &item);
  const HOItem *itemById(const QString &id) const;
  QHash<QString, qint64> prices() const;

  HOutlet outlet_;
  QString pid_;
  QSet<QString> svcOff_;
  std::function<void()> onChanged_;
  QPointer<QWidget> header_;
  QList<HOItem> items_;
  bool loading_ = true;
  std::optional<QString> error_;
  std::optional<QString> category_;
  OutletCart cart_;
  bool busy_ = false;
  // Open invoices: the working copy of the current one is the cart, the pay
  // mode, the service and the fields.
  OutletDrafts drafts_;
  // Set while the view holds the invoices: it takes taps and stores them.
  bool restored_ = false;
  QTimer autosave_;
  QString note_;
  QString mode_ = QStringLiteral("cash");
  std::optional<QString> svc_;
  QLineEdit *table_;
  QLineEdit *ref_;
  QLineEdit *recv_;
  QLineEdit *guest_;
  QPointer<QLabel> change_;
  // Checkout.
  std::optional<QList<HOStay>> stays_;
  QDateTime staysAt_;
  bool staysFailed_ = false;
  std::optional<QString> stayId_;
  bool autoprint_ = true;
  bool kitchen_ = false;
  // The cashier's shift.
  std::optional<HOShift> shift_;
  bool shiftLoaded_ = false;
  bool shiftBusy_ = false;
  bool wide_ = true;
  QVBoxLayout *root_;
  QPointer<QWidget> body_;
};

// The exceptions of one cart line: the outlet's list and the line's own as
// chips, a free exception, and how much of the line they apply to.
class OutletModsDialog : public QDialog {
  Q_OBJECT
public:
  struct Result {
    bool all = true;
    QStringList sel;
  };

  OutletModsDialog(QStringList outletMods, QStringList current, qint64 qty,
                   QWidget *parent = nullptr);

  const QStringList &chosen() const { return sel_; }
  std::optional<Result> result() const { return result_; }
  // Adds the typed free exception (cut to 40 characters) as a chosen one.
  void addFree();
  void toggle(const QString &mod);

private:
  void fillChips();

  QStringList outletMods_;
  QStringList sel_; // insertion order, no repeats
  qint64 qty_;
  QWidget *chips_;
  QLineEdit *free_;
  std::optional<Result> result_;
};
