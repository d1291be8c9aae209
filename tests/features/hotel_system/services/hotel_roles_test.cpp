/*
 * Checks the permission keys, the presets of each role and the role labels against lists written
 * out by hand. The first test fixes the keys and their order; the preset test then walks
 * hotelAccessKeys(), so a key dropped there is caught by the first test and not by the second. No
 * state is shared, so the tests can run in any order.
 */
#include "features/hotel_system/services/hotel_roles_service.h"

#include <gtest/gtest.h>

namespace {

TEST(HotelPerms, ListsTheNineteenKeysInOrder) {
  QStringList keys;
  for (const HotelPerm &p : kHotelPerms)
    keys << p.key;
  EXPECT_EQ(keys, QStringList({"res", "ci", "folio", "pay", "disc", "close", "rep", "acct",
                               "agency", "tre", "trer", "out", "outr", "shf", "att", "rooms", "wo",
                               "set", "pay_staff"}));
  // The two extra keys must come after the nineteen, in this order.
  EXPECT_EQ(hotelAccessKeys(), keys + QStringList({"audit", "myatt"}));
}

TEST(HotelPerms, PresetsPerRole) {
  const std::pair<const char *, QStringList> presets[] = {
      {"reception", {"res", "ci", "folio", "pay", "rooms", "wo", "trer"}},
      {"accountant",
       {"folio", "pay", "disc", "close", "rep", "agency", "acct", "tre", "trer", "outr", "shf"}},
      {"housekeeping", {"rooms", "wo"}},
      {"maintenance", {"wo"}},
      {"outlet", {"myatt"}},
      {"cashier", {}},
      {"", {}},
  };
  // Each role meets each key, so a grant too many fails just as a missing one does.
  for (const auto &[role, granted] : presets)
    for (const QString &key : hotelAccessKeys())
      EXPECT_EQ(hotelDefaultPerm(role, key), granted.contains(key))
          << role << " " << key.toStdString();
  // A manager is granted even "anything", which is not a key.
  for (const QString &key : hotelAccessKeys() + QStringList{"anything"})
    EXPECT_TRUE(hotelDefaultPerm("manager", key)) << key.toStdString();
}

TEST(HotelAccess, AbsentKeysAreNeverGranted) {
  HotelAccess a;
  a.perms.insert("res", true);
  a.perms.insert("pay", false);
  EXPECT_TRUE(a.can("res"));
  EXPECT_FALSE(a.can("pay"));
  EXPECT_FALSE(a.can("rse"));
  EXPECT_FALSE(HotelAccess{}.can("res"));
}

TEST(HotelRoles, LabelsFallBackToStaff) {
  EXPECT_EQ(hotelRoleLabel(QString("outlet")), "موظف نقطة خدمة");
  EXPECT_EQ(hotelRoleLabel(QString("cashier")), "موظف");
  EXPECT_EQ(hotelRoleLabel(std::nullopt), "موظف");
  EXPECT_EQ(kRoleLabels.size(), kHotelRoles.size());
}

} // namespace
