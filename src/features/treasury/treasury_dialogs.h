#pragma once

#include "core/ui/form_dialog.h"

#include "features/treasury/hotel_treasury_service.h"
#include "features/treasury/treasury_rules.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The dialogs of the treasuries page. Each works on the records it was
// opened with and sends nothing itself: the page reads request() after the
// dialog was confirmed. Checks that fail keep the dialog open with what was
// typed.

// The frame every treasury dialog shares: the kit's form dialog with
// "إلغاء" and the confirm button.
class TreasuryDialog : public FormDialog {
  Q_OBJECT
public:
  TreasuryDialog(const QString &title, const QString &confirm, QWidget *parent);
};

// Creates a treasury (none given) or edits the one given.
class TreasuryEditDialog : public TreasuryDialog {
  Q_OBJECT
public:
  TreasuryEditDialog(std::optional<HTre> treasury, QWidget *parent = nullptr);

  static QStringList palette();
  struct Result {
    QString name;
    std::optional<QString> owner;
    qint64 opening = 0;
    QString color;
    bool active = true;
    bool receptionOk = false;
  };
  Result request() const { return result_; }
  QString color() const { return color_; }
  void pickColor(const QString &color);

protected:
  void confirm() override;

private:
  void paintPalette();

  std::optional<HTre> treasury_;
  QString color_;
  Result result_;
  QLineEdit *name_, *owner_, *opening_ = nullptr;
  QCheckBox *assignable_ = nullptr, *active_ = nullptr;
  QList<QPushButton *> swatches_;
};

// Moves money from a treasury the user may transfer from to another one.
class TransferDialog : public TreasuryDialog {
  Q_OBJECT
public:
  TransferDialog(const HTreSummary &summary, const QString &selectedId, QWidget *parent = nullptr);

  HotelTreasuryService::TransferAsk request() const;
  QString warning() const;
  QString preview() const;
  QString line() const; // the summary box
  // "cash" or "bank", as the segments choose it.
  void setMethod(const QString &method);

private:
  void paintMethods();
  void refresh();
  void fillDestinations();
  const HTre *source() const;
  const tre::Dest *destination() const;

  QList<HTre> sources_;
  QList<tre::Dest> dests_;
  QList<HTre> banks_;
  QString sourceId_;
  std::optional<QString> destId_;
  QString method_ = QStringLiteral("cash");
  QComboBox *from_, *to_, *bank_ = nullptr;
  QWidget *methods_ = nullptr;
  QVBoxLayout *methodSlot_;
  QWidget *bankPart_;
  QLineEdit *amount_, *ref_, *fee_, *note_;
  QLabel *line_, *preview_, *warning_;
};

// A deposit into a treasury, or a withdrawal out of it, with its reason.
class MoveDialog : public TreasuryDialog {
  Q_OBJECT
public:
  MoveDialog(const HTreSummary &summary, bool deposit, const QString &selectedId,
             QWidget *parent = nullptr);

  struct Result {
    QString tid;
    qint64 amount = 0;
    QString reason;
    std::optional<QString> note;
  };
  Result request() const;
  QString warning() const;

private:
  void refresh();

  bool deposit_;
  QList<HTre> eligible_;
  QComboBox *treasury_, *reason_;
  QLineEdit *amount_, *note_;
  QLabel *warning_;
};

// A count of one treasury, or the hand-over of a drawer.
class CountDialog : public TreasuryDialog {
  Q_OBJECT
public:
  CountDialog(const HTre &treasury, bool handover, QWidget *parent = nullptr);

  struct Result {
    qint64 counted = 0;
    std::optional<QString> note;
  };
  Result request() const;
  // The preview box's text; empty while nothing readable is typed.
  QString difference() const;

private:
  void refresh();

  HTre treasury_;
  QLineEdit *amount_, *note_;
  QLabel *diff_;
};

// Creates a bank account (none given) or edits the one given.
class BankDialog : public TreasuryDialog {
  Q_OBJECT
public:
  BankDialog(std::optional<HTre> account, QWidget *parent = nullptr);
  HotelTreasuryService::BankEdit request() const { return result_; }

protected:
  void confirm() override;

private:
  std::optional<HTre> account_;
  HotelTreasuryService::BankEdit result_;
  QLineEdit *bank_, *branch_, *holder_, *number_, *iban_, *opening_ = nullptr;
  QCheckBox *active_ = nullptr;
};
