/*
 * Shows and edits a hotel's profile, and stores it through HotelProfile. The constructor creates
 * the text fields once and starts init(), which loads the profile, fills the fields and calls
 * rebuild(). rebuild() draws new cards around those same fields, and refreshLive() then fills in
 * the parts that depend on their text. Typing and picking a country or currency go through touch()
 * and wait for save(), while language and number format are stored directly by setLang() and
 * setNum(). A change published by HotelProfile leads back to rebuild(), so unsaved text has to
 * live in the fields and members, not in the drawn page.
 */
#include "features/account/hotel_profile_settings.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/hotel_common/hotel_labels.h"
#include "features/hotel_common/hotel_logo.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Profile keys with a field on the form, in the order of the form.
const QStringList kTyped = {"business_name", "mobile", "landline",   "street",
                            "city",          "area",   "postal_code"};
// Profile keys the form keeps without showing them.
const QStringList kKept = {"manager_first_name", "manager_last_name", "manager_email"};

// The language is chosen when this is called, so a label keeps its text until it is made again.
// That is why a language change needs rebuild() and not just a repaint.
QString tr2(const char *ar, const char *en) {
  return HotelProfile::tr(QString::fromUtf8(ar), QString::fromUtf8(en));
}

// A line of Arabic words and numbers that must read in the order written when
// laid out left to right: it starts with a left-to-right mark and each blank
// sits between two of them, so no number is drawn into the Arabic word beside it.
QString ltrLine(QString text) {
  // An empty line stays empty, without a mark, so a label given no text really holds none.
  if (text.isEmpty()) return text;
  // "Example 12" becomes mark, "Example", mark, blank, mark, "12". The marks have no width, so the
  // visible text is unchanged.
  return u"\u200E"_s + text.replace(QLatin1Char(' '), u"\u200E \u200E"_s);
}

// Where the page's lines start, whatever the language of the text shown.
Qt::Alignment lineStart() {
  // AlignAbsolute stops Qt from mirroring left and right in a right-to-left widget. Without it the
  // Arabic form, which asks for the right, would get the left.
  return (HotelProfile::isEn() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute |
         Qt::AlignVCenter;
}

// The layout direction is fixed to left to right for the marks of ltrLine(), while the alignment
// still follows the form's language. Plain text keeps characters such as "<" from being read as
// markup.
QLabel *ltrLabel(const QString &text) {
  auto *l = new QLabel(ltrLine(text));
  l->setTextFormat(Qt::PlainText);
  l->setLayoutDirection(Qt::LeftToRight);
  l->setAlignment(lineStart());
  return l;
}

// A control's column: its label (with a red star when it must be filled) above it.
QVBoxLayout *labelled(QWidget *w, const QString &label, bool required) {
  // The layout is installed on w itself, so w must not have one yet. The caller adds the control
  // to the returned column, below the heading.
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto *head = new QHBoxLayout;
  head->setSpacing(0);
  auto *l = new Text(label);
  l->setObjectName(QStringLiteral("fieldLabel"));
  head->addWidget(l);
  // The star is only a sign for the reader. The check for an empty business name is made in
  // save().
  if (required) {
    auto *star = new QLabel(QStringLiteral(" *"));
    star->setObjectName(QStringLiteral("required"));
    head->addWidget(star);
  }
  // The stretch takes up the spare width, so the star stays right beside its label.
  head->addStretch();
  col->addLayout(head);
  return col;
}

// Controls side by side when the width allows, else one above the other.
// With no fixed width the controls go side by side whenever they all fit.
class SwitchBox : public QWidget {
public:
  // A width of 0 selects the second mode, in which resizeEvent() works out the needed width from
  // the controls. The mode also decides the spacing, the size policy and how add() places a
  // control, so it cannot change after construction.
  explicit SwitchBox(int sideBySideFrom = 0) : sideBySideFrom_(sideBySideFrom) {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(sideBySideFrom ? 12 : 8);
    if (!sideBySideFrom) {
      // Narrow pages get the controls stacked instead of a wider page.
      setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      // Keeps side-by-side controls together at the start of the row.
      box_->addStretch();
    }
  }
  void add(QWidget *w, int stretch = 0) {
    if (sideBySideFrom_)
      box_->addWidget(w, stretch);
    else
      box_->insertWidget(box_->count() - 1, w, stretch, Qt::AlignLeft);
    items_ << w;
  }

protected:
  // Picks the direction from the new width. With no fixed width, three controls of 100, 80 and 90
  // pixels at spacing 8 need 270 + 2 * 8 = 286, so at 286 they stand side by side and at 285 they
  // are stacked.
  void resizeEvent(QResizeEvent *event) override {
    int needed = sideBySideFrom_;
    if (!needed) {
      for (QWidget *w : std::as_const(items_))
        needed += w->sizeHint().width();
      needed += box_->spacing() * (int(items_.size()) - 1);
    }
    const auto dir =
        event->size().width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Setting the direction makes the layout work again, so it is set only when it really changes.
    if (box_->direction() != dir) box_->setDirection(dir);
    QWidget::resizeEvent(event);
  }

private:
  // The width in pixels from which the controls stand side by side, or 0 to measure them at each
  // resize.
  int sideBySideFrom_;
  QBoxLayout *box_;
  // The controls in the order added, kept apart from the layout because that also holds the
  // stretch.
  QList<QWidget *> items_;
};

// The form's cards: a little more room under their content.
Card *card(const QString &title, const QString &subtitle) {
  auto *c = new Card(nullptr, 14, QMargins(18, 16, 18, 18), 12);
  c->addHeading(title, nullptr, subtitle);
  return c;
}

// The names after "#" must match the setObjectName() calls in this file, or the rule silently has
// no effect. The "$" names are not style sheet syntax, so the text has to pass through
// HsStyle::withPalette() before it is applied, as the constructor does.
const char *kStyle = R"(
  #cardTitle { color: $navy; font-weight: 700; font-size: 15px; }
  #cardSub, #hint { color: $muted; font-size: 12px; }
  #fieldLabel { color: $ink; font-weight: 600; }
  #required { color: $red; font-weight: 700; }
  #notice { background: #FFF4E0; color: #8A4B00; border-radius: 10px; padding: 10px 14px; font-weight: 600; }
  QLineEdit, QComboBox { border: 1px solid $line; border-radius: 8px; padding: 7px 9px; background: white; color: $ink; min-height: 20px; }
  QLineEdit:focus, QComboBox:focus { border-color: $blue; }
  QComboBox::drop-down { border: none; width: 26px; }
  QComboBox::down-arrow { image: none; }
  QLineEdit:disabled, QComboBox:disabled { background: $bg; color: $muted; }
  #dial { background: $bg; border: 1px solid $line; border-radius: 8px; padding: 7px 10px; color: $muted; font-weight: 600; }
  #wordsPreview, #example { background: $bg; border-radius: 8px; padding: 8px 12px; color: $navy; font-weight: 600; }
  QFrame#preview { background: $bg; border: 1px solid $line; border-radius: 12px; }
  #previewName { color: $navy; font-weight: 800; font-size: 15px; }
  #previewLine { color: $muted; font-size: 12px; }
  QFrame#divider { background: $line; max-height: 1px; min-height: 1px; border: none; }
  #invoiceNo { color: $blue; font-weight: 700; }
  QFrame#saveBar { background: white; border: 1px solid $line; border-radius: 14px; }
  #statusDirty { color: $amber; font-weight: 700; }
  #statusClean { color: $muted; }
)";

} // namespace

HotelProfileSettings::HotelProfileSettings(QString hotelId, QString hotelName, bool canEdit,
                                           QWidget *top, QWidget *parent)
    : QWidget(parent), hotelId_(std::move(hotelId)), hotelName_(std::move(hotelName)),
      canEdit_(canEdit), top_(top) {
  // A starting direction for the time before the profile is loaded. rebuild() sets it again from
  // the language.
  setLayoutDirection(Qt::RightToLeft);
  setStyleSheet(HsStyle::withPalette(QString::fromLatin1(kStyle)));
  // The callback redraws the save bar when the runner reports a change, since its text and its
  // enabled state depend on saving().
  saving_ = new BusyRunner(this, [this] { refreshLive(); });
  saving_->setPlainMessages(true);
  // The given element is taken over and hidden at once. It has no place on the page until
  // rebuild() puts it in the business card.
  if (top_) {
    top_->setParent(this);
    top_->hide();
  }
  const auto makeEdit = [this](const QString &key) {
    auto *e = new QLineEdit(this);
    e->hide();
    // textEdited is sent for typing but not for setText(), so filling the fields in init() does
    // not mark the form as changed.
    connect(e, &QLineEdit::textEdited, this, &HotelProfileSettings::touch);
    edits_.insert(key, e);
    return e;
  };
  for (const QString &k : kTyped)
    makeEdit(k);
  // Phone numbers and postal codes are written left to right in both languages, so these fields do
  // not follow the direction of the form.
  for (const char *k : {"mobile", "landline", "postal_code"}) {
    edits_[k]->setLayoutDirection(Qt::LeftToRight);
    edits_[k]->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  }
  edits_["mobile"]->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  edits_["landline"]->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  for (const QString &k : HotelProfileData::wordKeys())
    makeEdit(k)->setMaxLength(30);
  // This loop has to follow both loops that create fields, so that the word fields are locked for
  // a reader without edit rights too.
  for (QLineEdit *e : std::as_const(edits_))
    e->setEnabled(canEdit_);

  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  auto *waiting = new QWidget;
  auto *w = new QVBoxLayout(waiting);
  auto *spinner = new QProgressBar;
  // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumWidth(160);
  w->addWidget(spinner, 0, Qt::AlignCenter);
  // The waiting page counts as the current content, so the first rebuild() removes it the same way
  // as an older form.
  content_ = waiting;
  root_->addWidget(waiting);

  // A saved language, number format or word shows at once in the whole form.
  connect(&HotelProfile::notifier(), &HotelProfileNotifier::changed, this, [this] {
    // Until init() has filled the fields there is nothing to draw, and a change published during
    // loading is picked up by init() itself.
    if (loaded_) rebuild();
  });
  // The returned task is not kept. The coroutine goes on by itself and checks after each wait that
  // the form still exists.
  init();
}

bool HotelProfileSettings::saving() const {
  return saving_->busy();
}

// Looks the code up at each call, so the result follows countryCode_ without a second copy to keep
// in step. The fallback takes the first entry, so the list of countries must not be empty.
const HotelCountry &HotelProfileSettings::cty() const {
  const auto &all = hotelCountries();
  for (const HotelCountry &c : all)
    if (c.code == countryCode_) return c;
  return all.front();
}

QCoro::Task<void> HotelProfileSettings::init() {
  // The form may be closed while the coroutine waits. self becomes null then, and no member may be
  // touched after a wait before it has been checked.
  QPointer<HotelProfileSettings> self = this;
  const QString id = hotelId_;
  co_await HotelProfile::load(id);
  if (!self) co_return;
  const HotelProfileData profile = HotelProfile::current();
  const HotelProfileData::Values defaults = co_await HotelProfile::registrationDefaults(id);
  if (!self) co_return;
  // A stored value that is empty or just blanks gives way to the value from the registration. A
  // stored city of "  " therefore shows the registered city, while a real stored value is kept as
  // it is, without trimming.
  const auto initial = [&](const QString &key) {
    const QString stored = profile.get(key);
    return stored.trimmed().isEmpty() ? defaults.value(key) : stored;
  };
  for (const QString &k : kTyped)
    edits_[k]->setText(initial(k));
  for (const QString &k : kKept)
    kept_.insert(k, initial(k));
  // Words get no registration default. An empty field is meaningful here, because the default word
  // then shows as its placeholder.
  for (const QString &k : HotelProfileData::wordKeys())
    edits_[k]->setText(profile.get(k));
  // The last fallback for the name, used when neither the profile nor the registration has one.
  if (edits_["business_name"]->text().trimmed().isEmpty())
    edits_["business_name"]->setText(hotelName_);
  countryCode_ = profile.countryCode();
  currency_ = profile.currency();
  // Must be set before rebuild(), because the refreshLive() call at its end does nothing until the
  // form is loaded.
  loaded_ = true;
  rebuild();
}

// Reached from typing and from the country and currency boxes. The language box and the number
// pills leave it out, because their choices are stored straight away.
void HotelProfileSettings::touch() {
  dirty_ = true;
  refreshLive();
}

// Collects what save() writes. Language and number format are not among the values, so saving the
// form sends nothing for them. A cleared word goes out as an empty string and is not left out.
HotelProfileData::Values HotelProfileSettings::formValues() const {
  HotelProfileData::Values v;
  for (const QString &k : kTyped)
    v.insert(k, edits_[k]->text().trimmed());
  for (const QString &k : kKept)
    v.insert(k, kept_.value(k).trimmed());
  v.insert(QStringLiteral("country_code"), countryCode_);
  v.insert(QStringLiteral("currency"), currency_);
  for (const QString &k : HotelProfileData::wordKeys())
    v.insert(k, edits_[k]->text().trimmed());
  return v;
}

QCoro::Task<void> HotelProfileSettings::save() {
  // Refuses a second save while one is running, in addition to the button being disabled by
  // refreshLive().
  if (!canEdit_ || saving()) co_return;
  if (edits_["business_name"]->text().trimmed().isEmpty()) {
    hs::toastPlain(this, tr2("اسم النشاط التجاري مطلوب", "Business name is required"));
    co_return;
  }
  const QString id = hotelId_;
  // The values are taken once, before the first wait, so typing during the save does not change
  // what is being written.
  const HotelProfileData::Values values = formValues();
  // Shared by the three steps below through references. It lives in this coroutine, which waits
  // for runThen() to finish, so the references stay valid while the steps run.
  bool ok = true;
  const BusyRunner::Action store = [&]() -> QCoro::Task<void> {
    try {
      co_await HotelProfile::save(id, values);
    } catch (...) {
      // The failure is kept as a flag and not passed on, so that the later steps can choose the
      // message and leave the changes marked as unsaved.
      ok = false;
    }
  };
  // A form closed meanwhile has nothing more to show; the profile is published.
  const BusyRunner::Action settle = [&]() -> QCoro::Task<void> {
    // After a failure the form stays dirty, which lets the save button be used again.
    if (ok) dirty_ = false;
    co_return;
  };
  const BusyRunner::Message result = [&]() -> std::optional<QString> {
    return ok ? tr2("حُفظت الإعدادات", "Settings saved")
              : tr2("تعذّر الحفظ، حاول مرة أخرى", "Could not save, please try again");
  };
  co_await saving_->runThen(store, settle, result);
}

// Sends the language alone, so unsaved text in the other fields is neither written nor lost.
// Nothing is redrawn here on success; that comes from the profile's change notification.
QCoro::Task<void> HotelProfileSettings::setLang(QString code) {
  if (!canEdit_) co_return;
  QPointer<HotelProfileSettings> self = this;
  const QString id = hotelId_;
  HotelProfileData::Values values;
  values.insert(QStringLiteral("language"), code);
  try {
    co_await HotelProfile::save(id, values);
  } catch (...) {
    // The form may have closed while the save was waiting, and both the message and the redraw
    // need it.
    if (!self) co_return;
    hs::toastPlain(this, tr2("تعذّر حفظ اللغة", "Could not save the language"));
    // The drop-down goes back to the language that is still stored.
    rebuild();
  }
}

// Stores one number setting, under the key num_group or num_dec as passed by the pills of
// numCard(). As in setLang(), the rest of the form is not sent.
QCoro::Task<void> HotelProfileSettings::setNum(QString key, QString value) {
  if (!canEdit_) co_return;
  QPointer<HotelProfileSettings> self = this;
  const QString id = hotelId_;
  HotelProfileData::Values values;
  values.insert(key, value);
  try {
    co_await HotelProfile::save(id, values);
  } catch (...) {
    if (!self) co_return;
    hs::toastPlain(this, tr2("تعذّر حفظ صيغة الأرقام", "Could not save the number format"));
  }
}

// ---- Drawing ----

QWidget *HotelProfileSettings::field(const QString &label, QLineEdit *edit, bool required,
                                     bool phone) {
  auto *w = new QWidget;
  QVBoxLayout *col = labelled(w, label, required);
  // The label is a separate widget, so the field needs its own name for screen readers.
  edit->setAccessibleName(label);
  if (phone) {
    // The dial code of the selected country sits on the number's left.
    auto *row = new QWidget;
    // Fixed to left to right so that the dial code stays before the number in the Arabic form too.
    row->setLayoutDirection(Qt::LeftToRight);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto *dial = new QLabel;
    dial->setObjectName(QStringLiteral("dial"));
    dial->setAlignment(Qt::AlignCenter);
    // The box is still empty here. refreshLive() writes the code of the selected country into
    // every box in this list.
    dialBoxes_ << dial;
    h->addWidget(dial);
    h->addWidget(edit, 1);
    col->addWidget(row);
  } else {
    col->addWidget(edit);
  }
  // rebuild() hides each field explicitly, and a widget hidden that way does not reappear with its
  // new parent. Without this call the form would show labels without fields.
  edit->show();
  return w;
}

QWidget *HotelProfileSettings::drop(const QString &label, QComboBox *box, const QString &hint) {
  auto *w = new QWidget;
  QVBoxLayout *col = labelled(w, label, false);
  box->setAccessibleName(label);
  // The boxes are new at each drawing, so the lock for readers is applied here, whereas the text
  // fields got theirs once in the constructor.
  box->setEnabled(canEdit_);
  col->addWidget(box);
  if (!hint.isEmpty()) {
    auto *h = new Text(hint);
    h->setObjectName(QStringLiteral("hint"));
    h->setWordWrap(true);
    col->addWidget(h);
  }
  return w;
}

QWidget *HotelProfileSettings::pair(QWidget *first, QWidget *second) {
  // From a width of 520 the two stand side by side and, with equal stretch, share the space; below
  // it the second goes under the first.
  auto *box = new SwitchBox(520);
  box->add(first, 1);
  box->add(second, 1);
  return box;
}

QWidget *HotelProfileSettings::namesCard() {
  Card *c = card(tr2("🏷️ مسميات منشأتي", "🏷️ My property names"),
                 tr2("نضبطها تلقائياً حسب نوع المنشأة، ويمكنك كتابة ما تحب (مثل: مقصورة، "
                     "فيلا، شارع، صف). اترك الحقل فارغاً للافتراضي.",
                     "Set automatically for your property type. Type your own words to "
                     "override; leave empty for the default."));
  // The defaults come from the stored property type and are shown as placeholders, so they are
  // never saved as if the owner had typed them.
  const HotelLabels &base = HotelLabels::of(HotelProfile::current().get(u"property_type"_s));
  // Drops the two letters of the Arabic article at the start of a word, since the group fields ask
  // for the bare noun. A word without the article is left as it is.
  const auto bare = [](QString word) { return word.startsWith(u"ال"_s) ? word.mid(2) : word; };
  edits_["unit_one"]->setPlaceholderText(base.one);
  edits_["unit_many"]->setPlaceholderText(base.many);
  edits_["group_one"]->setPlaceholderText(bare(base.floor));
  edits_["group_many"]->setPlaceholderText(bare(base.floors));
  c->layout()->addWidget(
      pair(field(tr2("اسم الوحدة (مفرد)", "Unit name (singular)"), edits_["unit_one"]),
           field(tr2("اسم الوحدة (جمع)", "Unit name (plural)"), edits_["unit_many"])));
  c->layout()->addWidget(
      pair(field(tr2("اسم التصنيف (مفرد)", "Group name (singular)"), edits_["group_one"]),
           field(tr2("اسم التصنيف (جمع)", "Group name (plural)"), edits_["group_many"])));
  auto *preview = new QLabel;
  preview->setObjectName(QStringLiteral("wordsPreview"));
  preview->setAlignment(lineStart());
  // Stays empty until refreshLive() writes the sample from the typed words.
  wordsPreview_ = preview;
  c->layout()->addWidget(preview);
  return c;
}

QWidget *HotelProfileSettings::numCard() {
  Card *c = card(tr2("🔢 صيغة الأرقام", "🔢 Number format"),
                 tr2("تُطبَّق على المبالغ في الشاشات والتقارير والفواتير لكل الأجهزة.",
                     "Applied to amounts on screens, reports and invoices on all devices."));
  // The selected pills are read from the stored profile and not from form members, as these
  // settings have no unsaved state.
  const HotelProfileData profile = HotelProfile::current();
  struct Choice {
    const char *ar, *en, *value;
  };
  const auto choices = [&](const char *ar, const char *en, const QString &key,
                           const QString &selected, std::initializer_list<Choice> list) {
    auto *l = new Text(tr2(ar, en));
    l->setObjectName(QStringLiteral("fieldLabel"));
    c->layout()->addWidget(l);
    auto *row = new SwitchBox;
    for (const Choice &ch : list) {
      const QString value = QString::fromLatin1(ch.value);
      std::function<void()> tap;
      // key and value are copied into the function, because it runs on a later click when this
      // loop is long over. Without edit rights it stays empty.
      if (canEdit_) tap = [this, key, value] { setNum(key, value); };
      auto *pill = new HsPill(tr2(ch.ar, ch.en), value == selected, tap);
      pill->setEnabled(canEdit_);
      row->add(pill);
    }
    c->layout()->addWidget(row);
  };
  choices("فاصل الآلاف", "Thousands separator", u"num_group"_s, profile.numGroup(),
          {{"بدون فاصل", "None", "none"},
           {"فاصلة ,", "Comma ,", "comma"},
           {"مسافة", "Space", "space"}});
  // The stored number of decimals is turned into text to be compared with the values in the list,
  // so a setting of 3 selects the pill with "3".
  choices("الخانات العشرية", "Decimal places", u"num_dec"_s, QString::number(profile.numDec()),
          {{"دنانير فقط", "Whole units", "0"},
           {"قروش — خانتان (القرش = 10 دراهم)", "Cents — 2 places", "2"},
           {"دراهم — ثلاث خانات (الدينار = 1000 درهم)", "Mills — 3 places", "3"}});
  // The amounts are formatted once, while drawing. A new number format reaches the sample through
  // the rebuild() that follows the profile change.
  auto *example = ltrLabel(tr2("مثال", "Example") + u":  "_s + Money(1234567).screenSymbol() +
                           u"     ·     "_s + Money(1010000).screenSymbol());
  example->setObjectName(QStringLiteral("example"));
  c->layout()->addWidget(example);
  return c;
}

QWidget *HotelProfileSettings::invoicePreview() {
  auto *frame = new QFrame;
  frame->setObjectName(QStringLiteral("preview"));
  auto *col = new QVBoxLayout(frame);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(10);
  auto *head = new QHBoxLayout;
  head->setSpacing(12);
  auto *slot = new QWidget;
  slot->setFixedSize(44, 44);
  // The layout installs itself on the slot, which is why the result is not kept.
  new QVBoxLayout(slot);
  slot->layout()->setContentsMargins(0, 0, 0, 0);
  logoSlot_ = slot;
  // The old logo sits in the old page, which is deleted later, so the pointer may still be set.
  // Clearing it makes refreshLive() create a logo for this new slot.
  logo_ = nullptr;
  logoName_.clear();
  head->addWidget(slot, 0, Qt::AlignTop);
  auto *lines = new QVBoxLayout;
  lines->setSpacing(3);
  // Printed documents show these as written, so they are plain labels.
  auto *name = new QLabel;
  name->setObjectName(QStringLiteral("previewName"));
  name->setTextFormat(Qt::PlainText);
  name->setAlignment(lineStart());
  previewName_ = name;
  auto *address = new QLabel;
  address->setObjectName(QStringLiteral("previewLine"));
  address->setTextFormat(Qt::PlainText);
  address->setWordWrap(true);
  address->setAlignment(lineStart());
  previewAddress_ = address;
  // Starts empty; refreshLive() sets the numbers and hides the line when there are none.
  QLabel *phones = ltrLabel({});
  phones->setObjectName(QStringLiteral("previewLine"));
  previewPhones_ = phones;
  lines->addWidget(name);
  lines->addWidget(address);
  lines->addWidget(phones);
  head->addLayout(lines, 1);
  col->addLayout(head);
  auto *divider = new QFrame;
  divider->setObjectName(QStringLiteral("divider"));
  col->addWidget(divider);
  auto *foot = new QHBoxLayout;
  foot->addWidget(new Text(tr2("فاتورة رقم", "Invoice no.")));
  foot->addStretch();
  auto *no = new QLabel(QStringLiteral("#10482"));
  no->setObjectName(QStringLiteral("invoiceNo"));
  foot->addWidget(no);
  col->addLayout(foot);
  return frame;
}

void HotelProfileSettings::rebuild() {
  // The fields and the creator's element outlive every drawing of the form.
  for (QLineEdit *e : std::as_const(edits_)) {
    // The fields must leave the old page before it is deleted, since a Qt parent deletes its
    // children. Hiding them first keeps them from showing as loose children of the form.
    e->hide();
    e->setParent(this);
  }
  if (top_) {
    top_->hide();
    top_->setParent(this);
  }
  // The old dial boxes go away with the old page, and field() adds the new ones.
  dialBoxes_.clear();
  // The form reads in the direction of its language, as the language hint says.
  setLayoutDirection(HotelProfile::isEn() ? Qt::LeftToRight : Qt::RightToLeft);
  // Later, not now: a redraw often starts inside a signal of the old form.
  if (content_) {
    root_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }

  auto *page = new QWidget;
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);

  if (!canEdit_) {
    auto *notice = new Text(tr2("تعديل هذه البيانات لمالك الحساب فقط.",
                                "Only the account owner can edit these details."));
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    col->addWidget(notice);
  }

  Card *business = card(tr2("🏨 بيانات النشاط التجاري", "🏨 Business details"),
                        tr2("تظهر في رأس الفواتير والعقود والتقارير المطبوعة.",
                            "Shown in the header of invoices, contracts and printed reports."));
  if (top_) {
    business->layout()->addWidget(top_);
    top_->show();
  }
  business->layout()->addWidget(
      field(tr2("اسم النشاط التجاري", "Business name"), edits_["business_name"], true));
  business->layout()->addWidget(
      pair(field(tr2("رقم الهاتف الجوال", "Mobile number"), edits_["mobile"], false, true),
           field(tr2("رقم الهاتف الأرضي", "Landline number"), edits_["landline"], false, true)));
  col->addWidget(business);

  Card *address =
      card(tr2("📍 العنوان", "📍 Address"),
           tr2("يُطبع تحت اسم الفندق في الفاتورة.", "Printed under the hotel name on the invoice."));
  address->layout()->addWidget(
      field(tr2("عنوان الفندق (الشارع / المبنى)", "Hotel address (street / building)"),
            edits_["street"]));
  address->layout()->addWidget(pair(field(tr2("المدينة", "City"), edits_["city"]),
                                    field(tr2("المنطقة", "Area / district"), edits_["area"])));
  auto *country = new DropBox;
  for (const HotelCountry &c : hotelCountries())
    country->addItem(HotelProfile::isEn() ? c.en : c.ar, c.code);
  countryBox_ = country;
  // activated is sent for a choice by the user and not for setCurrentIndex(), so the updates in
  // refreshLive() do not come back here or mark the form as changed.
  connect(country, &QComboBox::activated, this, [this, country](int i) {
    countryCode_ = country->itemData(i).toString();
    // Needs the new country code set first, because cty() looks it up. Choosing a country replaces
    // the currency with that country's own, even one picked by hand before.
    currency_ = cty().currency;
    touch();
  });
  address->layout()->addWidget(
      pair(field(tr2("الرمز البريدي", "Postal code"), edits_["postal_code"]),
           drop(tr2("البلد", "Country"), country)));
  col->addWidget(address);

  Card *money = card(tr2("🌍 العملة واللغة", "🌍 Currency & language"),
                     tr2("الإعدادات الافتراضية للمنظومة والفواتير.",
                         "System-wide defaults for the app and invoices."));
  auto *currency = new DropBox;
  for (const HotelCurrency &c : hotelCurrencies())
    currency->addItem((HotelProfile::isEn() ? c.en : c.ar) + u" — "_s + c.code, c.code);
  currencyBox_ = currency;
  connect(currency, &QComboBox::activated, this, [this, currency](int i) {
    currency_ = currency->itemData(i).toString();
    touch();
  });
  auto *language = new DropBox;
  language->addItem(u"العربية"_s, u"ar"_s);
  language->addItem(u"English"_s, u"en"_s);
  // The index relies on the order of the two entries above, Arabic at 0 and English at 1.
  language->setCurrentIndex(HotelProfile::isEn() ? 1 : 0);
  connect(language, &QComboBox::activated, this,
          [this, language](int i) { setLang(language->itemData(i).toString()); });
  money->layout()->addWidget(
      pair(drop(tr2("العملة الافتراضية", "Default currency"), currency,
                tr2("مقترحة حسب البلد، ويمكنك تغييرها.",
                    "Suggested for the country; you can change it.")),
           drop(tr2("لغة المنظومة والفواتير", "System & invoice language"), language,
                tr2("تتغير فوراً لغة الإعدادات والفواتير واتجاه العرض.",
                    "Settings, invoices and screen direction change instantly."))));
  col->addWidget(money);

  col->addWidget(namesCard());
  col->addWidget(numCard());

  Card *preview =
      card(tr2("🧾 معاينة رأس الفاتورة", "🧾 Invoice header preview"),
           tr2("تتحدث مباشرة عند الكتابة.", "Updates live as you type."));
  preview->layout()->addWidget(invoicePreview());
  col->addWidget(preview);

  // The old bar may live until its delayed deletion, so the pointers are cleared. For a reader
  // without edit rights they stay null and refreshLive() skips them.
  status_ = nullptr;
  saveButton_ = nullptr;
  if (canEdit_) {
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("saveBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    status_ = new Text;
    row->addWidget(status_);
    row->addStretch();
    auto *button = new QPushButton;
    HsC::primaryBtn().applyTo(button);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this] { save(); });
    saveButton_ = button;
    row->addWidget(button);
    col->addWidget(bar);
  }
  col->addStretch();

  // From here on the new page is the one the next rebuild() takes down.
  content_ = page;
  root_->addWidget(page);
  page->show();
  // Comes last because it fills the dial boxes, country, currency, previews and save bar that were
  // drawn without content.
  refreshLive();
}

void HotelProfileSettings::refreshLive() {
  // Before loading is done the fields hold no profile values, and the waiting page has none of
  // these parts.
  if (!loaded_) return;
  const HotelCountry &country = cty();
  // The parts are held by guarded pointers, which turn null when the page that holds them is
  // deleted, so each is checked before use.
  for (const QPointer<QLabel> &dial : std::as_const(dialBoxes_))
    if (dial) dial->setText(QLatin1Char('+') + country.dial);
  if (countryBox_) countryBox_->setCurrentIndex(countryBox_->findData(countryCode_));
  if (currencyBox_) currencyBox_->setCurrentIndex(currencyBox_->findData(currency_));

  if (wordsPreview_) {
    const auto typed = [this](const char *key) { return edits_[key]->text().trimmed(); };
    // Built from the typed words on top of the defaults, so the sample changes before anything is
    // stored.
    const HotelLabels words = HotelLabels::of(HotelProfile::current().get(u"property_type"_s))
                                  .withCustom(typed("unit_one"), typed("unit_many"),
                                              typed("group_one"), typed("group_many"));
    wordsPreview_->setText(tr2("هكذا ستظهر", "Preview") + u":  "_s + words.one + u" 1   ·   "_s +
                           words.floors + u"   ·   "_s + words.many);
  }

  const QString typedName = edits_["business_name"]->text().trimmed();
  const QString shownName = typedName.isEmpty() ? hotelName_ : typedName;
  // A new logo is made only for a new slot or a changed name, so typing in the street field does
  // not replace it.
  if (logoSlot_ && (!logo_ || logoName_ != shownName)) {
    // The pointer is overwritten next, so the old logo has to be handed over for deletion first.
    if (logo_) logo_->deleteLater();
    logo_ = new HotelLogo(shownName, 44, 11, true);
    logoSlot_->layout()->addWidget(logo_);
    logoName_ = shownName;
  }
  if (previewName_) previewName_->setText(shownName);
  HotelProfileData::Values typed;
  for (const QString &k : kTyped)
    typed.insert(k, edits_[k]->text().trimmed());
  for (const QString &k : kKept)
    typed.insert(k, kept_.value(k).trimmed());
  typed.insert(QStringLiteral("country_code"), countryCode_);
  // Lays the typed values over a copy of the stored profile. The address and phone lines then come
  // from the profile's own formatting without publishing or saving anything.
  const HotelProfileData shown = HotelProfile::current().with(typed);
  const bool en = HotelProfile::isEn();
  if (previewAddress_) previewAddress_->setText(shown.addressLine(en));
  if (previewPhones_) {
    const QString phones = shown.phonesLine(en);
    previewPhones_->setText(ltrLine(phones));
    // An empty line would still take up height in the preview, so it is hidden.
    previewPhones_->setVisible(!phones.isEmpty());
  }

  if (status_) {
    status_->setData(dirty_ ? tr2("● تعديلات غير محفوظة", "● Unsaved changes")
                            : tr2("كل التعديلات محفوظة", "All changes saved"));
    // The colour depends on the object name, and Qt does not apply the style sheet again when a
    // name changes. The unpolish and polish calls below make it do so.
    status_->setObjectName(dirty_ ? u"statusDirty"_s : u"statusClean"_s);
    status_->style()->unpolish(status_);
    status_->style()->polish(status_);
  }
  if (saveButton_) {
    saveButton_->setText(saving() ? tr2("جارٍ الحفظ…", "Saving…")
                                  : tr2("حفظ الإعدادات", "Save settings"));
    // Usable only with unsaved changes and no save running, which matches the check at the start
    // of save().
    saveButton_->setEnabled(dirty_ && !saving());
  }
}
