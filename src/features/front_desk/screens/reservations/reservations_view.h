#pragma once

#include "features/stays/hs_records.h"

#include <QPointer>
#include <QWidget>

class HotelSystemScreen;
class HsPill;
class QGridLayout;
class QLineEdit;
class QListView;
class QTableView;
class QVBoxLayout;
class ResListModel;
class ResTapeModel;

// The reservations section: the searchable list with its five filters, the
// tape of rooms against eleven days and the marketplace requests. It keeps
// its choices in the main screen's view state and follows the controller.
class ReservationsView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWideFrom = 700;

  explicit ReservationsView(HotelSystemScreen *host, QWidget *parent = nullptr);

  ResListModel *listModel() const { return list_; }
  ResTapeModel *tapeModel() const { return tape_; }
  QListView *listView() const { return listView_; }
  QTableView *tapeView() const { return tapeView_; }
  QLineEdit *searchField() const { return search_; }

  // What the list shows after the search text or filter changed.
  void relist();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuild();
  // After the controller changed: the lists and counts anew, the widgets kept.
  void follow();
  void fitTape();
  QWidget *tabs();
  QWidget *buttons();
  QWidget *listBody();
  QWidget *tapeBody();
  QWidget *requestsBody();
  void setView(const QString &key);
  void setFilter(const QString &key);
  void refreshCounts();
  void fitList();
  void tapRow(const QModelIndex &index);
  bool wideNow() const;

  QPointer<HotelSystemScreen> host_;
  ResListModel *list_;
  ResTapeModel *tape_;
  QVBoxLayout *column_ = nullptr;
  QWidget *top_ = nullptr;
  QWidget *body_ = nullptr;
  QLineEdit *search_ = nullptr;
  QListView *listView_ = nullptr;
  QTableView *tapeView_ = nullptr;
  QWidget *empty_ = nullptr;
  QWidget *listNote_ = nullptr;
  QList<HsPill *> chips_;
  bool laidOutWide_ = true;
};

namespace resv {
// The pending marketplace requests with accept and reject (also on the home
// view and the room panel).
QWidget *pendingList(HotelSystemScreen *host, QWidget *parent = nullptr);
// Opens the guest folio of a stay over the main screen, when the folio is
// built; the room number text is "—" for a stay without a room.
void openFolio(HotelSystemScreen *host, const HsReservation &r, const QString &roomNo);
// Whether openFolio can open anything in this build.
bool folioOffered();
} // namespace resv
