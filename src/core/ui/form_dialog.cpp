/*
 * Takes a form from opening to its outcome. The caller fills the body and calls setButtons(); the
 * confirming button then leads through confirm() to refuse() or proceed(). With an action set,
 * proceed() starts submit(), which waits for it and then accepts or refuses; without one the
 * dialog is accepted at once. The submitting_ flag blocks both a second start and reject()
 * meanwhile. The first showEvent() takes a snapshot of the inputs, and Esc compares against it
 * through touched() to decide whether to ask first.
 */
#include "core/ui/form_dialog.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {
// The # selectors match the object names set in the constructor, addField() and addNote(); a name
// changed in one place only loses its style.
const char *kCss = R"(
  QDialog { background: white; }
  QLineEdit, QComboBox { border: 1px solid $line; border-radius: 8px; padding: 6px 10px;
                         min-height: 22px; background: white; color: $ink; }
  QLineEdit:focus, QComboBox:focus { border-color: $blue; }
  QComboBox::drop-down { border: none; }
  QScrollArea, QWidget#dialogBody { background: white; border: none; }
  QLabel#dialogTitle { font-size: 14pt; font-weight: 800; color: $ink; }
  QLabel#fieldLabel { color: $muted; font-size: 9pt; font-weight: 700; }
  QLabel#formNote { color: $muted; font-size: 12px; }
  QLabel#problem { color: $red; font-weight: 700; }
  QCheckBox { color: $ink; spacing: 8px; }
)";

// What a field holds: "t:" and its text for what is typed, "c:" and the
// choice for what is picked; empty for anything that is not an input (or
// the line inside a drop-down or spin box, which speaks for it).
QString valueOf(const QWidget *w) {
  if (qobject_cast<const QComboBox *>(w->parentWidget()) ||
      qobject_cast<const QAbstractSpinBox *>(w->parentWidget()))
    return {};
  if (auto *e = qobject_cast<const QLineEdit *>(w)) return QStringLiteral("t:") + e->text();
  if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
    return QStringLiteral("t:") + e->toPlainText();
  if (auto *e = qobject_cast<const QTextEdit *>(w)) return QStringLiteral("t:") + e->toPlainText();
  if (auto *e = qobject_cast<const QAbstractSpinBox *>(w)) return QStringLiteral("t:") + e->text();
  // Index and text are both kept, so typing in an editable drop-down counts as a change even when
  // the index stays. The third entry "B" gives "c:2|B".
  if (auto *c = qobject_cast<const QComboBox *>(w))
    return QStringLiteral("c:") + QString::number(c->currentIndex()) + QLatin1Char('|') +
           c->currentText();
  if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
    return QStringLiteral("c:") +
           QString::number(int(static_cast<const QAbstractButton *>(w)->isChecked()));
  return {};
}

// Blanks alone count as empty. Check boxes and radio buttons give a "c:" value and other widgets
// give none, so neither is ever reported as empty.
bool isEmptyField(const QWidget *w) {
  if (auto *c = qobject_cast<const QComboBox *>(w))
    return c->currentIndex() < 0 || (c->isEditable() && c->currentText().trimmed().isEmpty());
  const QString value = valueOf(w);
  return value.startsWith(QLatin1String("t:")) && value.mid(2).trimmed().isEmpty();
}
} // namespace

FormDialog::FormDialog(const QString &title, QWidget *parent, int bodyWidth) : QDialog(parent) {
  setLayoutDirection(Qt::RightToLeft);
  setWindowTitle(title);
  setMinimumWidth(400);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(22, 18, 22, 14);
  outer->setSpacing(10);
  auto *head = new QLabel(title, this);
  head->setObjectName(QStringLiteral("dialogTitle"));
  head->setWordWrap(true);
  outer->addWidget(head);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *inner = new QWidget(scroll_);
  inner->setObjectName(QStringLiteral("dialogBody"));
  body_ = new QVBoxLayout(inner);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(10);
  scroll_->setWidget(inner);
  // The body's layout requests arrive in eventFilter(), which refits the height.
  inner->installEventFilter(this);
  if (bodyWidth > 0) {
    inner->setMinimumWidth(bodyWidth);
    scroll_->setMinimumWidth(bodyWidth + 24); // room for the scroll bar
  }
  outer->addWidget(scroll_, 1);
  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("problem"));
  problem_->setWordWrap(true);
  problem_->hide();
  outer->addWidget(problem_);
  // Stays empty until setButtons(), but is added now so that the row lands below the problem line.
  buttons_ = new QVBoxLayout;
  outer->addLayout(buttons_);
  // One sheet over the whole tree, not one per field.
  HsStyle::sheet(this, HsStyle::withPalette(QString::fromUtf8(kCss)));
}

// Each call adds another row and points confirm_ at the new button, so call it once per dialog.
// With an empty cancel text cancel_ stays null, which users of cancelButton() must expect.
void FormDialog::setButtons(const QString &cancel, const QString &confirm, bool danger) {
  QList<QWidget *> row;
  if (!cancel.isEmpty()) {
    auto *c = HsStyle::button(cancel, HsStyle::Button::Text, this);
    c->setObjectName(QStringLiteral("cancel"));
    connect(c, &QPushButton::clicked, this, &QDialog::reject);
    cancel_ = c;
    row << c;
  }
  if (danger) {
    confirm_ = HsStyle::button(confirm, HsStyle::Button::Danger, this);
  } else {
    confirm_ = new QPushButton(confirm, this);
    HsC::primaryBtn().applyTo(confirm_);
  }
  confirm_->setObjectName(QStringLiteral("confirm"));
  // QDialog clicks the default button on Enter, which is how an Enter passed on by keyPressEvent()
  // reaches confirm().
  confirm_->setDefault(true);
  // The parameter named confirm hides the method, hence this->. The call is virtual, so a
  // subclass's own checks run here.
  connect(confirm_, &QPushButton::clicked, this, [this] { this->confirm(); });
  row << confirm_;
  buttons_->addLayout(actionRow(row, RowAlign::End));
}

void FormDialog::confirm() {
  const QString message = check_ ? check_() : QString();
  if (message.isEmpty()) return proceed();
  refuse(message);
}

void FormDialog::setSubmit(Submit submit, Explain explain) {
  submit_ = std::move(submit);
  explain_ = std::move(explain);
}

// The task returned by submit() is dropped: a QCoro task starts at once and runs on without its
// handle. The flag keeps the action from being started twice.
void FormDialog::proceed() {
  if (!submit_) return accept();
  if (!submitting_) submit();
}

QCoro::Task<void> FormDialog::submit() {
  QPointer<FormDialog> self = this;
  submitting_ = true;
  problem_->hide();
  if (confirm_) confirm_->setEnabled(false);
  // Held here: the action's own state lives as long as it runs.
  const Submit action = submit_;
  // The exception is only stored in the handler, because explain_ and the widgets belong to a
  // dialog that may be gone by now; that is checked first, for success and failure alike.
  std::exception_ptr failed;
  try {
    co_await action();
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  // Reset on both outcomes, so that a refused form can be confirmed again or dismissed.
  submitting_ = false;
  if (confirm_) confirm_->setEnabled(true);
  if (failed) {
    refuse(explain_ ? explain_(failed) : QString());
    co_return;
  }
  accept();
}

// The cancel button, Esc and the window's own close button all come through here, the last because
// QDialog's close handling calls reject().
void FormDialog::reject() {
  // Not while the action runs: its end decides.
  if (!submitting_) QDialog::reject();
}

// The message line is shown before the scrolling, since it takes height from the scroll area that
// showField() measures.
void FormDialog::refuse(const QString &message, QWidget *field) {
  problem_->setText(message);
  problem_->show();
  if (field) showField(field);
}

void FormDialog::clearProblem() {
  problem_->clear();
  problem_->hide();
}

void FormDialog::showField(QWidget *field, QWidget *message) {
  // Lines just shown or hidden take their places first.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget *inner = scroll_->widget();
  // The whole of the field with its message (not only a text cursor).
  QRect shown;
  for (QWidget *w : {field, message})
    if (w && inner->isAncestorOf(w)) shown |= QRect(w->mapTo(inner, QPoint(0, 0)), w->size());
  if (!shown.isEmpty()) {
    // The 16 is 8 pixels of air above and below. In a view 300 high, a field 400 high is cut to
    // 284; half of that plus 8 is a margin of 150 around the centre, just what the view holds.
    const int room = scroll_->viewport()->height();
    // Taller than the view: its top.
    if (shown.height() + 16 > room) shown.setHeight(std::max(room - 16, 1));
    scroll_->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2,
                           shown.height() / 2 + 8);
  }
  if (field) field->setFocus(Qt::OtherFocusReason);
}

void FormDialog::require(QWidget *field) {
  required_ << field;
}

// Goes in the order of the require() calls. Entries whose widget was deleted have turned null and
// are skipped. isVisibleTo() asks whether the field would show along with the dialog, so the
// answer also holds before the dialog is open.
QWidget *FormDialog::missing() const {
  for (const QPointer<QWidget> &f : required_)
    if (f && f->isVisibleTo(this) && f->isEnabled() && isEmptyField(f)) return f;
  return nullptr;
}

// Hidden inputs are included. The line edit inside a drop-down or spin box gives an empty value
// and drops out, so such a control has one entry.
QHash<const QObject *, QString> FormDialog::values() const {
  QHash<const QObject *, QString> out;
  for (const QWidget *w : scroll_->widget()->findChildren<QWidget *>())
    if (QString value = valueOf(w); !value.isEmpty()) out.insert(w, value);
  return out;
}

void FormDialog::keepAsUntouched() {
  shown_ = values();
}

bool FormDialog::touched() const {
  const QHash<const QObject *, QString> now = values();
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    const auto was = shown_.constFind(it.key());
    // A field added since the snapshot counts only when it holds typed text: a new line with "t:5"
    // does, a new drop-down at "c:0|A" does not, as that may be its preset choice. Fields that
    // have gone since are not looked at.
    if (was != shown_.cend() ? *was != it.value()
                             : !isEmptyField(static_cast<const QWidget *>(it.key())) &&
                                   it.value().startsWith(QLatin1String("t:")))
      return true;
  }
  return false;
}

// Sees the keys that the focused widget left unhandled. Only Enter is checked against missing()
// here; confirm() as defined in this class does not look at it.
void FormDialog::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  // Enter on the number pad carries the keypad modifier, so that one is ignored.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    if (QWidget *field = missing()) {
      // Accepting the event and returning keeps it from QDialog, which would press the default
      // button.
      event->accept();
      showField(field);
      return;
    }
  } else if (plain && key == Qt::Key_Escape) {
    event->accept();
    // While the form is being saved it cannot be left, by the key either.
    if (submitting_ || (cancel_ && !cancel_->isEnabled())) return;
    if (touched())
      discardOrStay();
    else
      reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

QCoro::Task<void> FormDialog::discardOrStay() {
  // A second Esc while the question is open must not open another one.
  if (asking_) co_return;
  asking_ = true;
  QPointer<FormDialog> self = this;
  const QString title = QStringLiteral("تجاهل ما أُدخل؟");
  const QString text = QStringLiteral("لم يُحفظ ما كتبته في هذا النموذج، ويضيع إن أُغلق.");
  const QString discard = QStringLiteral("تجاهل");
  const QString stay = QStringLiteral("متابعة التعديل");
  auto asking = Dialogs::confirm(this, title, text, discard, true, stay);
  const bool discarding = co_await std::move(asking);
  // The dialog may have been deleted while the question was open, so no member is touched before
  // this check.
  if (!self) co_return;
  asking_ = false;
  if (discarding) reject();
}

QString FormDialog::problem() const {
  // isHidden() reflects the line's own state, so the message is reported even while the dialog is
  // off screen.
  return problem_->isHidden() ? QString() : problem_->text();
}

// Neither the field nor its wrapper needs a parent beforehand: the layouts hand them to their
// widgets, which then own them.
QWidget *FormDialog::addField(const QString &label, QWidget *field) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(5);
  auto *l = new QLabel(label, w);
  l->setObjectName(QStringLiteral("fieldLabel"));
  l->setWordWrap(true);
  col->addWidget(l);
  col->addWidget(field);
  body_->addWidget(w);
  return w;
}

QLineEdit *FormDialog::addLine(const QString &objectName, const QString &label, bool number,
                               const QString &text) {
  auto *e = new QLineEdit(text);
  e->setObjectName(objectName);
  if (number) {
    // The hint steers an on-screen keyboard and checks nothing; a caller that needs a number must
    // validate the text.
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->setLayoutDirection(Qt::LeftToRight);
  }
  addField(label, e);
  return e;
}

QLabel *FormDialog::addNote(const QString &text) {
  auto *l = new QLabel(text);
  l->setObjectName(QStringLiteral("formNote"));
  l->setWordWrap(true);
  body_->addWidget(l);
  return l;
}

// With 1000 pixels of screen height, most is 750 and the cap 610: content wanting 504 gets 504,
// content wanting 900 gets 610 and scrolls. Only the minimum is set, so the dialog can still be
// made taller.
void FormDialog::fit() {
  // Tall enough for its content, up to most of the screen; beyond that it scrolls.
  const int want = scroll_->widget()->sizeHint().height() + 4;
  const QScreen *screen = this->screen();
  const int most = screen ? screen->availableGeometry().height() * 3 / 4 : 640;
  scroll_->setMinimumHeight(std::min(want, most - 140));
}

bool FormDialog::eventFilter(QObject *watched, QEvent *event) {
  // A form that grows (a step with more fields) grows its window with it.
  if (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest && isVisible()) fit();
  return QDialog::eventFilter(watched, event);
}

void FormDialog::showEvent(QShowEvent *event) {
  fit();
  QDialog::showEvent(event);
  // Taken on the first show only, so values filled in before it count as untouched, and showing
  // the dialog again does not forget earlier edits.
  if (!wasShown_) {
    wasShown_ = true;
    shown_ = values();
  }
}

QCoro::Task<std::optional<bool>> FormDialog::ask() {
  // Shared between this coroutine and the destroyed handler, so the flag can still be read after
  // the dialog is gone.
  auto gone = std::make_shared<bool>(false);
  connect(this, &QObject::destroyed, [gone] { *gone = true; });
  auto waiting = Dialogs::await(this);
  const int result = co_await std::move(waiting);
  if (*gone) co_return std::nullopt;
  deleteLater();
  co_return result == QDialog::Accepted;
}
