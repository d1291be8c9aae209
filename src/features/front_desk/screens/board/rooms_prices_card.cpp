/*
 * Shows the hotel's rooms per type with their prices in a collapsible card, and runs the form that
 * adds a run of consecutively numbered rooms. The card's add button calls openAddRooms, which
 * opens AddRoomsDialog once there is a room type to pick. On submit the dialog hands its raw texts
 * and the controller's present room numbers to checkAddRooms, which touches no widget and returns
 * either the run or the message to show. A valid run closes the dialog first and then goes to the
 * controller's addRooms.
 */
#include "features/front_desk/screens/board/rooms_prices_card.h"

#include "core/ui/card.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace {

const QString kBadNumbers = QStringLiteral("تحقق من الأرقام المدخلة");

// Takes an optional sign and one to ten ASCII digits after trimming, so " +7 " gives 7 while an
// empty text or "1.5" gives nothing. Ten digits fit a qint64 with room to spare, so the conversion
// cannot overflow; whether the value fits an int is for fitsInt to tell.
std::optional<qint64> wholeNumber(const QString &text) {
  static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,10}$"));
  const QString t = text.trimmed();
  if (!whole.match(t).hasMatch()) return std::nullopt;
  return t.toLongLong();
}

bool fitsInt(qint64 v) {
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

} // namespace

std::variant<AddRoomsRun, QString> checkAddRooms(const QString &floorText, const QString &firstText,
                                                 const QString &countText,
                                                 const QStringList &existingNumbers) {
  const auto floor = wholeNumber(floorText);
  const auto first = wholeNumber(firstText);
  const auto count = wholeNumber(countText);
  // The order matters: the optionals are tested before they are dereferenced, and count is bounded
  // before it enters the sum. The sum is taken in 64 bits, so first 2147483647 with count 2 gives
  // 2147483648 and is refused instead of wrapping round.
  if (!floor || !first || !count || *count < 1 || *count > 100 || !fitsInt(*floor) ||
      !fitsInt(*first) || !fitsInt(*first + *count - 1))
    return kBadNumbers;
  const QSet<QString> taken(existingNumbers.cbegin(), existingNumbers.cend());
  QStringList clashes;
  // Numbers are compared as text in plain decimal form: first 101 and count 5 look up "101" to
  // "105", and a first number typed as 0101 is looked up as "101".
  for (qint64 n = *first; n < *first + *count; ++n)
    if (const QString text = QString::number(n); taken.contains(text)) clashes << text;
  if (!clashes.isEmpty()) {
    // At most eight clashes are named: ten of them, 101 to 110, show 101 to 108 and then the
    // ellipsis.
    const bool more = clashes.size() > 8;
    return QStringLiteral("أرقام موجودة مسبقاً: ") + clashes.mid(0, 8).join(QStringLiteral("، ")) +
           (more ? QStringLiteral("…") : QString()) + QStringLiteral(" — اختر رقماً أول آخر.");
  }
  return AddRoomsRun{int(*floor), int(*first), int(*count)};
}

// Returns the card without a parent, so the caller has to place it. The open flag is read here and
// written at each click on the header, so it must outlive the card; a card built later from the
// same flag comes up in the state the user left.
QWidget *roomsPricesCard(const BoardEnv &env, bool *open) {
  const HsController &c = *env.c;
  auto *card = new Card;

  auto *const t = &HotelProfile::tr;
  QHash<QString, int> perType;
  for (const HsRoom &r : c.rooms)
    ++perType[r.type];

  auto *head = new QPushButton;
  head->setObjectName(QStringLiteral("roomsPricesToggle"));
  head->setFlat(true);
  head->setCursor(Qt::PointingHandCursor);
  head->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;"
                                     "text-align:right;}"));
  auto *line = new QHBoxLayout(head);
  line->setContentsMargins(0, 0, 0, 0);
  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto *title = hsv::bold(t(QStringLiteral("🛏️ الغرف والأسعار"),
                            QStringLiteral("🛏️ Rooms & prices")));
  title->setStyleSheet(title->styleSheet() + QStringLiteral("font-size:15px;"));
  auto *sub = new QLabel(QString::number(c.rooms.size()) + QLatin1Char(' ') +
                         t(QStringLiteral("غرفة"), QStringLiteral("rooms")) +
                         QStringLiteral(" · ") + QString::number(HsData::prices.size()) +
                         QLatin1Char(' ') + t(QStringLiteral("نوع"), QStringLiteral("types")));
  sub->setObjectName(QStringLiteral("roomsPricesSub"));
  sub->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(HsC::muted.name()));
  titles->addWidget(title);
  titles->addWidget(sub);
  line->addLayout(titles, 1);
  auto *chevron = new QLabel(*open ? QStringLiteral("▴") : QStringLiteral("▾"));
  chevron->setStyleSheet(QStringLiteral("color:%1;font-size:16px;").arg(HsC::muted.name()));
  line->addWidget(chevron);
  // Mouse events pass through the labels, so a press anywhere on the header lands on the button
  // itself.
  for (QLabel *l : {static_cast<QLabel *>(title), sub, chevron})
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A push button takes its size hint from its own text and icon, not from a layout set on it; the
  // minimum leaves room for the two title lines.
  head->setMinimumHeight(44);
  card->column()->addWidget(head);

  auto *body = new QWidget;
  body->setObjectName(QStringLiteral("roomsPricesBody"));
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  for (const QString &type : HsData::types()) {
    auto *price = hsv::bold(Money::fromUnits(HsData::prices.value(type)).desk());
    col->addWidget(hsv::row(hsv::bold(type),
                            QString::number(perType.value(type)) + QLatin1Char(' ') +
                                t(QStringLiteral("غرفة"), QStringLiteral("rooms")),
                            price));
  }
  if (c.access.isOwner || c.access.can(QStringLiteral("set"))) {
    hsv::BtnLook look;
    look.full = true;
    look.outlined = true;
    // The button keeps its own copy of env, as the reference passed in may be gone by the time it
    // is pressed.
    auto *add = hsv::btn(
        t(QStringLiteral("＋ إضافة غرف مرقّمة"), QStringLiteral("＋ Add numbered rooms")),
        [env] { openAddRooms(env); }, look);
    add->setObjectName(QStringLiteral("addRooms"));
    col->addWidget(add);
    auto *n = hsv::note(t(QStringLiteral("الأسعار وأنواع الغرف تُعدَّل من «العقار والغرف» في الصفحة "
                                         "الرئيسية، وهي المصدر الوحيد للأسعار."),
                          QStringLiteral("Prices and room types are edited from “Property & "
                                         "rooms” on the home page, which is the single source "
                                         "of prices.")));
    n->setObjectName(QStringLiteral("pricesNote"));
    col->addWidget(n);
  }
  body->setVisible(*open);
  card->column()->addWidget(body);
  QObject::connect(head, &QPushButton::clicked, body, [open, body, chevron] {
    *open = !*open;
    body->setVisible(*open);
    chevron->setText(*open ? QStringLiteral("▴") : QStringLiteral("▾"));
  });
  return card;
}

AddRoomsDialog::AddRoomsDialog(const BoardEnv &env, QWidget *parent)
    : FormDialog(QStringLiteral("إضافة غرف مرقّمة"), parent, 320), env_(env) {
  setObjectName(QStringLiteral("addRoomsDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  type_ = new DropBox;
  type_->addItems(HsData::types());
  addField(QStringLiteral("نوع الغرفة"), type_);
  floor_ = addLine(QStringLiteral("floor"), QStringLiteral("الطابق"), true, QStringLiteral("1"));
  first_ =
      addLine(QStringLiteral("first"), QStringLiteral("رقم أول غرفة"), true, QStringLiteral("101"));
  count_ = addLine(QStringLiteral("count"), QStringLiteral("عدد الغرف (حتى 100)"), true,
                   QStringLiteral("5"));
  for (QLineEdit *e : {floor_, first_, count_})
    require(e);
  setButtons(QStringLiteral("إلغاء"), QStringLiteral("إضافة"));
  confirmButton()->setObjectName(QStringLiteral("addRoomsOk"));
}

void AddRoomsDialog::confirm() {
  submit();
}

void AddRoomsDialog::submit() {
  // Collected at submit, not when the dialog opens, so rooms that appeared meanwhile count as
  // taken.
  QStringList numbers;
  for (const HsRoom &r : env_.c->rooms)
    numbers << r.number;
  const auto checked = checkAddRooms(floor_->text(), first_->text(), count_->text(), numbers);
  if (const auto *message = std::get_if<QString>(&checked)) {
    // A clash is the first number's to change.
    refuse(*message, *message == kBadNumbers ? nullptr : first_);
    env_.toast(*message);
    return;
  }
  const AddRoomsRun run = std::get<AddRoomsRun>(checked);
  const QString type = type_->currentText();
  // Copied out before accept(): closing sets off the dialog's own deletion (WA_DeleteOnClose), so
  // nothing after it may rely on the members.
  const BoardEnv env = env_;
  accept();
  env.c->addRooms(type, run.floor, run.first, run.count);
  env.toast(QStringLiteral("جارٍ إضافة الغرف..."));
}

void openAddRooms(const BoardEnv &env) {
  if (HsData::prices.isEmpty()) {
    env.toast(QStringLiteral("أضف أنواع الغرف أولاً من «العقار والغرف» في الصفحة الرئيسية."));
    return;
  }
  (new AddRoomsDialog(env, env.screen))->open();
}
