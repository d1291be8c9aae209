/*
 * Checks what hotel staff may do: the list of permission keys, the preset each role starts with,
 * the role labels, and the access record fetched for the signed-in user. The presets are a pure
 * function of role and key. fetchMyAccess instead reads entries stored under the user's id in
 * LocalDb's metadata, so the fixture writes those first and signs a user in before each fetch.
 */
#include "test_support.h"

#include "features/hotel_common/hotel_roles_service.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "support/builders.h"

#include <gtest/gtest.h>

namespace {

TEST(HotelPerms, ListsTheNineteenKeysInOrder) {
  QStringList keys;
  for (const HotelPerm &p : kHotelPerms)
    keys << p.key;
  EXPECT_EQ(keys, QStringList({"res", "ci", "folio", "pay", "disc", "close", "rep", "acct",
                               "agency", "tre", "trer", "out", "outr", "shf", "att", "rooms", "wo",
                               "set", "pay_staff"}));
  // The access keys are the nineteen permissions followed by two extra ones, in that order.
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
  // Tries every access key for each role, so a permission granted beyond the preset fails as
  // surely as a missing one. An unknown or empty role gets nothing.
  for (const auto &[role, granted] : presets) {
    SCOPED_TRACE(role);
    for (const QString &key : hotelAccessKeys())
      EXPECT_EQ(hotelDefaultPerm(role, key), granted.contains(key))
          << role << " " << key.toStdString();
  }
  // A manager is granted by role alone: even a key outside the list passes.
  for (const QString &key : hotelAccessKeys() + QStringList{"anything"}) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_TRUE(hotelDefaultPerm("manager", key)) << key.toStdString();
  }
}

TEST(HotelAccess, AbsentKeysAreNeverGranted) {
  HotelAccess a;
  a.perms.insert("res", true);
  a.perms.insert("pay", false);
  EXPECT_TRUE(a.can("res"));
  EXPECT_FALSE(a.can("pay"));
  // A misspelt key is simply absent, and absent reads as refused.
  EXPECT_FALSE(a.can("rse"));
  EXPECT_FALSE(HotelAccess{}.can("res"));
}

TEST(HotelRoles, LabelsFallBackToStaff) {
  EXPECT_EQ(hotelRoleLabel(QString("outlet")), "موظف نقطة خدمة");
  EXPECT_EQ(hotelRoleLabel(QString("cashier")), "موظف");
  EXPECT_EQ(hotelRoleLabel(std::nullopt), "موظف");
  // Catches a role added without a label, or a label without its role.
  EXPECT_EQ(kRoleLabels.size(), kHotelRoles.size());
}

} // namespace

namespace {

class FetchMyAccess : public ::testing::Test {
protected:
  void SetUp() override {
    DesktopAuth::resetForTests();
    // Receptionist u1 with the reception preset plus "audit"; owner u2 with everything.
    LocalDb::setMeta("u1:role", "reception");
    LocalDb::setMeta("u1:owner", "0");
    // An empty stored role comes back as no role at all, as the owner's check below expects.
    LocalDb::setMeta("u2:role", "");
    LocalDb::setMeta("u2:owner", "1");
    for (const QString &key : hotelAccessKeys()) {
      LocalDb::setMeta("u1:perm:" + key,
                       hotelDefaultPerm("reception", key) || key == "audit" ? "1" : "0");
      LocalDb::setMeta("u2:perm:" + key, "1");
    }
  }
  void TearDown() override {
    DesktopAuth::resetForTests();
    OfflineClient::resetForTests();
  }
  // Signs the user in first, because fetchMyAccess takes no user id. The user is built with hotel
  // h1 whatever hotel is asked about.
  HotelAccess fetchAs(const QString &uid, const QString &pid = "h1") {
    DesktopAuth::setCurrentUser(test::localUser(uid, "h1"));
    return test::await(HotelRolesService::fetchMyAccess(pid));
  }

  test::FreshDb db;
};

TEST_F(FetchMyAccess, AnswersFromTheSignedInUsersCacheOnly) {
  // Asks about a hotel other than the user's own and still gets u1's entries: the hotel id does
  // not select the answer.
  const HotelAccess reception = fetchAs("u1", "another-hotel");
  EXPECT_EQ(reception.role, "reception");
  EXPECT_FALSE(reception.isOwner);
  EXPECT_EQ(reception.perms.size(), hotelAccessKeys().size());
  for (const QString &key : hotelAccessKeys()) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(reception.can(key), hotelDefaultPerm("reception", key) || key == "audit")
        << key.toStdString();
  }

  const HotelAccess owner = fetchAs("u2");
  EXPECT_EQ(owner.role, std::nullopt);
  EXPECT_TRUE(owner.isOwner);
  EXPECT_TRUE(owner.can("set"));

  // Nothing is stored for u3, so the result has no role, no ownership and no granted key.
  const HotelAccess unknown = fetchAs("u3");
  EXPECT_EQ(unknown.role, std::nullopt);
  EXPECT_FALSE(unknown.isOwner);
  for (const QString &key : hotelAccessKeys()) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_FALSE(unknown.can(key));
  }
}

} // namespace
