#pragma once

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "features/stays/desk_handle.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class HsController;
class HsZvAlerts;
struct PageContext;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QToolButton;
class QVBoxLayout;
class Text;

// The choices the views of the main screen keep while it lives.
struct HsViewState {
  std::optional<QString> selectedRoom; // picked on the room board
  QString boardFilter = QStringLiteral("all");
  QString resView = QStringLiteral("list");
  QString resFilter = QStringLiteral("in");
  QString resSearch;
  QString accView = QStringLiteral("sum");
  bool logoBusy = false; // a logo pick or removal runs
};

// The window hotel staff work in after sign-in: a header, the sections the
// user may open (a side bar in a wide window, a bottom bar and a "more" page in
// a narrow one) and the section shown. It owns the front-desk controller for
// as long as it lives. Sections are the page registry's: the frame offers a
// section once its area has given the registry its view.
class HotelSystemScreen : public QWidget, public DeskHandle {
  Q_OBJECT
public:
  HotelSystemScreen(const QString &hotelName, const QString &providerId, QWidget *parent = nullptr);
  ~HotelSystemScreen() override;

  static constexpr int kWideFrom = 900;
  static constexpr int kMaxContent = 1700;
  static constexpr int kDateCheckMs = 60000;

  // The main screen a page of this area is shown in, or null; other areas
  // reach the desk through PageContext::desk alone.
  static HotelSystemScreen *of(const PageContext &ctx);

  const QString &hotelName() const { return hotelName_; }
  const QString &providerId() const { return providerId_; }
  const QString &hotelId() const { return providerId_; }
  HsController &controller() const override { return *controller_; }
  HsViewState &viewState() { return views_; }
  int dayStartHour() const { return dayStartHour_; }
  void setDayStartHour(int hour) { dayStartHour_ = hour; }
  HsZvAlerts *zvAlerts() const { return zvAlerts_; }
  bool contractAttention() const { return contractAttention_; }
  void setContractAttention(bool on);

  // --- Sections ---
  const QString &section() const { return section_; }
  bool wide() const;
  // Shows the section; the side bar, the bottom bar and the dashboard clear
  // the picked room as they go.
  void setSection(const QString &id, bool clearRoom = false);
  // What a page asks for: moves there when the user may open it, and clears
  // the picked room in either case.
  void openSection(const QString &id);
  // The widget shown for the current section.
  QWidget *content() const { return content_; }
  QWidget *sideBar() const;
  QWidget *bottomBar() const;

  // A floating message for 3 s in place of the one showing.
  void toast(const QString &text) override;
  bool contractNeedsAction() const override { return contractAttention_; }
  // Reads the contract's state again for the menu's dot.
  void contractChanged() override;
  // The way out: an outlet user's automatic check-out (at most 5 s, failures
  // ignored), then the screen closes.
  QCoro::Task<void> leave();
  // Closes the screen at once, without the automatic check-out.
  void closeScreen();

  // Once a minute: reloads the figures, or everything once the business date
  // has moved on since the last check.
  QCoro::Task<void> checkBusinessDate();
  const std::optional<QString> &lastBusinessDate() const { return lastBusinessDate_; }

  // The change-my-PIN dialog of the signed-in user.
  void changeMyPin();

signals:
  // The screen is about to close (the home shell then locks the program).
  void closing();
  void sectionChanged(const QString &id);

protected:
  void resizeEvent(QResizeEvent *event) override;
  // Tab goes through the page first, then the header, the side bar and the
  // bottom bar, and round again.
  bool focusNextPrevChild(bool next) override;

private:
  // Opening
  QCoro::Task<void> initController();
  QCoro::Task<void> probeOutlets();
  QCoro::Task<void> readDayStart();
  void gotoLanding();
  QCoro::Task<void> lockCheckedIn(QString room, QString guest, QDateTime from, QDate checkOut);
  QCoro::Task<void> lockCheckedOut(QString room);

  // Drawing
  void buildFrame();
  void redraw();
  void relayout();
  void fitContent();
  void rebuildHeader();
  void rebuildSideBar();
  void rebuildBottomBar();
  void rebuildContent();
  // What Tab visits, in its order: the page's fields and buttons, then the
  // header's, the side bar's and the bottom bar's.
  QList<QWidget *> tabStops(bool shownOnly) const;
  // Puts the bars after the page in the window's focus chain too (the first
  // field a window focuses when it is activated).
  void orderTabs();
  QWidget *makeSection(bool wideNow, bool &inList);
  QWidget *moreButton();
  QWidget *morePage();
  QWidget *refusalCard();
  QWidget *emptyCard();
  QWidget *sideRow(const QString &id, const QString &label, const QString &icon, bool current,
                   QWidget *badge, std::function<void()> tap, bool header = false);
  QWidget *sideBadge(const QString &id);
  QWidget *outletNav();
  QWidget *userChip();
  void onMenu(const QString &value);
  void openPrinters();
  void openZvBookings();

  QString hotelName_;
  QString providerId_;
  std::unique_ptr<HsController> controller_;
  HsViewState views_;
  QString section_ = QStringLiteral("home");
  QSet<QString> openGroups_;
  bool contractAttention_ = false;
  std::optional<QString> lastBusinessDate_;
  int dayStartHour_ = 6;

  QTimer *dateTimer_;
  HsZvAlerts *zvAlerts_ = nullptr;
  QStackedLayout *pages_ = nullptr;
  QWidget *frame_ = nullptr;
  QWidget *header_ = nullptr;
  QHBoxLayout *headerActions_ = nullptr;
  Text *title_ = nullptr;
  QWidget *logo_ = nullptr;
  QScrollArea *side_ = nullptr;
  QWidget *bottom_ = nullptr;
  QWidget *contentHost_ = nullptr;
  QVBoxLayout *contentColumn_ = nullptr;
  QPointer<QWidget> content_;
  QString contentKey_;
  std::optional<bool> laidOutWide_;
};
