/*
 * Draws a hotel's attendance screen and carries out what is clicked on it. The data lives in
 * book_: load() fills it from the backend, redraw() builds a new widget tree from it, and the tab
 * builders read it without asking the backend for anything. Check-ins, check-outs and dismissed
 * notices go through run(), which performs the action and then loads again; a tap on the weekly
 * plan changes the book first and saves afterwards. The coroutines hold a QPointer to the screen
 * and test it after a wait before they touch a member, since the screen can be closed meanwhile.
 * today_ and weekStart_ must be set before drawing or loading, as the tabs and the range of dates
 * read depend on them.
 */
#include "features/shifts/screens/hotel_attendance_screen.h"

#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialogs.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/page_bar.h"
#include "core/ui/secret_clipboard.h"
#include "core/ui/state_pane.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/shifts/hotel_attendance_service.h"
#include "features/shifts/screens/hotel_att_import.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0x1E4FD8), kGreen(0x16A34A), kAmber(0xD97706), kRed(0xDC2626),
    kGrey(0x6B7794), kNavy(0x0B1F5C);

// $bg and $ink are not Qt style sheet syntax: the text has to pass through HsStyle::withPalette
// before it is set, as the constructor does. The # selectors match the object names given further
// down, so a renamed widget loses its look.
const char *kCss = R"(
  #attendanceScreen { background: $bg; }
  QScrollArea, #attBody, #sideways { background: transparent; border: none; }
  QLabel#colHead { color: $ink; font-weight: 700; font-size: 12px; }
  QLabel#colHeadToday { color: #1E4FD8; font-weight: 700; font-size: 12px; }
  QLabel#cellName { color: $ink; font-size: 12px; }
  QLabel#forgotten { color: #B45309; font-size: 11px; }
  QLabel#uncounted { color: #B45309; font-size: 12px; }
  QLabel#mono { background: #0F172A; color: #E2E8F0; border-radius: 10px; padding: 12px;
                font-family: monospace; font-size: 12px; }
  QLabel#address { color: $ink; font-family: monospace; font-size: 12px; }
)";

// The plan cell's colours by code: background, text.
std::pair<QColor, QColor> cellColors(const std::optional<QString> &code) {
  // A day without a plan (nullopt) equals none of the three codes, so it gets the same grey as a
  // day off or an unknown code.
  if (code == u"m"_s) return {QColor(0xFFF4E0), QColor(0x8A4B00)};
  if (code == u"e"_s) return {QColor(0xEAF0FF), QColor(0x1E4FD8)};
  if (code == u"n"_s) return {QColor(0xE4E1F7), QColor(0x3D2FA0)};
  return {QColor(0xEEF1FA), QColor(0x6B7794)};
}

// Saturday comes first because the list is indexed by the distance from weekStart_: index 0 is
// weekStart_ itself and index 6 is the Friday after it.
const QStringList kDayNames{u"السبت"_s,    u"الأحد"_s,    u"الاثنين"_s, u"الثلاثاء"_s,
                            u"الأربعاء"_s, u"الخميس"_s, u"الجمعة"_s};

Text *label(const QString &s, const QString &name = {}) {
  auto *t = new Text(s);
  if (!name.isEmpty()) t->setObjectName(name);
  return t;
}

// Stacks the widgets from top to bottom in a new parent. The layout hands them over to that
// parent, so deleting the column deletes them too.
QWidget *column(QList<QWidget *> items, int spacing = 12) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(spacing);
  for (QWidget *i : items)
    col->addWidget(i);
  return w;
}

// A table that scrolls sideways when the window is narrow.
QScrollArea *sideways(QWidget *table) {
  // The vertical bar is switched off, so a row below the visible height could not be reached. That
  // is why the minimum height set below covers the whole table plus the horizontal bar.
  auto *scroll = new QScrollArea;
  scroll->setObjectName(u"sideways"_s);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The table carries the same name as its scroll area so that the sheet's transparent background
  // applies to both and the card shows through.
  table->setObjectName(u"sideways"_s);
  scroll->setWidget(table);
  // The cells' style sheets size them: measured once they are polished, with
  // room for the sideways bar.
  table->ensurePolished();
  scroll->setMinimumHeight(table->sizeHint().height() +
                           scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6);
  return scroll;
}

// A plan cell: the shift's label in a rounded box of its colours.
class PlanCell : public QLabel {
public:
  // An empty tap makes the cell read-only: it keeps the normal cursor and ignores clicks.
  // shiftCell() relies on this for limited users.
  PlanCell(const QString &text, const std::optional<QString> &code, std::function<void()> tap)
      : QLabel(text), tap_(std::move(tap)) {
    const auto [bg, fg] = cellColors(code);
    setAlignment(Qt::AlignCenter);
    setMinimumSize(82, 34);
    setStyleSheet(u"background:%1;color:%2;border-radius:8px;font-size:12px;font-weight:700;"
                  "padding:4px 8px;"_s.arg(bg.name(), fg.name()));
    if (tap_) setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    // Acts on release and only inside the cell, so a press that is dragged away is dropped. tap_
    // leads to redraw(), which discards the tree holding this very cell; that works because the
    // deletion there is deferred until this handler has returned.
    if (tap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap_();
  }

private:
  std::function<void()> tap_;
};

} // namespace

// The order matters: root_ must exist before redraw() adds to it, and the dates must be set before
// they are used. loading_ starts out true, so the first redraw() shows the progress pane and no
// tab is built from the empty book.
HotelAttendanceScreen::HotelAttendanceScreen(QString pid, bool embedded,
                                             std::function<void()> onBack, bool limited,
                                             QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), embedded_(embedded), onBack_(std::move(onBack)),
      limited_(limited) {
  setObjectName(u"attendanceScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground, true);
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(0);
  HsStyle::sheet(this, HsStyle::withPalette(QString::fromUtf8(kCss)));
  refreshToday();
  redraw();
  load(); // runs on; the body shows the progress until it ends
}

void HotelAttendanceScreen::refreshToday() {
  // Taken again at each load and action: a screen left open past midnight
  // works on the new day.
  today_ = BusinessClock::hotelDate();
  // Derived from today_ in the same step, so the week in the plan and the highlighted day cannot
  // drift apart.
  weekStart_ = att::weekStart(today_);
}

// Draws from the book already in memory, with no new reading. The key is stored as given; redraw()
// and tabs() decide what a limited user sees for it.
void HotelAttendanceScreen::setTab(const QString &key) {
  tab_ = key;
  redraw();
}

// Starts from day 1 before moving by months, so no day has to be clipped to a shorter month. With
// today 15 March 2026 and lastMonth_ set, first is 1 February and last is 1 March minus one day,
// 28 February. In January the step back lands in December of the year before.
std::pair<QDate, QDate> HotelAttendanceScreen::reportRange() const {
  const QDate first = QDate(today_.year(), today_.month(), 1).addMonths(lastMonth_ ? -1 : 0);
  return {first, first.addMonths(1).addDays(-1)};
}

void HotelAttendanceScreen::switchMonth(bool lastMonth) {
  lastMonth_ = lastMonth;
  // Set before redraw() so that the progress pane replaces the old month's figures at once; load()
  // clears it again.
  loading_ = true;
  redraw();
  load();
}

// Reads in a fixed order: staff, profiles, uncounted check-ins, shift types, plan, attendance.
// Each answer goes into the members as it is used, so a failure halfway leaves the earlier parts
// new and the later parts as they were. Only callers that set loading_ first show the progress
// pane; after run() the old content stays visible until the closing redraw().
QCoro::Task<void> HotelAttendanceScreen::load() {
  QPointer<HotelAttendanceScreen> self = this;
  refreshToday();
  const QString pid = pid_;
  bool failed = false;
  try {
    auto people = HotelStaffRoles::fetchStaff(pid);
    const QList<HotelStaffMember> staff = co_await std::move(people);
    if (!self) co_return;
    auto reading = HotelAttendanceService::fetchProfiles(pid);
    QHash<QString, Row> profiles = co_await std::move(reading);
    if (!self) co_return;
    auto skipped = HotelAttendanceService::uncountedCheckIns(pid);
    const QList<AttUncounted> uncounted = co_await std::move(skipped);
    if (!self) co_return;
    uncounted_.clear();
    for (const AttUncounted &u : uncounted) {
      // An id that matches nobody in the staff list stays in the notice as it is, so the check-in
      // is still reported.
      QString name = u.employeeId;
      for (const HotelStaffMember &m : staff)
        if (m.id == u.employeeId) name = m.name;
      uncounted_.append({u.id, att::uncountedNotice(name, u, today_)});
    }
    // trackedStaff() needs the profiles, so it has to run before the next line moves them into the
    // book.
    book_.employees = att::trackedStaff(staff, profiles);
    book_.profiles = std::move(profiles);
    auto typing = HotelAttendanceService::ensureShiftTypes(pid);
    AttShiftTypes types = co_await std::move(typing);
    if (!self) co_return;
    book_.types = std::move(types);

    const auto [first, last] = reportRange();
    // One range serves the week, the report and the day before. On Wednesday 1 July 2026 the month
    // runs from 1 to 31 July and the week starts on 27 June, so 26 June to 31 July is read. The
    // extra day keeps yesterday in the book even when today opens both the week and the month, as
    // on Saturday 1 August 2026.
    const QDate from = std::min(first, weekStart_).addDays(-1);
    const QDate to = std::max(last, weekStart_.addDays(6));
    auto planning = HotelAttendanceService::fetchAssignments(pid, from, to);
    Rows plan = co_await std::move(planning);
    if (!self) co_return;
    book_.setPlanRows(std::move(plan));
    auto attending = HotelAttendanceService::fetchAttendance(pid, from, to);
    Rows attendance = co_await std::move(attending);
    if (!self) co_return;
    book_.setAttendance(std::move(attendance));
  } catch (...) {
    // C++ does not allow co_await inside a catch block, and the screen must be tested before it is
    // used, so the failure is only noted here and reported below.
    failed = true;
  }
  if (!self) co_return;
  if (failed) hs::toast(this, u"تعذّر تحميل بيانات الحضور"_s);
  // Cleared after a failure as well, so the user gets the tabs back with whatever the book holds
  // instead of an endless progress pane.
  loading_ = false;
  redraw();
}

// Performs one backend action, then reloads so the screen shows the stored result. A failed action
// gives a message and no reload. The success message waits until the reload has ended, and an
// empty one is not shown. action is taken by value, so it lives in the coroutine for as long as
// the wait lasts.
QCoro::Task<void> HotelAttendanceScreen::run(std::function<QCoro::Task<void>()> action,
                                             QString success) {
  QPointer<HotelAttendanceScreen> self = this;
  bool failed = false;
  try {
    co_await action();
  } catch (...) {
    failed = true;
  }
  if (failed && self) hs::toast(this, u"تعذّر تنفيذ العملية، حاول مرة أخرى"_s);
  if (failed) co_return;
  if (!self) co_return;
  co_await load();
  if (self && !success.isEmpty()) hs::toast(this, success);
}

void HotelAttendanceScreen::redraw() {
  // A click may be what asked for the redraw: the old tree goes later.
  if (content_) {
    // Deletion comes later, but a hidden widget takes no room in a layout, so the old and the new
    // tree are not seen one above the other.
    content_->hide();
    content_->deleteLater();
  }
  auto *content = new QWidget(this);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(appBar());
  if (loading_) {
    auto *pane = new StatePane;
    pane->showLoading();
    col->addWidget(pane, 1);
  } else {
    // A limited user has no device tab, so that key falls back to today's tab. tabs() makes the
    // same choice for the highlighted pill; the two must be changed together.
    const QString shown = tab_ == u"device"_s && limited_ ? u"today"_s : tab_;
    QWidget *body = column({tabs(), shown == u"shifts"_s   ? shiftsTab()
                                    : shown == u"report"_s ? reportTab()
                                    : shown == u"device"_s ? deviceTab()
                                                           : todayTab()},
                           14);
    body->setObjectName(u"attBody"_s);
    body->layout()->setContentsMargins(20, 16, 20, 16);
    // Takes up the spare height, so a short tab stays at the top and its cards are not stretched.
    qobject_cast<QVBoxLayout *>(body->layout())->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
  }
  content_ = content;
  root_->addWidget(content);
}

QWidget *HotelAttendanceScreen::appBar() {
  // Stays empty unless the screen is embedded and was given a way back.
  std::function<void()> back;
  if (embedded_ && onBack_)
    back = [this] {
      if (onBack_) onBack_();
    };
  return vk::appBar(u"الحضور والورديات"_s, back);
}

QWidget *HotelAttendanceScreen::tabs() {
  QList<std::pair<QString, QString>> keys{{u"today"_s, u"حضور اليوم"_s},
                                          {u"shifts"_s, u"الورديات"_s},
                                          {u"report"_s, u"التقرير"_s}};
  if (!limited_) keys.append({u"device"_s, u"ربط البصمة"_s});
  const QString shown = tab_ == u"device"_s && limited_ ? u"today"_s : tab_;
  QPointer<HotelAttendanceScreen> self = this;
  return vk::pillTabs(keys, shown, [self](const QString &key) {
    if (self) self->setTab(key);
  });
}

// ---------------------------------------------------------------- today

QWidget *HotelAttendanceScreen::todayTab() {
  // The counts go by the wording of the status text, so a change of wording in
  // att::Book::statusOf() must be followed here or the figure falls to zero. The tests are
  // independent: a text that starts with the word for present and also contains the word for late
  // adds one to both figures.
  int present = 0, late = 0, absent = 0, left = 0;
  for (const Row &e : std::as_const(book_.employees)) {
    const QString s = book_.statusOf(e.value("id"_L1).toString(), today_).text;
    if (s.startsWith(u"حاضر"_s)) ++present;
    if (s.contains(u"متأخر"_s)) ++late;
    if (s == u"لم يحضر"_s) ++absent;
    if (s == u"انصرف"_s) ++left;
  }
  auto *stats = new QWidget;
  auto *statLine = new QHBoxLayout(stats);
  statLine->setContentsMargins(0, 0, 0, 0);
  statLine->setSpacing(10);
  const std::tuple<int, QString, QColor> figures[] = {{present, u"حاضرون"_s, kGreen},
                                                      {late, u"متأخرون"_s, kAmber},
                                                      {absent, u"لم يحضروا"_s, kRed},
                                                      {left, u"انصرفوا"_s, kBlue}};
  for (const auto &[n, text, color] : figures) {
    KpiTile *k = vk::kpi(QString::number(n), text, color);
    k->setObjectName(u"stat"_s);
    statLine->addWidget(k, 1);
  }

  QList<QWidget *> lines{vk::heading(u"الموظفون"_s)};
  if (book_.employees.isEmpty()) {
    lines << vk::note(u"لا يوجد موظفون. أضفهم من إدارة الموظفين في تطبيق الشركاء."_s);
  } else {
    for (const Row &e : std::as_const(book_.employees))
      lines << employeeRow(e);
  }
  lines << vk::note(u"يسجّل المدير الحضور يدوياً، أو تصل الحركة آلياً من جهاز البصمة."_s);
  if (uncounted_.isEmpty()) return column({stats, vk::card(lines)});
  return column({uncountedCard(), stats, vk::card(lines)});
}

QWidget *HotelAttendanceScreen::uncountedCard() {
  QList<QWidget *> lines{vk::heading(u"تسجيلات حضور لم تُحتسب"_s)};
  QPointer<HotelAttendanceScreen> self = this;
  for (const auto &[id, text] : std::as_const(uncounted_)) {
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *notice = label(text, u"uncounted"_s);
    notice->setWordWrap(true);
    row->addWidget(notice, 1);
    // A limited user reads the notice but gets no button to dismiss it.
    if (!limited_) {
      vk::BtnLook look;
      look.outlined = true;
      look.small = true;
      // The success message is left empty: the list is read again after the action, so the result
      // shows in the card itself.
      QPushButton *ok = vk::btn(
          u"حسناً"_s,
          [self, rowId = id] {
            if (self)
              self->run([rowId] { return HotelAttendanceService::dismissUncounted(rowId); }, {});
          },
          look);
      ok->setObjectName(u"dismissUncounted"_s);
      row->addWidget(ok, 0, Qt::AlignTop);
    }
    lines << line;
  }
  return vk::card(lines);
}

// Builds one employee's line for today from three lookups in the book: the plan, the attendance
// record and the status worked out for the day. A limited user gets the line without buttons.
QWidget *HotelAttendanceScreen::employeeRow(const Row &employee) {
  const QString id = employee.value("id"_L1).toString();
  const std::optional<QString> plan = book_.planOf(id, today_);
  const std::optional<Row> rec = book_.recordOf(id, today_);
  const att::Status status = book_.statusOf(id, today_);
  const QString role = book_.profiles.value(id).value("role_label"_L1).toString();
  const QString sub = (role.isEmpty() ? u"موظف"_s : role) + u" · "_s +
                      att::shiftLabel(plan, book_.types) + u" · دخول "_s +
                      att::hm(rec ? rec->value("check_in"_L1) : QJsonValue()) + u" · خروج "_s +
                      att::hm(rec ? rec->value("check_out"_L1) : QJsonValue());

  auto *trailing = new QWidget;
  auto *line = new QHBoxLayout(trailing);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto *chip = new Chip(status.text, QColor(status.color));
  chip->setObjectName(u"status"_s);
  line->addWidget(chip);
  if (!limited_) {
    // A missing key, a JSON null and an empty text all give an empty string here, so each counts
    // as not filled.
    const auto filled = [](const Row &r, const char *k) {
      return !r.value(QLatin1String(k)).toString().isEmpty();
    };
    QPointer<HotelAttendanceScreen> self = this;
    const QString pid = pid_;
    // There is one button at most. Without a record it is check-in, also when nothing is planned,
    // since an empty plan differs from "off". With a check-in and no check-out it is check-out. A
    // finished record, or a day off without a record, gets none.
    if (!rec && plan != u"off"_s) {
      QPushButton *b = vk::btn(u"تسجيل دخول"_s, [self, pid, id] {
        if (!self) return;
        // The row may have been drawn before midnight, so the date is taken at the click and
        // copied into the action. The check-out below needs no date, as it names its record by row
        // id.
        self->refreshToday();
        const QDate day = self->today_;
        self->run([pid, id, day] { return HotelAttendanceService::manualCheckIn(pid, id, day); },
                  u"سُجّل الدخول"_s);
      });
      b->setObjectName(u"checkIn"_s);
      line->addWidget(b);
    } else if (rec && filled(*rec, "check_in") && !filled(*rec, "check_out")) {
      vk::BtnLook look;
      look.outlined = true;
      const QString rowId = rec->value("id"_L1).toString();
      QPushButton *b = vk::btn(
          u"تسجيل خروج"_s,
          [self, rowId] {
            if (self)
              self->run([rowId] { return HotelAttendanceService::manualCheckOut(rowId); },
                        u"سُجّل الخروج"_s);
          },
          look);
      b->setObjectName(u"checkOut"_s);
      line->addWidget(b);
    }
  }
  auto *name = vk::bold(employee.value("full_name"_L1).toString());
  QWidget *row = vk::row(name, sub, trailing);
  row->setObjectName(u"employee_"_s + id);
  // Asked for apart from today's record, so an employee can have a check-in button for today and
  // still carry the note about the earlier day.
  const std::optional<Row> forgotten = book_.forgottenOf(id, today_);
  if (!forgotten) return row;
  // An older day left open: its check-out is missing, and it is not taken
  // for today's.
  auto *note = label(u"لم يُسجَّل خروج يوم %1 (دخول %2)"_s.arg(
                         forgotten->value("work_date"_L1).toString(),
                         att::hm(forgotten->value("check_in"_L1))),
                     u"forgotten"_s);
  return column({row, note}, 0);
}

// ---------------------------------------------------------------- weekly plan

QWidget *HotelAttendanceScreen::shiftsTab() {
  QStringList legend;
  // A code the book has no shift type for is left out of the legend. The day off is not looked up
  // here; its word is added by hand at the end of the note.
  for (const char *code : {"m", "e", "n"})
    if (const AttShift *s = book_.types.find(QLatin1String(code)))
      legend << s->name + u' ' + s->start + u"–"_s + s->end;
  auto *table = new QWidget;
  auto *grid = new QGridLayout(table);
  grid->setContentsMargins(0, 4, 0, 4);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->addWidget(label(u"الموظف"_s, u"colHead"_s), 0, 0);
  for (int i = 0; i < 7; ++i) {
    const QDate day = weekStart_.addDays(i);
    auto *head = label(kDayNames.at(i) + u'\n' + day.toString(u"dd/MM"_s),
                       day == today_ ? u"colHeadToday"_s : u"colHead"_s);
    head->setAlignment(Qt::AlignCenter);
    // Column 0 holds the names, so day i sits in column i + 1: Saturday in 1, Friday in 7. The
    // cells below use the same shift.
    grid->addWidget(head, 0, i + 1);
  }
  int r = 1;
  for (const Row &e : std::as_const(book_.employees)) {
    const QString id = e.value("id"_L1).toString();
    auto *name = label(e.value("full_name"_L1).toString(), u"cellName"_s);
    name->setMinimumWidth(120);
    grid->addWidget(name, r, 0);
    for (int i = 0; i < 7; ++i)
      grid->addWidget(shiftCell(id, weekStart_.addDays(i)), r, i + 1);
    ++r;
  }
  // Column 8 lies after the seven days and stays empty. It takes the spare width, so the day
  // columns keep their size in a wide window.
  grid->setColumnStretch(8, 1);
  return vk::card({vk::heading(u"جدول الورديات الأسبوعي"_s),
                   vk::note(u"اضغط على الخلية لتغيير الوردية: "_s + legend.join(u" · "_s) +
                            u" · راحة"_s),
                   sideways(table)});
}

QWidget *HotelAttendanceScreen::shiftCell(const QString &employeeId, const QDate &day) {
  const std::optional<QString> code = book_.planOf(employeeId, day);
  std::function<void()> tap;
  // Without this the tap stays empty, and PlanCell then ignores clicks.
  if (!limited_) {
    QPointer<HotelAttendanceScreen> self = this;
    tap = [self, employeeId, day] {
      if (self) self->cellTapped(employeeId, day);
    };
  }
  auto *cell = new PlanCell(att::shiftLabel(code, book_.types), code, std::move(tap));
  cell->setObjectName(u"cell_"_s + att::Book::key(employeeId, day));
  return cell;
}

// Shows the new shift before it is saved. The book is changed first, so a second tap during the
// save moves on from the new code and not from the stored one. A successful save needs no reload;
// a failed one reads everything again, which undoes the change on the screen. The arguments are
// taken by value because the cell that was tapped is deleted meanwhile.
QCoro::Task<void> HotelAttendanceScreen::cellTapped(QString employeeId, QDate day) {
  QPointer<HotelAttendanceScreen> self = this;
  const QString next = att::nextCode(book_.planOf(employeeId, day));
  book_.plan.insert(att::Book::key(employeeId, day), next);
  // The plan rows carry the change too, so the report counts it at once.
  bool found = false;
  const QString date = day.toString(Qt::ISODate);
  // Rows are matched by employee and by the date as ISO text, such as 2026-03-07. The loop does
  // not stop at the first match, so if a day has several rows they all get the new code.
  for (Row &r : book_.planRows)
    if (r.value("employee_id"_L1).toString() == employeeId &&
        r.value("work_date"_L1).toString() == date) {
      r.insert(u"shift_code"_s, next);
      found = true;
    }
  // A day that had no plan has no row to change, so one is added with the three fields this method
  // knows.
  if (!found)
    book_.planRows.append(
        Row{{u"employee_id"_s, employeeId}, {u"work_date"_s, date}, {u"shift_code"_s, next}});
  redraw();
  bool failed = false;
  try {
    auto saving = HotelAttendanceService::setAssignment(pid_, employeeId, day, next);
    co_await std::move(saving);
  } catch (...) {
    failed = true;
  }
  if (!failed || !self) co_return;
  hs::toast(this, u"تعذّر حفظ الوردية"_s);
  co_await load(); // puts back what is stored
}

// ---------------------------------------------------------------- monthly report

QWidget *HotelAttendanceScreen::reportTab() {
  QPointer<HotelAttendanceScreen> self = this;
  QWidget *months = vk::choiceRow({{u"this"_s, u"هذا الشهر"_s}, {u"last"_s, u"الشهر الماضي"_s}},
                                  lastMonth_ ? u"last"_s : u"this"_s, [self](const QString &key) {
                                    if (self) self->switchMonth(key == u"last"_s);
                                  });
  auto *head = new QWidget;
  auto *headLine = new QHBoxLayout(head);
  headLine->setContentsMargins(0, 0, 0, 0);
  headLine->addWidget(vk::bold(u"تقرير الحضور الشهري"_s), 1);
  headLine->addWidget(months);

  auto *table = new QWidget;
  auto *grid = new QGridLayout(table);
  grid->setContentsMargins(0, 4, 0, 4);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(10);
  // The headings and the cells below are matched by position alone, so a column must be added or
  // moved in both lists, and the test for column 2 must follow.
  const QStringList heads{u"الموظف"_s,       u"أيام الحضور"_s,     u"الغياب"_s,
                          u"التأخير (د)"_s,  u"انصراف مبكر (د)"_s, u"عمل إضافي (س)"_s,
                          u"أيام الراحة"_s};
  for (int c = 0; c < heads.size(); ++c)
    grid->addWidget(label(heads.at(c), u"colHead"_s), 0, c);
  const auto [first, last] = reportRange();
  int r = 1;
  for (const Row &e : std::as_const(book_.employees)) {
    const QString id = e.value("id"_L1).toString();
    const att::Stats s = book_.statsFor(id, first, last, today_);
    const QStringList cells{e.value("full_name"_L1).toString(),
                            QString::number(s.present),
                            QString::number(s.absent),
                            QString::number(s.late),
                            QString::number(s.early),
                            QString::number(s.overtime(), 'f', 1),
                            QString::number(s.rest)};
    for (int c = 0; c < cells.size(); ++c) {
      Text *t = label(cells.at(c), u"cellName"_s);
      // Marks the cell with employee id and column, so the absences of an employee with id abc
      // carry "abc|2".
      t->setProperty("reportCell", u"%1|%2"_s.arg(id).arg(c));
      // Column 2 is the absences: bold in every row, red above zero and in the normal ink at zero.
      if (c == 2)
        t->setStyleSheet(u"font-weight:700;color:%1;"_s.arg(s.absent > 0 ? kRed.name()
                                                                         : HsC::ink.name()));
      grid->addWidget(t, r, c);
    }
    ++r;
  }
  grid->setColumnStretch(heads.size(), 1);
  return vk::card({head, sideways(table),
                   vk::note(u"التأخير يُحتسب بعد مهلة 10 دقائق من بداية الوردية. الغياب = وردية "
                            u"مجدولة منقضية بلا تسجيل دخول."_s)});
}

// ---------------------------------------------------------------- devices

QWidget *HotelAttendanceScreen::deviceTab() {
  QPointer<HotelAttendanceScreen> self = this;
  auto *address = label(HotelAttendanceService::webhookAddress(), u"address"_s);
  // The screen runs from right to left; an address or a JSON sample laid out that way would have
  // its punctuation moved around, so both are turned back to left to right.
  address->setLayoutDirection(Qt::LeftToRight);
  address->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  address->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto *sample = label(u"x-device-key: <المفتاح>\n{\n  \"employee_code\": \"1007\",\n"
                       u"  \"timestamp\": \"2026-10-15T07:02:11+02:00\",\n"
                       u"  \"type\": \"check_in\"   // أو check_out\n}"_s,
                       u"mono"_s);
  sample->setLayoutDirection(Qt::LeftToRight);
  sample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  sample->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto *buttons = new QWidget;
  auto *line = new QHBoxLayout(buttons);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  QPushButton *key = vk::btn(u"توليد مفتاح الجهاز"_s, [self] {
    if (self) self->generateKey();
  });
  key->setObjectName(u"generateKey"_s);
  vk::BtnLook outlined;
  outlined.outlined = true;
  QPushButton *import = vk::btn(
      u"استيراد حركات بصمة (CSV / Excel)"_s,
      [self] {
        if (self) self->importFile();
      },
      outlined);
  import->setObjectName(u"import"_s);
  line->addWidget(key);
  line->addWidget(import);
  line->addStretch(1);

  QWidget *first = vk::card(
      {vk::heading(u"الجاهزية للربط"_s),
       vk::note(u"يستقبل النظام حركات الحضور من أي جهاز بصمة يدعم الإرسال عبر الإنترنت (Webhook). "
                u"كل موظف له رمز بصمة يُطابَق مع رمزه في الجهاز."_s),
       vk::bold(u"عنوان الاستقبال (POST):"_s), address, sample, buttons});

  QList<QWidget *> codes{vk::heading(u"رموز البصمة للموظفين"_s)};
  for (const Row &e : std::as_const(book_.employees)) {
    const QString id = e.value("id"_L1).toString();
    // An employee without a profile gives an empty row here, and the texts below then fall back to
    // the general role and to "not set".
    const Row profile = book_.profiles.value(id);
    const QString role = profile.value("role_label"_L1).toString();
    const QString code = profile.value("biometric_code"_L1).toString();
    auto *edit = new QToolButton;
    edit->setObjectName(u"edit_"_s + id);
    edit->setText(u"✎"_s);
    edit->setToolTip(u"تعديل"_s);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setStyleSheet(u"QToolButton{border:1px solid %1;border-radius:8px;padding:4px 8px;"
                        "color:%2;background:white;font-size:14px;}"_s.arg(HsC::line.name(),
                                                                           kBlue.name()));
    // The employee's row is copied into the handler, because a reload replaces book_.employees
    // while the button may still be there.
    connect(edit, &QToolButton::clicked, this, [self, e] {
      if (self) self->editProfile(e);
    });
    codes << vk::row(vk::bold(e.value("full_name"_L1).toString()),
                     (role.isEmpty() ? u"موظف"_s : role) + u" · الرمز: "_s +
                         (code.isEmpty() ? u"غير محدد"_s : code),
                     edit);
  }
  return column({first, vk::card(codes)});
}

// Edits an employee's role and fingerprint code in a dialog and reloads after a save, so the codes
// list and today's tab both show the new values.
QCoro::Task<void> HotelAttendanceScreen::editProfile(Row employee) {
  QPointer<HotelAttendanceScreen> self = this;
  const QString id = employee.value("id"_L1).toString();
  const Row profile = book_.profiles.value(id);
  const QString role = profile.value("role_label"_L1).toString();
  auto *form = new FormDialog(employee.value("full_name"_L1).toString(), this, 360);
  form->setObjectName(u"profileDialog"_s);
  // An empty role is offered as the general word for employee, so saving the form untouched passes
  // that word on as the role.
  QLineEdit *roleEdit = form->addLine(u"role"_s, u"الدور (استقبال، نظافة، محاسب...)"_s, false,
                                      role.isEmpty() ? u"موظف"_s : role);
  QLineEdit *codeEdit = form->addLine(u"code"_s, u"رمز البصمة في الجهاز"_s, true,
                                      profile.value("biometric_code"_L1).toString());
  form->setButtons(u"إلغاء"_s, u"حفظ"_s);
  const QString pid = pid_;
  QPointer<FormDialog> dialog = form;
  // The fields are read when the form is submitted, and are found by the names given to addLine()
  // above, so those names must agree. An exception from the save is left to the form, whose second
  // function gives one message whatever the cause.
  form->setSubmit(
      [dialog, pid, id]() -> QCoro::Task<void> {
        if (!dialog) co_return;
        const QString r = dialog->findChild<QLineEdit *>(u"role"_s)->text();
        const QString c = dialog->findChild<QLineEdit *>(u"code"_s)->text();
        co_await HotelAttendanceService::saveProfile(pid, id, r, c);
      },
      [](std::exception_ptr) { return u"تعذّر تنفيذ العملية، حاول مرة أخرى"_s; });
  Q_UNUSED(roleEdit);
  Q_UNUSED(codeEdit);
  auto asking = form->ask();
  const std::optional<bool> saved = co_await std::move(asking);
  // Closing or cancelling the dialog gives no true value; then nothing was changed here and
  // nothing is read again.
  if (!self || saved != true) co_return;
  co_await load();
  if (self) hs::toast(this, u"تم الحفظ"_s);
}

// Asks first, because a new key stops the device that uses the old one. Then it fetches the key,
// shows it in a dialog and waits for that dialog to close. The book holds nothing of the key, so
// no reload follows.
QCoro::Task<void> HotelAttendanceScreen::generateKey() {
  QPointer<HotelAttendanceScreen> self = this;
  const QString title = u"توليد مفتاح جديد؟"_s,
                text = u"يُعرض المفتاح مرة واحدة فقط. توليد مفتاح جديد يُبطل المفتاح السابق، فيتوقف "
                       u"الجهاز المربوط به حتى تحدّثه."_s,
                ok = u"توليد"_s;
  auto asking = Dialogs::confirm(this, title, text, ok, false);
  if (!co_await std::move(asking) || !self) co_return;
  QString key;
  try {
    auto making = HotelAttendanceService::generateDeviceKey(pid_);
    key = co_await std::move(making);
  } catch (...) {
    // An exception and an empty answer are treated alike: from here on an empty key means failure.
    key.clear();
  }
  if (self && key.isEmpty()) hs::toast(this, u"تعذّر توليد المفتاح"_s);
  if (key.isEmpty()) co_return;
  if (!self) co_return;
  // Shown once: the key is kept nowhere and is gone when the dialog closes.
  auto *shown = label(key, u"mono"_s);
  shown->setObjectName(u"deviceKey"_s);
  shown->setLayoutDirection(Qt::LeftToRight);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  shown->setStyleSheet(u"background:#0F172A;color:#E2E8F0;border-radius:10px;padding:12px;"
                       "font-family:monospace;font-size:13px;"_s);
  // So it is shown whole: the form is as wide as the key's line in the font this machine
  // draws it in (a proportional one where there is no monospaced font).
  shown->ensurePolished();
  auto *dialog = new FormDialog(u"مفتاح الجهاز"_s, this, std::max(420, shown->sizeHint().width()));
  dialog->setObjectName(u"keyDialog"_s);
  dialog->addNote(u"انسخه الآن واحفظه في إعدادات جهاز البصمة (رأس x-device-key). لن يظهر مرة "
                  u"أخرى."_s);
  dialog->body()->addWidget(shown);
  vk::BtnLook outlined;
  outlined.outlined = true;
  QPointer<HotelAttendanceScreen> screen = this;
  // The handler holds its own copy of the key for as long as the button's connection lives.
  // Copying does not depend on the screen; only the message needs it.
  QPushButton *copy = vk::btn(
      u"نسخ"_s,
      [screen, key] {
        hs::copySecret(key);
        if (screen) hs::toast(screen, u"نُسخ المفتاح"_s);
      },
      outlined);
  copy->setObjectName(u"copyKey"_s);
  dialog->body()->addWidget(copy, 0, Qt::AlignLeading);
  dialog->setButtons(QString(), u"تم"_s);
  auto showing = dialog->ask();
  co_await std::move(showing);
}

// hotelAttImport() gives its own messages, so none is added here. The book is read again after a
// complete import, as new punches can change today's figures, the report and the uncounted
// notices.
QCoro::Task<void> HotelAttendanceScreen::importFile() {
  QPointer<HotelAttendanceScreen> self = this;
  auto importing = hotelAttImport(this, pid_);
  const bool done = co_await std::move(importing);
  if (done && self) co_await load();
}
