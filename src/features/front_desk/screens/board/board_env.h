#pragma once

#include "core/page_registry.h"
#include "features/stays/hs_records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class HsController;
struct HsViewState;
class QWidget;

// How the board shows a room status: filter value, label and colour, in the
// order of the legend.
struct RoomStatusLook {
  HsRoomStatus status;
  QString value;
  QString label;
  QColor color;
};

const QList<RoomStatusLook> &roomStatusLooks();

// Takes a widget away after the event that asked for it is handled (never
// `delete`: the click may come from inside it).
void retireWidget(QWidget *w);
const RoomStatusLook &roomStatusLook(HsRoomStatus status);

// What is said once a room reopened by hand, or marked cleaned, is stored: the status it then
// has, as the desk read it again after the write. A reopened room that an open urgent work
// order keeps under maintenance says so; a cleaned room says what it became.
QString reopenedText(const QString &number, HsRoomStatus after);
QString cleanedText(const QString &number, HsRoomStatus after);

// What the room board, its panel and the housekeeping view work with: the
// front desk's controller, the main screen's choices, and the screen itself
// for messages, overlays and the pages opened over it.
struct BoardEnv {
  HsController *c = nullptr;
  HsViewState *views = nullptr;
  PageContext ctx;
  QWidget *screen = nullptr;

  // The main screen's environment from a page context (its host).
  static BoardEnv of(const PageContext &ctx);

  void toast(const QString &text) const { toastOn(screen, text); }
  // The main screen's message, on any widget of it.
  static void toastOn(QWidget *screen, const QString &text);
  // Whether a page of another area can be opened (its factory is registered).
  static bool canOpen(const QString &id);
  // Opens that page over the main screen with the arguments it is given.
  void openPage(const QString &id, const QVariantMap &args) const;
  // Says the words of the room's status once the write is stored (and the desk reloaded). A
  // refused or failed write has shown its reason through the controller, and nothing more is
  // said.
  void sayRoomAfter(QCoro::Task<bool> write, const QString &number,
                    QString (*words)(const QString &, HsRoomStatus)) const;
};
