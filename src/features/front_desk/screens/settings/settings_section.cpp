/*
 * Builds the settings column of the front desk, from the hotel profile and printer to text size
 * and the start of the hotel day, with cards that open further pages. The whole column is one
 * content widget that rebuild() replaces when the profile's language changes; a new logo or text
 * scale only updates its own controls. What appears depends on the user's rights and on the pages
 * the registry has built. Saving runs in coroutines that hold the host by guarded pointer and
 * check it again after each wait, since the screen may close meanwhile.
 */
#include "features/front_desk/screens/settings/settings_section.h"

#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui_scale.h"
#include "core/vel_version_card.h"
#include "features/account/hotel_profile_settings.h"
#include "features/stays/hs_controller.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/hotel_branding.h"
#include "features/hotel_common/hotel_logo.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/reports/hotel_metrics_service.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *cardText(const QString &text) {
  auto *l = new Text(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
  return l;
}

Card *titledCard(const QString &title, const QString &text) {
  auto *card = new Card;
  card->addHeading(title);
  card->column()->addWidget(cardText(text));
  return card;
}

} // namespace

HsSettingsSection::HsSettingsSection(HotelSystemScreen &host, QWidget *parent)
    : QWidget(parent), host_(&host) {
  setObjectName(QStringLiteral("settingsSection"));
  setStyleSheet(HsStyle::withPalette(QStringLiteral("#cardTitle{color:$navy;font-weight:800;}")));
  col_ = new QVBoxLayout(this);
  col_->setContentsMargins(0, 0, 0, 0);
  // Only a change of language redraws the column: the profile form follows
  // the profile itself, and its own load publishes the profile again.
  connect(&HotelProfile::notifier(), &HotelProfileNotifier::changed, this, [this] {
    if (HotelProfile::isEn() != builtEn_) rebuild();
  });
  // A new or removed logo touches only the two buttons, so the rest of the column and anything
  // typed in it stay.
  connect(&HotelBranding::logo(), &HotelLogoNotifier::changed, this,
          &HsSettingsSection::refreshLogoButtons);
  rebuild();
}

// Takes the old content out, then adds the cards from top to bottom in the order they are shown.
// It can run any number of times.
void HsSettingsSection::rebuild() {
  if (!host_) return;
  HotelSystemScreen &host = *host_;
  const HsController &c = host.controller();
  const bool full = c.access.isOwner;
  // Noted before the cards are made: the profile form publishes the profile when it loads, and the
  // handler in the constructor compares against this value to decide on another rebuild.
  builtEn_ = HotelProfile::isEn();
  setLayoutDirection(HotelProfile::isEn() ? Qt::LeftToRight : Qt::RightToLeft);
  // Taking the parent away removes the old content from the column at once, so the new one does
  // not appear below it. The deletion waits for the event loop, because the change of language may
  // have started in a widget inside this content.
  if (content_) {
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  auto *content = new QWidget(this);
  content_ = content;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col_->addWidget(content);

  // The logo row is made for the owner alone; for others refreshLogoButtons() finds no buttons and
  // returns.
  col->addWidget(new HotelProfileSettings(host.providerId(), host.hotelName(), full,
                                          full ? logoRow() : nullptr));
  PageContext ctx;
  ctx.providerId = host.providerId();
  ctx.hotelName = host.hotelName();
  ctx.desk = &host;
  // Unlike the pages behind the entry cards, this one sits directly in the column. It is left out
  // when the registry returns none.
  if (QWidget *printer = PageRegistry::global().make(QStringLiteral("printer"), ctx))
    col->addWidget(printer);
  col->addWidget(new VelVersionCard);
  col->addWidget(fontScaleCard());
  // The other areas' settings pages, once those areas give them.
  if (full || c.access.can("agency") || c.access.can("set"))
    if (QWidget *w =
            entryCard(QStringLiteral("🏢 الشركات وفئات النزلاء"),
                      QStringLiteral(
                          "عقود الشركات بأسعار خاصة وسقف دين، وفئات النزلاء بخصومها. تظهر خياراتها "
                          "عند الحجز تلقائيًا."),
                      QStringLiteral("contracts")))
      col->addWidget(w);
  // The companies card above also opens to the "agency" right; pricing and locks need the owner or
  // "set".
  if (full || c.access.can("set")) {
    if (QWidget *w = entryCard(
            QStringLiteral("📈 التسعير الموسمي والديناميكي"),
            QStringLiteral(
                "أسعار تتغير حسب الموسم ونهاية الأسبوع والإشغال، ويحسب الحجز كل ليلة بسعرها."),
            QStringLiteral("pricing")))
      col->addWidget(w);
    if (QWidget *w = entryCard(
            QStringLiteral("🔑 أقفال الغرف"),
            QStringLiteral("ربط المنظومة بجهاز كروت الدخول: إصدار الكارت عند التسكين وإلغاؤه عند "
                           "المغادرة، مع أي نظام أقفال."),
            QStringLiteral("locks")))
      col->addWidget(w);
  }
  col->addWidget(dayStartCard());

  auto *rooms = titledCard(
      HotelProfile::tr(QStringLiteral("🛏️ الغرف والأسعار"),
                       QStringLiteral("🛏️ Rooms & prices")),
      HotelProfile::tr(
          QStringLiteral("انتقلت إلى صفحة «الغرف» لتكون مع لوحة الغرف التي تعمل عليها يومياً."),
          QStringLiteral(
              "Moved to the “Rooms” page, next to the room board you work with daily.")));
  // The closure keeps the host and not this section, and checks it when clicked.
  QPointer<HotelSystemScreen> h = host_;
  auto *open = hsv::btn(
      HotelProfile::tr(QStringLiteral("فتح الغرف والأسعار"), QStringLiteral("Open rooms & prices")),
      [h] {
        if (h) h->setSection(QStringLiteral("board"));
      },
      {.outlined = true});
  open->setObjectName(QStringLiteral("openRooms"));
  rooms->column()->addLayout(actionRow({open}));
  col->addWidget(rooms);
}

// Returns null when the page is not built, so the caller adds no card and no button leads nowhere.
// The page itself is made at the click, not here.
QWidget *HsSettingsSection::entryCard(const QString &title, const QString &text,
                                      const QString &pageId) {
  if (!PageRegistry::global().isBuilt(pageId)) return nullptr;
  auto *card = titledCard(title, text);
  card->setProperty("page", pageId);
  QPointer<HotelSystemScreen> h = host_;
  auto *open = hsv::btn(QStringLiteral("فتح"),
                        [h, pageId] {
                          // Looked up at each click, together with the host's current id and name,
                          // so nothing is kept from the time the card was made.
                          Navigator *nav = Navigator::instance();
                          if (!h || !nav) return;
                          PageContext ctx;
                          ctx.providerId = h->providerId();
                          ctx.hotelName = h->hotelName();
                          ctx.desk = h;
                          if (QWidget *page = PageRegistry::global().make(pageId, ctx))
                            nav->push(page);
                        },
                        {.small = true});
  card->column()->addLayout(actionRow({open}));
  return card;
}

// --- Logo ---

QWidget *HsSettingsSection::logoRow() {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("logoRow"));
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  row->addWidget(new HotelLogo(host_->hotelName(), 76, 16, true), 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  auto *title =
      new Text(QStringLiteral("🖼️ شعار الفندق / الشقق الفندقية"));
  title->setStyleSheet(QStringLiteral("font-weight:800;color:%1;").arg(HsC::ink.name()));
  texts->addWidget(title);
  texts->addWidget(cardText(QStringLiteral(
      "يظهر في الصفحة الرئيسية وشريط المنظومة والفواتير والعقود والتقارير. يُفضّل صورة "
      "مربعة بخلفية شفافة (PNG)، وتُصغَّر تلقائياً.")));
  // Left without text, because refreshLogoButtons() sets it according to whether a logo exists.
  pickBtn_ = HsStyle::button(QString(), HsStyle::Button::Primary);
  pickBtn_->setObjectName(QStringLiteral("pickLogo"));
  connect(pickBtn_, &QPushButton::clicked, this, [this] { pickLogo(); });
  removeBtn_ = HsStyle::button(QStringLiteral("إزالة الشعار"), HsStyle::Button::DangerOutline);
  removeBtn_->setObjectName(QStringLiteral("removeLogo"));
  connect(removeBtn_, &QPushButton::clicked, this, [this] { removeLogo(); });
  texts->addLayout(actionRow({pickBtn_, removeBtn_}));
  row->addLayout(texts, 1);
  // Has to come after both buttons are made, as it returns early if either is missing.
  refreshLogoButtons();
  return w;
}

// Brings both buttons in line with the stored logo and the busy flag. With no logo the first one
// offers to choose a picture and the second is hidden; with one they offer to change or remove it.
void HsSettingsSection::refreshLogoButtons() {
  if (!pickBtn_ || !removeBtn_ || !host_) return;
  const bool has = HotelBranding::bytes().has_value();
  // Read from the host's view state, so buttons made by a rebuild in the middle of a save start
  // out disabled as well.
  const bool busy = host_->viewState().logoBusy;
  pickBtn_->setText(has ? QStringLiteral("تغيير الشعار") : QStringLiteral("اختيار صورة الشعار"));
  removeBtn_->setVisible(has);
  pickBtn_->setEnabled(!busy);
  removeBtn_->setEnabled(!busy);
}

QCoro::Task<void> HsSettingsSection::pickLogo() {
  // Picking and removing share this flag, so a second action is turned away while either one is
  // running.
  if (!host_ || host_->viewState().logoBusy) co_return;
  QPointer<HotelSystemScreen> host = host_;
  QPointer<HsSettingsSection> self = this;
  // Raised before the first wait; from then on each way out either lowers it again or finds the
  // host gone, and the flag with it.
  host->viewState().logoBusy = true;
  refreshLogoButtons();
  const QString pid = host->providerId();
  // Stays empty when pickAndSave() returns false, and then no toast is shown. A saved logo, an
  // unreadable picture and any other failure each set their own text.
  std::optional<QString> message;
  try {
    QWidget *parent = self ? static_cast<QWidget *>(self) : host.data();
    if (co_await HotelBranding::pickAndSave(pid, parent))
      message = QStringLiteral("حُفظ شعار الفندق");
  } catch (const FormatError &) {
    message = QStringLiteral("تعذّرت قراءة الصورة. اختر ملف PNG أو JPG صالحاً.");
  } catch (...) {
    message = QStringLiteral("تعذّر حفظ الشعار، حاول مرة أخرى");
  }
  // Both the screen and this section may have been deleted during the wait. Without a host there
  // is nothing left to tell or reset; without this section only the buttons are skipped.
  if (!host) co_return;
  if (message) host->toast(*message);
  host->viewState().logoBusy = false;
  if (self) refreshLogoButtons();
}

// Runs like pickLogo() with the same flag, but has a message for each outcome, since there is no
// choice the user could cancel.
QCoro::Task<void> HsSettingsSection::removeLogo() {
  if (!host_ || host_->viewState().logoBusy) co_return;
  QPointer<HotelSystemScreen> host = host_;
  QPointer<HsSettingsSection> self = this;
  host->viewState().logoBusy = true;
  refreshLogoButtons();
  const QString pid = host->providerId();
  QString message = QStringLiteral("أُزيل الشعار");
  try {
    co_await HotelBranding::remove(pid);
  } catch (...) {
    message = QStringLiteral("تعذّرت الإزالة، حاول مرة أخرى");
  }
  if (!host) co_return;
  host->toast(message);
  host->viewState().logoBusy = false;
  if (self) refreshLogoButtons();
}

// --- Text scale ---

QWidget *HsSettingsSection::fontScaleCard() {
  auto *card = titledCard(
      QStringLiteral("🔠 حجم الخط في المنظومة"),
      QStringLiteral("يكبَّر الخط تلقائيًا على الشاشات الكبيرة (21 إنش فما فوق). اختر حجمًا إضافيًا "
                     "يناسبك، ويُحفظ على هذا الجهاز."));
  // A button group is exclusive by default, so checking one chip unchecks the one before.
  auto *group = new QButtonGroup(card);
  QList<QWidget *> chips;
  for (const auto &[value, label] : UiScale::options()) {
    auto *chip = new FilterChip(label, nullptr, QStringLiteral("5px 14px"));
    chip->setObjectName(QStringLiteral("scale_") + QString::number(value));
    chip->setProperty("scale", value);
    group->addButton(chip);
    // A copy for the closure, which runs after the loop's own value is gone.
    const double v = value;
    connect(chip, &QPushButton::clicked, this, [v] { UiScale::set(v); });
    chips << chip;
  }
  // Checks the chip whose stored value equals the user's scale. The values are floating point
  // numbers, so they are compared with a tolerance.
  const auto follow = [group] {
    for (QAbstractButton *b : group->buttons())
      b->setChecked(qFuzzyCompare(b->property("scale").toDouble(), UiScale::user()));
  };
  follow();
  // The chips follow the scale's signal and not their own click, so a change made elsewhere shows
  // here too. The card is the context, which ends the connection before the group it uses could be
  // missed.
  connect(&UiScale::instance(), &UiScale::changed, card, follow);
  card->column()->addLayout(actionRow(chips));
  return card;
}

// --- Day start ---

QWidget *HsSettingsSection::dayStartCard() {
  auto *card = titledCard(
      HotelProfile::tr(QStringLiteral("🕒 بداية اليوم الفندقي"),
                       QStringLiteral("🕒 Hotel day start")),
      HotelProfile::tr(
          QStringLiteral("الحركات بعد منتصف الليل وقبل هذه الساعة (دفعات، خدمات، إغلاق) تُنسب لليوم "
                         "السابق في كل التقارير والمؤشرات. بتوقيت طرابلس."),
          QStringLiteral("Activity after midnight and before this hour (payments, services, "
                         "closing) counts toward the previous day in all reports and indicators. "
                         "Tripoli time.")));
  auto *box = new QComboBox;
  box->setObjectName(QStringLiteral("dayStartBox"));
  box->setMinimumWidth(110);
  // Thirteen entries, "00:00" to "12:00", each carrying its hour as data: 5 is shown as "05:00".
  // The rest of the code looks up the hour through this data and not through the position.
  for (int h = 0; h <= 12; ++h)
    box->addItem(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')), h);
  // An hour outside 0 to 12 is not found, which gives -1 and leaves the box without a selection.
  box->setCurrentIndex(box->findData(host_->dayStartHour()));
  // activated is sent for a choice by the user only, so setting the index from code, as
  // chooseDayStart() does, does not start another save.
  connect(box, &QComboBox::activated, this, [this, box](int i) {
    if (i >= 0) chooseDayStart(box->itemData(i).toInt());
  });
  dayStart_ = box;
  card->column()->addLayout(actionRow({box}));
  return card;
}

// Applies the hour to the screen first and then saves it, so the display does not wait for the
// save. After the first wait it uses only its own copies and the guarded host, so this section may
// be gone by then.
QCoro::Task<void> HsSettingsSection::chooseDayStart(int hour) {
  if (!host_) co_return;
  QPointer<HotelSystemScreen> host = host_;
  host->setDayStartHour(hour);
  if (dayStart_) dayStart_->setCurrentIndex(dayStart_->findData(hour));
  const QString pid = host->providerId();
  bool saved = true;
  try {
    co_await HotelMetricsService::saveDayStartHour(pid, hour);
  } catch (...) {
    saved = false;
  }
  if (!host) co_return;
  if (!saved) {
    host->toast(HotelProfile::tr(QStringLiteral("تعذّر الحفظ"), QStringLiteral("Could not save")));
    co_return;
  }
  // Done only after a successful save, so the controller loads again with the new hour in place.
  // This is a second wait, so the host is checked once more before the toast.
  co_await host->controller().refresh();
  if (host)
    host->toast(HotelProfile::tr(QStringLiteral("حُفظت بداية اليوم الفندقي"),
                                 QStringLiteral("Hotel day start saved")));
}
