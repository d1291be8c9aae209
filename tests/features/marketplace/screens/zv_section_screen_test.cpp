// The listing pages and the contract page: the policy and discounts are not
// saved while the stored ones could not be read, and a contract submission
// that is retried sends only the documents not yet recorded.
#include "features/marketplace/screens/hotel_platform_contract_screen.h"
#include "features/marketplace/screens/hotel_zv_section_screen.h"

#include "core/ui/date_pick.h"
#include "core/ui/hs_snack_bar.h"
#include "features/hotel_common/business_clock.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/backend_error.h"
#include "support/fake_backend.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/time_zone.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"h1"_s;

// The smallest listing these tests need: one approved property with a single type, t1, whose name
// is also looked for in the discount message.
QJsonObject listing() {
  return QJsonObject{{"provider", QJsonObject{{"name", "فندق النخيل"}, {"status", "active"}}},
                     {"property", QJsonObject{{"approval", "approved"}, {"stars", 4}, {"lat", 32.9}, {"lng", 13.2}}},
                     {"visible", true},
                     {"types", QJsonArray{QJsonObject{{"id", "t1"}, {"name", "مزدوجة"}, {"price", 150}, {"total", 2}}}}};
}

QPushButton *button(QWidget *in, const QString &name) {
  // A page that rebuilds itself may leave replaced widgets waiting for deletion under the same
  // object name. Clearing them first keeps findChild() from returning an old button.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return in->findChild<QPushButton *>(name);
}

TEST(ZvSection, PolicyAndDiscountSavesWaitForTheStoredOnes) {
  test::ScriptedRpc rpc;
  rpc.reply("hotel_zv_get", listing());
  rpc.refuse("hotel_zv_extra", "لا يمكن القراءة الآن");
  rpc.reply("hotel_zv_set_cancellation", QJsonValue());
  rpc.reply("hotel_zv_set_discounts", QJsonValue());
  // Both sections depend on the same refused read, so each is opened in turn and has to show the
  // failure and keep its save button disabled.
  for (const QString section : {u"pol"_s, u"disc"_s}) {
    HotelZvSectionScreen s({kPid, nullptr, true, {}, section});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.loading(); }, 30000));
    EXPECT_TRUE(s.extraFailed()) << section.toStdString();
    EXPECT_NE(s.findChild<QWidget *>(u"extraFailed"_s), nullptr);
    QPushButton *save = button(&s, section == u"pol"_s ? u"savePolicy"_s : u"saveDiscounts"_s);
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    // Even asked directly, nothing is sent: the defaults would replace the stored values.
    s.savePolicy();
    s.saveDiscounts();
    // Gives a call sent by mistake time to reach rpc before the counts are checked.
    QTest::qWait(20);
  }
  EXPECT_EQ(rpc.count("hotel_zv_set_cancellation"), 0);
  EXPECT_EQ(rpc.count("hotel_zv_set_discounts"), 0);

  // Once they load, the page shows them and saves.
  rpc.reply("hotel_zv_extra",
            QJsonObject{{"policy", "free_before_days"},
                        {"days", 3},
                        {"types", QJsonArray{QJsonObject{{"id", "t1"}, {"discount", "12.5"}, {"ends", "2099-01-31"}}}}});
  // A new screen is built because the read happens on loading. The policy page is used for both
  // checks: the discounts arrive in the same reply and are kept as text, "12.5".
  HotelZvSectionScreen s({kPid, nullptr, true, {}, u"pol"_s});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.loading(); }, 30000));
  EXPECT_FALSE(s.extraFailed());
  EXPECT_EQ(s.policy(), u"free_before_days"_s);
  EXPECT_EQ(s.discountTexts().value(u"t1"_s), u"12.5"_s);
  ASSERT_TRUE(button(&s, u"savePolicy"_s)->isEnabled());
  button(&s, u"savePolicy"_s)->click();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return rpc.count("hotel_zv_set_cancellation") == 1 && !s.busy(); }, 30000));
  // The stored 3 goes back unchanged, which shows that the save used the loaded value and not a
  // default.
  EXPECT_EQ(rpc.last("hotel_zv_set_cancellation").value("p_days"), 3);
}

TEST(ZvSection, DiscountsReadArabicDigitsAndRefuseTheUnreadable) {
  test::ScriptedRpc rpc;
  rpc.reply("hotel_zv_get", listing());
  rpc.reply("hotel_zv_extra", QJsonObject{{"policy", "no_refund"}});
  rpc.reply("hotel_zv_set_discounts", QJsonValue());
  HotelZvSectionScreen s({kPid, nullptr, true, {}, u"disc"_s});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.loading(); }, 30000));
  // A word is not a number, so the save stops before any call and the message names the type
  // concerned.
  s.setDiscount(u"t1"_s, u"خمسة"_s);
  s.saveDiscounts();
  ASSERT_NE(hs::currentSnackBar(&s), nullptr);
  EXPECT_TRUE(hs::currentSnackBar(&s)->text().contains(u"«مزدوجة»"_s));
  EXPECT_EQ(rpc.count("hotel_zv_set_discounts"), 0);
  // Arabic-Indic digits for 15 must be sent as the number 15. The same screen is used, so the
  // refused text must not block a later save.
  s.setDiscount(u"t1"_s, u"١٥"_s);
  // An offer without a start date is allowed; it is sent as an explicit null in p_starts.
  s.setOffer(std::nullopt, QDate::currentDate().addDays(5));
  s.saveDiscounts();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.count("hotel_zv_set_discounts") == 1 && !s.busy(); },
                              30000));
  const QJsonObject sent = rpc.last("hotel_zv_set_discounts");
  EXPECT_EQ(sent.value("p_items").toArray().first().toObject().value("percent").toDouble(), 15);
  EXPECT_TRUE(sent.value("p_starts").isNull());
}

// At 04:00 on the hotel's clock (02:00 UTC, the device at UTC+9 on the 10th) the hotel's day is
// still the 9th: the availability is read and shown from it, and an offer may start on it.
TEST(ZvSection, AvailabilityAndOffersStartOnTheHotelsDay) {
  // In a POSIX zone string the sign is reversed: "XST-9" is nine hours ahead of UTC, so the device
  // reads 11:00 on the 10th.
  const test::TimeZone device("XST-9");
  // The business day begins at 06:00, so 04:00 on the 10th still belongs to the 9th. Both the
  // device's date and the plain calendar date would give the 10th, so only the business day
  // passes.
  BusinessClock::setDayStartHour(6);
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2025, 6, 10), QTime(2, 0), Qt::UTC); });
  // The guard puts the real clock back even when an ASSERT leaves the test early; otherwise later
  // tests would run at the fixed time.
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  const QDate day(2025, 6, 9);
  test::ScriptedRpc rpc;
  rpc.reply("hotel_zv_get", listing());
  rpc.reply("hotel_zv_extra", QJsonObject{{"policy", "no_refund"}});
  rpc.reply("hotel_zv_availability",
            QJsonArray{QJsonObject{
                {"id", "t1"}, {"name", "مزدوجة"}, {"total", 2}, {"free", QJsonArray{2}}}});
  HotelZvSectionScreen rooms({kPid, nullptr, true, {}, u"rooms"_s});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rooms.loading(); }, 30000));
  rooms.setTab(u"c"_s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rooms.availLoaded(); }, 30000));
  // Checks the day asked of the server; the header check below covers the day drawn, which could
  // go wrong on its own.
  EXPECT_EQ(rpc.last("hotel_zv_availability").value("p_from"), QJsonValue("2025-06-09"));
  QStringList heads;
  // Labels of a replaced grid are cleared away first, so the headings collected belong to the
  // current one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QLabel *l : rooms.findChild<QWidget *>(u"availGrid"_s)->findChildren<QLabel *>())
    heads << l->text();
  EXPECT_TRUE(heads.contains(u"الاثنين\n9/6"_s)) << heads.join(u" | "_s).toStdString();

  HotelZvSectionScreen offers({kPid, nullptr, true, {}, u"disc"_s});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !offers.loading(); }, 30000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto *start = offers.findChild<DatePickButton *>(u"offerStart"_s);
  ASSERT_NE(start, nullptr);
  // Picking the 8th must end on the 9th: the button does not go below the hotel's day, yet it does
  // accept that day although the device is already on the 10th.
  start->pick(day.addDays(-1));
  EXPECT_EQ(start->date(), day);
}

// The contract's dates of stored times are the hotel's days (UTC+2) with the device in UTC; a
// date alone stays as it is.
TEST(ZvContract, DatesAreTheHotelsDays) {
  const test::TimeZone device("UTC");
  struct Case {
    const char *stored;
    QString day;
  };
  // 23:30 UTC on 30 November is 01:30 on 1 December at UTC+2, so the day moves on. The second case
  // has fractional seconds and a written offset, the third has no time to shift, and text that is
  // no date gives an empty string.
  for (const Case &c : {Case{"2026-11-30T23:30:00Z", u"2026-12-01"_s},
                        Case{"2026-12-01T10:00:00.123456+00:00", u"2026-12-01"_s},
                        Case{"2026-12-01", u"2026-12-01"_s}, Case{"soon", QString()}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(HotelPlatformContractScreen::day(QJsonValue(QString::fromLatin1(c.stored))), c.day);
  }
}

TEST(ZvContract, RetriedSubmissionSendsOnlyWhatIsMissing) {
  auto *backend = new test::FakeBackend;
  BackendClient::setInstance(backend);
  // An accepted contract with documents requested and none recorded, the state in which the page
  // offers the submission.
  backend->procedures["hotel_contract_get"] = [](const QJsonValue &) -> QJsonValue {
    return QJsonObject{{"exists", true},          {"status", "accepted"}, {"is_owner", true},
                       {"commission", 10},        {"commission_confirmed", true},
                       {"decided_at", "2026-11-01T10:00:00Z"}, {"docs_requested_at", "2026-12-01T10:00:00Z"},
                       {"docs", QJsonArray{}}};
  };
  int submits = 0;
  backend->procedures["submit_contract_docs"] = [&submits](const QJsonValue &) -> QJsonValue {
    ++submits;
    return QJsonValue();
  };
  int uploads = 0;
  // Runs for the requests the fake backend receives. The counter grows only for uploads, because
  // && stops at other tables. The second upload fails as a lost connection, and the third, made by
  // the retry, goes through.
  backend->before = [&uploads](const test::FakeBackend::Request &r) {
    if (r.table.startsWith(u"_upload:"_s) && ++uploads == 2) throw BackendNetworkError(u"انقطع"_s);
  };
  bool changed = false;
  {
    HotelPlatformContractScreen page(kPid, u"فندق النخيل"_s, [&changed] { changed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 30000));
    const QStringList labels = HotelPlatformContractService::required();
    // Only PDF, JPEG or PNG by their bytes.
    page.setPicked(labels[0], u"licence.pdf"_s, QByteArray("GIF89a....."));
    EXPECT_TRUE(page.progress().uploaded.isEmpty());
    page.setPicked(labels[0], u"licence.pdf"_s, QByteArray("%PDF-1.7 licence"));
    // ffd8ffe0 is how a JPEG file begins, so this one passes the check on content.
    page.setPicked(labels[1], u"id.jpeg"_s, QByteArray::fromHex("ffd8ffe0") + "id");
    button(&page, u"submitDocs"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.busy(); }, 30000));
    // The first document was uploaded and recorded before the second upload failed. It must stay
    // marked as recorded, and the final submission must not have been sent with one document
    // missing.
    EXPECT_EQ(page.progress().recorded, QSet<QString>{labels[0]});
    EXPECT_EQ(submits, 0);
    // The retry uses the same page, which still holds both picked files and the progress made. The
    // wait also covers loading(), since the page may read the contract again after submitting.
    button(&page, u"submitDocs"_s)->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return submits == 1 && !page.busy() && !page.loading(); }, 30000));
    EXPECT_TRUE(changed);
  }
  // Each document stored once and recorded once.
  EXPECT_EQ(backend->files.size(), 2);
  // Takes from the request log only the inserts into the documents table, in the order they were
  // made.
  const QList<QJsonObject> rows = [&] {
    QList<QJsonObject> out;
    for (const auto &r : backend->log)
      if (r.table == u"provider_verification_docs"_s && r.op == BackendQuery::Operation::Insert)
        out << r.values.toObject();
    return out;
  }();
  ASSERT_EQ(rows.size(), 2);
  // The path ends in the document's number and an extension: the second file was picked as id.jpeg
  // but is stored as .jpg.
  EXPECT_TRUE(rows[0].value("storage_path").toString().endsWith(u"_1.pdf"_s));
  EXPECT_TRUE(rows[1].value("storage_path").toString().endsWith(u"_2.jpg"_s));
  EXPECT_EQ(rows[1].value("doc_group"), u"contract"_s);
  // Done last, when the page is already destroyed and the files and log of backend have been read.
  BackendClient::setInstance(nullptr);
}

} // namespace
