// Manager accounts and their permissions, treasury assignment, an employee's
// job and the hotel's own job titles.
#include "features/staff/screens/hotel_staff_roles_screen.h"
#include "features/staff/screens/staff_dialog.h"
#include "features/staff/screens/staff_hours.h"

#include "core/ui/hs_style.h"
#include "core/ui/secret_clipboard.h"
#include "platform/backend/backend_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// editJob passes its current choice as jobId, empty while nothing is chosen, and gets the picked
// id back through changed, where it stores the id and rebuilds the dialog.
QWidget *jobPick(QWidget *owner, const QList<HJob> &jobs, const std::optional<QString> &jobId,
                 std::function<void(QString)> changed);

namespace {

// Lets a plain click handler launch a coroutine. A QCoro task begins at once and runs on after its
// handle is dropped, but nobody receives an exception from it, so the coroutine has to report its
// own failures.
void start(QCoro::Task<void> task) {
  Q_UNUSED(task);
}

// Renames, hides or shows a title from the titles dialog: on success the dialog
// closes and the page reloads.
QCoro::Task<void> changeJob(QPointer<HotelStaffRolesScreen> self, QPointer<QDialog> dialog,
                            HJob job, QString name, bool active, std::optional<QString> ok) {
  try {
    co_await HotelJobsService::rename(job.id, name, active);
  } catch (...) {
    if (self) self->toast(HotelJobsService::err(std::current_exception()));
    co_return;
  }
  // The dialog and the screen are guarded apart, since either may be gone by the time the server
  // answers.
  if (dialog) dialog->accept();
  if (!self) co_return;
  co_await self->load();
  // ok is empty when a title is hidden or shown: the reloaded page is then the only sign of
  // success.
  if (self && ok) self->toast(*ok);
}

QCoro::Task<void> askRename(QPointer<HotelStaffRolesScreen> self, QPointer<QDialog> list,
                            HJob job) {
  // The titles dialog is the parent while it still exists, so that the question opens on top of
  // it. Otherwise the screen is.
  auto *r = new StaffDialog(list ? static_cast<QWidget *>(list) : self.data(),
                            u"إعادة تسمية الوظيفة"_s, 340);
  // Lives in the coroutine's frame, which stays in place during ask(), so the build function and
  // the text handler can hold it by reference and the name is still there after the dialog closes.
  QString typed = job.name;
  r->setBuild([r, &typed](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"إعادة تسمية الوظيفة"_s));
    QLineEdit *e = StaffDialog::line(body, u"الاسم"_s, typed, u"name"_s);
    e->setLayoutDirection(Qt::RightToLeft);
    e->setFocus();
    QObject::connect(e, &QLineEdit::textChanged, e, [&typed](const QString &t) { typed = t; });
    StaffDialog::buttons(body, r, u"إلغاء"_s, u"حفظ"_s, [r] { r->accept(); });
  });
  if (co_await r->ask() != QDialog::Accepted) co_return;
  const QString name = typed.trimmed();
  // A blank name ends quietly: nothing is sent and the list stays as it was.
  if (name.isEmpty()) co_return;
  const std::optional<QString> ok = u"أُعيدت التسمية"_s;
  // The present job.active is sent along because rename writes the name and the visibility
  // together. A hidden title therefore stays hidden.
  co_await changeJob(self, list, job, name, job.active, ok);
}

} // namespace

// --- managers

QCoro::Task<void> HotelStaffRolesScreen::addManager() {
  // busy_ is set after the form is accepted, so this stops a second account from being started
  // while one is still being created.
  if (busy_) co_return;
  QPointer<HotelStaffRolesScreen> self = this;
  // What was typed is kept outside the widgets because rebuild() runs the build function again and
  // makes new ones. Each text handler copies its line here, and the new lines are filled from
  // here.
  struct Form {
    QString name, uname, phone, error;
  } f;
  auto *dlg = new StaffDialog(this, u"إنشاء مدير الفندق"_s, 400);
  dlg->setBuild([dlg, &f](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"إنشاء مدير الفندق"_s));
    QLineEdit *name = StaffDialog::line(body, u"اسم المدير"_s, f.name, u"name"_s);
    name->setLayoutDirection(Qt::RightToLeft);
    name->setFocus();
    QLineEdit *uname = StaffDialog::line(body, u"اسم المستخدم (للدخول)"_s, f.uname, u"uname"_s);
    uname->setPlaceholderText(u"مثال: salem.w"_s);
    QLineEdit *phone = StaffDialog::line(body, u"رقم هاتف المدير"_s, f.phone, u"phone"_s);
    phone->setPlaceholderText(u"09XXXXXXXX"_s);
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    QObject::connect(name, &QLineEdit::textChanged, name, [&f](const QString &t) { f.name = t; });
    QObject::connect(uname, &QLineEdit::textChanged, uname, [&f](const QString &t) { f.uname = t; });
    QObject::connect(phone, &QLineEdit::textChanged, phone, [&f](const QString &t) { f.phone = t; });
    body->addWidget(StaffDialog::grey(
        u"يدخل المدير باسم المستخدم وكلمة سر مؤقتة تظهر لك بعد الإنشاء. تحدد صلاحياته في الخطوة "
        u"التالية."_s));
    if (!f.error.isEmpty()) body->addWidget(StaffDialog::red(f.error));
    // The first rule that fails sets the error and rebuilds, which shows it in red under the lines
    // with the typed text kept. When all three pass, the return leaves before the rebuild.
    StaffDialog::buttons(body, dlg, u"إلغاء"_s, u"إنشاء"_s, [dlg, &f] {
      if (f.name.trimmed().isEmpty())
        f.error = u"أدخل اسم المدير."_s;
      else if (!staff::managerUsernameOk(f.uname))
        f.error = u"اسم المستخدم من 3 إلى 20: حروف إنجليزية وأرقام و . _ -"_s;
      else if (!staff::e164(f.phone))
        f.error = u"رقم الهاتف غير صحيح."_s;
      else
        return dlg->accept();
      dlg->rebuild();
    });
  });
  dialog_ = dlg;
  // The wait comes first in the condition, so self is tested after the dialog has closed and not
  // before.
  if (co_await dlg->ask() != QDialog::Accepted || !self) co_return;
  const QString name = f.name.trimmed(), uname = f.uname.trimmed();
  // The optional can be read directly because the form is accepted only when e164 gave a value for
  // this same text.
  const QString phone = *staff::e164(f.phone);
  const QString pid = pid_;
  // Set before the first request and redrawn at once. It is cleared in the branch for a failed
  // creation, or after the reload once the account exists.
  busy_ = true;
  redraw();
  QJsonObject body;
  body.insert(u"action"_s, u"create"_s);
  body.insert(u"fullName"_s, name);
  body.insert(u"phone"_s, phone);
  // No password is chosen here: the temporary one is read from tempPassword in the answer.
  body.insert(u"password"_s, QJsonValue::Null);
  body.insert(u"canManageBookings"_s, true);
  body.insert(u"canManageFinance"_s, true);
  QString id, temp, failure;
  try {
    const QJsonValue made = co_await StaffAccountsService::createEmployee(body);
    const QJsonObject o = made.toObject();
    // An answer counts as success only if it is an object with a real id. Anything else leaves id
    // empty, and the empty id is what the code below takes as failure.
    if (made.isObject() && !o.value("id"_L1).isNull() && !o.value("id"_L1).isUndefined()) {
      // Going through a variant accepts an id sent as a number as well as one sent as text: 42
      // becomes "42", where toString() on the JSON value itself would give an empty text.
      id = o.value("id"_L1).toVariant().toString();
      temp = o.value("tempPassword"_L1).toVariant().toString();
    } else {
      failure = u"تعذّر إنشاء المدير."_s;
    }
  } catch (...) {
    failure = staff::createFailure(std::current_exception(), u"تعذّر إنشاء المدير."_s,
                                   u"تعذّر الاتصال بالخادم. إنشاء المدير يحتاج إنترنت."_s)
                  .first;
  }
  if (!self) co_return;
  if (id.isEmpty()) {
    busy_ = false;
    redraw();
    toast(failure);
    co_return;
  }
  // The account exists from here on, so a failed step is reported and the rest goes on. Stopping
  // would lose the temporary password, which is shown only in the dialog below.
  try {
    const std::optional<QString> role = u"manager"_s;
    co_await HotelStaffRoles::setRole(pid, id, role);
    // An empty set: the manager starts with no permissions and gets them in the editor opened at
    // the end. If setRole throws, this call is skipped too.
    const QHash<QString, bool> none;
    co_await StaffAccountsService::setManagerPerms(pid, id, none);
  } catch (...) {
    if (self) toast(u"أُنشئ الحساب لكن تعذّر تعيين دور المدير. عيّنه من قائمة الدور."_s);
  }
  // Remembers whether the username was saved, so that the credentials dialog can say it wasn't
  // instead of showing a name that can't be used to sign in.
  bool stored = true;
  try {
    co_await StaffAccountsService::usernameSetFor(pid, id, uname);
  } catch (const BackendError &e) {
    stored = false;
    if (self) toast(e.message + u" — عيّنه لاحقاً."_s);
  } catch (...) {
    stored = false;
    if (self) toast(u"تعذّر حفظ اسم المستخدم."_s);
  }
  // Sync first, then load: the search at the end looks for the new id in staff_, so the list has
  // to be refreshed before it. self is tested after each wait because the screen may close during
  // either.
  co_await StaffAccountsService::syncNow();
  if (!self) co_return;
  co_await load();
  if (!self) co_return;
  busy_ = false;
  redraw();

  auto *cred = new StaffDialog(this, u"بيانات دخول المدير"_s, 380);
  // Everything is captured by value, so the dialog doesn't depend on the form or on the screen's
  // members.
  cred->setBuild([cred, name, uname, temp, stored](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"بيانات دخول المدير"_s));
    auto *who = new QLabel(u"المدير: "_s + name);
    who->setStyleSheet(u"font-weight:700;"_s);
    body->addWidget(who);
    auto *user = new QLabel(stored ? u"اسم المستخدم: "_s + uname : u"اسم المستخدم: لم يُحفظ بعد"_s);
    user->setObjectName(u"credUser"_s);
    user->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(user);
    bool shown = false;
    auto *secret = new QLabel;
    secret->setObjectName(u"credPassword"_s);
    secret->setTextInteractionFlags(Qt::TextSelectableByMouse);
    secret->setStyleSheet(u"font-size:16px;font-weight:800;"_s);
    auto *show = new QToolButton;
    show->setObjectName(u"eye"_s);
    // Sets the text, the icon and the tooltip together, so they can't disagree. While hidden, the
    // password is drawn as one dot per character: eight characters give eight dots.
    const auto paint = [secret, show, temp](bool on) {
      secret->setText(u"كلمة السر المؤقتة: "_s + (on ? temp : QString(temp.size(), u'•')));
      show->setText(on ? u"🙈"_s : u"👁"_s);
      show->setToolTip(on ? u"إخفاء"_s : u"إظهار"_s);
    };
    paint(shown);
    // The handler is mutable because it keeps its own copy of shown and flips it on each click.
    // The first click turns false into true and reveals the password.
    QObject::connect(show, &QToolButton::clicked, show, [paint, shown]() mutable {
      shown = !shown;
      paint(shown);
    });
    auto *row = new QHBoxLayout;
    row->addWidget(secret, 1);
    row->addWidget(show);
    body->addLayout(row);
    auto *warn = new QLabel(u"سلّمها للمدير الآن؛ لن تظهر مرة أخرى. صلاحياته الآن فارغة: حدّدها "
                            u"في الخطوة التالية."_s);
    warn->setObjectName(u"credNote"_s);
    warn->setWordWrap(true);
    warn->setStyleSheet(u"background:#FEF3C7;color:#92400E;border-radius:8px;padding:8px;"_s);
    body->addWidget(warn);
    auto *copy = HsStyle::button(u"نسخ"_s, HsStyle::Button::Text);
    copy->setObjectName(u"copy"_s);
    QObject::connect(copy, &QPushButton::clicked, copy, [uname, temp] {
      hs::copySecret(u"اسم المستخدم: "_s + uname + u"\nكلمة السر المؤقتة: "_s + temp);
    });
    StaffDialog::buttons(body, cred, {}, u"حددت التسليم، حدّد الصلاحيات"_s,
                         [cred] { cred->accept(); }, copy);
  });
  dialog_ = cred;
  // The result isn't looked at: however this dialog is closed, the permissions editor follows,
  // because the new manager has none yet.
  co_await cred->ask();
  if (!self) co_return;
  // Finds the new account in the reloaded list. If it isn't there, nothing opens.
  for (const HotelStaffMember &m : staff_)
    if (m.id == id) {
      co_await editManagerPerms(m);
      // The loop must end right after the wait: staff_ may have been reloaded meanwhile, or the
      // screen destroyed, and going on would use an iterator that no longer holds.
      break;
    }
}

// Loads the stored permissions, lets the user edit a local copy and sends the whole set on saving.
// Cancelling drops the copy. member is taken by value because the caller's list can change while
// this waits.
QCoro::Task<void> HotelStaffRolesScreen::editManagerPerms(HotelStaffMember member) {
  QPointer<HotelStaffRolesScreen> self = this;
  const QString pid = pid_;
  QHash<QString, bool> stored;
  try {
    stored = co_await StaffAccountsService::managerPerms(pid, member.id);
  } catch (...) {
    // Editing stops if the stored set can't be read, since saving from an unknown start would
    // overwrite it.
    if (self) toast(u"تعذّر تحميل صلاحيات المدير"_s);
    co_return;
  }
  if (!self) co_return;
  // The working copy. The build function and its handlers change it by reference, and each change
  // rebuilds the dialog so that the boxes and the count follow.
  QHash<QString, bool> choice = staff::managerStart(stored);
  auto *dlg = new StaffDialog(this, u"صلاحيات المدير: "_s + member.name, 520);
  dlg->setBuild([dlg, &choice, member](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"صلاحيات المدير: "_s + member.name));
    auto *presets = new QGridLayout;
    int at = 0;
    for (const staff::PermPreset &p : staff::kManagerPresets) {
      auto *b = HsStyle::button(p.label, HsStyle::Button::Ghost);
      b->setObjectName(u"preset:"_s + p.label);
      QObject::connect(b, &QPushButton::clicked, b, [dlg, &choice, p] {
        // A preset replaces the whole choice, including boxes ticked by hand before.
        choice = staff::applyPreset(p);
        dlg->rebuild();
      });
      // Two buttons to a row: the third preset has at = 2 and lands in row 1, column 0.
      presets->addWidget(b, at / 2, at % 2);
      ++at;
    }
    body->addLayout(presets);
    // Counts the entries that are true, not the entries present, since an unticked box leaves a
    // false one behind.
    const int on = int(std::count(choice.cbegin(), choice.cend(), true));
    auto *count = new QLabel(u"%1 من %2 صلاحية"_s.arg(on).arg(staff::managerKeys().size()));
    count->setObjectName(u"count"_s);
    body->addWidget(count);
    for (const staff::PermGroup &g : staff::kManagerGroups) {
      auto *h = new QLabel(g.heading);
      h->setStyleSheet(u"font-weight:700;margin-top:6px;"_s);
      body->addWidget(h);
      for (const QString &key : g.keys) {
        auto *c = new QCheckBox(staff::managerKeyLabel(key));
        c->setObjectName(u"perm:"_s + key);
        // A key missing from choice reads as false. The box is set before toggled is connected,
        // because otherwise building it would trigger another rebuild.
        c->setChecked(choice.value(key));
        QObject::connect(c, &QCheckBox::toggled, c, [dlg, &choice, key](bool v) {
          choice.insert(key, v);
          dlg->rebuild();
        });
        body->addWidget(c);
      }
    }
    auto *note = new QLabel(u"صلاحية «إعدادات المنظومة والموظفون» تتيح للمدير إضافة الموظفين وتحديد "
                            u"وظائفهم في حدود صلاحياته هو فقط، أما ملف الفندق والمحفظة وقرار العقد "
                            u"فتبقى للمالك وحده."_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"background:#FEF3C7;color:#92400E;border-radius:8px;padding:8px;"_s);
    body->addWidget(note);
    StaffDialog::buttons(body, dlg, u"إلغاء"_s, u"حفظ الصلاحيات"_s, [dlg] { dlg->accept(); });
  });
  dialog_ = dlg;
  if (co_await dlg->ask() != QDialog::Accepted || !self) co_return;
  const QString id = member.id;
  // Captures a copy of choice as it stood when the dialog was accepted.
  const Action save = [pid, id, choice] {
    return StaffAccountsService::setManagerPerms(pid, id, choice);
  };
  const std::optional<QString> ok = u"حُفظت صلاحيات المدير"_s;
  co_await run(save, ok);
}

// --- treasuries

QCoro::Task<void> HotelStaffRolesScreen::editTreasuries(HotelStaffMember member) {
  QPointer<HotelStaffRolesScreen> self = this;
  // A copy to edit, empty for an employee with no entry. byEmp_ itself changes only after a
  // successful save.
  QList<HTreAssign> work = byEmp_.value(member.id);
  // The dialog shows one level for all treasuries, so it starts from the highest assigned: levels
  // 0 and 2 show 2. The -1 marks that nothing was assigned, and then 1 is used.
  qint64 level = -1;
  for (const HTreAssign &a : work)
    level = std::max(level, a.level);
  if (level < 0) level = 1;
  const QList<HTreDest> dests = assignable_;
  auto *dlg = new StaffDialog(this, u"خزائن "_s + member.name, 400);
  dlg->setBuild([dlg, &work, &level, dests, member](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"خزائن "_s + member.name));
    body->addWidget(StaffDialog::grey(u"لا يرى الموظف ولا يتعامل إلا مع الخزائن التي تختارها هنا. "
                                      u"خزائن الإدارة والمحاسب والحساب المصرفي ثابتة عليه."_s));
    for (const HTreDest &d : dests) {
      auto *c = new QCheckBox(d.name);
      c->setObjectName(u"tre:"_s + d.id);
      c->setChecked(std::any_of(work.cbegin(), work.cend(),
                                [&](const HTreAssign &a) { return a.treasuryId == d.id; }));
      const QString id = d.id;
      // Ticking adds the treasury at the level now selected, and unticking removes it by id. The
      // id is copied because the handler runs long after the loop.
      QObject::connect(c, &QCheckBox::toggled, c, [dlg, &work, &level, id](bool on) {
        if (on)
          work.append(HTreAssign{id, level});
        else
          work.removeIf([&](const HTreAssign &a) { return a.treasuryId == id; });
        dlg->rebuild();
      });
      body->addWidget(c);
    }
    auto *cap = new QLabel(u"مستوى العمل في خزائنه"_s);
    cap->setStyleSheet(u"font-weight:700;margin-top:6px;"_s);
    body->addWidget(cap);
    for (qint64 l = 0; l <= 2; ++l) {
      auto *r = new QRadioButton(staff::treLevelLabel(l));
      r->setObjectName(u"level:%1"_s.arg(l));
      r->setChecked(level == l);
      // Uses clicked, not toggled, because clicked comes from the user alone. Neither setChecked
      // during a build nor the button that loses its mark will run this.
      QObject::connect(r, &QRadioButton::clicked, r, [dlg, &work, &level, l] {
        level = l;
        // The chosen level is written to every assignment. Until a level is clicked, treasuries
        // that had different levels keep them.
        for (HTreAssign &a : work)
          a.level = l;
        dlg->rebuild();
      });
      body->addWidget(r);
    }
    body->addWidget(StaffDialog::grey(
        work.isEmpty() ? u"بلا خزائن: لن يعمل في صفحة «الخزائن»."_s
                       : u"تحويل الموظف يبقى معلّقاً حتى تقبله الإدارة أو المحاسب. يتطلب الإسناد أن "
                         u"يملك الموظف صلاحية «خزينة الاستقبال» (الافتراضية لدور الاستقبال)."_s));
    StaffDialog::buttons(body, dlg, u"إلغاء"_s, u"حفظ"_s, [dlg] { dlg->accept(); });
  });
  dialog_ = dlg;
  if (co_await dlg->ask() != QDialog::Accepted || !self) co_return;
  const QString pid = pid_, id = member.id;
  const QList<HTreAssign> items = work;
  // This lambda is itself a coroutine, and its captures live in the closure, not in the
  // coroutine's frame. The closure must therefore outlive the task it returns, so don't turn it
  // into a temporary.
  const Action save = [this, self, pid, id, items]() -> QCoro::Task<void> {
    co_await HotelTreasuryService::staffSet(pid, id, items);
    // Reached only if staffSet didn't throw, so the local list changes after the server's. self is
    // tested because byEmp_ belongs to the screen.
    if (self) byEmp_.insert(id, items);
  };
  const std::optional<QString> ok = u"حُفظت خزائن "_s + member.name;
  co_await run(save, ok);
}

// --- an employee's job

QCoro::Task<void> HotelStaffRolesScreen::editJob(HotelStaffMember member) {
  QPointer<HotelStaffRolesScreen> self = this;
  // The record is copied out before the first wait, as the iterator would not survive a change to
  // staffJobs_.
  const auto known = staffJobs_.constFind(member.id);
  const bool hasRecord = known != staffJobs_.constEnd();
  const HStaffJob stored = hasRecord ? *known : HStaffJob{};
  // The state behind the dialog, kept here because every rebuild makes the widgets anew. jobId is
  // empty until a job is chosen, and equals kNewJob while a title is being typed.
  struct Work {
    std::optional<QString> jobId;
    QString name, error;
    bool track = true;
    std::optional<QString> start, end;
  } w;
  // Three starting points: a stored job that is still in the list is selected; failing that, a
  // stored label is offered as a new title with its name filled in; with neither, nothing is
  // selected and the user has to choose.
  if (stored.jobId && std::any_of(jobs_.cbegin(), jobs_.cend(),
                                  [&](const HJob &j) { return j.id == *stored.jobId; }))
    w.jobId = stored.jobId;
  else if (!stored.label.isEmpty()) {
    w.jobId = staff::kNewJob;
    w.name = stored.label;
  }
  w.track = hasRecord ? stored.track : true;
  w.start = stored.workStart;
  w.end = stored.workEnd;
  // Working hours are offered to an employee with no record yet, or to one whose record has a
  // login.
  const bool hours = !hasRecord || stored.hasLogin;
  const QList<HJob> jobs = jobs_;
  auto *dlg = new StaffDialog(this, u"وظيفة "_s + member.name, 380);
  dlg->setBuild([dlg, &w, jobs, hours, member](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"وظيفة "_s + member.name));
    body->addWidget(StaffDialog::grey(u"الوظيفة"_s));
    body->addWidget(jobPick(dlg, jobs, w.jobId, [dlg, &w, jobs](const QString &id) {
      w.jobId = id;
      // Picking a listed job resets the attendance box to that job's own default, which the user
      // can still change afterwards. kNewJob matches no listed job, so the box then stays as it
      // is.
      for (const HJob &j : jobs)
        if (j.id == id) {
          w.track = j.att;
          break;
        }
      dlg->rebuild();
    }));
    if (w.jobId == staff::kNewJob) {
      QLineEdit *name = StaffDialog::line(body, u"اسم الوظيفة"_s, w.name, u"jobName"_s);
      name->setLayoutDirection(Qt::RightToLeft);
      name->setPlaceholderText(u"مثال: مسؤول المسبح"_s);
      QObject::connect(name, &QLineEdit::textChanged, name, [&w](const QString &t) { w.name = t; });
    }
    auto *track = new QCheckBox(u"يسجّل البصمة والحضور"_s);
    track->setObjectName(u"track"_s);
    track->setChecked(w.track);
    QObject::connect(track, &QCheckBox::toggled, track, [dlg, &w](bool on) {
      w.track = on;
      dlg->rebuild();
    });
    body->addWidget(track);
    body->addWidget(StaffDialog::grey(w.track ? u"يُحسب حضوره وتأخيره وغيابه."_s
                                              : u"مستثنى: لا يُحسب غائباً ولا يُخصم منه."_s));
    if (hours)
      body->addWidget(new HoursPick(w.start, w.end,
                                    [dlg, &w](std::optional<QString> s, std::optional<QString> e) {
                                      // Both ends are stored before the rebuild, so the new hours
                                      // widget starts from the same pair.
                                      w.start = s, w.end = e;
                                      dlg->rebuild();
                                    }));
    if (!w.error.isEmpty()) body->addWidget(StaffDialog::red(w.error));
    StaffDialog::buttons(body, dlg, u"إلغاء"_s, u"حفظ"_s, [dlg, &w] {
      // A new title needs at least two characters after trimming: "A" with a space is refused.
      // With no job chosen the first test already fails, so *w.jobId isn't read.
      if (!w.jobId || (*w.jobId == staff::kNewJob && w.name.trimmed().size() < 2))
        w.error = u"اختر الوظيفة أو اكتب اسمها."_s;
      else if (w.start.has_value() != w.end.has_value())
        w.error = u"حدّد بداية الدوام ونهايته معًا، أو امسحهما."_s;
      else
        return dlg->accept();
      dlg->rebuild();
    });
  });
  dialog_ = dlg;
  if (co_await dlg->ask() != QDialog::Accepted || !self) co_return;
  const QString pid = pid_, id = member.id;
  const Work chosen = w;
  // With a record, hours are sent only if one end differs from what was stored, and clearing both
  // counts as a change. Without a record, they are sent only if some were entered.
  const bool sendHours =
      hours && (hasRecord ? (chosen.start != stored.workStart || chosen.end != stored.workEnd)
                          : (chosen.start || chosen.end));
  // The steps run in this order because setStaffJob needs the id that resolveJob returns. An
  // exception in one step skips the later ones.
  const Action save = [this, self, pid, id, chosen, sendHours]() -> QCoro::Task<void> {
    if (!self) co_return;
    const QString jobId = co_await resolveJob(chosen.jobId, chosen.name);
    co_await HotelJobsService::setStaffJob(pid, id, jobId, chosen.track);
    if (sendHours) co_await HotelJobsService::setHours(pid, id, chosen.start, chosen.end);
  };
  const std::optional<QString> ok = u"حُفظت وظيفة "_s + member.name;
  co_await run(save, ok);
}

// --- the hotel's own titles

QCoro::Task<void> HotelStaffRolesScreen::manageJobs() {
  QPointer<HotelStaffRolesScreen> self = this;
  // A snapshot of the hotel's own titles. It doesn't follow changes to jobs_, which fits with
  // changeJob closing this dialog after a success: reopening it builds a new list.
  QList<HJob> own;
  for (const HJob &j : jobs_)
    if (j.custom) own << j;
  auto *dlg = new StaffDialog(this, u"وظائف فندقي"_s, 400);
  dlg->setBuild([self, dlg, own](QVBoxLayout *body) {
    body->addWidget(StaffDialog::title(u"وظائف فندقي"_s));
    body->addWidget(StaffDialog::grey(
        u"الوظائف التي أضفتَها بنفسك. القائمة الجاهزة (حسب الأقسام) لا تُعدَّل."_s));
    if (own.isEmpty()) body->addWidget(new QLabel(u"لم تضف وظائف بعد."_s));
    for (const HJob &j : own) {
      auto *row = new QHBoxLayout;
      auto *name = new QLabel(j.active ? j.name : j.name + u" (مخفية)"_s);
      name->setObjectName(u"job:"_s + j.id);
      if (!j.active) name->setStyleSheet(u"color:#9AA3B8;"_s);
      row->addWidget(name, 1);
      auto *edit = new QToolButton;
      edit->setObjectName(u"rename:"_s + j.id);
      edit->setText(u"✎"_s);
      edit->setToolTip(u"إعادة تسمية"_s);
      // Guarded because a handler's coroutine can still be waiting for the server when this dialog
      // has been closed and deleted.
      QPointer<QDialog> list = dlg;
      QObject::connect(edit, &QToolButton::clicked, edit,
                       [self, list, j] { start(askRename(self, list, j)); });
      row->addWidget(edit);
      auto *seen = new QToolButton;
      seen->setObjectName(u"visibility:"_s + j.id);
      seen->setText(j.active ? u"🙈"_s : u"👁"_s);
      seen->setToolTip(j.active ? u"إخفاء من القائمة"_s : u"إظهار"_s);
      QObject::connect(seen, &QToolButton::clicked, seen, [self, list, j] {
        // Hiding and showing use the same call as renaming, with the name unchanged and active
        // flipped. No success text is passed.
        start(changeJob(self, list, j, j.name, !j.active, std::nullopt));
      });
      row->addWidget(seen);
      body->addLayout(row);
    }
    // A single closing button with no cancel beside it. The changes were already sent from the
    // rows, so the result of ask() below is ignored.
    StaffDialog::buttons(body, dlg, {}, u"إغلاق"_s, [dlg] { dlg->reject(); });
  });
  dialog_ = dlg;
  co_await dlg->ask();
}
