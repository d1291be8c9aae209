/*
 * Checks that registerAccountPages() makes the profile page available in the global registry, and
 * that the registry builds it as a child of the given host.
 */
#include "support/fake_backend.h"

#include "core/page_registry.h"
#include "features/account/account_pages.h"
#include "features/account/hotel_owner_profile_screen.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(AccountPages, TheProfilePageIsBuiltFromTheContext) {
  BackendClient::setInstance(new test::FakeBackend); // owned by the client from here
  registerAccountPages();
  ASSERT_TRUE(PageRegistry::global().isBuilt("profile"));
  PageContext ctx;
  ctx.providerId = "h1";
  ctx.embedded = true;
  QWidget host;
  QWidget *page = PageRegistry::global().make("profile", ctx, &host);
  EXPECT_TRUE(qobject_cast<HotelOwnerProfileScreen *>(page));
  EXPECT_EQ(page->parent(), &host);
  // Lets events queued while the page was built run before the fake is dropped.
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  BackendClient::setInstance(nullptr);
}
