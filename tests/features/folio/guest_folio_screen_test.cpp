#include "features/stays/desk_fixture.h"

#include "core/page_registry.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/kpi_tile.h"
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/folio/folio_charge_dialog.h"
#include "features/folio/folio_lines.h"
#include "features/folio/folio_pages.h"
#include "features/folio/guest_folio_screen.h"
#include "features/folio/guest_folio_service.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/stays/hotel_system_service.h"
#include "offline/offline_sync.h"
#include "offline/outbox.h"
#include "offline/table_pull.h"
#include "platform/backend/backend_client.h"
#include "support/fake_backend.h"
#include "support/qstring_print.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace desk {
namespace {

class GuestFolio : public DeskTest {
protected:
  void TearDown() override {
    GuestFolioScreen::pickFileHook() = {};
    HotelDocumentsPdfService::setHooksForTests({});
    HotelProfile::resetForTests();
    DeskTest::TearDown();
  }

  // A stay of 500 with 100 paid ahead, in house in room 101.
  QString folioStay(const QString &status = u"in_house"_s) {
    const QString id = stay(u"r101"_s, u"2025-03-01"_s, u"2025-03-04"_s, status, 500);
    Row row = doc("hotel_stays", id);
    row.insert("paid", 100.0);
    row.insert("guest_name", "أحمد علي محمد");
    row.insert("doc_type", "id_card");
    row.insert("contract_no", 12);
    put("hotel_stays", row);
    return id;
  }
  static void charge(const QString &stayId, double amount, const QString &at) {
    put("hotel_folio_charges", {{"id", newId()},
                                {"provider_id", kHotel},
                                {"stay_id", stayId},
                                {"category", "laundry"},
                                {"amount", amount},
                                {"created_at", at}});
  }
  static void payment(const QString &stayId, double amount, const QString &at) {
    put("hotel_payments", {{"id", newId()},
                           {"provider_id", kHotel},
                           {"stay_id", stayId},
                           {"method", "cash"},
                           {"amount", amount},
                           {"created_at", at}});
  }
  static void adjustment(const QString &stayId, const QString &kind, double amount) {
    put("hotel_adjustments", {{"id", newId()},
                              {"provider_id", kHotel},
                              {"stay_id", stayId},
                              {"kind", kind},
                              {"amount", amount},
                              {"reason", "سبب"},
                              {"created_at", "2025-03-02T10:00:00Z"}});
  }

  // The change log's row of a night added at the guest's request.
  static void extension(const QString &stayId, const QString &at) {
    put("hotel_stay_changes", {{"id", newId()},
                               {"provider_id", kHotel},
                               {"stay_id", stayId},
                               {"kind", "extend"},
                               {"detail", "ليلة إضافية"},
                               {"reason", "طلب النزيل"},
                               {"delta", 150.0},
                               {"created_at", at}});
  }

  std::unique_ptr<GuestFolioScreen> open(const QString &stayId, bool rights = true) {
    GuestFolioParams p;
    p.pid = kHotel;
    p.hotelName = u"فندق النخيل"_s;
    p.stayId = stayId;
    p.roomNo = u"101"_s;
    p.roomType = u"مزدوجة"_s;
    p.nightlyRate = 500.0 / 3;
    p.canCheckOut = p.canDiscount = p.canPay = rights;
    p.onCheckOut = [this](QString room) -> QCoro::Task<bool> {
      ++checkOuts;
      checkedOutOf = room;
      co_return true;
    };
    p.onChanged = [this] { ++changes; };
    auto s = std::make_unique<GuestFolioScreen>(p);
    s->resize(1000, 800);
    s->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
    return s;
  }

  static QString toastOf(QWidget *w) {
    HsSnackBar *bar = hs::currentSnackBar(w);
    return bar ? bar->text() : QString();
  }
  template <typename T> static T *child(QWidget *w, const QString &name) {
    T *found = w->findChild<T *>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
  }
  static QString tile(QWidget *w, const QString &label) {
    for (KpiTile *t : w->findChildren<KpiTile *>())
      if (t->label() == label) return t->value();
    return {};
  }
  // Presses the dialog's button with that text once the dialog is up.
  static void answerLater(QWidget *w, const QString &button) {
    QTimer::singleShot(0, w, [w, button] {
      for (QDialog *d : w->findChildren<QDialog *>())
        for (QPushButton *b : d->findChildren<QPushButton *>())
          if (b->text() == button) b->click();
    });
  }

  int checkOuts = 0;
  QString checkedOutOf; // the room the last check-out named
  int changes = 0;
};

TEST_F(GuestFolio, ShowsTheFiguresWithTheHotelsCurrency) {
  const QString id = folioStay();
  charge(id, 50, u"2025-03-01T10:00:00Z"_s);
  charge(id, 25, u"2025-03-01T11:00:00Z"_s);
  payment(id, 200, u"2025-03-02T10:00:00Z"_s);
  adjustment(id, u"discount"_s, 30);
  adjustment(id, u"refund"_s, 20);
  auto s = open(id);
  ASSERT_TRUE(s->loaded());
  EXPECT_EQ(tile(s.get(), u"إجمالي الإقامة"_s), u"500.00 د.ل"_s);
  EXPECT_EQ(tile(s.get(), u"تكاليف إضافية"_s), u"75.00 د.ل"_s);
  EXPECT_EQ(tile(s.get(), u"المدفوع"_s), u"300.00 د.ل"_s);
  EXPECT_EQ(tile(s.get(), u"المتبقي"_s), u"265.00 د.ل"_s);
  auto *receipts = child<FolioLines>(s.get(), u"receiptLines"_s);
  ASSERT_EQ(receipts->lines().size(), 3);
  EXPECT_EQ(receipts->lines()[0].title, u"مدفوع مسبقاً (زنتافو / مقدّم)"_s);
  EXPECT_EQ(receipts->lines()[1].title, u"استرداد · سبب"_s);
  EXPECT_EQ(receipts->lines()[2].title, u"نقداً"_s);
  EXPECT_EQ(child<QLineEdit>(s.get(), u"guestName"_s)->text(), u"أحمد علي محمد"_s);
  EXPECT_EQ(child<QComboBox>(s.get(), u"docType"_s)->currentData().toString(), u"id_card"_s);

  // Another hotel's currency, on screen as on paper.
  HotelProfile::notifier().setValue(HotelProfileData::defaults().with({{"currency", "EUR"}}));
  test::await(s->reload());
  EXPECT_EQ(tile(s.get(), u"المتبقي"_s), u"265.00 €"_s);
}

// The change history is stored in UTC and read on the hotel's clock (UTC+2): an
// extension made at 01:48 on the 17th says so, not 23:48 on the 16th.
TEST_F(GuestFolio, TheChangeHistoryShowsTheHotelsTime) {
  const QString id = folioStay();
  extension(id, u"2026-12-16T23:48:18.412Z"_s);
  auto s = open(id);
  const auto *history = child<FolioLines>(s.get(), u"historyLines"_s);
  ASSERT_EQ(history->lines().size(), 1);
  EXPECT_EQ(history->lines()[0].sub, u"2026-12-17 01:48 · طلب النزيل"_s);
}

// Puts the row's writes in the sync centre, as the push leaves them: each of `codes` the
// conflict of one write of it (its insert, then updates of it), in that order.
void conflictsOf(const QString &table, const Row &row, const QList<QString> &codes) {
  for (qsizetype i = 0; i < codes.size(); ++i) {
    qint64 seq = 0;
    LocalDb::tx([&] {
      seq = i == 0 ? LocalDb::enqueue(table, "insert", row, {})
                   : LocalDb::enqueue(table, "update", QJsonObject{{"note", "x"}},
                                      QJsonArray{QJsonArray{"eq", "id", row.value("id")}});
    });
    for (const OutboxEntry &e : LocalDb::outbox())
      if (e.seq == seq) LocalDb::moveToConflict(e, codes[i], u"refused"_s);
  }
}

// An offline extension the backend refused (another desk sold the night) went back on the
// stay: its change-log row, refused itself or held beside the stay's refused write, is not
// listed as done; one the backend took still is. A row only held, or left for the person to
// look at, was never sent, and says so rather than that the backend refused it; one the
// backend refused any write of was refused.
TEST_F(GuestFolio, AChangeTheBackendRefusedIsNotShownAsDone) {
  struct Case {
    const char *what;
    QList<QString> codes; // the row's writes in the sync centre; none: sent
    QString note;         // what the line says after its time; empty: its amount
  };
  const QString when = u"2026-12-17 01:48 · طلب النزيل"_s;
  for (const Case &k :
       {Case{"held beside the refused stay", {Outbox::kHeldCode}, Folio::kHeldChange},
        Case{"refused itself", {u"42501"_s}, Folio::kUnsentChange},
        Case{"left for the person, a change of it held",
             {Outbox::kUnsureCode, Outbox::kHeldCode},
             Folio::kUnsureChange},
        Case{"refused, then a change of it held",
             {u"42501"_s, Outbox::kHeldCode},
             Folio::kUnsentChange},
        Case{"sent", {}, {}}}) {
    SCOPED_TRACE(k.what);
    const QString id = folioStay();
    extension(id, u"2026-12-16T23:48:18.412Z"_s);
    const Row row = hotelRows("hotel_stay_changes").constLast();
    conflictsOf(u"hotel_stay_changes"_s, row, k.codes);
    auto s = open(id);
    const auto *history = child<FolioLines>(s.get(), u"historyLines"_s);
    ASSERT_EQ(history->lines().size(), 1);
    const FolioLine &line = history->lines()[0];
    EXPECT_EQ(line.sub, k.note.isEmpty() ? when : when + u" · "_s + k.note);
    EXPECT_EQ(line.value, k.note.isEmpty() ? u"+150"_s : u"—"_s);
    LocalDb::remove("hotel_stay_changes", row.value("id").toString());
    LocalDb::deleteAllConflicts();
  }
}

// A payment, a refund, a discount or a charge whose write the backend refused (or holds beside
// a refused write of its action) was not recorded: it is listed as not done, what was asked in
// its line, and counts neither in what was paid nor in what is due; one the backend took
// counts. One only held says it was not sent and waits with the refused write.
TEST_F(GuestFolio, APaymentOrAdjustmentTheBackendRefusedIsNotCounted) {
  struct Case {
    const char *what;
    const char *table;
    const char *kind;            // an adjustment's; empty: a payment or a charge
    std::optional<QString> code; // the row's write in the sync centre; none: sent
    QString paid, due;
  };
  const auto units = [](double v) { return Money::fromUnits(v).document(); };
  // A stay of 500 with 100 paid ahead: 400 due before the row.
  for (const Case &k : {
           Case{"payment refused", "hotel_payments", "", u"42501"_s, units(100), units(400)},
           Case{"payment held", "hotel_payments", "", Outbox::kHeldCode, units(100), units(400)},
           Case{"payment left for the person", "hotel_payments", "", Outbox::kUnsureCode,
                units(100), units(400)},
           Case{"payment sent", "hotel_payments", "", std::nullopt, units(300), units(200)},
           Case{"refund refused", "hotel_adjustments", "refund", u"42501"_s, units(100),
                units(400)},
           Case{"refund sent", "hotel_adjustments", "refund", std::nullopt, units(100), units(420)},
           Case{"discount held", "hotel_adjustments", "discount", Outbox::kHeldCode, units(100),
                units(400)},
           Case{"charge held", "hotel_folio_charges", "", Outbox::kHeldCode, units(100),
                units(400)},
           Case{"charge refused", "hotel_folio_charges", "", u"42501"_s, units(100), units(400)},
           Case{"charge sent", "hotel_folio_charges", "", std::nullopt, units(100), units(600)},
       }) {
    SCOPED_TRACE(k.what);
    const QString id = folioStay();
    const QString table = QString::fromLatin1(k.table);
    const bool adjustment = table == u"hotel_adjustments"_s;
    const bool charge = table == u"hotel_folio_charges"_s;
    const double amount = adjustment ? 20 : 200;
    Row row{{"id", newId()},
            {"provider_id", kHotel},
            {"stay_id", id},
            {"amount", amount},
            {"reason", "سبب"},
            {"method", "cash"},
            {"created_at", "2025-03-02T10:00:00Z"}};
    if (adjustment) row.insert("kind", QString::fromLatin1(k.kind));
    if (charge) row.insert("category", "laundry");
    put(table, row);
    if (k.code) conflictsOf(table, row, {*k.code});
    auto s = open(id);
    EXPECT_EQ(tile(s.get(), u"المدفوع"_s), k.paid);
    EXPECT_EQ(tile(s.get(), u"المتبقي"_s), k.due);
    const QString list = adjustment ? u"adjustmentLines"_s
                         : charge   ? u"chargeLines"_s
                                    : u"receiptLines"_s;
    const QList<FolioLine> lines = child<FolioLines>(s.get(), list)->lines();
    ASSERT_FALSE(lines.isEmpty());
    const FolioLine &line = lines.constLast();
    const QString shown = units(adjustment ? -amount : amount);
    const QString note = !k.code                          ? QString()
                         : *k.code == Outbox::kHeldCode   ? Folio::kHeldPayment
                         : *k.code == Outbox::kUnsureCode ? Folio::kUnsurePayment
                                                          : Folio::kUnsentPayment;
    EXPECT_EQ(line.sub, note.isEmpty() ? QString() : shown + u" · "_s + note);
    EXPECT_EQ(line.value, k.code ? u"—"_s : shown);
    LocalDb::deleteAllConflicts();
  }
}

TEST_F(GuestFolio, WithoutRightsTheCardsAndCheckOutAreHidden) {
  auto s = open(folioStay(), false);
  EXPECT_FALSE(s->findChild<FolioLines *>(u"receiptLines"_s)->isVisibleTo(s.get()));
  EXPECT_FALSE(s->findChild<FolioLines *>(u"adjustmentLines"_s)->isVisibleTo(s.get()));
  EXPECT_FALSE(child<QPushButton>(s.get(), u"checkOut"_s)->isVisibleTo(s.get()));
  EXPECT_FALSE(child<QPushButton>(s.get(), u"addPayment"_s)->isVisibleTo(s.get()));
}

TEST_F(GuestFolio, AFailedFirstLoadShowsTheErrorAndAllowsNothingUntilARetryReads) {
  const QString id = newId(); // not in the replica yet
  auto s = open(id);
  EXPECT_FALSE(s->loaded());
  auto *stack = s->findChild<QStackedWidget *>();
  EXPECT_EQ(stack->currentIndex(), 1) << "the error with its retry";
  EXPECT_EQ(toastOf(s.get()), GuestFolioScreen::kLoadFailMsg);
  const int queued = LocalDb::outbox().size();
  child<QLineEdit>(s.get(), u"chargeAmount"_s)->setText(u"50"_s);
  test::await(s->addCharge());
  test::await(s->checkOut());
  test::await(s->printInvoice(HotelOut::save));
  EXPECT_EQ(LocalDb::outbox().size(), queued);
  EXPECT_EQ(checkOuts, 0);
  EXPECT_FALSE(s->printing());

  // Stored now; the retry reads it and the folio opens.
  const Row row{{"id", id},
                {"provider_id", kHotel},
                {"room_id", "r101"},
                {"guest_name", "x"},
                {"check_in", "2025-03-01"},
                {"check_out", "2025-03-02"},
                {"status", "in_house"},
                {"total", 100.0},
                {"paid", 0.0}};
  put("hotel_stays", row);
  child<QPushButton>(s.get(), u"folioRetry"_s)->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return s->loaded(); }, 30000));
  EXPECT_EQ(stack->currentIndex(), 2);
}

TEST_F(GuestFolio, ChargeIsWrittenAndTheFormEmptiedOrRefusedWithItsMessage) {
  const QString id = folioStay();
  auto s = open(id);
  auto *amount = child<QLineEdit>(s.get(), u"chargeAmount"_s);
  auto *note = child<QLineEdit>(s.get(), u"chargeNote"_s);
  amount->setText(u"-5"_s);
  test::await(s->addCharge());
  EXPECT_EQ(toastOf(s.get()), GuestFolioScreen::kBadAmountMsg);
  EXPECT_EQ(amount->text(), u"-5"_s) << "the entered text stays";

  child<QComboBox>(s.get(), u"category"_s)->setCurrentIndex(2);
  amount->setText(u"12.5"_s);
  test::await(s->addCharge());
  EXPECT_EQ(toastOf(s.get()), u"أُضيفت التكلفة على حساب النزيل"_s);
  EXPECT_TRUE(amount->text().isEmpty());
  EXPECT_TRUE(note->text().isEmpty());
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(s->data()->charges.size(), 1);
  const Row written = s->data()->charges.first();
  EXPECT_EQ(written.value("category").toString(), u"minibar"_s);
  EXPECT_DOUBLE_EQ(written.value("amount").toDouble(), 12.5);
  EXPECT_TRUE(written.value("note").isNull());
  EXPECT_EQ(tile(s.get(), u"تكاليف إضافية"_s), u"12.50 د.ل"_s);
}

TEST_F(GuestFolio, ADiscountUpToTheTotalIsAcceptedAndOneCentMoreRefused) {
  const QString id = folioStay();
  charge(id, 0.1, u"2025-03-01T10:00:00Z"_s);
  charge(id, 0.2, u"2025-03-01T11:00:00Z"_s);
  auto s = open(id);
  auto *amount = child<QLineEdit>(s.get(), u"adjAmount"_s);
  auto *reason = child<QLineEdit>(s.get(), u"adjReason"_s);
  amount->setText(u"500.31"_s);
  reason->setText(u"عميل دائم"_s);
  test::await(s->addAdjustment());
  EXPECT_EQ(toastOf(s.get()), u"الخصم أكبر من إجمالي الحساب"_s);
  amount->setText(u"500.3"_s);
  test::await(s->addAdjustment());
  EXPECT_EQ(toastOf(s.get()), u"سُجّل الخصم"_s);
  ASSERT_EQ(s->data()->adjustments.size(), 1);
  EXPECT_EQ(s->data()->adjustments.first().value("reason").toString(), u"عميل دائم"_s);
}

TEST_F(GuestFolio, AgencyCreditNeedsAnActiveAgencyAndGoesOnTheChosenOne) {
  auto s = open(folioStay());
  auto *method = child<QComboBox>(s.get(), u"method"_s);
  method->setCurrentIndex(method->findData(u"agency_credit"_s));
  EXPECT_TRUE(child<QWidget>(s.get(), u"noAgency"_s)->isVisibleTo(s.get()));
  child<QLineEdit>(s.get(), u"payAmount"_s)->setText(u"40"_s);
  const int queued = LocalDb::outbox().size();
  test::await(s->addPayment());
  EXPECT_EQ(toastOf(s.get()), u"اختر الوكالة التي سيُسجَّل عليها الآجل"_s);
  EXPECT_EQ(LocalDb::outbox().size(), queued);

  // Active agencies only, by name; the payment is charged to the chosen one.
  for (const auto &[id, name, active] :
       {std::tuple{u"ag-b"_s, u"وكالة ب"_s, true}, std::tuple{u"ag-a"_s, u"وكالة أ"_s, true},
        std::tuple{u"ag-old"_s, u"وكالة قديمة"_s, false}})
    put("hotel_agencies",
        {{"id", id}, {"provider_id", kHotel}, {"name", name}, {"is_active", active}});
  test::await(s->reload());
  auto *agency = child<QComboBox>(s.get(), u"agency"_s);
  ASSERT_TRUE(agency->isVisibleTo(s.get()));
  ASSERT_EQ(agency->count(), 2);
  EXPECT_EQ(agency->itemText(0), u"وكالة أ"_s);
  agency->setCurrentIndex(1);
  child<QLineEdit>(s.get(), u"payAmount"_s)->setText(u"40"_s);
  test::await(s->addPayment());
  EXPECT_EQ(toastOf(s.get()), u"سُجّل المقبوض"_s);
  ASSERT_EQ(s->data()->payments.size(), 1);
  const Rows stored = test::await(HotelSystemService::fetchPayments(s->params().stayId));
  EXPECT_EQ(doc("hotel_payments", stored.first().value("id").toString()).value("agency_id"),
            QJsonValue(u"ag-b"_s));
  EXPECT_EQ(agency->currentData().toString(), u"ag-b"_s) << "the choice stays after the reload";
}

TEST_F(GuestFolio, PickingAScanStoresTheJpegAndWritesOnlyItsColumn) {
  const QString id = folioStay();
  auto s = open(id);
  test::TempFolder folder;
  QImage picture(2400, 1200, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(folder.file(u"id.png"_s)));
  GuestFolioScreen::pickFileHook() = [&] {
    return std::optional<QString>(folder.file(u"id.png"_s));
  };
  // Typed but not saved: the scan does not store it.
  child<QLineEdit>(s.get(), u"guestName"_s)->setText(u"اسم"_s);
  child<QLineEdit>(s.get(), u"docNumber"_s)->clear();
  const int queued = LocalDb::outbox().size();

  test::await(s->pickDoc());
  EXPECT_EQ(toastOf(s.get()), u"تم حفظ صورة الوثيقة"_s);
  const QString path = kHotel + u'/' + id + u".jpg"_s;
  const Row stored = doc("hotel_stays", id);
  EXPECT_EQ(stored.value("doc_image_path").toString(), path);
  EXPECT_EQ(stored.value("guest_name").toString(), u"أحمد علي محمد"_s);
  const auto outbox = LocalDb::outbox();
  QStringList updates;
  for (int i = queued; i < outbox.size(); ++i)
    if (outbox[i].table == u"hotel_stays"_s) updates += outbox[i].payload.toObject().keys();
  EXPECT_EQ(updates, QStringList{u"doc_image_path"_s});
  const QImage scan = QImage::fromData(s->scanBytes(), "JPG");
  EXPECT_EQ(scan.width(), 1600) << "reduced to 1600 pixels wide";
  EXPECT_TRUE(QFile::exists(LocalDb::filePath(HotelSystemService::kDocsBucket, path)));
  EXPECT_EQ(child<QPushButton>(s.get(), u"pickDoc"_s)->text(), u"تغيير صورة الوثيقة"_s);
}

TEST_F(GuestFolio, AHostileScanPathIsNeverRead) {
  // A file the cache would serve, under a key that is not "<uuid>/<uuid>.jpg".
  const QString evil = kHotel + u"/secret.jpg"_s;
  const QString file = LocalDb::filePath(HotelSystemService::kDocsBucket, evil);
  QDir().mkpath(QFileInfo(file).path());
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("not yours");
  out.close();
  for (const QString &path : {evil, u"../../vel.db"_s, u"/etc/passwd"_s}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_THROW(test::await(GuestFolioService::scan(path)), std::invalid_argument);
  }
  const QString id = folioStay();
  Row row = doc("hotel_stays", id);
  row.insert("doc_image_path", evil);
  put("hotel_stays", row);
  auto s = open(id);
  QTest::qWait(20);
  EXPECT_TRUE(s->scanBytes().isEmpty());
}

TEST_F(GuestFolio, CheckOutAsksAboutAnOpenBalanceAndClosesOnlyWhenItWasDone) {
  const QString id = folioStay();
  auto s = open(id); // 500 due, 100 paid: 400 open
  QPointer<GuestFolioScreen> page = s.release();
  answerLater(page, u"رجوع"_s);
  test::await(page->checkOut());
  EXPECT_EQ(checkOuts, 0);
  ASSERT_TRUE(page);

  answerLater(page, u"تأكيد المغادرة"_s);
  test::await(page->checkOut());
  EXPECT_EQ(checkOuts, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 30000)) << "the page closes";

  // Settled to the cent: no question.
  const QString paid = folioStay();
  payment(paid, 399.996, u"2025-03-02T10:00:00Z"_s);
  auto t = open(paid);
  QPointer<GuestFolioScreen> second = t.release();
  test::await(second->checkOut());
  EXPECT_EQ(checkOuts, 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 30000));
}

TEST_F(GuestFolio, AClosedFolioOffersPrintingAndPaymentsOnlyWhileOwed) {
  const QString id = folioStay(u"checked_out"_s);
  auto s = open(id);
  EXPECT_TRUE(child<QWidget>(s.get(), u"closedNote"_s)->isVisibleTo(s.get()));
  EXPECT_FALSE(child<QPushButton>(s.get(), u"addCharge"_s)->isVisibleTo(s.get()));
  EXPECT_FALSE(child<QPushButton>(s.get(), u"addAdjustment"_s)->isVisibleTo(s.get()));
  EXPECT_FALSE(child<QPushButton>(s.get(), u"checkOut"_s)->isVisibleTo(s.get()));
  EXPECT_TRUE(child<QPushButton>(s.get(), u"addPayment"_s)->isVisibleTo(s.get()));
  EXPECT_TRUE(child<QPushButton>(s.get(), u"printInvoice"_s)->isVisibleTo(s.get()));
  payment(id, 399.996, u"2025-03-02T10:00:00Z"_s);
  test::await(s->reload());
  EXPECT_FALSE(child<QPushButton>(s.get(), u"addPayment"_s)->isVisibleTo(s.get()));
  EXPECT_EQ(tile(s.get(), u"المتبقي"_s), u"0.00 د.ل"_s);
}

TEST_F(GuestFolio, SavedInvoiceOpensAsAPdfAndAnUnnumberedStayAsksFirst) {
  const QString id = folioStay();
  auto s = open(id);
  test::TempFolder folder;
  HotelDocumentsPdfService::Hooks hooks;
  hooks.chooseFile = [&](const QString &, const QString &) {
    return std::optional<QString>(folder.file(u"inv.pdf"_s));
  };
  HotelDocumentsPdfService::setHooksForTests(hooks);
  test::await(s->printInvoice(HotelOut::save));
  EXPECT_EQ(toastOf(s.get()), u"حُفظ الملف: "_s + folder.file(u"inv.pdf"_s));
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(folder.file(u"inv.pdf"_s)), QPdfDocument::Error::None);
  EXPECT_TRUE(pdf.getAllText(0).text().contains(u"ZV-0012"_s));

  Row row = doc("hotel_stays", id);
  row.remove("contract_no");
  put("hotel_stays", row);
  test::await(s->reload());
  QFile::remove(folder.file(u"inv.pdf"_s));
  answerLater(s.get(), u"رجوع"_s);
  test::await(s->printContract(HotelOut::save));
  EXPECT_FALSE(QFile::exists(folder.file(u"inv.pdf"_s))) << "nothing printed";
  EXPECT_FALSE(s->printing());
}

TEST_F(GuestFolio, ThePageRegistryMakesTheFolioAndItsChargeForm) {
  registerFolioPages();
  const QString id = folioStay();
  PageContext ctx;
  ctx.providerId = kHotel;
  ctx.args = {{u"stayId"_s, id},         {u"roomNo"_s, u"101"_s}, {u"roomType"_s, u"مزدوجة"_s},
              {u"nightlyRate"_s, 150.0}, {u"ci"_s, true},         {u"pay"_s, true}};
  std::unique_ptr<QWidget> page(PageRegistry::global().make(u"folio"_s, ctx));
  auto *folio = qobject_cast<GuestFolioScreen *>(page.get());
  ASSERT_TRUE(folio);
  EXPECT_TRUE(QTest::qWaitFor([&] { return folio->loaded(); }, 30000));
  EXPECT_EQ(folio->params().stayId, id);
  EXPECT_TRUE(folio->params().canCheckOut && folio->params().canPay);
  EXPECT_FALSE(folio->params().canDiscount);
  EXPECT_DOUBLE_EQ(folio->params().nightlyRate, 150);

  QPointer<QWidget> form = PageRegistry::global().make(u"folio.charge"_s, ctx);
  auto *dialog = qobject_cast<FolioChargeDialog *>(form.data());
  ASSERT_TRUE(dialog);
  dialog->findChild<QLineEdit *>(u"chargeAmount"_s)->setText(u"abc"_s);
  test::await(dialog->submit());
  EXPECT_EQ(dialog->error(), GuestFolioScreen::kBadAmountMsg);
  dialog->findChild<QLineEdit *>(u"chargeAmount"_s)->setText(u"٣٠"_s); // Arabic digits
  test::await(dialog->submit());
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 30000));
  ASSERT_EQ(test::await(HotelSystemService::fetchCharges(id)).size(), 1);
}

// An open folio while the synchroniser pulls from a backend that holds what the replica held
// when the folio opened.
class PulledFolio : public GuestFolio {
protected:
  void SetUp() override {
    OfflineSync::instance(); // built before the client is reset, as on the desk's tests
    GuestFolio::SetUp();
    backend = new test::FakeBackend;
    backend->rpcHandler = [](const QString &, const QJsonObject &) { return QJsonValue(); };
    BackendClient::setInstance(backend);
    OfflineSync::resetForTests();
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    BackendClient::setInstance(nullptr);
    GuestFolio::TearDown();
  }

  bool pull() { return test::await(OfflineSync::instance().initialPull(kHotel)); }
  // The folio of a stay of 1872 with 518 paid, the backend holding what the replica holds.
  std::unique_ptr<GuestFolioScreen> openPulled() {
    stayId = stay(u"r101"_s, date(-1), date(2), u"in_house"_s, 1872);
    payment(stayId, 518, now());
    for (const TablePull::Rule &rule : TablePull::rules())
      for (const Row &r : LocalDb::all(rule.table))
        backend->tables[rule.table].append(r);
    EXPECT_TRUE(pull());
    return open(stayId);
  }
  // Changes the row with that id on the backend, as another desk's write would.
  void changeOnBackend(const QString &table, const QString &id, const Row &values) {
    for (QJsonObject &r : backend->tables[table])
      if (r.value("id").toString() == id) {
        for (auto it = values.begin(); it != values.end(); ++it)
          r.insert(it.key(), it.value());
        r.insert("updated_at", now());
      }
  }
  void addOnBackend(const QString &table, Row row) {
    row.insert("id", newId());
    row.insert("provider_id", kHotel);
    row.insert("stay_id", stayId);
    row.insert("created_at", now());
    row.insert("updated_at", now());
    backend->tables[table].append(row);
  }
  static QString date(int days) { return QDate::currentDate().addDays(days).toString(Qt::ISODate); }
  static QString now() { return iso(QDateTime::currentDateTimeUtc()); }
  static QString money(double units) { return Money::fromUnits(units).document(); }

  test::FakeBackend *backend = nullptr;
  QString stayId;
};

// A sync that changes the stay's total, adds a charge or a payment shows on the open folio at
// once; what the person typed and has not saved stays, a field left alone follows the backend.
TEST_F(PulledFolio, AnOpenFolioFollowsAPullThatChangesItsStayChargesOrPayments) {
  auto s = openPulled();
  ASSERT_TRUE(s->loaded());
  EXPECT_EQ(tile(s.get(), u"إجمالي الإقامة"_s), money(1872));
  EXPECT_EQ(tile(s.get(), u"المتبقي"_s), money(1354));
  child<QLineEdit>(s.get(), u"guestName"_s)->setText(u"سالم عمر خليل"_s);
  child<QLineEdit>(s.get(), u"payAmount"_s)->setText(u"40"_s);

  struct Step {
    const char *name;
    std::function<void()> onBackend;
    double total, extras, paid, due;
  };
  const QList<Step> steps = {
      {"the stay's total",
       [&] {
         changeOnBackend("hotel_stays", stayId, {{"total", 2100.0}, {"guest_phone", "0912345678"}});
       },
       2100, 0, 518, 1582},
      {"a charge",
       [&] {
         addOnBackend("hotel_folio_charges", {{"category", "laundry"}, {"amount", 60.0}});
       },
       2100, 60, 518, 1642},
      {"a payment",
       [&] {
         addOnBackend("hotel_payments", {{"method", "cash"}, {"amount", 142.0}});
       },
       2100, 60, 660, 1500},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    step.onBackend();
    ASSERT_TRUE(pull());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return tile(s.get(), u"المتبقي"_s) == money(step.due); }, 30000));
    EXPECT_EQ(tile(s.get(), u"إجمالي الإقامة"_s), money(step.total));
    EXPECT_EQ(tile(s.get(), u"تكاليف إضافية"_s), money(step.extras));
    EXPECT_EQ(tile(s.get(), u"المدفوع"_s), money(step.paid));
  }
  EXPECT_EQ(child<QLineEdit>(s.get(), u"guestName"_s)->text(), u"سالم عمر خليل"_s);
  EXPECT_EQ(child<QLineEdit>(s.get(), u"payAmount"_s)->text(), u"40"_s);
  EXPECT_EQ(child<QLineEdit>(s.get(), u"guestPhone"_s)->text(), u"0912345678"_s);
}

// The stay moved to another room while its folio is open, by a pull of another desk's stay edit
// or by this desk's own (stored, then the folio reads again): the folio names the room the stay
// holds now in its title, in the invoice and contract and the stay edit it opens, and in its
// check-out; a move to another type prices the nights as the desk would open the folio now.
TEST_F(PulledFolio, AnOpenFolioNamesTheRoomItsStayHoldsNow) {
  struct Case {
    const char *name;
    bool pulled;
    Row move; // as the stay edit writes a room change
    QString title, label;
    double rate;
  } cases[] = {
      {"pulled, another type",
       true,
       {{"room_id", "r201"}, {"room_type_id", "t-single"}, {"total", 1500.0}},
       u"كشف حساب · غرفة 201"_s,
       u"مفردة · 201"_s,
       500},
      {"this desk's edit, the same type",
       false,
       {{"room_id", "r102"}, {"room_type_id", "t-double"}},
       u"كشف حساب · غرفة 102"_s,
       u"مزدوجة · 102"_s,
       500.0 / 3},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    backend->tables.clear(); // the backend holds what the replica holds, once
    auto s = openPulled();
    auto *title = child<QLabel>(s.get(), u"folioTitle"_s);
    ASSERT_EQ(title->text(), u"كشف حساب · غرفة 101"_s);
    if (k.pulled) {
      changeOnBackend("hotel_stays", stayId, k.move);
      ASSERT_TRUE(pull());
      EXPECT_TRUE(QTest::qWaitFor([&] { return title->text() == k.title; }, 30000));
    } else {
      test::await(HotelSystemService::updateStay(stayId, k.move));
      test::await(s->reload());
      EXPECT_EQ(title->text(), k.title);
    }
    EXPECT_EQ(s->roomLabel(), k.label) << "the invoice, the contract and the stay edit";
    EXPECT_DOUBLE_EQ(s->params().nightlyRate, k.rate);

    // The printed contract names it too.
    test::TempFolder folder;
    HotelDocumentsPdfService::Hooks hooks;
    hooks.chooseFile = [&](const QString &, const QString &) {
      return std::optional<QString>(folder.file(u"contract.pdf"_s));
    };
    HotelDocumentsPdfService::setHooksForTests(hooks);
    answerLater(s.get(), u"متابعة الطباعة"_s); // the stay has no number yet
    test::await(s->printContract(HotelOut::save));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(folder.file(u"contract.pdf"_s)), QPdfDocument::Error::None);
    const QString printed = pdf.getAllText(0).text();
    EXPECT_TRUE(printed.contains(k.title.right(3))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(u"101"_s)) << printed.toStdString();
    pdf.close();

    QPointer<GuestFolioScreen> page = s.release();
    answerLater(page, u"تأكيد المغادرة"_s);
    test::await(page->checkOut());
    EXPECT_EQ(checkedOutOf, k.title.right(3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 30000));
  }
}

// A pull that writes only tables the folio does not read reads nothing again.
TEST_F(PulledFolio, APullOfOtherTablesLeavesTheOpenFolioAlone) {
  auto s = openPulled();
  int reads = 0;
  QObject::connect(s.get(), &GuestFolioScreen::loadFinished, [&] { ++reads; });
  changeOnBackend("hotel_rooms", u"r102"_s, {{"status", "maintenance"}});
  ASSERT_TRUE(pull());
  drainQueries();
  EXPECT_EQ(doc("hotel_rooms", u"r102"_s).value("status").toString(), u"maintenance"_s);
  EXPECT_EQ(reads, 0);

  // The stay's own change after it is read again (so the count above could see one).
  changeOnBackend("hotel_stays", stayId, {{"total", 2100.0}});
  ASSERT_TRUE(pull());
  EXPECT_TRUE(QTest::qWaitFor([&] { return reads == 1; }, 30000));
  EXPECT_EQ(tile(s.get(), u"إجمالي الإقامة"_s), money(2100));
}

} // namespace
} // namespace desk

namespace desk {
namespace {

// VEL_SHOTS names a folder: the folio of a busy stay is grabbed there.
TEST_F(GuestFolio, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  const QString id = folioStay();
  charge(id, 45, u"2025-03-01T20:00:00Z"_s);
  charge(id, 18.5, u"2025-03-02T08:00:00Z"_s);
  payment(id, 150, u"2025-03-02T10:00:00Z"_s);
  adjustment(id, u"discount"_s, 25);
  put("hotel_stay_guests", {{"id", newId()},
                            {"provider_id", kHotel},
                            {"stay_id", id},
                            {"full_name", "سالم أحمد علي"},
                            {"doc_number", "P998877"},
                            {"position", 1}});
  extension(id, u"2025-03-02T09:30:00Z"_s);
  // A second payment and a second night that the backend refused: listed, not counted.
  payment(id, 80, u"2025-03-02T11:00:00Z"_s);
  extension(id, u"2025-03-02T11:30:00Z"_s);
  for (const char *table : {"hotel_payments", "hotel_stay_changes"}) {
    qint64 seq = 0;
    const Row row = hotelRows(table).constLast();
    LocalDb::tx([&] { seq = LocalDb::enqueue(table, "insert", row, {}); });
    for (const OutboxEntry &e : LocalDb::outbox())
      if (e.seq == seq) LocalDb::moveToConflict(e, u"42501"_s, u"denied"_s);
  }
  auto s = open(id);
  s->resize(1100, 1900);
  QTest::qWait(50);
  QDir().mkpath(folder);
  s->grab().save(folder + u"/folio.png"_s);
  auto closed = open(folioStay(u"checked_out"_s), false);
  closed->resize(1100, 1100);
  QTest::qWait(50);
  closed->grab().save(folder + u"/folio_closed.png"_s);
}

} // namespace
} // namespace desk
