/*
 * Shows a card with which staff open the computer's printer or Bluetooth settings and print an A4
 * test page. The settings buttons go through openSettings, which reports a failure as a toast. The
 * test button goes through printTestPage, which ignores clicks while a run is active, to
 * runTestPage, which builds a small report with testPage and waits for it to be printed. Texts are
 * given in Arabic and English side by side and resolved when used, so a card already built keeps
 * its wording.
 */
#include "features/locks/screens/hotel_printer_card.h"

#include "core/ui/card.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/documents/report/hotel_report_pdf.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "platform/system/system_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both wordings are passed at every call, so a new text cannot be added in one language alone. The
// literals are decoded as UTF-8, which the Arabic needs.
QString tr2(const char *ar, const char *en) {
  return HotelProfile::tr(QString::fromUtf8(ar), QString::fromUtf8(en));
}

// Pads to two digits for dates and times, so 5 becomes "05".
QString two(int n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

HotelPrinterCard::HotelPrinterCard(QString hotelName, QWidget *parent)
    : QFrame(parent), hotelName_(std::move(hotelName)) {
  setObjectName(QStringLiteral("printerCard"));
  setLayoutDirection(HotelProfile::isEn() ? Qt::LeftToRight : Qt::RightToLeft);
  setStyleSheet(HsStyle::withPalette(
      QStringLiteral("QFrame#printerCard{background:white;border:1px solid $line;border-radius:14px;}")));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(18, 16, 18, 16);
  col->setSpacing(10);
  auto *title = new QLabel(QStringLiteral("\U0001F5A8\uFE0F ") + tr2("الطابعة", "Printer"));
  HsStyle::sheet(title, QStringLiteral("font-size:13pt;font-weight:800;color:%1;").arg(HsC::navy.name()));
  col->addWidget(title);
  col->addWidget(vk::note(tr2(
      "تطبع المنظومة على أي طابعة معرَّفة في النظام، سواء كانت موصولة بكابل أو واي فاي أو بلوتوث. "
      "أضف الطابعة في إعدادات النظام أولاً ثم اختبرها من هنا.",
      "The system prints to any printer installed on this computer, whether connected by cable, "
      "Wi-Fi or Bluetooth. Add the printer in the system settings first, then test it here.")));
  auto *printers = vk::btn(QStringLiteral("🖨 ") + tr2("إضافة / إدارة الطابعات", "Add / manage printers"),
                           [this] { openSettings(true); }, {.outlined = true});
  printers->setObjectName(QStringLiteral("openPrinters"));
  auto *bluetooth = vk::btn(QStringLiteral("ᛒ ") + tr2("إعدادات البلوتوث", "Bluetooth settings"),
                            [this] { openSettings(false); }, {.outlined = true});
  bluetooth->setObjectName(QStringLiteral("openBluetooth"));
  // Kept in a member because runTestPage changes its label and state; the other two buttons need
  // no later access.
  testBtn_ = vk::btn(QString(), [this] { printTestPage(); });
  testBtn_->setObjectName(QStringLiteral("testPage"));
  col->addLayout(actionRow({printers, bluetooth, testBtn_}));
  col->addWidget(vk::note(tr2(
      "نصيحة: في نافذة الطباعة اختر ورق A4 والمقياس 100% (بدون «ملاءمة الصفحة») ليبقى توزيع الصفحات كما صُمّم.",
      "Tip: in the print dialog choose A4 paper and 100% scale (not “fit to page”) so the layout "
      "stays as designed.")));
  // runTestPage reads this label before replacing it and puts the same text back afterwards.
  testBtn_->setText(QStringLiteral("📄 ") + tr2("طباعة صفحة اختبار A4", "Print A4 test page"));
}

// One handler for both buttons: true stands for printers, false for Bluetooth. When the settings
// open nothing more is shown; otherwise the user is told to open them by hand.
void HotelPrinterCard::openSettings(bool printers) {
  if (SystemSettings::open(printers ? SystemSettings::Page::Printers : SystemSettings::Page::Bluetooth))
    return;
  hs::toastPlain(this, printers ? tr2("تعذّر فتح إعدادات الطابعات: لا يوجد على هذا الجهاز برنامج لها. "
                                      "افتحها يدوياً من إعدادات النظام.",
                                      "Could not open the printer settings: this computer has no "
                                      "program for them. Open them manually.")
                                : tr2("تعذّر فتح إعدادات البلوتوث: لا يوجد على هذا الجهاز برنامج لها. "
                                      "افتحها يدوياً من إعدادات النظام.",
                                      "Could not open the Bluetooth settings: this computer has no "
                                      "program for them. Open them manually."));
}

// Builds the report from its arguments and the current language, without printing it. The time is
// passed in, so a fixed one gives a repeatable date and time on the page.
ReportDoc HotelPrinterCard::testPage(const QString &hotelName, const QDateTime &now) {
  const QDateTime at = BusinessClock::onHotelClock(now);
  // Has the form "2025-03-07 09:05". The table below takes its first ten characters as the date,
  // so the order and the zero padding must stay.
  const QString stamp = QString::number(at.date().year()) + QLatin1Char('-') +
                        two(at.date().month()) + QLatin1Char('-') + two(at.date().day()) +
                        QLatin1Char(' ') + two(at.time().hour()) + QLatin1Char(':') +
                        two(at.time().minute());
  ReportDoc doc;
  doc.title = tr2("صفحة اختبار الطابعة", "Printer test page");
  doc.period = stamp;
  doc.hotel = hotelName;
  doc.sign = false;
  RKpis kpis;
  // These values are written here and not asked of the printer; just the language entry varies by
  // itself.
  kpis.items = {{tr2("الورق", "Paper"), QStringLiteral("A4")},
                {tr2("المقياس", "Scale"), QStringLiteral("100%")},
                {tr2("اللغة", "Language"),
                 HotelProfile::isEn() ? QStringLiteral("English") : QStringLiteral("العربية")},
                {tr2("الحالة", "Status"), tr2("جاهزة", "Ready")}};
  doc.blocks << kpis;
  RTable table;
  table.title = tr2("اختبار الجدول والأرقام", "Table and numbers test");
  table.headers = {tr2("البند", "Item"), tr2("القيمة", "Value")};
  // The headers, these two lists and each row hold one entry per column, so adding a column means
  // extending all of them.
  table.flex = {6, 3};
  table.right = {false, true};
  table.rows = {{tr2("رقم تجريبي", "Sample number"), QStringLiteral("1,234.56")},
                {tr2("تاريخ", "Date"), stamp.left(10)},
                {tr2("عملة المنظومة", "System currency"), HotelProfile::currencySymbol()}};
  doc.blocks << table;
  doc.blocks << RNote{tr2("إذا ظهرت هذه الصفحة كاملة، بحدود واضحة ونصوص مقروءة، فالطابعة جاهزة لطباعة التقارير والفواتير.",
                          "If this page prints completely, with clear borders and readable text, the "
                          "printer is ready for reports and invoices.")};
  return doc;
}

void HotelPrinterCard::printTestPage() {
  // busy_ is set by runTestPage before its first wait, so a second call is turned away even if it
  // does not come from the disabled button.
  if (busy_) return;
  runTestPage();
}

// The caller does not wait for this task, so errors are caught here and shown to the user instead
// of being lost with it.
QCoro::Task<void> HotelPrinterCard::runTestPage() {
  busy_ = true;
  const QString label = testBtn_->text();
  testBtn_->setText(tr2("جارٍ التحضير…", "Preparing…"));
  testBtn_->setEnabled(false);
  QPointer<HotelPrinterCard> self = this;
  // Remembered rather than reported in the handler, since the toast needs the card and its
  // existence is checked first.
  bool failed = false;
  try {
    ReportDoc doc = testPage(hotelName_, BusinessClock::utcNow());
    co_await HotelReportPdf::print(std::move(doc), HotelOut::direct);
  } catch (...) {
    failed = true;
  }
  // The card may have been closed during printing; the busy flag and the button would then be gone
  // with it.
  if (!self) co_return;
  if (failed) hs::toastPlain(this, tr2("تعذّرت طباعة صفحة الاختبار", "Could not print the test page"));
  // Reached after success and failure alike, so a failed page can be tried again.
  busy_ = false;
  testBtn_->setText(label);
  testBtn_->setEnabled(true);
}
