// The tabs of the listing page that change the listing: room types (with the
// type editor), the property's data and location, the cancellation policy and
// the discounts.
#include "features/marketplace/screens/hotel_zv_section_screen.h"

#include "core/ui/date_pick.h"
#include "core/ui/dialogs.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/net_image.h"
#include "features/hotel_common/business_clock.h"
#include "features/marketplace/hotel_zv_service.h"
#include "features/marketplace/screens/zv_kit.h"

#include <QDesktopServices>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using zvk::box;
using zvk::chip;
using zvk::ink;
using zvk::outlined;
using zvk::primary;
using zvk::sectionTitle;
using zvk::text;

namespace {

const QColor kBrown = QColor::fromRgba(0xFF8A4B00);

// Whatever is neither approved nor rejected, an empty value included, counts as still waiting and
// turns amber. approvalLabel falls back the same way, so a new state has to be added to both.
QColor approvalTone(const QString &a) {
  return a == QLatin1String("approved") ? HsC::green : a == QLatin1String("rejected") ? HsC::red : HsC::amber;
}

QString approvalLabel(const QString &a) {
  return a == QLatin1String("approved")   ? QStringLiteral("معتمد")
         : a == QLatin1String("rejected") ? QStringLiteral("مرفوض")
                                          : QStringLiteral("قيد مراجعة المالك");
}

// A small round mark on a thumbnail's corner.
QToolButton *cornerMark(QWidget *on, const QString &symbol, const QColor &color, const QString &name) {
  // The mark is a plain child of the thumbnail and sits in no layout, so the caller has to place
  // it with move().
  auto *b = new QToolButton(on);
  b->setObjectName(name);
  b->setText(symbol);
  b->setFixedSize(22, 22);
  b->setCursor(Qt::PointingHandCursor);
  // The radius of 11 is half of the fixed 22, which makes the button a circle; the two must change
  // together.
  b->setStyleSheet(QStringLiteral("QToolButton{background:white;color:%1;border:1px solid %2;border-radius:11px;"
                                  "font-weight:900;}")
                       .arg(color.name(), HsC::line.name()));
  return b;
}

QLineEdit *field(const QString &value, const QString &placeholder, const QString &name) {
  auto *e = new QLineEdit(value);
  e->setObjectName(name);
  e->setPlaceholderText(placeholder);
  return e;
}

// A labelled input: the label above it.
QWidget *labelled(const QString &label, QWidget *input) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(3);
  col->addWidget(zvk::text(label, zvk::ink(9, 600, HsC::muted)));
  col->addWidget(input);
  // Maximum height keeps the label close to its input when a neighbour in the same row is taller.
  w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  return w;
}

// A panel that answers a tap.
class TapPanel : public QFrame {
public:
  // May stay empty, and then the panel ignores taps; polOption leaves it so for users who may not
  // change the listing.
  std::function<void()> onTap;

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    // A tap counts only when the button is let go inside the panel, so dragging out cancels it.
    // The callback runs before the base handler, which means that it must not delete the panel
    // directly; a redraw has to leave that to deleteLater.
    if (isEnabled() && onTap && rect().contains(e->position().toPoint())) onTap();
    QFrame::mouseReleaseEvent(e);
  }
};

} // namespace

// What the type editor holds while it is open.
struct HotelZvSectionScreen::TypeEdit {
  // Becomes null once the dialog is deleted, which can happen while an upload or a save is still
  // waiting. The widgets used by redraw and setError belong to the dialog, so check this after a
  // co_await before calling either.
  QPointer<QDialog> dialog;
  // The links in the order shown. This is the dialog's own copy, which reaches the listing only
  // through saveTypeForm.
  QStringList photos;
  // True while an upload or a save runs. It switches off the add, remove, cancel and save buttons
  // on the next redraw, and typePhotos and the save handler test it as well.
  bool working = false;
  std::function<void()> redraw;
  // Shows the message under the form; nullopt hides the line again.
  std::function<void(const std::optional<QString> &)> setError;
};

// --- room types

QWidget *HotelZvSectionScreen::typesTab() {
  // The tab can be built only once data_ is filled, as it is read here without a test.
  const ZvData &d = *data_;
  QVBoxLayout *col;
  QWidget *w = zvk::column(&col);
  auto *head = new QHBoxLayout;
  head->addWidget(text(QStringLiteral("أنواع الغرف"), ink(12, 800)), 1);
  if (o_.canSet) {
    auto *add = primary(QStringLiteral("+ إضافة نوع غرفة جديد"), QStringLiteral("addType"));
    add->setEnabled(!busy_);
    // The task that typeDialog returns is not kept: a QCoro task starts at once and goes on by
    // itself after the click handler has returned.
    connect(add, &QPushButton::clicked, this, [this] { typeDialog(std::nullopt); });
    head->addWidget(add);
  }
  col->addLayout(head);
  if (!d.types.isEmpty()) {
    // Only visible types count. With three types, one of them hidden and one of the other two
    // accepting, the strip says 1 of 2; a hidden type that still accepts adds to neither number.
    int active = 0, open = 0;
    for (const ZvType &t : d.types)
      if (t.active) {
        ++active;
        if (t.accepting) ++open;
      }
    const bool allClosed = active > 0 && open == 0;
    QVBoxLayout *c;
    QFrame *strip = box(&c, {}, {}, QStringLiteral("typesStrip"));
    auto *row = new QHBoxLayout;
    auto *count = text(QStringLiteral("المفتوحة للحجز: %1 من %2").arg(open).arg(active), ink(0, 700));
    count->setObjectName(QStringLiteral("openCount"));
    row->addWidget(count, 1);
    auto *state = text(allClosed ? QStringLiteral("● جميع الأنواع مغلقة") : QStringLiteral("● متاح للحجز"),
                       ink(0, 700, allClosed ? HsC::amber : HsC::green));
    state->setObjectName(QStringLiteral("openState"));
    row->addWidget(state);
    c->addLayout(row);
    col->addWidget(strip);
    // The card width is worked out from the visible width of the scroll area less 24, and never
    // from less than 280, so a page that has not been laid out yet still gets usable cards.
    const int width = std::max(280, scroll_->viewport()->width() - 24);
    columns_ = columnsFor(width);
    // The gaps are taken off before dividing: 900 wide with three columns gives (900 - 28) / 3 =
    // 290 for each card. The 14 has to match the grid's spacing, and columns_ must be at least 1
    // here and in the placement below.
    const int cardWidth = (width - 14 * (columns_ - 1)) / columns_;
    auto *grid = new QGridLayout;
    grid->setSpacing(14);
    // The cards fill the grid row by row. With three columns the fifth type, i = 4, lands in row
    // 1, column 1.
    for (int i = 0; i < d.types.size(); ++i)
      grid->addWidget(typeCard(d.types[i], cardWidth), i / columns_, i % columns_, Qt::AlignTop);
    // Equal stretch keeps the columns equally wide, also when there are fewer types than columns.
    for (int k = 0; k < columns_; ++k) grid->setColumnStretch(k, 1);
    col->addLayout(grid);
  } else {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("noTypes"));
    auto *bed = text(QStringLiteral("🛏"), QStringLiteral("font-size:26pt;"));
    bed->setAlignment(Qt::AlignCenter);
    c->addWidget(bed);
    auto *t1 = text(QStringLiteral("لا توجد أنواع غرف مضافة بعد"), ink(11, 800));
    t1->setAlignment(Qt::AlignCenter);
    c->addWidget(t1);
    auto *t2 = text(QStringLiteral("اضغط «إضافة نوع غرفة جديد» لإضافة أول نوع"), ink(0, 500, HsC::muted));
    t2->setAlignment(Qt::AlignCenter);
    c->addWidget(t2);
    col->addWidget(f);
  }
  col->addWidget(text(QStringLiteral("لا يُدخَل عدد الغرف هنا: يُحسب من الغرف المرقّمة في المنظومة، فيتطابق ما يراه "
                                     "الزبون مع غرفك الفعلية."),
                      ink(9, 500, HsC::muted)));
  return w;
}

QWidget *HotelZvSectionScreen::typeCard(const ZvType &t, int width) {
  // The extra data is looked up by type id and may be absent, either altogether or for this type.
  // The card then simply leaves out the discount and the bedroom and bathroom chips.
  const std::optional<ZvTypeExtra> x =
      extra_ && extra_->types.contains(t.id) ? std::optional<ZvTypeExtra>(extra_->types.value(t.id)) : std::nullopt;
  const bool discounted = x && x->discount > 0;
  auto *f = new QFrame;
  f->setObjectName(QStringLiteral("type_") + t.id);
  f->setAttribute(Qt::WA_StyledBackground);
  // The minimum stays at 260 or below, even for wide cards, so the grid can shrink when the window
  // does.
  f->setMinimumWidth(std::min(width, 260));
  f->setStyleSheet(QStringLiteral("QFrame#%1{background:white;border:1.5px solid %2;border-radius:14px;}")
                       .arg(f->objectName(), t.accepting ? QStringLiteral("#9ADBB2") : QStringLiteral("#F4B4B4")));
  if (!t.active) {
    // The effect covers the card with all its children, so a hidden type looks faded while its
    // buttons keep working; one of them is needed to show it again.
    auto *fade = new QGraphicsOpacityEffect(f);
    fade->setOpacity(0.6);
    f->setGraphicsEffect(fade);
  }
  auto *col = new QVBoxLayout(f);
  col->setContentsMargins(0, 0, 0, 10);
  col->setSpacing(6);
  // The picture with its badges.
  auto *pic = new NetImage(t.photos.isEmpty() ? QString() : HotelZvService::photoUrl(HotelZvService::kRoomPhotos, t.photos.first()),
                           QSize(std::max(200, width - 4), 130));
  pic->setObjectName(QStringLiteral("typePhoto"));
  pic->setPlaceholder(QStringLiteral("🛏"), HsC::soft);
  // The picture goes grey by the accepting flag alone, while the fading and the badge follow the
  // active flag. A card can therefore show either sign without the other.
  pic->setGrey(!t.accepting);
  pic->setRadius(12);
  // The picture is made at the computed width but then left free to grow and shrink with its
  // column; only the height policy is fixed.
  pic->setMinimumWidth(0);
  pic->setMaximumWidth(QWIDGETSIZE_MAX);
  pic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *picBox = new QGridLayout;
  picBox->setContentsMargins(2, 2, 2, 0);
  // The picture spans all four cells of a two by two grid. The badge and the price go into cells
  // of the same grid and are added later, so they lie on top of it.
  picBox->addWidget(pic, 0, 0, 2, 2);
  if (!t.active) {
    auto *hidden = chip(QStringLiteral("غير متاح للحجز"), HsC::muted, QStringLiteral("hiddenBadge"));
    picBox->addWidget(hidden, 0, 0, Qt::AlignTop | Qt::AlignLeading);
  }
  QString price = zvl::money(t.price) + QStringLiteral(" د.ل / الليلة");
  // The price before it stays the undiscounted one. At 200 with a discount of 10 the tag reads 200
  // and 10%, not 180; the reduced price is worked out on the discounts tab.
  if (discounted) price += QStringLiteral(" · خصم ") + zvl::money(x->discount) + QStringLiteral("%");
  auto *priceTag = text(price, QStringLiteral("background:rgba(11,31,92,0.82);color:white;border-radius:8px;"
                                               "padding:3px 8px;font-weight:700;"));
  priceTag->setObjectName(QStringLiteral("priceTag"));
  priceTag->setWordWrap(false);
  picBox->addWidget(priceTag, 1, 1, Qt::AlignBottom | Qt::AlignTrailing);
  col->addLayout(picBox);
  auto *body = new QVBoxLayout;
  body->setContentsMargins(12, 0, 12, 0);
  body->setSpacing(6);
  auto *nameRow = new QHBoxLayout;
  nameRow->addWidget(text(t.name, ink(11, 800)), 1);
  nameRow->addWidget(chip(approvalLabel(t.approval), approvalTone(t.approval), QStringLiteral("approval")));
  body->addLayout(nameRow);
  if (!t.description.trimmed().isEmpty()) {
    auto *desc = text(t.description, ink(0, 500, HsC::muted));
    // Cuts a long description after about two lines, so that one talkative type does not stretch
    // its row. With a line spacing of 17 the limit is 17 * 2 + 4 = 38 pixels.
    desc->setMaximumHeight(desc->fontMetrics().lineSpacing() * 2 + 4);
    body->addWidget(desc);
  }
  // The reason is shown only while the type is rejected, so one left over from an earlier round
  // does not appear beside another state.
  if (t.approval == QLatin1String("rejected") && t.reason && !t.reason->isEmpty())
    body->addWidget(text(QStringLiteral("سبب الرفض: ") + *t.reason, ink(0, 600, HsC::red)));
  auto *chips = new QWidget;
  auto *flow = new FlowLayout(chips, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  const auto info = [&](const QString &s) {
    flow->addWidget(text(s, QStringLiteral("background:#F1F4FA;border-radius:8px;padding:2px 8px;"
                                           "color:%1;font-weight:600;")
                                .arg(HsC::ink.name())));
  };
  info(QStringLiteral("👤 %1 أشخاص").arg(t.capacity));
  if (t.children > 0) info(QStringLiteral("🧒 %1 أطفال").arg(t.children));
  // Rooms are counted from the numbered rooms, not typed in, so zero is a normal state for a new
  // type; it gets its own wording here and a hint below the chips.
  info(t.rooms < 1 ? QStringLiteral("🚪 لا غرف مرقّمة") : QStringLiteral("🚪 %1 غرف").arg(t.rooms));
  if (x && x->bedrooms) info(QStringLiteral("🛏 %1 غرف نوم").arg(*x->bedrooms));
  if (x && x->bathrooms) info(QStringLiteral("🛁 %1 حمام").arg(*x->bathrooms));
  body->addWidget(chips);
  if (t.rooms == 0)
    body->addWidget(text(QStringLiteral("أضف غرفه من لوحة الغرف ليصبح قابلًا للحجز."), ink(0, 600, kBrown)));
  // The booking panel.
  auto *panel = new TapPanel;
  panel->setObjectName(QStringLiteral("bookingPanel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  const QColor tone = t.accepting ? HsC::green : HsC::red;
  panel->setStyleSheet(QStringLiteral("QFrame#bookingPanel{background:%1;border-radius:10px;}")
                           .arg(HsC::tagBg(tone).name()));
  auto *prow = new QHBoxLayout(panel);
  prow->setContentsMargins(10, 8, 10, 8);
  auto *ptexts = new QVBoxLayout;
  ptexts->addWidget(text(t.accepting ? QStringLiteral("مفتوح للحجز") : QStringLiteral("نفدت — الحجز مغلق"),
                         ink(0, 800, HsC::tagFg(tone))));
  ptexts->addWidget(text(t.accepting ? QStringLiteral("الزبائن يستطيعون حجز هذا النوع. حرّك المفتاح عند نفاد الغرف.")
                                     : QStringLiteral("الحجز مغلق لهذا النوع ولن يظهر متاحًا للزبائن. حرّك المفتاح "
                                                      "لإعادة الفتح."),
                         ink(8, 500, HsC::tagFg(tone))));
  prow->addLayout(ptexts, 1);
  auto *sw = new zvk::Switch;
  sw->setObjectName(QStringLiteral("acceptSwitch"));
  sw->setChecked(t.accepting);
  // One condition governs both the switch and the panel around it, so a second change cannot be
  // started from this card while one is under way.
  const bool can = o_.canSet && !busy_;
  sw->setEnabled(can);
  panel->setEnabled(can);
  // A copy, because t refers to an entry of data_ and the handlers below run later, when a reload
  // may have replaced that list.
  const ZvType type = t;
  // clicked comes only from the user, unlike toggled, so the setChecked above sends nothing. The
  // switch has already flipped by then and v is the wanted new value.
  connect(sw, &QAbstractButton::clicked, this, [this, type](bool v) {
    typeFlag(type, std::nullopt, v, v ? QStringLiteral("فُتح الحجز لهذا النوع") : QStringLiteral("أُغلق الحجز لهذا النوع"));
  });
  // A tap beside the switch does the same, but has to work out the new value as the opposite of
  // the one drawn. A click on the switch is taken by the button itself, so one click does not
  // change the flag twice.
  panel->onTap = [this, type] {
    typeFlag(type, std::nullopt, !type.accepting,
             type.accepting ? QStringLiteral("أُغلق الحجز لهذا النوع") : QStringLiteral("فُتح الحجز لهذا النوع"));
  };
  prow->addWidget(sw);
  body->addWidget(panel);
  if (o_.canSet) {
    auto *actions = new QHBoxLayout;
    auto *edit = outlined(QStringLiteral("✎ تعديل"), QStringLiteral("editType"));
    auto *hide = outlined(t.active ? QStringLiteral("🙈 إخفاء") : QStringLiteral("👁 إظهار"), QStringLiteral("hideType"),
                          t.active ? HsC::amber : HsC::green);
    auto *del = outlined(QStringLiteral("🗑 حذف"), QStringLiteral("deleteType"), HsC::red);
    for (QPushButton *b : {edit, hide, del}) {
      b->setEnabled(!busy_);
      actions->addWidget(b, 1);
    }
    connect(edit, &QPushButton::clicked, this, [this, type] { typeDialog(type); });
    // Hiding changes only the active flag. The accepting flag is passed as nullopt, so this button
    // asks for no change to it.
    connect(hide, &QPushButton::clicked, this, [this, type] {
      typeFlag(type, !type.active, std::nullopt,
               type.active ? QStringLiteral("أُخفي النوع") : QStringLiteral("أُظهر النوع"));
    });
    connect(del, &QPushButton::clicked, this, [this, type] { confirmDeleteType(type); });
    body->addLayout(actions);
  }
  col->addLayout(body);
  return f;
}

// Each caller gives one of the two flags and leaves the other as nullopt. The request and the
// success message are handed to run, which the savings of the property, the policy and the
// discounts go through too.
void HotelZvSectionScreen::typeFlag(const ZvType &t, std::optional<bool> active,
                                    std::optional<bool> accepting, const QString &success) {
  const QString pid = o_.pid, id = t.id;
  // The lambda holds copies and not this or t, so it does not depend on the card or the list entry
  // still being there when it is called.
  run([pid, id, active, accepting]() { return HotelZvService::typeFlags(pid, id, active, accepting); },
      success);
}

// Takes the type by value, because the coroutine goes on after the caller's handler has returned
// and a reference could be dangling by then. It manages busy_ itself instead of going through run,
// as it needs its own wording for a type in use.
QCoro::Task<void> HotelZvSectionScreen::confirmDeleteType(ZvType t) {
  QPointer<HotelZvSectionScreen> self(this);
  const bool yes = co_await Dialogs::confirm(
      this, QStringLiteral("حذف نوع الغرفة"),
      QStringLiteral("هل أنت متأكد من حذف «") + t.name + QStringLiteral("» نهائيًا؟ لا يمكن التراجع عن هذا الإجراء."),
      QStringLiteral("حذف نهائيًا"), true, QStringLiteral("تراجع"));
  // The question can stay open for long, so the screen may be gone or another action may have
  // begun in the meantime. Both are tested before any member is touched.
  if (!yes || !self || busy_) co_return;
  busy_ = true;
  redraw();
  const QString pid = o_.pid;
  try {
    co_await HotelZvService::deleteType(pid, t.id);
    if (!self) co_return;
    toast(QStringLiteral("تم حذف «") + t.name + QStringLiteral("»"));
    // busy_ is still set during the reload, so buttons drawn in that time stay disabled until the
    // fresh list is there.
    co_await load();
  } catch (...) {
    if (self) {
      // current_exception gives the error only inside the handler, so it is turned into text here.
      // When that text contains IN_USE, the toast suggests hiding the type; other errors are shown
      // as they come.
      const QString why = HotelZvService::zvErr(std::current_exception());
      toast(why.contains(QLatin1String("IN_USE"))
                ? QStringLiteral("لا يمكن حذف «") + t.name +
                      QStringLiteral("» لأنه مرتبط بغرف أو حجوزات. أخفِه بدلًا من حذفه.")
                : why);
    }
  }
  // Reached after success and after failure alike, so the buttons come back in both cases.
  if (!self) co_return;
  busy_ = false;
  redraw();
}

// With a type the dialog edits it, with nullopt it creates one. The task ends when the dialog
// closes; the uploads and the save run as tasks of their own, started from the buttons, and share
// a TypeEdit with it.
QCoro::Task<void> HotelZvSectionScreen::typeDialog(std::optional<ZvType> t) {
  QPointer<HotelZvSectionScreen> self(this);
  auto *dlg = new QDialog(this);
  dlg->setObjectName(QStringLiteral("typeDialog"));
  // The dialog deletes itself on closing. That clears TypeEdit::dialog and also releases the
  // editing state, which hangs on the destroyed signal.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setLayoutDirection(Qt::RightToLeft);
  dlg->setWindowTitle(t ? QStringLiteral("تعديل ") + t->name : QStringLiteral("نوع غرفة جديد"));
  dlg->setFixedWidth(520);
  HsStyle::sheet(dlg, QStringLiteral("QDialog{background:white;}"));
  auto *outer = new QVBoxLayout(dlg);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *inner = new QWidget;
  auto *col = new QVBoxLayout(inner);
  col->setContentsMargins(20, 18, 20, 14);
  col->setSpacing(10);
  outer->addWidget(zvk::scrolled(inner));
  col->addWidget(text(dlg->windowTitle(), ink(13, 800)));
  auto *name = field(t ? t->name : QString(), QString(), QStringLiteral("name"));
  auto *desc = new QPlainTextEdit(t ? t->description : QString());
  desc->setObjectName(QStringLiteral("desc"));
  desc->setFixedHeight(desc->fontMetrics().lineSpacing() * 3 + 16);
  auto *price = field(t ? zvl::plainNumber(t->price) : QString(), QString(), QStringLiteral("price"));
  // A new type starts with room for two adults and no children; an existing one shows its own
  // numbers.
  auto *cap = field(t ? QString::number(t->capacity) : QStringLiteral("2"), QString(), QStringLiteral("cap"));
  auto *kids = field(t ? QString::number(t->children) : QStringLiteral("0"), QString(), QStringLiteral("children"));
  auto *in = field(t ? t->checkin : QString(), QString(), QStringLiteral("checkin"));
  auto *out = field(t ? t->checkout : QString(), QString(), QStringLiteral("checkout"));
  col->addWidget(labelled(QStringLiteral("اسم النوع"), name));
  col->addWidget(labelled(QStringLiteral("الوصف"), desc));
  auto *nums = new QHBoxLayout;
  nums->addWidget(labelled(QStringLiteral("السعر لليلة (د.ل)"), price));
  nums->addWidget(labelled(QStringLiteral("سعة البالغين"), cap));
  nums->addWidget(labelled(QStringLiteral("سعة الأطفال"), kids));
  col->addLayout(nums);
  auto *times = new QHBoxLayout;
  times->addWidget(labelled(QStringLiteral("وقت الوصول (مثال 14:00)"), in));
  times->addWidget(labelled(QStringLiteral("وقت المغادرة (مثال 12:00)"), out));
  col->addLayout(times);
  auto *photoHead = new QHBoxLayout;
  photoHead->addWidget(text(QStringLiteral("صور النوع"), ink(0, 800)), 1);
  auto *addPhoto = outlined(QStringLiteral("🖼 إضافة"), QStringLiteral("addPhoto"));
  photoHead->addWidget(addPhoto);
  col->addLayout(photoHead);
  auto *thumbs = new QWidget;
  thumbs->setObjectName(QStringLiteral("thumbs"));
  auto *flow = new FlowLayout(thumbs, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  col->addWidget(thumbs);
  auto *progress = new QProgressBar;
  // An empty range makes the bar move without end, since no progress figure is reported. redraw
  // shows it only while working is set.
  progress->setRange(0, 0);
  progress->setFixedHeight(4);
  progress->setTextVisible(false);
  progress->hide();
  col->addWidget(progress);
  auto *err = text(QString(), ink(0, 700, HsC::red));
  err->setObjectName(QStringLiteral("error"));
  err->hide();
  col->addWidget(err);
  col->addWidget(text(QStringLiteral("تغيير الاسم أو الوصف أو السعة أو الصور يعيد النوع لمراجعة المالك. تغيير السعر لا "
                                     "يحتاج مراجعة."),
                      ink(9, 500, HsC::muted)));
  col->addStretch(1);
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = outlined(QStringLiteral("إلغاء"), QStringLiteral("cancel"), HsC::muted);
  auto *save = primary(QStringLiteral("حفظ"), QStringLiteral("save"));
  actions->addWidget(cancel);
  actions->addWidget(save);
  col->addLayout(actions);

  auto edit = std::make_shared<TypeEdit>();
  edit->dialog = dlg;
  // Photos are added and removed in this copy, so cancelling the dialog leaves the loaded type as
  // it was.
  if (t) edit->photos = t->photos;
  edit->setError = [err](const std::optional<QString> &e) {
    err->setData(e.value_or(QString()));
    err->setVisible(e.has_value());
  };
  // The callbacks get a weak pointer, because redraw is stored inside the TypeEdit itself. A
  // shared one would make the object hold itself and it would never be freed.
  std::weak_ptr<TypeEdit> weak = edit;
  edit->redraw = [weak, flow, progress, addPhoto, cancel, save, dlg]() {
    const auto st = weak.lock();
    if (!st) return;
    // The thumbnails are rebuilt from the list every time. This can start from a click on one of
    // the remove buttons, which is possible because clear deletes the widgets later.
    zvk::clear(flow);
    for (int i = 0; i < st->photos.size(); ++i) {
      auto *cell = new QWidget;
      cell->setObjectName(QStringLiteral("photo%1").arg(i));
      cell->setFixedSize(84, 64);
      auto *img = new NetImage(HotelZvService::photoUrl(HotelZvService::kRoomPhotos, st->photos[i]), QSize(84, 64), cell);
      img->setPlaceholder(QStringLiteral("🚫"), QColor::fromRgba(0xFFEEF1FA));
      auto *rm = cornerMark(cell, QStringLiteral("✕"), HsC::red, QStringLiteral("removePhoto"));
      rm->move(2, 2);
      rm->setEnabled(!st->working);
      // The handler remembers the link and not the position, since positions shift when an earlier
      // photo goes. If the same link is there twice, one click takes out one of them.
      const QString link = st->photos[i];
      QObject::connect(rm, &QToolButton::clicked, dlg, [weak, link] {
        if (const auto s = weak.lock()) {
          s->photos.removeOne(link);
          s->redraw();
        }
      });
      flow->addWidget(cell);
    }
    progress->setVisible(st->working);
    addPhoto->setEnabled(!st->working);
    cancel->setEnabled(!st->working);
    save->setEnabled(!st->working);
  };
  edit->redraw();
  // The dialog keeps its editing state for as long as it is open.
  QObject::connect(dlg, &QObject::destroyed, [edit] {});
  connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  // The photo work is handed the shared state, so it can finish its bookkeeping even when the
  // dialog closes meanwhile.
  connect(addPhoto, &QPushButton::clicked, dlg, [this, weak] {
    if (const auto st = weak.lock()) typePhotos(st);
  });
  // The id decides what saving means: saveTypeForm treats a form without one as a new type.
  const std::optional<QString> id = t ? std::optional<QString>(t->id) : std::nullopt;
  // The captured inputs are children of the dialog, and the dialog is also the connection's
  // context, so the handler cannot run after they are gone.
  connect(save, &QPushButton::clicked, dlg, [=, this] {
    const auto st = weak.lock();
    if (!st || st->working) return;
    bool ok = false;
    const QString nm = name->text();
    // The checks run in order and stop at the first failure, so one message shows at a time and
    // nothing is sent before name, price and adult capacity all pass.
    if (nm.trimmed().isEmpty()) return st->setError(QStringLiteral("اكتب اسم النوع"));
    const double pr = price->text().trimmed().toDouble(&ok);
    if (!ok || !(pr > 0)) return st->setError(QStringLiteral("اكتب سعرًا صحيحًا"));
    const int cp = cap->text().trimmed().toInt(&ok);
    if (!ok || cp < 1) return st->setError(QStringLiteral("السعة 1 على الأقل"));
    HotelZvService::TypeForm form;
    form.id = id;
    form.name = nm;
    form.desc = desc->toPlainText();
    form.price = pr;
    form.cap = cp;
    // The number of children is not refused but corrected: unreadable text reads as 0 and a
    // negative number is lifted to 0, so both "abc" and "-2" are sent as 0.
    form.children = std::max(0, kids->text().trimmed().toInt());
    form.in = in->text().trimmed();
    form.out = out->text().trimmed();
    form.photos = st->photos;
    saveTypeForm(st, form);
  });
  dlg->resize(520, 640);
  co_await Dialogs::await(dlg);
}

// Holds the editing state by shared pointer, so it outlives the dialog if that closes during the
// upload. redraw's own weak pointer would then still succeed, which is why the dialog is tested
// separately below.
QCoro::Task<void> HotelZvSectionScreen::typePhotos(std::shared_ptr<TypeEdit> edit) {
  if (edit->working) co_return;
  edit->working = true;
  edit->setError(std::nullopt);
  edit->redraw();
  try {
    // Passes on how many photos still fit: with four in the list that is kTypePhotos less 4.
    // working keeps that list unchanged until the links arrive.
    const QStringList links =
        co_await pickAndUpload(HotelZvService::kRoomPhotos, kTypePhotos - int(edit->photos.size()));
    edit->photos << links;
  } catch (...) {
    if (edit->dialog) edit->setError(HotelZvService::zvErr(std::current_exception()));
  }
  // Reset on both paths, before the redraw, as redraw reads it to enable the buttons again.
  edit->working = false;
  if (edit->dialog) edit->redraw();
}

// Keeps the dialog open until the service has answered, so that after an error the entries are
// still there to be corrected and sent again.
QCoro::Task<void> HotelZvSectionScreen::saveTypeForm(std::shared_ptr<TypeEdit> edit,
                                                     HotelZvService::TypeForm form) {
  QPointer<HotelZvSectionScreen> self(this);
  edit->working = true;
  edit->setError(std::nullopt);
  edit->redraw();
  const QString pid = o_.pid;
  const bool fresh = !form.id;
  try {
    co_await HotelZvService::saveType(pid, form);
  } catch (...) {
    // Only the failure path clears working. After a success the dialog closes, so its save button
    // never becomes usable for a second time.
    edit->working = false;
    if (edit->dialog) {
      edit->setError(HotelZvService::zvErr(std::current_exception()));
      edit->redraw();
    }
    co_return;
  }
  if (edit->dialog) edit->dialog->accept();
  // The type is stored by now, but the screen may have been closed during the wait; then there is
  // nothing left to tell or to reload.
  if (!self) co_return;
  toast(fresh ? QStringLiteral("أُضيف النوع وأُرسل لمراجعة المالك") : QStringLiteral("تم حفظ النوع"));
  // Reads the listing again instead of patching the list, so the card shows the approval state
  // that saving has led to.
  co_await load();
}

// --- property data and location

QWidget *HotelZvSectionScreen::dataTab() {
  // Builds the form from the screen's members and writes each input back to them, so a redraw can
  // throw the widgets away without losing what was typed. The text, location, stars, amenities and
  // photos wait there until saveProperty sends them together.
  const ZvData &d = *data_;
  QVBoxLayout *col;
  QWidget *w = zvk::column(&col);
  {
    QVBoxLayout *c;
    QFrame *f = box(&c);
    auto *row = new QHBoxLayout;
    row->addWidget(text(d.providerName, ink(13, 800)), 1);
    // Without a stored property there is no approval to show; the fallback would wrongly say that
    // it is under review.
    if (d.propertyPresent) row->addWidget(chip(approvalLabel(d.approval), approvalTone(d.approval), QStringLiteral("approval")));
    c->addLayout(row);
    c->addWidget(text(QStringLiteral("تغيير اسم الفندق يتم عبر المالك."), ink(0, 500, HsC::muted)));
    col->addWidget(f);
  }
  {
    QVBoxLayout *c;
    QFrame *f = box(&c);
    c->addWidget(sectionTitle(QStringLiteral("وصف الفندق"),
                              QStringLiteral("يظهر للزبائن في تطبيق زنتافو. لا تكتب أرقام هواتف أو روابط؛ يرفضها النظام.")));
    auto *desc = new QPlainTextEdit(description_);
    desc->setObjectName(QStringLiteral("description"));
    desc->setPlaceholderText(QStringLiteral("اكتب وصفًا جذابًا للفندق: الموقع، المرافق، ما يميّزه…"));
    const int line = desc->fontMetrics().lineSpacing();
    // The field grows between five and nine lines. With a line spacing of 20 that is from 116 to
    // 196 pixels.
    desc->setMinimumHeight(line * 5 + 16);
    desc->setMaximumHeight(line * 9 + 16);
    desc->setEnabled(o_.canSet);
    // Only the member is updated. A redraw here would replace the field under the cursor at every
    // key.
    connect(desc, &QPlainTextEdit::textChanged, this, [this, desc] { description_ = desc->toPlainText(); });
    c->addWidget(desc);
    col->addWidget(f);
  }
  {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("locationCard"));
    c->addWidget(sectionTitle(QStringLiteral("الموقع على الخريطة"), QStringLiteral("الموقع الفعلي للفندق كما في خرائط جوجل.")));
    c->addWidget(text(QStringLiteral("١) اضغط «فتح خرائط جوجل» وابحث عن فندقك، ثم «مشاركة» ← «نسخ الرابط».\n"
                                     "٢) الصق الرابط في الحقل أدناه (أو الصق الإحداثيات مثل \u206632.8872, 13.1913\u2069) ثم اضغط «تحديد الموقع»."),
                      ink(0, 500, HsC::muted)));
    // Both halves are needed; one coordinate alone counts as no location.
    const bool located = lat_ && lng_;
    auto *open = outlined(located ? QStringLiteral("🗺 فتح الموقع في خرائط جوجل") : QStringLiteral("🗺 فتح خرائط جوجل"),
                          QStringLiteral("openMap"));
    // The link is made at the moment of the click, from the members as they are then. A link that
    // fails openableLink is not passed to the system, and the user gets the same message as when
    // the browser does not open.
    connect(open, &QPushButton::clicked, this, [this] {
      const QUrl url = zvl::mapLink(lat_, lng_, data_ ? data_->providerName : QString(), city_);
      if (!zvl::openableLink(url) || !QDesktopServices::openUrl(url)) toast(QStringLiteral("تعذّر فتح المتصفح"));
    });
    c->addWidget(open, 0, Qt::AlignLeading);
    if (o_.canSet) {
      auto *row = new QHBoxLayout;
      auto *link = field(mapText_, QStringLiteral("https://maps.app.goo.gl/…  أو  32.8872, 13.1913"), QStringLiteral("mapLink"));
      // Links and coordinates read from left to right, also inside this right-to-left page.
      link->setLayoutDirection(Qt::LeftToRight);
      connect(link, &QLineEdit::textChanged, this, [this](const QString &s) { mapText_ = s; });
      // Enter does the same as the button. Both read mapText_, which the handler above keeps equal
      // to the field.
      connect(link, &QLineEdit::returnPressed, this, [this] { applyGeo(mapText_); });
      row->addWidget(labelled(QStringLiteral("رابط جوجل ماب أو الإحداثيات"), link), 1);
      auto *go = primary(reading_ ? QStringLiteral("جارٍ القراءة…") : QStringLiteral("تحديد الموقع"), QStringLiteral("locate"));
      go->setEnabled(!reading_);
      connect(go, &QPushButton::clicked, this, [this] { applyGeo(mapText_); });
      row->addWidget(go, 0, Qt::AlignBottom);
      c->addLayout(row);
    }
    if (!geoNote_.isEmpty()) {
      // The colour depends on the note's first character, so the success text in applyGeo must
      // keep its leading check mark or it would turn red.
      auto *note = text(geoNote_, ink(9, 700, geoNote_.startsWith(QStringLiteral("✓")) ? HsC::green : HsC::red));
      note->setObjectName(QStringLiteral("geoNote"));
      c->addWidget(note);
    }
    QVBoxLayout *lc;
    QFrame *where = box(&lc, QColor::fromRgba(0xFFF5F7FB), {}, QStringLiteral("locationBox"));
    where->setFixedHeight(120);
    auto *pin = text(located ? QStringLiteral("📍") : QStringLiteral("⊘"), QStringLiteral("font-size:22pt;color:%1;")
                                                                             .arg(located ? HsC::red.name() : HsC::muted.name()));
    pin->setAlignment(Qt::AlignCenter);
    lc->addWidget(pin);
    // Latitude first, read left to right inside the Arabic line.
    auto *coords = text(located ? QChar(0x2066) + QString::number(*lat_, 'f', 5) + QStringLiteral(" , ") +
                                      QString::number(*lng_, 'f', 5) + QChar(0x2069)
                                : QStringLiteral("لم يُحدَّد الموقع بعد (إلزامي)"),
                        ink(0, 700, located ? HsC::ink : kBrown));
    // Five decimals are for display only: 32.8872 appears as 32.88720, while saving sends the
    // value as it is held.
    coords->setObjectName(QStringLiteral("coords"));
    coords->setAlignment(Qt::AlignCenter);
    if (located) coords->setLayoutDirection(Qt::LeftToRight);
    lc->addWidget(coords);
    c->addWidget(where);
    col->addWidget(f);
  }
  {
    QVBoxLayout *c;
    QFrame *f = box(&c);
    c->addWidget(sectionTitle(QStringLiteral("التصنيف (عدد النجوم)")));
    auto *row = new QHBoxLayout;
    for (int k = 1; k <= 5; ++k) {
      auto *star = new QToolButton;
      star->setObjectName(QStringLiteral("star%1").arg(k));
      // Every star up to the chosen one is filled: with stars_ at 3, the first three. The symbols
      // and colours are set once while building, so a click has to redraw the tab.
      star->setText(k <= stars_ ? QStringLiteral("★") : QStringLiteral("☆"));
      star->setEnabled(o_.canSet);
      star->setCursor(Qt::PointingHandCursor);
      star->setStyleSheet(QStringLiteral("QToolButton{border:none;font-size:22pt;color:%1;}")
                              .arg(k <= stars_ ? QStringLiteral("#F2B400") : QStringLiteral("#C9D1E4")));
      connect(star, &QToolButton::clicked, this, [this, k] {
        stars_ = k;
        redraw();
      });
      row->addWidget(star);
    }
    row->addWidget(text(QStringLiteral("%1 نجوم").arg(stars_), ink(0, 600, HsC::muted)));
    row->addStretch(1);
    c->addLayout(row);
    col->addWidget(f);
  }
  {
    QVBoxLayout *c;
    QFrame *f = box(&c);
    c->addWidget(sectionTitle(QStringLiteral("المرافق"), QStringLiteral("اختر ما يتوفر في فندقك.")));
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The visible label is also the stored key. Rewording one would make the amenities saved under
    // the old text appear unticked, while the old entry stays in amenities_ and is sent along on
    // saving.
    for (const QString &label : amenityLabels()) {
      auto *b = new QPushButton(label);
      b->setObjectName(QStringLiteral("amenity"));
      b->setCheckable(true);
      // Set before the handler is connected, so filling in the stored choice does not count as a
      // change.
      b->setChecked(amenities_.contains(label));
      b->setEnabled(o_.canSet);
      b->setCursor(Qt::PointingHandCursor);
      HsStyle::sheet(b, QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:14px;padding:5px 12px;"
                                       "color:%2;font-weight:600;}"
                                       "QPushButton:checked{background:%3;border-color:%4;color:%4;}")
                            .arg(HsC::line.name(), HsC::ink.name(), HsC::soft.name(), HsC::blue.name()));
      connect(b, &QPushButton::toggled, this, [this, label](bool on) {
        // The test before adding keeps a label from entering the list twice. No redraw is needed,
        // as the button's style has its own look for the checked state.
        if (on && !amenities_.contains(label)) amenities_ << label;
        if (!on) amenities_.removeAll(label);
      });
      flow->addWidget(b);
    }
    c->addWidget(chips);
    col->addWidget(f);
  }
  {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("photosCard"));
    auto *head = new QHBoxLayout;
    head->addWidget(text(QStringLiteral("صور الفندق"), ink(11, 800)), 1);
    if (o_.canSet) {
      auto *add = outlined(QStringLiteral("🖼 إضافة صور"), QStringLiteral("addPhotos"));
      add->setEnabled(!busy_);
      connect(add, &QPushButton::clicked, this, [this] { addPhotos(); });
      head->addWidget(add);
    }
    c->addLayout(head);
    if (photos_.isEmpty()) {
      c->addWidget(text(QStringLiteral("لم تُضف صور بعد. الفندق بلا صور لا يُعتمد."), ink(0, 600, kBrown)));
    } else {
      auto *thumbs = new QWidget;
      auto *flow = new FlowLayout(thumbs, 8, 8);
      flow->setContentsMargins(0, 0, 0, 0);
      for (int i = 0; i < photos_.size(); ++i) flow->addWidget(thumb(i));
      c->addWidget(thumbs);
    }
    // The number in this text is written by hand, while addPhotos goes by kPropertyPhotos; whoever
    // changes the limit has to change both.
    c->addWidget(text(QStringLiteral("الصورة الأولى هي غلاف الفندق في نتائج البحث. حتى 15 صورة."), ink(9, 500, HsC::muted)));
    col->addWidget(f);
  }
  if (o_.canSet) {
    auto *save = primary(QStringLiteral("حفظ وإرسال للمراجعة"), QStringLiteral("saveProperty"));
    save->setEnabled(!busy_);
    connect(save, &QPushButton::clicked, this, [this] { saveProperty(); });
    col->addWidget(save);
  }
  col->addWidget(text(QStringLiteral("أي تعديل على البيانات أو الصور يعيدها لمراجعة المالك قبل أن تظهر للزبائن."),
                      ink(9, 500, HsC::muted)));
  return w;
}

// Draws the photo at the given position of photos_, which has to be a valid index. The handlers
// keep this index, so a change of the list must be followed by a redraw that gives the thumbnails
// their new positions.
QWidget *HotelZvSectionScreen::thumb(int index) {
  auto *cell = new QWidget;
  cell->setObjectName(QStringLiteral("thumb%1").arg(index));
  cell->setFixedSize(84, 64);
  auto *img = new NetImage(HotelZvService::photoUrl(HotelZvService::kPropertyPhotos, photos_[index]), QSize(84, 64), cell);
  img->setPlaceholder(QStringLiteral("🚫"), QColor::fromRgba(0xFFEEF1FA));
  if (index == 0) {
    auto *cover = new QLabel(QStringLiteral("الغلاف"), cell);
    cover->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:6px;padding:1px 6px;font-size:8pt;")
                             .arg(HsC::navy.name()));
    // The label is in no layout, so it has no proper size until this call, and the next line needs
    // that size. A label of 40 by 16 goes to 84 - 40 - 3 = 41 and 64 - 16 - 3 = 45, three pixels
    // from the corner.
    cover->adjustSize();
    cover->move(84 - cover->width() - 3, 64 - cover->height() - 3);
  }
  if (o_.canSet) {
    auto *rm = cornerMark(cell, QStringLiteral("✕"), HsC::red, QStringLiteral("removePhoto"));
    rm->move(2, 2);
    connect(rm, &QToolButton::clicked, this, [this, index] {
      // Takes the photo out of the list on the page only; the stored property changes with the
      // next save. When the first one goes, the next moves up and becomes the cover.
      photos_.removeAt(index);
      redraw();
    });
    if (index > 0) {
      auto *star = cornerMark(cell, QStringLiteral("☆"), HsC::amber, QStringLiteral("makeCover"));
      // Starting at 60, the 22 wide mark ends at 82, two pixels from the edge, just as the remove
      // mark does on the other side.
      star->move(84 - 24, 2);
      connect(star, &QToolButton::clicked, this, [this, index] { makeCover(index); });
    }
  }
  return cell;
}

void HotelZvSectionScreen::makeCover(int index) {
  // Position 0 is already the cover, and an index past the end would break the move.
  if (index <= 0 || index >= photos_.size()) return;
  // The others keep their order: a, b, c with index 2 becomes c, a, b.
  photos_.move(index, 0);
  redraw();
}

// Uploads the chosen files and adds their links to the page's list. They become part of the
// property only when saveProperty sends that list.
QCoro::Task<void> HotelZvSectionScreen::addPhotos() {
  if (busy_) co_return;
  QPointer<HotelZvSectionScreen> self(this);
  busy_ = true;
  redraw();
  try {
    // Asks for no more than the places left. The remove marks stay usable during an upload, so the
    // list may be shorter by the time the links are appended.
    const QStringList links =
        co_await pickAndUpload(HotelZvService::kPropertyPhotos, kPropertyPhotos - int(photos_.size()));
    if (self) photos_ << links;
  } catch (...) {
    if (self) toast(HotelZvService::zvErr(std::current_exception()));
  }
  if (!self) co_return;
  busy_ = false;
  redraw();
}

// Takes the text by value, because mapText_ can change while a link is being resolved. Blank input
// ends here without touching the note.
QCoro::Task<void> HotelZvSectionScreen::applyGeo(QString input) {
  const QString t = input.trimmed();
  if (t.isEmpty()) co_return;
  QPointer<HotelZvSectionScreen> self(this);
  reading_ = true;
  geoNote_.clear();
  redraw();
  // Coordinates found in the text itself are used without waiting. Only when there are none and
  // the text starts with http is the link resolved, which suspends; hence the test for the screen
  // right after.
  std::optional<zvl::LatLng> found = zvl::extractLatLng(t);
  if (!found && t.startsWith(QLatin1String("http"))) found = co_await zvl::resolveLatLng(t);
  if (!self) co_return;
  reading_ = false;
  // A failed reading replaces the note but leaves an earlier location in place, so a bad link does
  // not wipe out a good position.
  if (!found) {
    geoNote_ = QStringLiteral("تعذّر قراءة الإحداثيات. افتح المكان في خرائط جوجل ثم انسخ الرابط الكامل أو الإحداثيات.");
  } else {
    lat_ = found->first;
    lng_ = found->second;
    geoNote_ = QStringLiteral("✓ تم تحديد الموقع");
  }
  redraw();
}

void HotelZvSectionScreen::saveProperty() {
  // The test is whether the values are present, not whether they are zero, so a coordinate of 0
  // passes.
  if (!lat_ || !lng_) {
    toast(QStringLiteral("حدّد موقع الفندق على الخريطة قبل الحفظ"));
    return;
  }
  HotelZvService::PropertyForm f;
  f.desc = description_;
  // Address and city have no input on this tab. They are sent as the screen holds them, so that
  // the form goes out complete.
  f.address = address_;
  f.city = city_;
  f.stars = stars_;
  f.lat = lat_;
  f.lng = lng_;
  f.amenities = amenities_;
  f.photos = photos_;
  const QString pid = o_.pid;
  run([pid, f]() { return HotelZvService::saveProperty(pid, f); },
      QStringLiteral("تم الحفظ وأُرسلت البيانات لمراجعة المالك"));
}

// --- cancellation policy

QWidget *HotelZvSectionScreen::polOption(const QString &key, const QString &title, const QString &sub,
                                         const QString &desc, QWidget *extra) {
  // Draws one policy as a selectable panel, marked when its key equals policy_. A tap only changes
  // the selection through setPolicy; savePolicy sends it.
  const bool on = policy_ == key;
  auto *f = new TapPanel;
  f->setObjectName(QStringLiteral("pol_") + key);
  f->setAttribute(Qt::WA_StyledBackground);
  f->setCursor(o_.canSet ? Qt::PointingHandCursor : Qt::ArrowCursor);
  f->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:%3px solid %4;border-radius:14px;}")
                       .arg(f->objectName(), on ? HsC::soft.name() : QStringLiteral("white"),
                            on ? QStringLiteral("1.5") : QStringLiteral("1"), on ? HsC::blue.name() : HsC::line.name()));
  auto *row = new QHBoxLayout(f);
  row->setContentsMargins(14, 14, 14, 14);
  auto *mark = text(on ? QStringLiteral("◉") : QStringLiteral("○"),
                    QStringLiteral("font-size:15pt;color:%1;").arg(on ? HsC::blue.name() : HsC::muted.name()));
  row->addWidget(mark, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->addWidget(text(title, ink(11, 800)));
  texts->addWidget(text(sub, ink(9, 700, HsC::blue)));
  texts->addWidget(text(desc, ink(9, 500, HsC::muted)));
  // The extra input is shown only under the chosen option. Otherwise it never gets a parent, so
  // nobody else would free it and it has to be deleted here.
  if (on && extra) texts->addWidget(extra);
  else if (extra) extra->deleteLater();
  row->addLayout(texts, 1);
  if (o_.canSet) f->onTap = [this, key] {
    // Tapping the option that is already chosen does nothing.
    if (policy_ != key) setPolicy(key);
  };
  return f;
}

QWidget *HotelZvSectionScreen::polTab() {
  QVBoxLayout *col;
  QWidget *w = zvk::column(&col);
  {
    QVBoxLayout *c;
    QFrame *f = box(&c, QColor::fromRgba(0xFFF1F4FA));
    c->addWidget(text(QStringLiteral("ما هذه السياسة؟"), ink(0, 800)));
    c->addWidget(text(QStringLiteral("عندما يحجز الزبون عندك يدفع المبلغ مقدمًا من محفظته. إذا وافقتَ على الحجز (أصبح مؤكَّدًا) "
                                     "ثم ألغاه الزبون بنفسه، فهذه السياسة تحدد: هل يُعاد المبلغ إلى محفظته أم لا. تنطبق "
                                     "على كل حجوزاتك ويراها الزبون قبل أن يدفع. لا تتأثر بها الحجوزات التي ألغاها الزبون "
                                     "قبل موافقتك عليها (قيد الانتظار)، ففيها يُعاد المبلغ كاملًا دائمًا."),
                      ink(0, 500, HsC::muted)));
    col->addWidget(f);
  }
  col->addWidget(text(QStringLiteral("اختر سياستك"), ink(11, 800)));
  col->addWidget(polOption(QStringLiteral("no_refund"), QStringLiteral("بدون استرجاع"), QStringLiteral("الزبون لا يستعيد شيئًا"),
                           QStringLiteral("إذا ألغى الزبون حجزًا مؤكَّدًا، لا يُعاد له أي مبلغ."), nullptr));
  col->addWidget(polOption(QStringLiteral("free_anytime"), QStringLiteral("إلغاء مجاني في أي وقت"),
                           QStringLiteral("الزبون يستعيد المبلغ كاملًا دائمًا"),
                           QStringLiteral("يُعاد المبلغ كاملًا مهما كان وقت الإلغاء، حتى في يوم الموعد نفسه."), nullptr));
  // Made on each build, even when another policy is chosen, and then dropped by polOption. The
  // typed number survives in days_ and is back when the user returns to this option.
  auto *days = field(days_, QStringLiteral("مثال: 3"), QStringLiteral("days"));
  days->setFixedWidth(220);
  days->setEnabled(o_.canSet);
  // This only suggests a digit keyboard on touch devices and blocks no input, so savePolicy still
  // has to check the text.
  days->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(days, &QLineEdit::textChanged, this, [this](const QString &s) { days_ = s; });
  col->addWidget(polOption(QStringLiteral("free_before_days"), QStringLiteral("إلغاء مجاني قبل عدد أيام محدَّد"),
                           QStringLiteral("يستعيد المبلغ إن ألغى مبكرًا فقط"),
                           QStringLiteral("يُعاد المبلغ كاملًا إذا ألغى الزبون قبل الموعد بعدد الأيام الذي تحدده أو أكثر، ولا "
                                          "يُعاد شيء إن ألغى بعد ذلك."),
                           labelled(QStringLiteral("عدد الأيام قبل الموعد"), days)));
  if (o_.canSet) {
    auto *save = primary(QStringLiteral("حفظ السياسة"), QStringLiteral("savePolicy"));
    // The button shows the state of the last redraw only, so savePolicy tests extraFailed_ once
    // more.
    save->setEnabled(!busy_ && !extraFailed_);
    connect(save, &QPushButton::clicked, this, [this] { savePolicy(); });
    col->addWidget(save);
  }
  return w;
}

void HotelZvSectionScreen::savePolicy() {
  if (extraFailed_) return;
  const std::optional<int> days = zvl::policyDays(days_);
  const bool byDays = policy_ == QLatin1String("free_before_days");
  // The number matters for this one policy. Text that gives no number, zero and negative values
  // are all refused before anything is sent.
  if (byDays && (!days || *days <= 0)) {
    toast(QStringLiteral("يرجى إدخال عدد أيام صحيح لسياسة الإلغاء المجاني"));
    return;
  }
  const QString pid = o_.pid, key = policy_;
  // For the other policies no number goes out, even if one is still in days_: with 3 typed and
  // no_refund then chosen, nullopt is sent.
  const std::optional<int> sent = byDays ? days : std::nullopt;
  run([pid, key, sent]() { return HotelZvService::setCancellation(pid, key, sent); },
      QStringLiteral("تم حفظ سياسة الإلغاء"));
}

// --- discounts

QWidget *HotelZvSectionScreen::dateBox(const QString &label, bool start) {
  // Serves both ends of the offer period; start decides which member is read, written and cleared.
  const std::optional<QDate> date = start ? offerStart_ : offerEnd_;
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(3);
  col->addWidget(text(label, ink(9, 600, HsC::muted)));
  auto *row = new QHBoxLayout;
  const QDate today = BusinessClock::today();
  // Dates run from the hotel's business day, taken from BusinessClock, to 730 days later, about
  // two years.
  auto *pick = new DatePickButton(QString(), date, today, today.addDays(730));
  pick->setObjectName(start ? QStringLiteral("offerStart") : QStringLiteral("offerEnd"));
  pick->setEmptyText(start ? QStringLiteral("من اليوم") : QStringLiteral("اختر التاريخ"));
  pick->setEnabled(o_.canSet);
  // The redraw is needed because the clear button exists only while a date is set.
  connect(pick, &DatePickButton::picked, this, [this, start](const QDate &d) {
    if (start) offerStart_ = d;
    else offerEnd_ = d;
    redraw();
  });
  row->addWidget(pick, 1);
  if (date && o_.canSet) {
    auto *clearIt = outlined(QStringLiteral("✕"), start ? QStringLiteral("clearStart") : QStringLiteral("clearEnd"), HsC::muted);
    connect(clearIt, &QPushButton::clicked, this, [this, start] {
      if (start) offerStart_.reset();
      else offerEnd_.reset();
      redraw();
    });
    row->addWidget(clearIt);
  } else {
    row->addWidget(text(QStringLiteral("📅"), QStringLiteral("font-size:14pt;")));
  }
  col->addLayout(row);
  return w;
}

QWidget *HotelZvSectionScreen::discTab() {
  const ZvData &d = *data_;
  QVBoxLayout *col;
  QWidget *w = zvk::column(&col);
  {
    QVBoxLayout *c;
    QFrame *f = box(&c);
    c->addWidget(sectionTitle(QStringLiteral("الخصومات"),
                              QStringLiteral("اكتب نسبة الخصم على السعر الذي أدخلته. يظهر الخصم للزبون فورًا دون انتظار مراجعة "
                                             "الإدارة، ويُحسب السعر بعد الخصم عند الحجز. اترك الحقل فارغًا أو 0 لإلغاء الخصم.")));
    col->addWidget(f);
  }
  // Without room types there is nothing to discount, so the period and the save button are left
  // out as well.
  if (d.types.isEmpty()) {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("noTypes"));
    c->addWidget(text(QStringLiteral("أضف نوع غرفة أولًا من «أنواع الغرف»."), ink(0, 500, HsC::muted)));
    col->addWidget(f);
    return w;
  }
  {
    QVBoxLayout *c;
    QFrame *f = box(&c, {}, {}, QStringLiteral("discountRows"));
    for (int i = 0; i < d.types.size(); ++i) {
      const ZvType &t = d.types[i];
      if (i > 0) {
        c->addWidget(zvk::divider());
      }
      auto *row = new QHBoxLayout;
      auto *texts = new QVBoxLayout;
      texts->addWidget(text(t.name, ink(0, 800)));
      auto *line = new QHBoxLayout;
      auto *was = text(QString(), QStringLiteral("color:%1;text-decoration:line-through;").arg(HsC::muted.name()));
      was->setObjectName(QStringLiteral("was_") + t.id);
      auto *now = text(QString(), QString());
      now->setObjectName(QStringLiteral("now_") + t.id);
      line->addWidget(was);
      line->addWidget(now);
      line->addStretch(1);
      texts->addLayout(line);
      row->addLayout(texts, 1);
      const double price = t.price;
      // Updates one row's price line, both at the first drawing and at each key. It captures the
      // labels and the price by value, as it lives on in the handler after this loop has moved on
      // and data_ may have been replaced.
      const auto show = [was, now, price](const QString &typed) {
        const std::optional<double> p = zvl::percentOf(typed);
        // Text that is no number hides the old price and puts a red notice in place of the new
        // one; saveDiscounts refuses the same text later.
        if (!p) {
          was->hide();
          now->setData(QStringLiteral("نسبة غير مفهومة"));
          HsStyle::sheet(now, zvk::ink(0, 700, HsC::red));
          return;
        }
        const zvl::PriceLine pl = zvl::priceLine(price, *p);
        was->setData(pl.was);
        was->setVisible(!pl.was.isEmpty());
        now->setData(pl.now);
        // An empty old price means that there is no reduction to show, so the current price stays
        // grey; with a reduction it turns green and bold.
        HsStyle::sheet(now, pl.was.isEmpty() ? zvk::ink(0, 500, HsC::muted) : zvk::ink(0, 800, HsC::green));
      };
      show(discounts_.value(t.id));
      auto *pct = field(discounts_.value(t.id), QString(), QStringLiteral("pct_") + t.id);
      pct->setFixedWidth(110);
      pct->setEnabled(o_.canSet);
      pct->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
      const QString id = t.id;
      // Keeps the raw text, also while it is half typed, and refreshes only this row. Redrawing
      // the tab would take the focus out of the field.
      connect(pct, &QLineEdit::textChanged, this, [this, id, show](const QString &s) {
        discounts_[id] = s;
        show(s);
      });
      row->addWidget(labelled(QStringLiteral("الخصم %"), pct));
      c->addLayout(row);
    }
    col->addWidget(f);
  }
  {
    QVBoxLayout *c;
    QFrame *f = box(&c);
    c->addWidget(sectionTitle(QStringLiteral("فترة العرض (ليالي الإقامة)")));
    auto *row = new QHBoxLayout;
    row->addWidget(dateBox(QStringLiteral("من ليلة"), true), 1);
    row->addWidget(dateBox(QStringLiteral("إلى ليلة"), false), 1);
    c->addLayout(row);
    c->addWidget(text(QStringLiteral("يُطبَّق الخصم على ليالي الإقامة الواقعة بين التاريخين فقط، والليالي خارج الفترة تُحسب "
                                     "بالسعر العادي. تاريخ البداية اختياري (يبدأ العرض من اليوم إن تُرك فارغًا)، وتاريخ "
                                     "الانتهاء إلزامي."),
                      ink(9, 500, HsC::muted)));
    col->addWidget(f);
  }
  if (o_.canSet) {
    auto *save = primary(QStringLiteral("حفظ الخصومات"), QStringLiteral("saveDiscounts"));
    save->setEnabled(!busy_ && !extraFailed_);
    connect(save, &QPushButton::clicked, this, [this] { saveDiscounts(); });
    col->addWidget(save);
  }
  return w;
}

// Checks every type before sending anything, so one bad percentage stops the whole save and the
// discounts go out as a single request.
void HotelZvSectionScreen::saveDiscounts() {
  if (extraFailed_ || !data_) return;
  QList<HotelZvService::Discount> items;
  bool any = false;
  for (const ZvType &t : data_->types) {
    const std::optional<double> p = zvl::percentOf(discounts_.value(t.id));
    if (!p) {
      toast(QStringLiteral("نسبة الخصم لـ«") + t.name + QStringLiteral("» غير مفهومة، اكتبها أرقامًا مثل 10 أو 12.5"));
      return;
    }
    // Both ends are allowed: 0 means no discount, and 90 still passes while 90.5 does not.
    if (*p < 0 || *p > 90) {
      toast(QStringLiteral("نسبة الخصم لـ«") + t.name + QStringLiteral("» يجب أن تكون بين 0 و90%"));
      return;
    }
    any = any || *p > 0;
    // Types at 0 go into the list too, so a discount that was taken off reaches the service as 0
    // and is not just missing.
    items << HotelZvService::Discount{t.id, *p};
  }
  // The end date is required only when at least one type is above 0; clearing all discounts works
  // without dates.
  if (any && !offerEnd_) {
    toast(QStringLiteral("يرجى تحديد تاريخ انتهاء العرض («إلى ليلة»)"));
    return;
  }
  // Equal dates pass, which makes an offer of a single night. Without a start date there is
  // nothing to compare.
  if (offerStart_ && offerEnd_ && *offerStart_ > *offerEnd_) {
    toast(QStringLiteral("تاريخ بداية العرض بعد تاريخ انتهائه"));
    return;
  }
  const auto iso = [](const std::optional<QDate> &d) -> std::optional<QString> {
    return d ? std::optional<QString>(d->toString(Qt::ISODate)) : std::nullopt;
  };
  // Dates are sent only along with a real discount. If every percentage is 0, both go out as
  // nullopt, even when dates are still picked on the page.
  const std::optional<QString> starts = any ? iso(offerStart_) : std::nullopt;
  const std::optional<QString> ends = any ? iso(offerEnd_) : std::nullopt;
  const QString pid = o_.pid;
  run([pid, items, starts, ends]() { return HotelZvService::setDiscounts(pid, items, starts, ends); },
      QStringLiteral("تم حفظ الخصومات، وتظهر للزبائن الآن"));
}
