#pragma once

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/folio/folio_model.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FolioLines;
class KpiTile;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class Text;

// What the caller gives the folio. The room (its number and type) follows the
// stay as each read finds it, and the nightly rate with a change of type.
struct GuestFolioParams {
  QString pid;
  QString hotelName;
  QString stayId;
  QString roomNo;
  QString roomType;
  double nightlyRate = 0;
  bool canCheckOut = false; // "ci"
  bool canDiscount = false; // "disc"
  bool canPay = false;      // "pay"
  // Checks this stay out of the room the folio names (roomNo as it stands);
  // true when it was. Reports its own failures.
  std::function<QCoro::Task<bool>(QString roomNo)> onCheckOut;
  // The stay's money or data changed.
  std::function<void()> onChanged;
};

// The statement of account of one stay: its figures, charges, payments,
// discounts and refunds, the guest's identity and scan, the companions and the
// history of stay edits, with the actions that change them, the invoice and
// contract, and the check-out.
class GuestFolioScreen : public QWidget {
  Q_OBJECT
public:
  explicit GuestFolioScreen(GuestFolioParams params, QWidget *parent = nullptr);
  ~GuestFolioScreen() override;

  // --- State (tests and the page registry read it) ---
  bool loading() const { return loading_; }
  bool loaded() const { return data_ != nullptr; }
  bool busy() const { return busy_; }
  bool printing() const { return printing_; }
  const GuestFolioParams &params() const { return p_; }
  const FolioData *data() const { return data_.get(); }
  FolioFigures figures() const;
  bool closed() const;   // checked out
  bool editable() const; // confirmed or in house
  bool inHouse() const;  // the only state a check-out is offered in
  QString roomLabel() const;
  const QByteArray &scanBytes() const { return scan_; }

  // Reads the folio again; a failed read keeps what the page shows and says so.
  QCoro::Task<void> reload();

  // --- Actions (the buttons call them) ---
  QCoro::Task<void> addCharge();
  QCoro::Task<void> addPayment();
  QCoro::Task<void> addAdjustment();
  QCoro::Task<void> saveGuest();
  // Stores the picked image file as the scan.
  QCoro::Task<void> pickDoc();
  QCoro::Task<void> editStay();
  // Only for a stay in house; nothing is asked of any other.
  QCoro::Task<void> checkOut();
  QCoro::Task<void> printInvoice(HotelOut mode);
  QCoro::Task<void> printContract(HotelOut mode);

  // Stands for the image picker in tests: the chosen file, or none.
  static std::function<std::optional<QString>()> &pickFileHook();

  static inline const QString kFailMsg = QStringLiteral("تعذّر تنفيذ العملية، حاول مرة أخرى");
  static inline const QString kLoadFailMsg = QStringLiteral("تعذّر تحميل بيانات النزيل");
  static inline const QString kBadAmountMsg = QStringLiteral("أدخل مبلغاً صحيحاً");

signals:
  // A load ended, well or not.
  void loadFinished();

private:
  using Action = std::function<QCoro::Task<void>()>;

  QCoro::Task<void> firstLoad();
  // keepTyped: the guest fields the person has typed over keep what was typed.
  QCoro::Task<void> readFolio(bool keepTyped = false);
  struct StayRoom {
    QString number;
    QString typeName;
  };
  // The stay's room in the replica, as the desk names it: its number and the name of the
  // stay's room type. None when the stay has no room or the room cannot be read.
  static QCoro::Task<std::optional<StayRoom>> readRoom(QString providerId, Row stay);
  // room: the room the stay holds as read with the data; none keeps the one named.
  void apply(std::shared_ptr<const FolioData> data, bool keepTyped, std::optional<StayRoom> room);
  // A pull wrote a table the folio reads: read again, after the read or action under way.
  void pulled();
  QCoro::Task<void> readAfterPulls();
  QCoro::Task<void> fetchScan(QString path);
  // The one runner of the write actions: action, reload, onChanged, message.
  QCoro::Task<bool> run(Action action, QString success);
  QCoro::Task<bool> confirmPendingNumber();
  // One document at a time: asks about a pending number, produces, reports.
  using Producer = std::function<QCoro::Task<QString>()>;
  QCoro::Task<void> produce(Producer make, QString failure);
  QCoro::Task<std::optional<QByteArray>> chooseScan();
  Folio::GuestFields guestFields() const;
  void toast(const QString &text);
  void closePage();

  void build();
  QWidget *buildContent();
  void refresh();
  void setBusy(bool on);

  GuestFolioParams p_;
  std::shared_ptr<const FolioData> data_;
  bool loading_ = true;
  bool busy_ = false;
  bool printing_ = false;
  QString docType_ = QStringLiteral("passport");
  QString docPath_;
  QByteArray scan_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Reads begun and the newest shown: an older read ending late shows nothing.
  quint64 readsBegun_ = 0;
  quint64 readShown_ = 0;
  bool pullPending_ = false;
  bool pullReading_ = false;
  // What the last read put into each guest field and the document type.
  QHash<const QLineEdit *, QString> storedText_;
  QString storedDocType_;
  // The stay's room type as last read; the rate is the opener's until it changes.
  QString roomTypeId_;

  // Frame
  QLabel *title_ = nullptr;
  QStackedWidget *stack_ = nullptr;
  QLabel *errorText_ = nullptr;
  QWidget *content_ = nullptr;
  // Figures and notices
  QLabel *closedNote_ = nullptr;
  KpiTile *stayTile_ = nullptr;
  KpiTile *extrasTile_ = nullptr;
  KpiTile *paidTile_ = nullptr;
  KpiTile *dueTile_ = nullptr;
  QFrame *editCard_ = nullptr;
  QFrame *historyCard_ = nullptr;
  Text *historyTitle_ = nullptr;
  FolioLines *history_ = nullptr;
  // Guest
  QLineEdit *name_ = nullptr;
  QComboBox *docTypeBox_ = nullptr;
  QLineEdit *docNumber_ = nullptr;
  QLineEdit *nationality_ = nullptr;
  QLineEdit *phone_ = nullptr;
  QLineEdit *email_ = nullptr;
  QLabel *scanView_ = nullptr;
  QPushButton *pickBtn_ = nullptr;
  QFrame *companionsCard_ = nullptr;
  Text *companionsTitle_ = nullptr;
  FolioLines *companions_ = nullptr;
  // Charges
  FolioLines *charges_ = nullptr;
  QLabel *noCharges_ = nullptr;
  QWidget *chargeForm_ = nullptr;
  QComboBox *category_ = nullptr;
  QLineEdit *chargeAmount_ = nullptr;
  QLineEdit *chargeNote_ = nullptr;
  // Receipts
  QFrame *receiptsCard_ = nullptr;
  FolioLines *receipts_ = nullptr;
  QWidget *paymentForm_ = nullptr;
  QComboBox *method_ = nullptr;
  QLabel *noAgency_ = nullptr;
  QWidget *agencyRow_ = nullptr;
  QComboBox *agency_ = nullptr;
  QLineEdit *payAmount_ = nullptr;
  // Adjustments
  QFrame *adjCard_ = nullptr;
  FolioLines *adjustments_ = nullptr;
  QLabel *noAdjustments_ = nullptr;
  QWidget *adjForm_ = nullptr;
  QComboBox *kind_ = nullptr;
  QLineEdit *adjAmount_ = nullptr;
  QLineEdit *adjReason_ = nullptr;
  // Bottom row
  QPushButton *checkOutBtn_ = nullptr;
};
