/*
 * Checks the payment methods: which day-close key each one counts under, the order and number of
 * their labels, and the picker that offers them. The picker reports a tap through its callback and
 * leaves the choice to its owner, who hands it back with setSelected.
 */
#include "features/hotel_common/payment_methods.h"

#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(PaymentMethods, DayCloseKeyGroupsMethodsIntoDrawerKeys) {
  const std::pair<const char *, const char *> cases[] = {
      {"cash", "cash"},           {"wallet", "wallet"}, {"company_transfer", "company_transfer"},
      {"card", "card"},           {"pos", "card"},      {"card_online", "card"},
      {"bank", "other"},          {"cheque", "other"},  {"sadad", "other"},
      {"agency_credit", "other"}, {"edfali", "other"},  {"", "other"},
      {"CASH", "other"},          {"unknown", "other"},
  };
  // The comparison is exact, so "CASH" falls to other, as do the empty text and unknown methods.
  // Only pos and card_online are folded into card.
  for (const auto &[method, key] : cases) {
    SCOPED_TRACE(method);
    EXPECT_EQ(dayCloseKeyOf(method), key) << method;
  }
}

TEST(PaymentMethods, LabelsCoverEveryMethodAndTheOldDrawerKeys) {
  const PayLabels &labels = kAllPayLabels();
  EXPECT_EQ(labels.size(), 21);
  EXPECT_EQ(labels.keys().first(), "card");
  EXPECT_EQ(labels.keys().at(1), "wallet");
  EXPECT_EQ(labels.keys().last(), "gpay");
  EXPECT_EQ(labels.value("card"), "بطاقة مصرفية");
  EXPECT_EQ(labels.value("pos"), "بطاقة مصرفية (POS)");
  EXPECT_FALSE(labels.contains("other"));
  // Together 6 and 13 match the nineteen rows the picker shows below; the label list has two more.
  EXPECT_EQ(kBasePayMethods().size(), 6);
  EXPECT_EQ(kEPayMethods().size(), 13);
}

TEST(PaymentMethods, PickerShowsNineteenRowsAndReportsTheTappedKey) {
  QString tapped;
  HotelPayPicker picker(std::nullopt, [&](const QString &k) { tapped = k; });
  picker.resize(400, 1200);
  picker.show();
  const auto radios = picker.findChildren<QRadioButton *>();
  ASSERT_EQ(radios.size(), 19);
  for (auto *r : radios)
    EXPECT_FALSE(r->isChecked());

  auto *row = picker.findChild<QWidget *>("payRow_bank");
  ASSERT_TRUE(row);
  // The click goes to the row widget itself, so a tap beside the radio button has to count.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(tapped, "bank");
  // The picker keeps no selection of its own until the owner passes it back.
  EXPECT_FALSE(picker.selected().has_value());

  picker.setSelected(QString("gpay"));
  // setSelected replaces the rows, and the old ones wait for deferred deletion. No event loop runs
  // here, so they must be flushed by hand or both sets would be counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto after = picker.findChildren<QRadioButton *>();
  ASSERT_EQ(after.size(), 19);
  // gpay is the last of the nineteen rows, index 18, and must be the only one checked.
  for (int i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i]->isChecked(), i == 18);
  EXPECT_TRUE(picker.findChild<QWidget *>("payRow_gpay")->property("selectedRow").toBool());
}

TEST(PaymentMethods, PickerRebuiltFromInsideItsOwnCallback) {
  // The callback reaches the picker through this pointer, which must be set before the first
  // click.
  HotelPayPicker *self = nullptr;
  HotelPayPicker picker(std::nullopt, [&](const QString &k) { self->setSelected(k); });
  self = &picker;
  picker.resize(400, 1200);
  picker.show();
  // The clicked row is replaced while its own mouse event is still being handled, so it must
  // outlive the callback; the flush afterwards removes it.
  QTest::mouseClick(picker.findChild<QWidget *>("payRow_cash"), Qt::LeftButton, {}, QPoint(5, 5));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(picker.selected(), QString("cash"));
  EXPECT_EQ(picker.findChildren<QRadioButton *>().size(), 19);
}
