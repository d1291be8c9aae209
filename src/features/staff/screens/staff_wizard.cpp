// The add-employee wizard, the employee without login, and the job-title
// field with its picker.
#include "features/staff/screens/hotel_staff_roles_screen.h"
#include "features/staff/screens/staff_dialog.h"
#include "features/staff/screens/staff_hours.h"
#include "features/staff/staff_onboarding.h"

#include "core/ui/hs_style.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/outlets/hotel_outlet_service.h"
#include "offline/desktop_auth.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using staff::WizardValues;

// Defined beside the login block with external linkage, so this declaration has to stay outside
// the unnamed namespace and keep the same signature, or linking fails.
void usernameField(QLineEdit *e);

namespace {

// Dropping the handle does not stop the task: a QCoro task starts when called and runs on without
// being awaited.
void start(QCoro::Task<void> task) {
  Q_UNUSED(task);
}

// These strings serve as keys of the result map, as error field names and as object names of the
// amount fields. A renamed key has to be renamed in wizardResult, createNoLogin and the pay
// section as well.
const QString kPayKeys[] = {u"base"_s, u"housing"_s, u"transport"_s, u"other"_s};

// An unset value becomes JSON null, which createNoLogin tells apart from a text by testing
// isString().
QJsonValue orNull(const std::optional<QString> &v) {
  return v ? QJsonValue(*v) : QJsonValue();
}

// A switch line: a check box with its title and the subtitle for its state.
QWidget *switchLine(const QString &name, const QString &title, const QString &subtitle, bool on,
                    std::function<void(bool)> changed, bool outlined = false) {
  auto *box = new QFrame;
  box->setObjectName(name + u"Box"_s);
  // The rule names the frame's own object name, so the border stays on the frame; a plain QFrame
  // rule would also reach the labels inside, as QLabel is a QFrame.
  box->setStyleSheet(u"QFrame#%1Box{border:1px solid %2;border-radius:10px;}"_s.arg(
      name, outlined ? u"#1E4FD8"_s : u"#DDE4F5"_s));
  auto *row = new QHBoxLayout(box);
  auto *texts = new QVBoxLayout;
  auto *t = new QLabel(title);
  t->setStyleSheet(u"font-weight:700;"_s);
  texts->addWidget(t);
  texts->addWidget(StaffDialog::grey(subtitle));
  row->addLayout(texts, 1);
  auto *check = new QCheckBox;
  check->setObjectName(name);
  // Set before the signal is connected, so drawing a checked line does not report a change.
  // Otherwise a handler that redraws the dialog would set off one redraw after another.
  check->setChecked(on);
  QObject::connect(check, &QCheckBox::toggled, check, [changed](bool v) { changed(v); });
  row->addWidget(check);
  return box;
}

// A folding section: its head toggles `open`.
QToolButton *foldHead(const QString &title, const QString &subtitle, bool open,
                      std::function<void()> toggle) {
  // Holds no state: the arrow shows `open` as it was when drawn, so `toggle` has to flip the
  // caller's flag and redraw.
  auto *b = new QToolButton;
  b->setObjectName(title);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setText((open ? u"▾ "_s : u"◂ "_s) + title + u"\n"_s + subtitle);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setStyleSheet(u"QToolButton{border:1px solid #DDE4F5;border-radius:10px;padding:8px;"
                   u"background:#FAFBFF;text-align:right;}"_s);
  QObject::connect(b, &QToolButton::clicked, b, [toggle] { toggle(); });
  return b;
}

// Writes every change of the text straight through `value`, so the string it points to has to
// outlive the field; the callers pass members of the run's WizardValues. The line edit is returned
// so that dropsError can be hooked to it.
QLineEdit *amount(QHBoxLayout *row, const QString &label, QString *value, const QString &name) {
  auto *col = new QVBoxLayout;
  col->addWidget(StaffDialog::grey(label));
  auto *e = new QLineEdit(*value);
  e->setObjectName(name);
  e->setLayoutDirection(Qt::LeftToRight);
  // Limits the characters and not the form: 1.2,3 can be typed here, and judging it is left to the
  // later checks.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.,]*"_s), e));
  QObject::connect(e, &QLineEdit::textChanged, e, [value](const QString &t) { *value = t; });
  col->addWidget(e);
  row->addLayout(col);
  return e;
}

} // namespace

// --- the job-title field and its picker

namespace {

// Gives the id of the picked job, kNewJob when the user wants to type a title, or none when the
// dialog is cancelled. The choice is written to `chosen` in this coroutine's frame before
// accept(), because the dialog deletes itself on closing.
QCoro::Task<std::optional<QString>> pickJobDlg(QWidget *parent, QList<HJob> jobs,
                                               std::optional<QString> current) {
  auto *dlg = new StaffDialog(parent, u"الوظيفة"_s, 400);
  dlg->setMinimumHeight(480);
  std::optional<QString> chosen;
  dlg->setBuild([dlg, jobs, current, &chosen](QVBoxLayout *body) {
    auto *search = new QLineEdit;
    search->setObjectName(u"search"_s);
    search->setPlaceholderText(u"🔍 ابحث عن وظيفة…"_s);
    search->setFocus();
    body->addWidget(search);
    auto *fresh = new QPushButton(u"➕ وظيفة جديدة بإسم أكتبه\nتُحفظ في «وظائف فندقي» وتظهر في "
                                  u"القائمة لاحقاً"_s);
    fresh->setObjectName(u"newJob"_s);
    fresh->setStyleSheet(u"QPushButton{text-align:right;padding:8px;border:1px dashed #1E4FD8;"
                         u"border-radius:10px;color:#1E4FD8;background:white;}"_s);
    QObject::connect(fresh, &QPushButton::clicked, dlg, [dlg, &chosen] {
      chosen = staff::kNewJob;
      dlg->accept();
    });
    body->addWidget(fresh);
    auto *list = new QListWidget;
    list->setObjectName(u"jobs"_s);
    list->setMinimumHeight(300);
    body->addWidget(list, 1);
    // Typing refills just the list and does not redraw the dialog, so the search field keeps its
    // text and focus.
    const auto fill = [list, jobs, current](const QString &typed) {
      list->clear();
      const QString q = typed.trimmed();
      QString lastGroup;
      bool first = true;
      for (const HJob &j : jobs) {
        // The active flag is looked at for custom jobs alone; a built-in job is listed whatever
        // its flag says.
        if (j.custom && !j.active) continue;
        const QString group = j.custom ? u"وظائف فندقي"_s : j.dept;
        // The group name counts as a match too, so typing a department's name lists the jobs under
        // it.
        if (!q.isEmpty() && !j.name.contains(q) && !group.contains(q)) continue;
        // A heading is added when the group differs from the previous shown job's, so jobs of one
        // group have to stand together in the input or the heading repeats. `first` covers a first
        // job with an empty department, which would equal the empty lastGroup and get no heading.
        if (first || group != lastGroup) {
          auto *head = new QListWidgetItem(group, list);
          head->setFlags(Qt::NoItemFlags);
          head->setForeground(QColor(0x16A34A));
          QFont f = head->font();
          f.setBold(true);
          head->setFont(f);
        }
        first = false;
        lastGroup = group;
        auto *item = new QListWidgetItem(j.name, list);
        item->setData(Qt::UserRole, j.id);
        // Comparing an optional with a plain id is false when the optional is empty, so no row is
        // marked without a current job.
        if (current == j.id) item->setSelected(true);
      }
      if (list->count() == 0) {
        auto *none = new QListWidgetItem(u"لا نتائج"_s, list);
        none->setFlags(Qt::NoItemFlags);
      }
    };
    fill({});
    QObject::connect(search, &QLineEdit::textChanged, list, fill);
    QObject::connect(list, &QListWidget::itemClicked, dlg, [dlg, &chosen](QListWidgetItem *item) {
      const QString id = item->data(Qt::UserRole).toString();
      // Headings and the no-results line carry no id, so a click on them is ignored.
      if (id.isEmpty()) return;
      chosen = id;
      dlg->accept();
    });
  });
  const int answer = co_await dlg->ask();
  if (answer != QDialog::Accepted) co_return std::nullopt;
  co_return chosen;
}

} // namespace

// The job-title field: a read-only line that opens the picker.
QWidget *jobPick(QWidget *owner, const QList<HJob> &jobs, const std::optional<QString> &jobId,
                 std::function<void(QString)> changed) {
  // Stays empty when no job is chosen or the id is not in the list, and the button then shows just
  // the arrow.
  QString shown;
  if (jobId == staff::kNewJob)
    shown = u"وظيفة جديدة (اكتب اسمها)"_s;
  else if (jobId)
    for (const HJob &j : jobs)
      if (j.id == *jobId) {
        shown = j.name;
        break;
      }
  auto *b = new QPushButton(shown.isEmpty() ? u"▾"_s : shown + u"  ▾"_s);
  b->setObjectName(u"jobPick"_s);
  b->setStyleSheet(u"QPushButton{text-align:right;padding:9px;border:1px solid #DDE4F5;"
                   u"border-radius:8px;background:white;}"_s);
  QPointer<QWidget> o = owner;
  QObject::connect(b, &QPushButton::clicked, b, [o, jobs, jobId, changed] {
    // This coroutine lambda takes everything as parameters and captures nothing: parameters are
    // copied into the coroutine's frame, while captures would stay in the `run` object, which is
    // gone as soon as the click handler returns. The owner is held by QPointer, so a choice made
    // after it has gone is not reported.
    const auto run = [](QPointer<QWidget> o, QList<HJob> jobs, std::optional<QString> jobId,
                        std::function<void(QString)> changed) -> QCoro::Task<void> {
      const auto picked = co_await pickJobDlg(o, jobs, jobId);
      if (picked && o) changed(*picked);
    };
    start(run(o, jobs, jobId, changed));
  });
  return b;
}

// --- resolving a job and the employee without login

QCoro::Task<QString> HotelStaffRolesScreen::resolveJob(std::optional<QString> jobId, QString name) {
  // An existing job's id goes straight back. No id at all is treated like kNewJob, and a job is
  // made from the trimmed name.
  if (jobId && *jobId != staff::kNewJob) co_return *jobId;
  const QString title = name.trimmed();
  // A title made on a pass that failed later is used again, not made twice.
  if (lastCreatedJob_ && createdJobName_ == title) {
    const QString made = *lastCreatedJob_; // a copy: co_return would move out of the member
    co_return made;
  }
  const QString pid = pid_;
  QPointer<HotelStaffRolesScreen> self = this;
  const QString id = co_await HotelJobsService::add(pid, title);
  // The id is returned even if the screen has closed, but it is remembered for a later pass just
  // while the screen exists.
  if (self) {
    lastCreatedJob_ = id;
    createdJobName_ = title;
  }
  co_return id;
}

// Returns none on success and the text to show on failure, which addEmployee puts in the banner of
// the next dialog. The caller has to check its own screen pointer as well, since none also comes
// back when the screen closed after the employee was saved.
QCoro::Task<std::optional<QString>>
HotelStaffRolesScreen::createNoLogin(QHash<QString, QJsonValue> result) {
  QPointer<HotelStaffRolesScreen> self = this;
  busy_ = true;
  redraw();
  std::optional<QString> failure;
  const QString pid = pid_;
  try {
    const QJsonValue job = result.value(u"jobId"_s);
    std::optional<QString> chosen;
    // A null job leaves `chosen` empty, and resolveJob then makes a job from the label.
    if (job.isString()) chosen = job.toString();
    const QString label = result.value(u"jobLabel"_s).toString();
    const QString jobId = co_await resolveJob(chosen, label);
    HotelJobsService::NoLogin who;
    who.name = result.value(u"name"_s).toString();
    // Takes the phone as typed, apart from the trimming, and not the converted form stored under
    // "phone".
    const QJsonValue phone = result.value(u"phoneRaw"_s);
    if (phone.isString()) who.phone = phone.toString();
    who.jobId = jobId;
    who.track = result.value(u"track"_s).toString() == "1"_L1;
    const auto pay = [&result](const QString &key) {
      // An amount that does not parse counts as a default Money and does not stop the save.
      return Money::parse(result.value(key).toString()).value_or(Money());
    };
    who.base = pay(u"base"_s);
    who.housing = pay(u"housing"_s);
    who.transport = pay(u"transport"_s);
    who.other = pay(u"other"_s);
    co_await HotelJobsService::addNoLogin(pid, who);
    if (!self) co_return std::nullopt;
    co_await load();
    if (self) toast(u"سُجّل %1 (بلا دخول للمنظومة)"_s.arg(who.name));
  } catch (...) {
    // The exception is held so that it can be used twice: rethrown here to read its own text, and
    // passed to HotelJobsService::err for the readable message. Something thrown that is not a
    // std::exception leaves the detail empty.
    const auto error = std::current_exception();
    QString raw;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception &e) {
      raw = QString::fromUtf8(e.what());
    } catch (...) {
    }
    failure = HotelJobsService::err(error) + u"\n[تفصيل فني] "_s + raw;
  }
  if (self) {
    busy_ = false;
    redraw();
  }
  co_return failure;
}

// --- the wizard

namespace {

// The state of one run of the wizard. It lives in addEmployee's frame and not in a dialog, so
// typed values, the current step and the open sections survive redraws and also a new dialog after
// a failed attempt.
struct WizardRun {
  WizardValues v;
  QList<HOutlet> outlets; // active, selling items
  bool accounting = false;
  // Each pair is the id first, then the name shown in the combo box.
  QList<std::pair<QString, QString>> treasuries;
  QStringList allowed;
  bool payOpen = false, moreOpen = false;
};

// Flattens the wizard's values into the map that createNoLogin and staff::onboard read. Switches
// are written as the texts "1" and "0", and missing values as JSON null.
QHash<QString, QJsonValue> wizardResult(const WizardRun &w) {
  const WizardValues &v = w.v;
  QHash<QString, QJsonValue> r;
  r.insert(u"name"_s, v.name.trimmed());
  r.insert(u"login"_s, v.login ? u"1"_s : u"0"_s);
  // May still be null or kNewJob; resolveJob turns it into a real id later with the help of
  // jobLabel.
  r.insert(u"jobId"_s, orNull(v.jobId));
  r.insert(u"jobLabel"_s, v.jobName.trimmed());
  r.insert(u"track"_s, v.track ? u"1"_s : u"0"_s);
  // Hours set while login was on stay in the values after it is switched off, so they are blanked
  // here; the same goes for the PIN further down.
  r.insert(u"hs"_s, v.login ? orNull(v.workStart) : QJsonValue());
  r.insert(u"he"_s, v.login ? orNull(v.workEnd) : QJsonValue());
  // The checks let through only amounts that read one way.
  const auto pay = [](const QString &typed) {
    return Money::parse(typed).value_or(Money()).backend();
  };
  r.insert(u"base"_s, pay(v.base));
  r.insert(u"housing"_s, pay(v.housing));
  r.insert(u"transport"_s, pay(v.transport));
  r.insert(u"other"_s, pay(v.other));
  const QString phone = v.phone.trimmed();
  // Both forms travel along: the trimmed text, and the result of e164, which is null when that
  // gives none.
  r.insert(u"phoneRaw"_s, phone.isEmpty() ? QJsonValue() : QJsonValue(phone));
  r.insert(u"phone"_s, phone.isEmpty() ? QJsonValue() : orNull(staff::e164(phone)));
  r.insert(u"role"_s, v.role);
  r.insert(u"pin"_s, v.login ? QJsonValue(v.pin) : QJsonValue());
  r.insert(u"uname"_s, v.uname.trimmed());
  // An outlet is preset for every run that has one, so it is passed on just for the outlet role.
  r.insert(u"outlet"_s, v.role == "outlet"_L1 ? orNull(v.outletId) : QJsonValue());
  r.insert(u"outRole"_s, v.outletRole);
  // Without accounting the mode is forced to "none", whatever the values hold.
  r.insert(u"treMode"_s, w.accounting ? v.treMode : u"none"_s);
  // The first treasury is preset at the start, so an id here does not by itself mean that the user
  // chose to link an existing one.
  r.insert(u"treId"_s, orNull(v.treasuryId));
  return r;
}

// The builder and its handlers keep references to w, so w has to outlive the dialog, while jobs
// and unames are copied in. setBuild draws the first body at once, so w must be filled before this
// call.
void buildWizard(StaffDialog *dlg, WizardRun &w, const QList<HJob> &jobs,
                 const QHash<QString, QString> &unames) {
  WizardValues &v = w.v;
  dlg->setBuild([dlg, &w, &v, jobs, unames](QVBoxLayout *body) {
    // Adds nothing when the field has no error. The label's name, such as "error:phone", is what
    // dropsError searches for to hide it.
    const auto errorLine = [&](const QString &field) {
      if (const QString e = v.error(field); !e.isEmpty())
        body->addWidget(StaffDialog::red(e, u"error:"_s + field));
    };
    // Typing drops the field's own error without redrawing the dialog.
    const auto dropsError = [&v, dlg](QLineEdit *e, const QString &field) {
      // textEdited comes from the user's typing and not from setText, so filling the field in code
      // does not drop its error.
      QObject::connect(e, &QLineEdit::textEdited, e, [&v, dlg, field] {
        if (v.dropError(field))
          if (auto *l = dlg->findChild<QLabel *>(u"error:"_s + field)) l->hide();
      });
    };
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(u"👤➕"_s);
    icon->setStyleSheet(u"font-size:20px;"_s);
    head->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->addWidget(StaffDialog::title(u"إنشاء موظف جديد"_s));
    // The total follows the login switch: "1 of 2" with login and "1 of 1" without, where the
    // second step does not exist.
    auto *stepLine = StaffDialog::grey(
        v.step == 1 ? u"المرحلة 1 من %1: بيانات الموظف"_s.arg(v.login ? 2 : 1)
                    : u"المرحلة 2 من 2: بيانات الدخول"_s);
    stepLine->setObjectName(u"stepLine"_s);
    titles->addWidget(stepLine);
    head->addLayout(titles, 1);
    body->addLayout(head);
    // addEmployee fills this after a failed attempt, so the next dialog opens with the reason on
    // top.
    if (v.banner) {
      auto *banner = new QLabel(*v.banner);
      banner->setObjectName(u"banner"_s);
      banner->setWordWrap(true);
      banner->setStyleSheet(u"background:#FDECEC;color:#DC2626;border-radius:8px;padding:8px;"
                            u"font-weight:600;"_s);
      body->addWidget(banner);
    }
    if (v.login) {
      auto *bar = new QHBoxLayout;
      for (int s = 1; s <= 2; ++s) {
        const bool current = v.step == s, done = s < v.step;
        auto *t = new QLabel((done ? u"✔"_s : QString::number(s)) + u"  "_s +
                             (s == 1 ? u"بيانات الموظف"_s : u"بيانات الدخول"_s));
        t->setObjectName(u"stepTab%1"_s.arg(s));
        t->setAlignment(Qt::AlignCenter);
        t->setStyleSheet(u"padding:6px;color:%1;%2"_s.arg(
            current ? u"#1E4FD8"_s : done ? u"#16A34A"_s : u"#9AA3B8"_s,
            current ? u"border-bottom:2px solid #1E4FD8;font-weight:700;"_s : QString()));
        bar->addWidget(t, 1);
      }
      body->addLayout(bar);
    }

    if (v.step == 1) {
      QLineEdit *name = StaffDialog::line(body, u"اسم الموظف"_s, v.name, u"name"_s);
      // Undoes the left-to-right direction that line() sets, as the name is usually Arabic.
      name->setLayoutDirection(Qt::RightToLeft);
      name->setFocus();
      QObject::connect(name, &QLineEdit::textChanged, name, [&v](const QString &t) { v.name = t; });
      dropsError(name, u"name"_s);
      errorLine(u"name"_s);

      body->addWidget(StaffDialog::grey(u"الوظيفة"_s));
      // wizardPickJob works on the whole set of values, with the allowed roles and the accounting
      // flag at hand, so the full body is redrawn and not just this button.
      body->addWidget(jobPick(dlg, jobs, v.jobId, [dlg, &w, jobs](const QString &id) {
        staff::wizardPickJob(w.v, id, jobs, w.allowed, w.accounting);
        dlg->rebuild();
      }));
      errorLine(u"job"_s);
      if (v.jobId == staff::kNewJob) {
        QLineEdit *title = StaffDialog::line(body, u"اسم الوظيفة"_s, v.jobName, u"jobName"_s);
        title->setLayoutDirection(Qt::RightToLeft);
        title->setPlaceholderText(u"مثال: مسؤول المسبح"_s);
        QObject::connect(title, &QLineEdit::textChanged, title,
                         [&v](const QString &t) { v.jobName = t; });
        body->addWidget(StaffDialog::grey(u"تُحفظ في قائمة وظائف فندقك."_s));
      }

      QLineEdit *phone = StaffDialog::line(body, u"رقم الهاتف (اختياري)"_s, v.phone, u"phone"_s);
      phone->setPlaceholderText(u"09XXXXXXXX"_s);
      phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
      QObject::connect(phone, &QLineEdit::textChanged, phone,
                       [&v](const QString &t) { v.phone = t; });
      dropsError(phone, u"phone"_s);
      errorLine(u"phone"_s);

      // The switch changes the number of steps, the main button's text and which optional parts
      // are drawn, hence the full redraw. It is offered on step 1 alone, so login cannot be turned
      // off while step 2 is showing.
      body->addWidget(switchLine(
          u"login"_s, u"يدخل إلى المنظومة"_s,
          v.login ? u"يُنشأ له حساب واسم مستخدم ورمز سري ودور."_s
                  : u"يُسجَّل في الرواتب والمحاسبة والبصمة فقط، بلا حساب."_s,
          v.login, [&v, dlg](bool on) { v.login = on, dlg->rebuild(); }, v.login));

      // Folding hides the fields but keeps the amounts, as they live in the values and not in the
      // widgets.
      body->addWidget(foldHead(u"الراتب والبدلات"_s, u"اختياري — يدخل في كشف الرواتب"_s,
                               w.payOpen, [&w, dlg] { w.payOpen = !w.payOpen, dlg->rebuild(); }));
      if (w.payOpen) {
        auto *box = new QFrame;
        box->setObjectName(u"payBox"_s);
        box->setStyleSheet(u"QFrame#payBox{background:#F5F7FC;border-radius:10px;}"_s);
        auto *col = new QVBoxLayout(box);
        auto *t = new QLabel(u"الراتب والبدلات (%1) — اختياري"_s.arg(HotelProfile::currencySymbol()));
        t->setStyleSheet(u"font-weight:700;"_s);
        col->addWidget(t);
        auto *r1 = new QHBoxLayout, *r2 = new QHBoxLayout;
        dropsError(amount(r1, u"الأساسي"_s, &v.base, u"base"_s), u"base"_s);
        dropsError(amount(r1, u"بدل سكن"_s, &v.housing, u"housing"_s), u"housing"_s);
        dropsError(amount(r2, u"بدل مواصلات"_s, &v.transport, u"transport"_s), u"transport"_s);
        dropsError(amount(r2, u"بدلات أخرى"_s, &v.other, u"other"_s), u"other"_s);
        col->addLayout(r1);
        col->addLayout(r2);
        col->addWidget(StaffDialog::grey(u"يدخل في كشف الرواتب ويُقيَّد مصروفه في المحاسبة."_s));
        body->addWidget(box);
        // These errors are drawn just while the section is open, which is why the main button's
        // handler opens it when an amount is refused.
        for (const QString &field : kPayKeys)
          errorLine(field);
      }
      body->addWidget(foldHead(u"الحضور والخزينة"_s,
                               u"اختياري — البصمة وساعات الدوام وخزينة الموظف"_s, w.moreOpen,
                               [&w, dlg] { w.moreOpen = !w.moreOpen, dlg->rebuild(); }));
      if (w.moreOpen) {
        if (v.login) {
          auto *box = new QFrame;
          box->setObjectName(u"treBox"_s);
          box->setStyleSheet(u"QFrame#treBox{background:#F5F7FC;border-radius:10px;}"_s);
          auto *col = new QVBoxLayout(box);
          auto *t = new QLabel(u"الخزينة الخاصة بالموظف"_s);
          t->setStyleSheet(u"font-weight:700;"_s);
          col->addWidget(t);
          if (w.accounting) {
            const std::pair<QString, QString> modes[] = {{u"new"_s, u"إنشاء خزينة جديدة باسمه"_s},
                                                         {u"existing"_s, u"ربطه بخزينة موجودة"_s},
                                                         {u"none"_s, u"بدون خزينة"_s}};
            for (const auto &[mode, label] : modes) {
              auto *r = new QRadioButton(label);
              r->setObjectName(u"tre:"_s + mode);
              r->setChecked(v.treMode == mode);
              // With no treasury to link to, the choice is shown but cannot be picked.
              r->setEnabled(mode != "existing"_L1 || !w.treasuries.isEmpty());
              // clicked comes from the user's action. toggled would also fire for the button that
              // loses its mark, and its handler would write the old mode back.
              QObject::connect(r, &QRadioButton::clicked, r, [&v, dlg, mode = mode] {
                v.treMode = mode, dlg->rebuild();
              });
              col->addWidget(r);
            }
            if (v.treMode == "existing"_L1) {
              auto *pick = new QComboBox;
              pick->setObjectName(u"treasury"_s);
              for (const auto &[id, name] : w.treasuries)
                pick->addItem(name, id);
              // findData gives -1 for an id that is not in the list, and the box then shows no
              // entry.
              if (v.treasuryId) pick->setCurrentIndex(pick->findData(*v.treasuryId));
              // activated fires for a choice by the user and not when the index is set in code.
              // The entry shown at first matches the values because addEmployee presets the first
              // treasury.
              QObject::connect(pick, &QComboBox::activated, pick, [&v, pick](int i) {
                v.treasuryId = pick->itemData(i).toString();
              });
              col->addWidget(StaffDialog::grey(u"الخزينة"_s));
              col->addWidget(pick);
            }
            col->addWidget(StaffDialog::grey(u"مقبوضاته النقدية من نقطة الخدمة تدخل خزينته."_s));
          } else {
            col->addWidget(StaffDialog::grey(u"الخزائن تحتاج تفعيل المحاسبة، فيُنشأ الموظف بلا خزينة."_s));
          }
          body->addWidget(box);
        }
        body->addWidget(switchLine(u"track"_s, u"يسجّل البصمة والحضور"_s,
                                   v.track ? u"يُحسب حضوره وتأخيره وغيابه."_s
                                           : u"مستثنى: لا يُحسب غائباً ولا يُخصم منه."_s,
                                   v.track, [&v, dlg](bool on) { v.track = on, dlg->rebuild(); }));
        // Hours are offered with login alone, in step with wizardResult, which sends null for them
        // otherwise.
        if (v.login)
          body->addWidget(new HoursPick(v.workStart, v.workEnd,
                                        [&v, dlg](std::optional<QString> s, std::optional<QString> e) {
                                          // The picker reports both halves at once, so a clear
                                          // empties the two together. The redraw then makes a new
                                          // picker from the new pair, as the old one still holds
                                          // the former values.
                                          v.workStart = s, v.workEnd = e;
                                          v.dropError(u"hours"_s);
                                          dlg->rebuild();
                                        }));
      }
      // Stands outside the folding section, so an error about the hours shows even when the
      // section is closed.
      errorLine(u"hours"_s);
    } else {
      auto *who = new QHBoxLayout;
      const QString trimmed = v.name.trimmed();
      auto *badge = new QLabel(trimmed.isEmpty() ? u"؟"_s : trimmed.left(1));
      badge->setFixedSize(34, 34);
      badge->setAlignment(Qt::AlignCenter);
      badge->setStyleSheet(u"background:#1E4FD8;color:white;border-radius:17px;font-weight:800;"_s);
      who->addWidget(badge);
      auto *n = new QLabel(trimmed);
      n->setStyleSheet(u"font-weight:700;"_s);
      who->addWidget(n, 1);
      body->addLayout(who);

      QLineEdit *uname = StaffDialog::line(body, u"اسم المستخدم للدخول إلى المنظومة"_s, v.uname,
                                           u"uname"_s);
      usernameField(uname);
      uname->setPlaceholderText(u"مثال: ahmed.m"_s);
      uname->setFocus();
      errorLine(u"uname"_s);
      auto *help = new QLabel;
      help->setObjectName(u"unameHelp"_s);
      help->setWordWrap(true);
      body->addWidget(help);
      // Shows the general rule while the field is empty or the field's own error is on screen, so
      // that two messages about one name do not compete. Otherwise the live hint is shown, with no
      // member id because the employee does not exist yet.
      const auto showHelp = [help, &v, unames] {
        const QString plain = u"حروف إنجليزية وأرقام ورموز، ولا يُميَّز فيه بين الكبير والصغير."_s;
        if (v.uname.isEmpty() || !v.error(u"uname"_s).isEmpty()) {
          help->setText(plain);
          help->setStyleSheet(u"color:#6B7794;"_s);
          return;
        }
        const QString said = staff::unameHint(v.uname, unames, std::nullopt);
        help->setText(said);
        help->setStyleSheet(said == staff::kUnameFree ? u"color:#16A34A;"_s : u"color:#DC2626;"_s);
      };
      QObject::connect(uname, &QLineEdit::textChanged, uname, [&v, showHelp, dlg](const QString &t) {
        v.uname = t;
        // The error goes before showHelp() runs, because showHelp falls back to the general rule
        // as long as the field has one.
        if (v.dropError(u"uname"_s))
          if (auto *l = dlg->findChild<QLabel *>(u"error:uname"_s)) l->hide();
        showHelp();
      });
      showHelp();

      // A role without a label is shown by its own key.
      body->addWidget(new QLabel(u"الدور في المنظومة: "_s + kRoleLabels.value(v.role, v.role) +
                                 u" (يُحدَّد تلقائياً من الوظيفة)"_s));

      body->addWidget(StaffDialog::grey(u"كلمة المرور (6 أرقام) — يدخل بها من أي جهاز"_s));
      auto *pinRow = new QHBoxLayout;
      auto *pin = new QLineEdit(v.pin);
      pin->setObjectName(u"pin"_s);
      pin->setLayoutDirection(Qt::LeftToRight);
      pin->setMaxLength(6);
      // Western, Arabic-Indic and extended Arabic-Indic digits, read as the digits they are.
      pin->setValidator(new QRegularExpressionValidator(
          QRegularExpression(u"[0-9\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]*"_s), pin));
      pin->setEchoMode(v.pinShown ? QLineEdit::Normal : QLineEdit::Password);
      // Digits from any of the three sets go through pinDigits before they are stored. The field
      // keeps what was typed until the next redraw fills it from the stored value.
      QObject::connect(pin, &QLineEdit::textChanged, pin,
                       [&v](const QString &t) { v.pin = DesktopAuth::pinDigits(t); });
      dropsError(pin, u"pin"_s);
      pinRow->addWidget(pin, 1);
      auto *eye = new QToolButton;
      eye->setObjectName(u"eye"_s);
      eye->setText(v.pinShown ? u"🙈"_s : u"👁"_s);
      eye->setToolTip(v.pinShown ? u"إخفاء"_s : u"إظهار"_s);
      QObject::connect(eye, &QToolButton::clicked, eye,
                       [&v, dlg] { v.pinShown = !v.pinShown, dlg->rebuild(); });
      pinRow->addWidget(eye);
      auto *gen = HsStyle::button(u"توليد"_s, HsStyle::Button::Text);
      gen->setObjectName(u"generate"_s);
      // Generating drops the PIN's error as well, since setting the value in code would not
      // trigger dropsError.
      QObject::connect(gen, &QPushButton::clicked, gen, [&v, dlg] {
        v.pin = staff::genPin();
        v.dropError(u"pin"_s);
        dlg->rebuild();
      });
      pinRow->addWidget(gen);
      body->addLayout(pinRow);
      errorLine(u"pin"_s);
      body->addWidget(StaffDialog::grey(u"يدخل الموظف من أي جهاز باسم المستخدم وهذه الكلمة، ويُقفل "
                                        u"الدخول مؤقتاً بعد 5 محاولات خاطئة. سلّمها له."_s));

      // The outlet part is drawn for the outlet role alone, with its error inside the box.
      if (v.role == "outlet"_L1) {
        auto *box = new QFrame;
        box->setObjectName(u"outletBox"_s);
        box->setStyleSheet(u"QFrame#outletBox{background:#F5F7FC;border-radius:10px;}"_s);
        auto *col = new QVBoxLayout(box);
        auto *t = new QLabel(u"نقطة الخدمة"_s);
        t->setStyleSheet(u"font-weight:700;"_s);
        col->addWidget(t);
        if (const QString e = v.error(u"outlet"_s); !e.isEmpty())
          col->addWidget(StaffDialog::red(e, u"error:outlet"_s));
        if (!w.outlets.isEmpty()) {
          auto *pick = new QComboBox;
          pick->setObjectName(u"outlet"_s);
          for (const HOutlet &o : w.outlets)
            pick->addItem(o.icon + u" "_s + o.name, o.id);
          if (v.outletId) pick->setCurrentIndex(pick->findData(*v.outletId));
          // As with the treasury, just a choice by the user is written; the first entry is already
          // in the values when the wizard opens.
          QObject::connect(pick, &QComboBox::activated, pick, [&v, pick](int i) {
            v.outletId = pick->itemData(i).toString();
          });
          col->addWidget(StaffDialog::grey(u"النقطة"_s));
          col->addWidget(pick);
          // This level applies within the outlet and is kept in outletRole, apart from the
          // employee's role: "manager" here does not change v.role.
          auto *level = new QComboBox;
          level->setObjectName(u"outletRole"_s);
          level->addItem(u"كاشير: بيع ومتابعة مبيعات اليوم"_s, u"cashier"_s);
          level->addItem(u"مدير النقطة: الأصناف والأسعار والتقارير + البيع"_s, u"manager"_s);
          level->setCurrentIndex(level->findData(v.outletRole));
          QObject::connect(level, &QComboBox::activated, level, [&v, level](int i) {
            v.outletRole = level->itemData(i).toString();
          });
          col->addWidget(StaffDialog::grey(u"صلاحيته في النقطة"_s));
          col->addWidget(level);
          col->addWidget(StaffDialog::grey(
              u"لا يرى غير نقطته وحضوره، ولا يصل إلى الحجوزات أو المحاسبة."_s));
        } else {
          auto *none = new QLabel(
              u"لا توجد نقطة خدمة بعد. أنشئ نقطة من صفحة «نقاط الخدمة» ثم اربطه بها."_s);
          none->setWordWrap(true);
          none->setStyleSheet(u"color:#D97706;"_s);
          col->addWidget(none);
        }
        body->addWidget(box);
      }
    }

    QPushButton *back = nullptr;
    if (v.step == 2) {
      back = HsStyle::button(u"→ رجوع"_s, HsStyle::Button::Text);
      back->setObjectName(u"back"_s);
      // Going back keeps what was typed and clears the banner and the errors, which belong to the
      // attempt being left.
      QObject::connect(back, &QPushButton::clicked, back, [&v, dlg] {
        v.step = 1;
        v.banner.reset();
        v.errors.clear();
        dlg->rebuild();
      });
    }
    const QString main = !v.login            ? u"حفظ"_s
                         : v.step == 1       ? u"التالي ←"_s
                                             : u"إنشاء وتفعيل الدخول"_s;
    // On step 2 the cancel text is empty, so buttons() leaves that button out and the back button
    // takes its place as the extra widget.
    StaffDialog::buttons(body, dlg, v.step == 1 ? u"إلغاء"_s : QString(), main,
                         [&w, &v, dlg, unames] {
                           // True means that the values are complete and the dialog can close.
                           // False covers both a refused value and the move from step 1 to step 2,
                           // and the redraw shows either one. The pay section is opened for an
                           // error in it and is not closed by this.
                           if (staff::wizardConfirm(v, unames)) {
                             dlg->accept();
                             return;
                           }
                           // A refused amount is shown where it was typed.
                           for (const QString &field : kPayKeys)
                             w.payOpen = w.payOpen || !v.error(field).isEmpty();
                           dlg->rebuild();
                         },
                         back);
  });
}

} // namespace

// Loads what the wizard offers, runs the dialog until an employee is created or the user gives up,
// then completes the new account through staff::onboard. Because the screen can close during any
// wait, `self` is tested before its members are used again.
QCoro::Task<void> HotelStaffRolesScreen::addEmployee() {
  if (busy_) co_return;
  QPointer<HotelStaffRolesScreen> self = this;
  const QString pid = pid_;
  busy_ = true;
  redraw();
  WizardRun w;
  // The three loads fail apart from one another and do not stop the wizard: without them there are
  // no outlets, accounting counts as off, and the jobs are those the screen already had.
  try {
    const HOutletList list = co_await HotelOutletService::list(pid);
    for (const HOutlet &o : list.outlets)
      if (o.active && o.kind == "items"_L1) w.outlets.append(o);
  } catch (...) {
  }
  try {
    const StaffTreInfo info = co_await StaffAccountsService::treInfo(pid);
    w.accounting = info.accounting;
    w.treasuries = info.treasuries;
  } catch (...) {
  }
  try {
    // Kept in a local first, as the screen may have closed during the wait and jobs_ with it.
    auto jobs = co_await HotelJobsService::list(pid);
    if (self) jobs_ = jobs;
  } catch (...) {
  }
  if (!self) co_return;
  busy_ = false;
  redraw();

  w.allowed = staff::allowedRoles(isOwner_, access_, rolePerms_);
  // Besides telling the user, this stop makes sure that first() below has a role to return.
  if (w.allowed.isEmpty()) {
    toast(u"لا تملك صلاحيات كافية لمنح أي وظيفة."_s);
    co_return;
  }
  WizardValues &v = w.v;
  v.pin = staff::genPin();
  // Reception is preferred when it may be granted; otherwise the first allowed role is the
  // starting point.
  v.role = w.allowed.contains(u"reception"_s) ? u"reception"_s : w.allowed.first();
  if (!w.outlets.isEmpty()) v.outletId = w.outlets.first().id;
  // A new treasury is preset just when accounting is on and the role is reception; any other
  // combination starts with none.
  v.treMode = w.accounting && v.role == "reception"_L1 ? u"new"_s : u"none"_s;
  if (!w.treasuries.isEmpty()) v.treasuryId = w.treasuries.first().first;
  // A job title remembered from an earlier run must not be reused here; within this run it saves a
  // retry from making the job twice.
  lastCreatedJob_.reset();
  createdJobName_.clear();

  QString id;
  QHash<QString, QJsonValue> result;
  // A new dialog is made for each pass, as the last one deletes itself on closing, but w carries
  // over. A failure after step 2 therefore opens again on step 2 with the values still filled in.
  for (;;) {
    auto *dlg = new StaffDialog(this, u"إنشاء موظف جديد"_s, 420);
    buildWizard(dlg, w, jobs_, unames_);
    dialog_ = dlg;
    const int answer = co_await dlg->ask();
    if (!self || answer != QDialog::Accepted) co_return;
    result = wizardResult(w);
    // The result has been taken, so the old messages are cleared and the next pass shows just what
    // goes wrong this time.
    v.banner.reset();
    v.errors.clear();
    // Without login there is no account to create: createNoLogin does the whole job and handles
    // busy_ itself. No failure text ends the run, and any text becomes the banner of the next
    // pass.
    if (!v.login) {
      const auto failure = co_await createNoLogin(result);
      if (!self || !failure) co_return;
      v.banner = u"لم يُسجَّل الموظف: "_s + *failure;
      continue;
    }
    busy_ = true;
    redraw();
    QJsonObject body;
    body.insert(u"action"_s, u"create"_s);
    body.insert(u"fullName"_s, result.value(u"name"_s));
    body.insert(u"phone"_s, result.value(u"phone"_s));
    // The PIN from the wizard is the account's password.
    body.insert(u"password"_s, result.value(u"pin"_s));
    body.insert(u"canManageBookings"_s, true);
    body.insert(u"canManageFinance"_s, v.role == "accountant"_L1);
    // The main message first, then an optional detail. This default is what the user sees when the
    // reply carries no id but nothing was thrown.
    std::pair<QString, QString> why{u"تعذّر إنشاء الموظف."_s, QString()};
    try {
      const QJsonValue made = co_await StaffAccountsService::createEmployee(body);
      const QJsonValue madeId = made.toObject().value("id"_L1);
      // A numeric id is written with 17 significant digits, so 1234567 stays "1234567"; the
      // default of six would give "1.23457e+06". A missing or null id leaves `id` empty, and the
      // attempt counts as failed.
      if (made.isObject() && !madeId.isNull() && !madeId.isUndefined())
        id = madeId.isString() ? madeId.toString() : QString::number(madeId.toDouble(), 'g', 17);
    } catch (...) {
      why = staff::createFailure(std::current_exception(), u"تعذّر إنشاء الموظف."_s,
                                 u"تعذّر الاتصال بالخادم. إنشاء الموظف يحتاج إنترنت."_s);
    }
    if (!self) co_return;
    // Leaves the loop with busy_ still set, so the screen stays busy through the onboarding until
    // it is cleared below.
    if (!id.isEmpty()) break;
    busy_ = false;
    redraw();
    v.banner = u"لم يُنشأ الموظف: "_s + why.first + (why.second.isEmpty() ? QString() : u"\n"_s + why.second);
    if (why.first.contains(u"الرقم"_s) || why.first.contains(u"هاتف"_s))
      v.errors.append({u"phone"_s, why.first});
  }

  const QString name = result.value(u"name"_s).toString();
  const QString role = result.value(u"role"_s).toString();
  // Holds the QPointer and not the bare screen, because onboard may ask for the job after the
  // screen has closed. It then throws, as there is no id to give back.
  const staff::ResolveJob resolve = [self](std::optional<QString> jobId,
                                           QString label) -> QCoro::Task<QString> {
    if (!self) throw std::runtime_error("screen closed");
    co_return co_await self->resolveJob(jobId, label);
  };
  // The account exists from here on, so trouble in the remaining steps does not lead back to the
  // wizard; it comes back in done.failures and goes into the closing message.
  const staff::Onboarded done = co_await staff::onboard(pid, id, result, resolve);
  if (!self) co_return;
  if (done.username) unames_.insert(id, *done.username);
  // Any entry with the same id is removed before the new one is added, so the member is not listed
  // twice; staff_ gets the same treatment below.
  fresh_.removeIf([&](const HotelStaffMember &m) { return m.id == id; });
  fresh_.append(HotelStaffMember{id, name, true, role});
  // Started and not awaited, so the list and the message below do not wait for it.
  start(StaffAccountsService::syncNow());
  // Putting the member into the list by hand shows the new card at once, before the load() started
  // below has finished.
  staff_.removeIf([&](const HotelStaffMember &m) { return m.id == id; });
  staff_.append(fresh_.last());
  busy_ = false;
  redraw();
  start(load());
  toast(staff::onboardedMessage(name, done.failures));
}
