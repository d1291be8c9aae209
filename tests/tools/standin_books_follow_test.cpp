// The books screen open on this desk (desk A) follows its replica: a reversal the backend refused
// because the other desk (desk B) reversed the entry first leaves the open journal once the sync
// that refused it ends, and a reversal this desk makes online shows in it as soon as it is made.
#include "two_desks_fixture.h"

#include "core/ui/hs_snack_bar.h"
#include "demo_hotel.h"
#include "features/accounting/hotel_accounting_service.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/accounting/screens/journal_section.h"
#include "features/hotel_common/money.h"
#include "offline/offline_sync.h"
#include "support/qstring_print.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"7d2e4b61-93a0-4c5f-8e17-2b6a9c0d4f38"_s;
constexpr int kWaitMs = 30000;

class BooksFollowTest : public test::TwoDesksFixture {
protected:
  void SetUp() override {
    TwoDesksFixture::SetUp();
    standIn->putRows(u"providers"_s, {QJsonObject{{"id", kPid}, {"account_id", ownerId}}});
    standIn->putRows(
        u"hotel_system_settings"_s,
        {QJsonObject{{"provider_id", kPid}, {"enabled", true}, {"day_start_hour", 6}}});
    openDesks(kPid);
    // The books enabled two days ago, with one posted entry, both in desk A's replica.
    const QDate today = standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6);
    test::await(HotelAccountingService::enable(kPid, today.addDays(-2)));
    sync();
    const AcctBundle books = test::await(HotelAccountingService::fetch(kPid));
    ASSERT_NE(books.byCode("1010"), nullptr);
    ASSERT_NE(books.byCode("4080"), nullptr);
    test::await(
        HotelAccountingService::createEntry(kPid, today, u"إيجار قاعة"_s,
                                            {HLine{books.byCode("1010")->id, 250000, 0, {}},
                                             HLine{books.byCode("4080")->id, 0, 250000, {}}},
                                            true));
    sync();
    for (const HEntry &e : test::await(HotelAccountingService::fetch(kPid)).entries)
      if (e.description == u"إيجار قاعة"_s) original = e;
    ASSERT_EQ(original.status, "posted");
    ASSERT_TRUE(original.entryNo.has_value());

    screen = std::make_unique<HotelAccountingScreen>(kPid, true, true, 1);
    screen->resize(1100, 900);
    screen->show();
    idle();
    ASSERT_EQ(row(original.id), "إيجار قاعة | مرحّل");
  }
  void TearDown() override {
    screen.reset();
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HotelAccountingService::resetForTests();
    TwoDesksFixture::TearDown();
  }

  static void sync() {
    test::await(OfflineSync::instance().syncNow());
    ASSERT_EQ(LocalDb::outboxCount(), 0);
  }
  // Waits until the screen has loaded and no action or read of it runs.
  void idle() const {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading() && !screen->busy(); }, kWaitMs));
    QCoreApplication::processEvents();
  }
  JournalTable *table() const { return screen->findChild<JournalTable *>("journalTable"); }
  // The journal's entries as the list shows them: "description | status", newest first.
  QStringList rows() const {
    QStringList out;
    if (!table()) return out;
    const JournalModel *m = table()->journal();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->kind(r) == JournalModel::Kind::Entry)
        out << m->index(r, JournalModel::Description).data().toString() + " | " +
                   m->index(r, JournalModel::Status).data().toString();
    return out;
  }
  // The listed row of that entry, or "" when it is not listed.
  QString row(const QString &id) const {
    if (!table()) return {};
    const JournalModel *m = table()->journal();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->kind(r) == JournalModel::Kind::Entry && m->entry(r).id == id)
        return m->index(r, JournalModel::Description).data().toString() + " | " +
               m->index(r, JournalModel::Status).data().toString();
    return {};
  }
  // The open entry's action strip, its lines opened first when they are not.
  QWidget *actionsOf(const QString &id) {
    if (!screen->journal().expanded.contains(id)) {
      const JournalModel *m = table()->journal();
      for (int r = 0; r < m->rowCount(); ++r)
        if (m->kind(r) == JournalModel::Kind::Entry && m->entry(r).id == id) table()->toggle(r);
      QCoreApplication::processEvents();
    }
    for (QWidget *w : table()->findChildren<QWidget *>("entryActions"))
      if (w->isVisibleTo(table())) return w;
    return nullptr;
  }
  // Reverses the original on the open screen as a person does: its button, a reason, "عكس".
  void reverseOnScreen(const QString &reason) {
    QWidget *actions = actionsOf(original.id);
    ASSERT_NE(actions, nullptr);
    auto *button = actions->findChild<QPushButton *>("reverseEntry");
    ASSERT_NE(button, nullptr);
    button->click();
    ReverseDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = screen->findChild<ReverseDialog *>()) != nullptr; }, kWaitMs));
    dialog->findChild<QLineEdit *>("reason")->setText(reason);
    dialog->findChild<QPushButton *>("confirm")->click();
    // Its message shows once it is written and the books read again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          HsSnackBar *bar = hs::currentSnackBar(screen.get());
          return bar && bar->text() == u"تم إنشاء القيد العكسي"_s;
        },
        kWaitMs));
    idle();
  }
  QString mirrorOf(const QString &reason) const {
    return u"عكس القيد #%1 — %2"_s.arg(*original.entryNo).arg(reason);
  }

  HEntry original;
  std::unique_ptr<HotelAccountingScreen> screen;
};

} // namespace

TEST_F(BooksFollowTest, ARefusedReversalLeavesTheOpenJournalAfterTheSyncThatRefusedIt) {
  // Desk A, away from the backend, reverses the entry on its open journal.
  OfflineClient::setOnline([] { return false; });
  reverseOnScreen(u"من هذا المكتب"_s);
  OfflineClient::setOnline([] { return true; });
  ASSERT_EQ(rows().first(), mirrorOf(u"من هذا المكتب"_s) + " | مرحّل");
  ASSERT_EQ(row(original.id), "إيجار قاعة | معكوس");

  // Desk B reverses it first; desk A's sync is refused and brings desk B's reversal.
  test::run(deskB->rpc("hotel_reverse_entry",
                       QJsonObject{{"p_entry", original.id}, {"p_reason", "من المكتب الآخر"}}));
  test::await(OfflineSync::instance().syncNow());
  ASSERT_EQ(LocalDb::outboxCount(), 0);
  ASSERT_GT(LocalDb::conflictCount(), 0);

  // The open journal shows the books as the backend keeps them, without leaving the screen.
  const QStringList expected{mirrorOf(u"من المكتب الآخر"_s) + " | مرحّل", "إيجار قاعة | معكوس"};
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !screen->busy() && rows().mid(0, 2) == expected; }, kWaitMs))
      << rows().join(u"\n"_s).toStdString();
  EXPECT_FALSE(rows().contains(mirrorOf(u"من هذا المكتب"_s) + " | مرحّل"));
  EXPECT_EQ(screen->section(), 1);
  EXPECT_TRUE(screen->journal().expanded.contains(original.id)); // its lines still open
}

TEST_F(BooksFollowTest, AReversalMadeOnlineShowsInTheOpenJournalAtOnce) {
  reverseOnScreen(u"قيد مكرر"_s);
  // Nothing synced since: the list shows what the procedure wrote on the backend.
  ASSERT_EQ(rows().mid(0, 2),
            (QStringList{mirrorOf(u"قيد مكرر"_s) + " | مرحّل", "إيجار قاعة | معكوس"}))
      << rows().join(u"\n"_s).toStdString();
  // The mirror came with its lines.
  EXPECT_EQ(table()->journal()->index(0, JournalModel::Amount).data().toString(),
            Money(250000).screen());
  QWidget *actions = actionsOf(original.id);
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->findChild<QPushButton *>("reverseEntry"), nullptr);
}

// What the entry procedures write on the backend is in the replica when the write ends, lines
// included, with nothing queued and no sync.
TEST_F(BooksFollowTest, EntriesWrittenOnlineAreInTheReplicaWhenTheWriteEnds) {
  const QDate today = standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6);
  AcctBundle books = test::await(HotelAccountingService::fetch(kPid));
  test::await(HotelAccountingService::createEntry(kPid, today, u"مسودة صيانة"_s,
                                                  {HLine{books.byCode("5099")->id, 40000, 0, {}},
                                                   HLine{books.byCode("1010")->id, 0, 40000, {}}},
                                                  false));
  const auto draft = [&]() -> HEntry {
    books = test::await(HotelAccountingService::fetch(kPid));
    for (const HEntry &e : books.entries)
      if (e.description == u"مسودة صيانة"_s) return e;
    return {};
  };
  EXPECT_EQ(draft().status, "draft");
  EXPECT_EQ(draft().lines.size(), 2);
  EXPECT_EQ(draft().total(), 40000);

  test::await(HotelAccountingService::postEntry(draft().id));
  EXPECT_EQ(draft().status, "posted");
  EXPECT_TRUE(draft().entryNo.has_value());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
}
