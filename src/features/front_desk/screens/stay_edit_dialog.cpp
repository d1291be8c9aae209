/*
 * Builds the stay editing dialog and opens it as a page or through showStayEditDialog. User input
 * goes into state_, and refresh() feeds in_ and state_ to computeStayEdit and redraws from the
 * resulting preview_, so a handler changes state_ first and then calls refresh(). build() must run
 * before refresh() because it creates the widgets refresh() uses; the page route delays both until
 * its inputs are read. Confirming runs apply(), which hands copies of inputs, state and preview to
 * StayEditService, then sets changed_ or throws the refusal that the submit error handler stores
 * in runError_.
 */
#include "features/front_desk/screens/stay_edit_dialog.h"

#include "core/page_registry.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/service_values.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/hs_controller.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

namespace {

// Whatever is not one of the three named modes gets the cancellation label, so a new mode needs
// its own line here.
QString modeLabel(const QString &mode) {
  if (mode == QLatin1String("extend")) return QStringLiteral("تمديد");
  if (mode == QLatin1String("shorten")) return QStringLiteral("تقصير");
  if (mode == QLatin1String("room")) return QStringLiteral("تغيير الغرفة");
  return QStringLiteral("إلغاء الحجز");
}

// HexArgb puts the alpha first, a form Qt style sheets accept: opaque red becomes #ffff0000.
QString css(const QColor &c) {
  return c.name(QColor::HexArgb);
}

// Returned without a parent; the layout it is added to gives it one, and with it an owner.
QLabel *label(const QString &text, int px, const QColor &color, bool bold = false) {
  auto *l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                       .arg(css(color))
                       .arg(px)
                       .arg(bold ? 700 : 400));
  return l;
}

QString chipStyle() {
  return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                        " border-radius: 16px; padding: 6px 14px; font-size: 13px; }"
                        "QPushButton:checked { background: %3; color: %4; border-color: %4;"
                        " }")
      .arg(css(HsC::ink), css(HsC::line), css(HsC::soft), css(HsC::blue));
}

QString titleFor(const QString &roomLabel) {
  return QStringLiteral("تعديل الإقامة · ") + roomLabel;
}

// A write the service refused, with the sentence it gave.
struct EditRefused : std::runtime_error {
  // The base class text is fixed. The sentence for the user travels as a QString and needs no
  // conversion to a narrow string.
  explicit EditRefused(QString why) : std::runtime_error("stay edit refused"), sentence(std::move(why)) {}
  QString sentence;
};

} // namespace

// --- Loading ---

QCoro::Task<StayEditInputs> loadStayEditInputs(QString providerId, QString roomLabel, Row stay,
                                               bool canOverrideFee) {
  const QDate today = HsController::today();
  co_return co_await StayEditService::load(providerId, roomLabel, stay, canOverrideFee, today);
}

// --- Dialog ---

StayEditDialog::StayEditDialog(StayEditInputs inputs, QWidget *parent)
    : FormDialog(titleFor(inputs.roomLabel), parent, 440), in_(std::move(inputs)) {
  // Set before build(), which looks this type up to preselect an entry in the room type box.
  state_.selectedType = sv::text(in_.stay.value(QStringLiteral("room_type_id")));
  setModal(true);
  build();
  refresh();
}

// The page form starts with neither inputs nor widgets. loaded_ is false, so setVisible() holds
// the dialog back until loadAsPage() has built it.
StayEditDialog::StayEditDialog(const QString &roomLabel, QWidget *parent)
    : FormDialog(titleFor(roomLabel), parent, 440), loaded_(false) {
  setModal(true);
}

StayEditDialog *StayEditDialog::asPage(const PageContext &ctx, QWidget *parent) {
  const Row stay = ctx.args.value(QStringLiteral("stay")).toJsonObject();
  const QString status = stay.value("status").toString();
  if (status != QLatin1String("confirmed") && status != QLatin1String("in_house")) return nullptr;
  auto *dialog = new StayEditDialog(ctx.args.value(QStringLiteral("roomLabel")).toString(), parent);
  // Not awaited: the dialog is handed back at once, still empty, and the read finishes later. The
  // values are passed as copies, so they do not depend on ctx living that long.
  dialog->loadAsPage(ctx.providerId, ctx.args.value(QStringLiteral("roomLabel")).toString(), stay,
                     ctx.args.value(QStringLiteral("canOverrideFee")).toBool(),
                     ctx.args.value(QStringLiteral("mode")).toString());
  return dialog;
}

QCoro::Task<void> StayEditDialog::loadAsPage(QString providerId, QString roomLabel, Row stay,
                                             bool canOverrideFee, QString mode) {
  // The dialog can be destroyed during the read, so this guard is tested before a member is
  // touched again.
  QPointer<StayEditDialog> self(this);
  std::optional<StayEditInputs> inputs;
  // A failed read leaves inputs empty, and the dialog then ends as Rejected. The exception stops
  // here because asPage() does not await this task.
  try {
    inputs = co_await loadStayEditInputs(providerId, roomLabel, stay, canOverrideFee);
  } catch (...) {
  }
  if (!self) co_return;
  if (!inputs) {
    done(QDialog::Rejected);
    co_return;
  }
  in_ = std::move(*inputs);
  state_.selectedType = sv::text(in_.stay.value(QStringLiteral("room_type_id")));
  build();
  refresh();
  // Set before the show below, which setVisible() would otherwise hold back again. The mode is
  // applied first so that the dialog appears already on it. If no show was asked for during the
  // read, the dialog stays hidden until its opener shows it.
  loaded_ = true;
  if (!mode.isEmpty()) startIn(mode);
  if (showWhenLoaded_) FormDialog::setVisible(true);
}

void StayEditDialog::setVisible(bool visible) {
  // Only a request to show is held back. Hiding passes through even before loading, so done() can
  // close a dialog whose read failed.
  if (visible && !loaded_) {
    showWhenLoaded_ = true;
    return;
  }
  FormDialog::setVisible(visible);
}

void StayEditDialog::build() {
  QVBoxLayout *col = body();
  col->setSpacing(12);
  col->addWidget(label(QStringLiteral("من ") + sv::d(in_.checkIn) + QStringLiteral(" إلى ") +
                           sv::d(in_.checkOut) + QStringLiteral(" (") +
                           QString::number(in_.nights) + QStringLiteral(" ليالٍ) · الإجمالي ") +
                           Money::fromUnits(in_.total).brief() + QLatin1Char(' ') + in_.currency,
                       13, HsC::muted));

  auto *chipsRow = new QHBoxLayout;
  chipsRow->setSpacing(8);
  chips_ = new QButtonGroup(this);
  chips_->setExclusive(true);
  for (const QString &mode : in_.modes) {
    auto *chip = new QPushButton(modeLabel(mode));
    // refresh() finds the active chip by this name, for example chip_extend for the mode extend,
    // so the prefix must match in both places.
    chip->setObjectName(QStringLiteral("chip_") + mode);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(chipStyle());
    chips_->addButton(chip);
    chipsRow->addWidget(chip);
    connect(chip, &QPushButton::clicked, this, [this, mode] { setMode(mode); });
  }
  chipsRow->addStretch();
  col->addLayout(chipsRow);

  // Nights to add or remove.
  countRow_ = new QWidget;
  auto *count = new QHBoxLayout(countRow_);
  count->setContentsMargins(0, 0, 0, 0);
  countLabel_ = label(QString(), 13, HsC::ink, true);
  minus_ = new QPushButton(QStringLiteral("−"));
  minus_->setObjectName(QStringLiteral("minus"));
  plus_ = new QPushButton(QStringLiteral("+"));
  plus_->setObjectName(QStringLiteral("plus"));
  for (QPushButton *b : {minus_, plus_}) {
    HsButtonStyle s = HsC::ghostBtn();
    s.paddingH = 12;
    s.paddingV = 4;
    s.fontSize = 16;
    s.applyTo(b);
    b->setFixedWidth(40);
  }
  countValue_ = label(QString(), 16, HsC::ink, true);
  countValue_->setObjectName(QStringLiteral("count"));
  countValue_->setAlignment(Qt::AlignCenter);
  countValue_->setMinimumWidth(36);
  count->addWidget(countLabel_);
  count->addStretch();
  count->addWidget(minus_);
  count->addWidget(countValue_);
  count->addWidget(plus_);
  connect(minus_, &QPushButton::clicked, this, [this] { step(-1); });
  connect(plus_, &QPushButton::clicked, this, [this] { step(1); });
  col->addWidget(countRow_);

  // Room change.
  roomBox_ = new QWidget;
  auto *roomCol = new QVBoxLayout(roomBox_);
  roomCol->setContentsMargins(0, 0, 0, 0);
  roomCol->setSpacing(6);
  roomCol->addWidget(label(QStringLiteral("نوع الغرفة الجديد"), 12, HsC::muted));
  typeCombo_ = new QComboBox;
  typeCombo_->setObjectName(QStringLiteral("type"));
  for (const Row &t : in_.roomTypes)
    typeCombo_->addItem(sv::text(t.value(QStringLiteral("name"))) + QStringLiteral(" — ") +
                            Money::fromUnits(sv::n(t.value(QStringLiteral("price_per_night")))).brief() +
                            QLatin1Char(' ') + in_.currency,
                        sv::text(t.value(QStringLiteral("id"))));
  // findData() gives -1 when the stay's type is not among those offered, which leaves the box
  // without a selection.
  typeCombo_->setCurrentIndex(typeCombo_->findData(state_.selectedType));
  roomCol->addWidget(typeCombo_);
  roomCol->addWidget(label(QStringLiteral("الغرفة"), 12, HsC::muted));
  roomCombo_ = new QComboBox;
  roomCombo_->setObjectName(QStringLiteral("room"));
  roomCol->addWidget(roomCombo_);
  // activated fires only on a user's choice, not when code changes the box, so refresh() can
  // refill the room box without calling itself again.
  connect(typeCombo_, &QComboBox::activated, this, [this](int i) {
    state_.selectedType = typeCombo_->itemData(i).toString();
    // The chosen room belongs to the previous type, so it is dropped before the candidates are
    // computed anew.
    state_.selectedRoom.reset();
    refresh();
  });
  connect(roomCombo_, &QComboBox::activated, this, [this](int i) {
    state_.selectedRoom = roomCombo_->itemData(i).toString();
    refresh();
  });
  col->addWidget(roomBox_);

  // Cancellation.
  cancelBox_ = new QWidget;
  auto *cancelCol = new QVBoxLayout(cancelBox_);
  cancelCol->setContentsMargins(0, 0, 0, 0);
  cancelCol->setSpacing(6);
  feeBox_ = new QWidget;
  auto *feeCol = new QVBoxLayout(feeBox_);
  feeCol->setContentsMargins(0, 0, 0, 0);
  feeCol->setSpacing(4);
  feeCol->addWidget(label(QStringLiteral("تعديل الرسم (اختياري)"), 12, HsC::muted));
  feeEdit_ = new QLineEdit;
  feeEdit_->setObjectName(QStringLiteral("fee"));
  // The hint only steers on-screen keyboards and filters nothing, so feeText can hold text that is
  // not a number.
  feeEdit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  feeCol->addWidget(feeEdit_);
  feeCol->addWidget(label(QStringLiteral("اتركه فارغًا لتطبيق سياسة المنشأة"), 11, HsC::muted));
  // Without the right to override, the field stays hidden and feeText keeps its initial value.
  feeBox_->setVisible(in_.canOverrideFee);
  cancelCol->addWidget(feeBox_);
  cancelCol->addWidget(label(QStringLiteral("سبب الإلغاء / تعديل الرسم"), 12, HsC::muted));
  reasonEdit_ = new QLineEdit;
  reasonEdit_->setObjectName(QStringLiteral("reason"));
  cancelCol->addWidget(reasonEdit_);
  // textChanged also fires when code sets the text. refresh() does not write to this field or to
  // the reason, and must not start to, or it would call itself.
  connect(feeEdit_, &QLineEdit::textChanged, this, [this](const QString &t) {
    state_.feeText = t;
    refresh();
  });
  connect(reasonEdit_, &QLineEdit::textChanged, this, [this](const QString &t) {
    state_.reasonText = t;
    refresh();
  });
  col->addWidget(cancelBox_);

  previewBox_ = new QFrame;
  previewBox_->setObjectName(QStringLiteral("preview"));
  // The selector names this one frame. QLabel derives from QFrame, so a plain QFrame rule would
  // draw the border around each label inside as well.
  previewBox_->setStyleSheet(QStringLiteral("QFrame#preview { background: %1; border: 1px solid %2;"
                                            " border-radius: 10px; }")
                                 .arg(css(HsC::bg), css(HsC::line)));
  previewGrid_ = new QGridLayout(previewBox_);
  previewGrid_->setContentsMargins(14, 10, 14, 10);
  previewGrid_->setVerticalSpacing(6);
  previewGrid_->setColumnStretch(0, 1);
  col->addWidget(previewBox_);

  message_ = label(QString(), 13, HsC::red, true);
  message_->setObjectName(QStringLiteral("message"));
  col->addWidget(message_);
  if (in_.platform) {
    auto *note = label(QStringLiteral("حجز من المنصة: الإلغاء يتبع سياسة المنصة ولا يتم من هنا."),
                       12, HsC::amber);
    note->setObjectName(QStringLiteral("platformNote"));
    col->addWidget(note);
  }
  col->addStretch();

  // The confirm button gets no text here because refresh() sets it to suit the mode.
  setButtons(QStringLiteral("رجوع"), QString());
  setSubmit([this] { return apply(); },
            [this](std::exception_ptr failed) {
              // Rethrowing is the way to learn the type held by an exception_ptr. A refusal shows
              // its own sentence and other failures a general one; the specific catch must come
              // first.
              try {
                std::rethrow_exception(failed);
              } catch (const EditRefused &e) {
                runError_ = e.sentence;
              } catch (...) {
                runError_ = QStringLiteral("تعذّر تنفيذ العملية");
              }
              refresh();
              return runError_;
            });
}

// The error of an earlier attempt is cleared because it concerned another change. Night counts,
// room choice and fee text are kept, so switching back to a mode finds them as they were.
void StayEditDialog::setMode(const QString &mode) {
  state_.mode = mode;
  runError_.clear();
  clearProblem();
  refresh();
}

void StayEditDialog::step(int delta) {
  const bool shorten = state_.mode == QLatin1String("shorten");
  // Extending and shortening keep separate counts, and the reference picks the one in use. With a
  // shortening limit of 2, plus at 2 gives 3 and is cut back to 2, while minus at 1 gives 0 and is
  // raised to 1. The limit is applied last, so it wins over the floor of one.
  int &count = shorten ? state_.shortenCount : state_.extendCount;
  count = std::max(1, count + delta);
  // A stay keeps at least one night: the shortening stops at what it can lose.
  if (shorten) count = std::min(count, in_.shortenLimit());
  refresh();
}

void StayEditDialog::refresh() {
  // Computed first, since the candidates, rows, message and confirm button below are drawn from
  // it.
  preview_ = computeStayEdit(in_, state_);
  const QString &mode = state_.mode;
  const bool busy = submitting();

  // In an exclusive group Qt ignores unchecking the checked button, but checking another one
  // releases it. The loop therefore works in whichever order the chips come.
  for (QAbstractButton *b : chips_->buttons())
    b->setChecked(b->objectName() == QStringLiteral("chip_") + mode);
  // A stored refund ties the dialog to that cancellation and its fee.
  if (refundStored_) {
    for (QAbstractButton *b : chips_->buttons())
      b->setEnabled(false);
    // The reason stays editable; only the mode and the fee are fixed.
    feeEdit_->setReadOnly(true);
  }

  const bool counting = mode == QLatin1String("extend") || mode == QLatin1String("shorten");
  countRow_->setVisible(counting);
  if (counting) {
    const int count = mode == QLatin1String("extend") ? state_.extendCount : state_.shortenCount;
    countLabel_->setText(mode == QLatin1String("extend") ? QStringLiteral("ليالٍ إضافية")
                                                         : QStringLiteral("ليالٍ محذوفة"));
    countValue_->setText(QString::number(count));
    minus_->setEnabled(count > 1 && !busy);
    // Extending has no upper bound here, while shortening stops at the limit that step() also
    // enforces.
    const bool more = mode == QLatin1String("extend") || count < in_.shortenLimit();
    plus_->setEnabled(more && !busy);
  }

  roomBox_->setVisible(mode == QLatin1String("room"));
  if (mode == QLatin1String("room")) {
    // Rebuilt on each refresh because the candidates depend on the chosen type. The choice itself
    // lives in state_ and is put back below.
    roomCombo_->clear();
    for (const Row &r : preview_.candidates)
      roomCombo_->addItem(QStringLiteral("غرفة ") +
                              sv::text(r.value(QStringLiteral("room_number"))),
                          sv::text(r.value(QStringLiteral("id"))));
    // With no room chosen, the box rests on the first candidate, as Qt selects the first item
    // added to an empty box. A chosen room that is no longer a candidate leaves it blank.
    if (state_.selectedRoom)
      roomCombo_->setCurrentIndex(roomCombo_->findData(*state_.selectedRoom));
  }
  cancelBox_->setVisible(mode == QLatin1String("cancel"));

  // takeAt() hands over the layout item but not its widget, so both are deleted; otherwise the old
  // labels would stay in the box.
  while (QLayoutItem *item = previewGrid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  int row = 0;
  for (const StayPreviewRow &r : preview_.rows) {
    // The last two rows are set in bold as the closing figures: of five rows, those with index 3
    // and 4.
    const bool closing = row >= preview_.rows.size() - 2;
    auto *name = label(r.label, 13, closing ? HsC::ink : HsC::muted, closing);
    auto *value = label(r.value, 13, r.red ? HsC::red : HsC::ink, true);
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    previewGrid_->addWidget(name, row, 0);
    previewGrid_->addWidget(value, row, 1);
    // A label added to a box already on screen starts hidden, so it is shown here instead of on a
    // later pass of the event loop.
    name->show();
    value->show();
    ++row;
  }

  // This label carries the preview's objection. The sentence of a failed write reaches the form
  // through the submit handler's return value.
  message_->setText(preview_.message.value_or(QString()));
  message_->setVisible(preview_.message.has_value());

  const bool cancel = mode == QLatin1String("cancel");
  QPushButton *confirm = confirmButton();
  confirm->setText(cancel ? QStringLiteral("إلغاء الحجز") : QStringLiteral("تنفيذ التعديل"));
  HsButtonStyle style = HsC::primaryBtn();
  if (cancel) style.background = HsC::red;
  style.applyTo(confirm);
  // A message in the preview blocks confirming, so an edit that cannot be made is stopped before
  // apply() runs.
  confirm->setEnabled(!busy && !preview_.message);
  cancelButton()->setEnabled(!busy);
}

QCoro::Task<void> StayEditDialog::apply() {
  // The same condition that disables the button, tested again for a submit that arrives by another
  // way.
  if (preview_.message) throw EditRefused(*preview_.message);
  QPointer<StayEditDialog> self(this);
  runError_.clear();
  // Brings preview_ up to date with state_ just before both are copied, and redraws the buttons
  // according to submitting().
  refresh();

  // Copied: the dialog may be gone after a wait.
  const StayEditInputs in = in_;
  const StayEditState state = state_;
  const StayEditPreview p = preview_;
  // Captures only the guarded pointer, so it may be called after the dialog is gone; it then
  // returns false and touches nothing. The flag it sets is passed to the service on the next
  // attempt.
  const std::function<bool()> refundDone = [self] {
    if (!self) return false;
    self->refundStored_ = true;
    return true;
  };
  const std::optional<QString> failed =
      co_await StayEditService::apply(in, state, p, refundStored_, refundDone);
  // With the dialog gone there is nobody to tell, so even a refusal ends quietly.
  if (!self) co_return;
  if (failed) throw EditRefused(*failed);
  // Reached only when the service returned no sentence and threw nothing.
  changed_ = true;
}

QCoro::Task<bool> showStayEditDialog(QWidget *parent, bool canOverrideFee, QString providerId,
                                     QString roomLabel, Row stay, QString mode) {
  const QString status = stay.value("status").toString();
  if (status != QLatin1String("confirmed") && status != QLatin1String("in_house")) co_return false;
  QPointer<QWidget> owner(parent);
  // Unlike the page route, a failed read is not caught here and reaches the caller.
  StayEditInputs in = co_await loadStayEditInputs(providerId, roomLabel, stay, canOverrideFee);
  // A null parent is allowed. Only a parent that existed and was destroyed during the read stops
  // the dialog from opening.
  if (parent && !owner) co_return false;

  QPointer<StayEditDialog> dialog = new StayEditDialog(std::move(in), parent);
  // The dialog must survive its own closing, because changed() is read from it afterwards.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  if (!mode.isEmpty()) dialog->startIn(mode);
  // Ends also when the dialog goes with its parent.
  co_await Dialogs::await(dialog.data());
  if (!dialog) co_return false;
  const bool changed = dialog->changed();
  // Deleted from the event loop, so dialog code still on the call stack can finish first.
  dialog->deleteLater();
  co_return changed;
}
