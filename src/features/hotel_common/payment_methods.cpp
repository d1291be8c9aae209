/*
 * Holds the hotel's payment methods and the picker that offers them. The two method lists are the
 * source for the label table and for the picker's rows, so a method added to a list shows up in
 * both; the day-close grouping is a separate set of key comparisons. The picker draws its rows
 * from the selected key and reports a click through its callback. The mark moves when the owner
 * answers with setSelected, which throws the rows away and builds them again.
 */
#include "features/hotel_common/payment_methods.h"

#include "core/ui/hs_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

const QList<HotelPayMethod> &kBasePayMethods() {
  static const QList<HotelPayMethod> methods = {
      {"cash", "نقداً", {}, "💵"},
      {"pos", "بطاقة مصرفية (POS)", {}, "💳"},
      {"bank", "تحويل مصرفي", {}, "🏦"},
      {"cheque", "شيك", {}, "🧾"},
      {"company_transfer", "تحويل شركة", {}, "🏢"},
      {"agency_credit", "حساب آجل (وكالة)", {}, "🤝"},
  };
  return methods;
}

const QList<HotelPayMethod> &kEPayMethods() {
  static const QList<HotelPayMethod> methods = {
      {"edfali", "ادفعلي", "assets/images/pay_edfali.png", {}},
      {"mobicash", "موبي كاش", "assets/images/pay_mobicash.png", {}},
      {"masrafi_pay", "مصرفي باي", "assets/images/pay_masrafi.png", {}},
      {"card_online", "البطاقة المصرفية (أونلاين)", "assets/images/pay_cards.png", {}},
      {"sahari_pay", "صحاري باي", "assets/images/pay_sahari.png", {}},
      {"smart_pay", "سمارت باي", "assets/images/pay_smartpay.png", {}},
      {"yussor_online", "يسر أونلاين", "assets/images/pay_yussor.png", {}},
      {"sadad", "سداد", "assets/images/pay_sadad.png", {}},
      {"nab4pay", "ناب فور باي", "assets/images/pay_nab4pay.png", {}},
      {"moamalat", "معاملات", "assets/images/pay_moamalat.png", {}},
      {"lypay", "لي باي", "assets/images/pay_lypay.png", {}},
      {"onepay", "وان باي", "assets/images/pay_onepay.png", {}},
      {"gpay", "جي باي", "assets/images/pay_gpay.png", {}},
  };
  return methods;
}

void PayLabels::add(const QString &key, const QString &label) {
  // The key is appended once, while the label below is overwritten, so adding a key twice keeps
  // its first position and its last label, and size() stays equal to the number of labels.
  if (!labels_.contains(key)) keys_.append(key);
  labels_.insert(key, label);
}

QString PayLabels::value(const QString &key) const {
  return labels_.value(key);
}
bool PayLabels::contains(const QString &key) const {
  return labels_.contains(key);
}

const PayLabels &kAllPayLabels() {
  // Built on the first call and shared afterwards. The order is "card", "wallet", the six desk
  // methods, then the thirteen services: 21 keys.
  static const PayLabels labels = [] {
    PayLabels l;
    l.add("card", "بطاقة مصرفية");
    l.add("wallet", "محفظة رقمية");
    for (const auto &m : kBasePayMethods())
      l.add(m.key, m.label);
    for (const auto &m : kEPayMethods())
      l.add(m.key, m.label);
    return l;
  }();
  return labels;
}

QString dayCloseKeyOf(const QString &methodKey) {
  if (methodKey == "cash" || methodKey == "wallet" || methodKey == "company_transfer")
    return methodKey;
  // Three keys fold into "card". Other keys fall through to "other", among them "bank", "cheque",
  // the remaining electronic services such as "edfali", and unknown or empty keys.
  if (methodKey == "card" || methodKey == "pos" || methodKey == "card_online") return "card";
  return "other";
}

namespace {

const QString kAccent = HsC::blue.name();
const QString kLine = HsC::line.name();
const QString kInk = HsC::ink.name();
const QString kSoft = HsC::soft.name();

// A whole row reacts to a click, not only its radio mark.
class PayRow : public QFrame {
public:
  PayRow(std::function<void()> onTap, QWidget *parent) : QFrame(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    QFrame::mouseReleaseEvent(e);
    // Last: the owner usually rebuilds the picker from inside the callback.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
      // The copy keeps the callable alive on the stack even if the callback destroys this row, and
      // no member is touched after the call.
      const auto tap = onTap_;
      tap();
    }
  }

private:
  std::function<void()> onTap_;
};

QLabel *heading(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName("payHeading");
  l->setStyleSheet(QString("font-weight: bold; color: %1; padding: 6px 2px;").arg(kInk));
  return l;
}

} // namespace

HotelPayPicker::HotelPayPicker(std::optional<QString> selected,
                               std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), selected_(std::move(selected)), onChanged_(std::move(onChanged)) {
  setLayoutDirection(Qt::RightToLeft);
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  layout()->setSpacing(6);
  rebuild();
}

void HotelPayPicker::setSelected(std::optional<QString> selected) {
  // Choosing the same key again builds nothing, so an owner may pass its state back freely.
  if (selected == selected_) return;
  selected_ = std::move(selected);
  rebuild();
}

void HotelPayPicker::rebuild() {
  // Later, not now: a row may be inside its own click when the owner rebuilds.
  while (auto *item = layout()->takeAt(0)) {
    // Deferred deletion leaves the old rows as children until the event loop runs, so they are
    // hidden at once to keep them from showing beside the new ones.
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    // takeAt gives up ownership of the layout item; deleting it does not delete the widget.
    delete item;
  }
  layout()->addWidget(heading("طرق الدفع", this));
  for (const auto &m : kBasePayMethods())
    layout()->addWidget(row(m));
  layout()->addWidget(heading("الدفع الإلكتروني", this));
  for (const auto &m : kEPayMethods())
    layout()->addWidget(row(m));
}

QWidget *HotelPayPicker::row(const HotelPayMethod &method) {
  // No selection, or a key that is in neither list, leaves all rows unmarked.
  const bool on = selected_ && *selected_ == method.key;
  const QString key = method.key;
  auto *frame = new PayRow(
      [this, key] {
        if (onChanged_) onChanged_(key);
      },
      this);
  frame->setObjectName("payRow_" + key);
  frame->setProperty("selectedRow", on);
  // The selector names this one row, so the border and background do not spread to the labels
  // inside it. The key becomes part of the object name and must therefore stay a plain identifier,
  // as "pos" in "#payRow_pos".
  frame->setStyleSheet(QString("#payRow_%1 { border: %2px solid %3; border-radius: 10px;"
                               " background: %4; }")
                           .arg(key)
                           .arg(on ? 2 : 1)
                           .arg(on ? kAccent : kLine)
                           .arg(on ? kSoft : QStringLiteral("white")));
  auto *h = new QHBoxLayout(frame);
  h->setContentsMargins(10, 6, 10, 6);

  auto *radio = new QRadioButton(frame);
  radio->setChecked(on);
  // The row handles the click; the mark only shows the state.
  radio->setAttribute(Qt::WA_TransparentForMouseEvents);
  radio->setFocusPolicy(Qt::NoFocus);
  h->addWidget(radio);

  auto *label = new QLabel(method.label, frame);
  label->setObjectName("payLabel");
  QFont f = label->font();
  f.setBold(on);
  label->setFont(f);
  h->addWidget(label, 1);

  auto *tile = new QLabel(frame);
  tile->setObjectName("payTile");
  tile->setFixedSize(74, 40);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(
      QString("background: white; border: 1px solid %1; border-radius: 8px;").arg(kLine));
  QPixmap logo;
  if (!method.asset.isEmpty()) logo.load(method.asset);
  // Covers both an empty asset path and a file that failed to load: the tile then shows the emoji,
  // which is empty for the electronic services.
  if (!logo.isNull())
    tile->setPixmap(logo.scaled(70, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  else
    tile->setText(method.emoji);
  h->addWidget(tile);
  return frame;
}
