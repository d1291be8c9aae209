#pragma once

#include "core/ui/form_dialog.h"
#include "features/accounting/hotel_accounting_service.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDialog>
#include <QSet>
#include <QTableView>

#include <qcoro/qcorotask.h>

class HotelAccountingScreen;
class QLineEdit;

// The label of an entry's source ("manual" -> "يدوي"); an unknown type as written.
QString refTypeLabel(const QString &refType);
// "#" and the entry's number, or "#—" while it has none.
QString entryNoText(const HEntry &entry);

// The journal as rows: each shown entry, and under an open one its lines, a
// total and its actions.
class JournalModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { No, Date, Description, Source, Status, Amount, Mark, ColumnCount };
  enum class Kind { Entry, LinesHead, Line, Total, Actions };
  // The colour a chip cell is painted in.
  static constexpr int ChipColorRole = Qt::UserRole + 1;

  JournalModel(const AcctBundle &books, QList<HEntry> shown, QSet<QString> expanded,
               QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  Kind kind(int row) const { return rows_[row].kind; }
  const HEntry &entry(int row) const { return shown_[rows_[row].entry]; }
  int lineOf(int row) const { return rows_[row].line; }
  void setExpanded(QSet<QString> expanded);

private:
  struct RowRef {
    Kind kind;
    int entry;
    int line = -1;
  };
  void layoutRows();

  const AcctBundle &books_;
  QList<HEntry> shown_;
  QSet<QString> expanded_;
  QList<RowRef> rows_;
};

// The journal's table: a click on an entry opens or closes its lines.
class JournalTable : public QTableView {
  Q_OBJECT
public:
  JournalTable(HotelAccountingScreen &screen, QList<HEntry> shown, QWidget *parent = nullptr);
  JournalModel *journal() const { return model_; }
  void toggle(int row);

private:
  void placeRows();

  HotelAccountingScreen &screen_;
  JournalModel *model_;
};

// Section 1: the status filter with its counts, then the entries newest first.
QWidget *journalSection(HotelAccountingScreen &screen);

// Asks to reverse the entry, with an optional reason.
class ReverseDialog : public FormDialog {
  Q_OBJECT
public:
  explicit ReverseDialog(const HEntry &entry, QWidget *parent = nullptr);
  QString reason() const;

private:
  QLineEdit *reason_;
};

// On "عكس" reverses the entry through the screen's runner.
QCoro::Task<void> reverseDialog(HotelAccountingScreen &screen, HEntry entry);
