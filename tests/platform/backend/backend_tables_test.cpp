#include "standin_fixture.h"

#include "offline/fault_proxy.h"

using test::errorOf;
using test::idsOf;
using test::run;

namespace {

class TablesTest : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    // The hotels these rows name are the owner's: a hotel's rows are its people's only.
    standIn->putRows(QStringLiteral("providers"),
                     {QJsonObject{{"id", "p1"}, {"account_id", ownerId}},
                      QJsonObject{{"id", "p2"}, {"account_id", ownerId}}});
    // Tests use client straight away, so the session has to be there before the body runs; the one
    // test about missing sign-in signs out again.
    signInOwner();
  }
  // Gives a new query on each call, so filters added for one case do not carry over to the next.
  BackendQuery rooms() { return client->from(QStringLiteral("hotel_rooms")).select(); }
  // The rows are chosen for their edge cases: r4 has a null floor and instant and no "since" at
  // all, r2 has a comma inside its note, and r2's 11:00 at +02:00 is 09:00 UTC, earlier than r1's
  // 10:00 though its text sorts later.
  void putRooms() {
    standIn->putRows(QStringLiteral("hotel_rooms"),
                     {QJsonObject{{"id", "r1"},
                                  {"floor", 1},
                                  {"status", "available"},
                                  {"note", QJsonValue()},
                                  {"updated_at", "2026-01-01T10:00:00+00:00"},
                                  {"since", "2026-02-28"}},
                      QJsonObject{{"id", "r2"},
                                  {"floor", 2},
                                  {"status", "occupied"},
                                  {"note", "a, b"},
                                  {"updated_at", "2026-01-01T11:00:00.123456+02:00"},
                                  {"since", "2026-03-01"}},
                      QJsonObject{{"id", "r3"},
                                  {"floor", 3},
                                  {"status", "cleaning"},
                                  {"note", "x"},
                                  {"updated_at", "2026-01-02T00:00:00Z"},
                                  {"since", "2026-03-02"}},
                      QJsonObject{{"id", "r4"},
                                  {"floor", QJsonValue()},
                                  {"status", "available"},
                                  {"note", QJsonValue()},
                                  {"updated_at", QJsonValue()}}});
  }
};

TEST_F(TablesTest, EachFilterSelectsTheRowsTheServiceWould) {
  putRooms();
  struct Case {
    const char *name;
    // Changes the query in place; the loop then adds the order and runs it.
    std::function<void(BackendQuery &)> apply;
    QStringList ids;
  };
  // A null never satisfies a comparison, negated or not. For neq on floor 2, r2 is equal and r4 is
  // null, which leaves r1 and r3. For updated_at from 10:00 UTC, r1 is exactly on the bound and
  // stays, while r2 at 09:00 UTC drops out although its text reads 11:00.
  const QList<Case> cases{
      {"eq", [](BackendQuery &q) { q.eq("status", "available"); }, {"r1", "r4"}},
      {"neq skips nulls", [](BackendQuery &q) { q.neq("floor", 2); }, {"r1", "r3"}},
      {"gt", [](BackendQuery &q) { q.gt("floor", 1); }, {"r2", "r3"}},
      {"gte", [](BackendQuery &q) { q.gte("floor", 2); }, {"r2", "r3"}},
      {"lt", [](BackendQuery &q) { q.lt("floor", 2); }, {"r1"}},
      {"lte", [](BackendQuery &q) { q.lte("floor", 2); }, {"r1", "r2"}},
      {"in with a comma inside a value",
       [](BackendQuery &q) {
         // The value has to be quoted when the list is written out; otherwise "a, b" would split
         // into two values and r2 would be lost.
         q.inFilter("note", QJsonArray{"a, b", "x"});
       },
       {"r2", "r3"}},
      {"is null", [](BackendQuery &q) { q.isNull("note"); }, {"r1", "r4"}},
      {"not null", [](BackendQuery &q) { q.notNull("floor"); }, {"r1", "r2", "r3"}},
      {"not eq", [](BackendQuery &q) { q.not_("status", "eq", "available"); }, {"r2", "r3"}},
      {"not in",
       [](BackendQuery &q) {
         // r4 is missing from the result because its null floor is neither in the list nor outside
         // it.
         q.not_("floor", "in", QJsonArray{1, 2});
       },
       {"r3"}},
      {"instants compare across zones",
       [](BackendQuery &q) { q.gte("updated_at", "2026-01-01T10:00:00.000Z"); },
       {"r1", "r3"}},
      {"a later instant written with an offset",
       [](BackendQuery &q) { q.gt("updated_at", "2026-01-01T10:00:01Z"); },
       {"r3"}},
      {"a date bound on an instant column means its midnight",
       [](BackendQuery &q) { q.gt("updated_at", "2026-01-01"); },
       {"r1", "r2", "r3"}},
      {"a date column", [](BackendQuery &q) { q.gte("since", "2026-03-01"); }, {"r2", "r3"}},
      {"two filters",
       [](BackendQuery &q) { q.eq("status", "available").notNull("floor"); },
       {"r1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BackendQuery q = rooms();
    c.apply(q);
    // The fixed order by id lets the ids be compared as a list.
    EXPECT_EQ(idsOf(run(q.order("id").execute())), c.ids) << c.name;
  }
}

TEST_F(TablesTest, OrderWithNullsFirstOrLast) {
  putRooms();
  struct Case {
    bool ascending;
    // Empty leaves the placement of nulls to the default, which depends on the direction.
    std::optional<bool> nullsFirst;
    QStringList ids;
  };
  // The floors are 1, 2, 3 and null, so only the place of r4 shows how nulls were handled.
  const QList<Case> cases{
      {false, false, {"r3", "r2", "r1", "r4"}},
      {false, std::nullopt, {"r4", "r3", "r2", "r1"}}, // descending puts nulls first by default
      {true, std::nullopt, {"r1", "r2", "r3", "r4"}},
      {true, true, {"r4", "r1", "r2", "r3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.ascending ? "ascending" : "descending") << ", nulls first "
                 << (c.nullsFirst ? (*c.nullsFirst ? "yes" : "no") : "default"));
    EXPECT_EQ(idsOf(run(rooms().order("floor", c.ascending, c.nullsFirst).execute())), c.ids);
  }
  // An instant column orders by the instant, not by its text.
  EXPECT_EQ(idsOf(run(rooms().notNull("updated_at").order("updated_at", false, false).execute())),
            (QStringList{"r3", "r1", "r2"})); // r2 is 09:00 UTC
}

TEST_F(TablesTest, PagesOfAThousandRowsReachEveryRow) {
  // Pages of long rows are large replies, parsed apart from the window's thread.
  struct Case {
    const char *name;
    // Count of extra characters in each name. The letter used takes two bytes in UTF-8, so 200 of
    // them add about 400 kB to a page of 1000 rows.
    int noteLength;
  };
  const QList<Case> cases{{"short rows", 0}, {"long rows", 200}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QList<QJsonObject> rows;
    for (int i = 0; i < 2500; ++i) {
      // Padded to four digits so that text order matches number order: s0999 comes before s1000.
      const QString id = QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'));
      rows << QJsonObject{{"id", id},
                          {"provider_id", "p1"},
                          {"guest_name", id + QString(c.noteLength, QChar(0x0646))}};
    }
    // Both cases use the same ids and expect exactly 2500 rows, so the second call must not add to
    // the rows of the first.
    standIn->putRows(QStringLiteral("hotel_stays"), rows);
    // One read never brings more than a page.
    EXPECT_EQ(
        run(client->from(QStringLiteral("hotel_stays")).select(QStringLiteral("id")).execute())
            .toArray()
            .size(),
        1000);
    QList<QJsonObject> all;
    // Offsets 0, 1000 and 2000 bring 1000, 1000 and 500 rows, and the short third page ends the
    // loop. A total that divides evenly by 1000 would take one more, empty page.
    for (qint64 offset = 0;; offset += 1000) {
      // The order is what makes paging sound: without it, pages could repeat or skip rows. Both
      // ends of the range are included, hence offset + 999.
      const QJsonArray page = run(client->from(QStringLiteral("hotel_stays"))
                                      .select(QStringLiteral("id,guest_name"))
                                      .eq("provider_id", "p1")
                                      .order("id", false, false)
                                      .range(offset, offset + 999)
                                      .execute())
                                  .toArray();
      for (const QJsonValue &r : page)
        all << r.toObject();
      if (page.size() <= 999) break;
    }
    // Stops the test on a wrong count, before the loop below indexes past the end.
    ASSERT_EQ(all.size(), 2500);
    for (int i = 0; i < 2500; ++i) {
      // The pages came in descending order, so all[0] is matched with the last row put in, s2499.
      const QJsonObject &want = rows[2499 - i];
      ASSERT_EQ(all[i].value("id"), want.value("id")) << "row " << i;
      ASSERT_EQ(all[i].value("guest_name"), want.value("guest_name")) << "row " << i;
    }
  }
}

TEST_F(TablesTest, AGarbledReplyIsAFormatRefusalWhateverItsSize) {
  FaultProxy proxy(standIn->port());
  ASSERT_TRUE(proxy.start());
  HttpBackendOptions options;
  options.url = proxy.url();
  options.anonKey = standIn->options().anonKey;
  HttpBackendClient through(options);
  // Done before any rule is added, so the sign-in passes the proxy untouched and only the read of
  // hotel_stays is garbled.
  run(through.signInWithEmail(kOwnerEmail, kOwnerPassword));
  // The array is left open and grows to about 100 kB, so the two cuts below give a small and a
  // large broken reply.
  QByteArray rows = "[";
  for (int i = 0; i < 2000; ++i)
    rows += R"({"id":"s)" + QByteArray::number(i) + R"(","guest_name":"a guest of the hotel"},)";
  struct Case {
    const char *name;
    QByteArray body;
  };
  // Cut off in the middle of a row, as a reply whose connection broke.
  const QList<Case> cases{{"short", rows.left(40)}, {"long", rows.left(rows.size() - 10)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the rule of the previous case, so each read gets the body of its own case.
    proxy.clearRules();
    FaultProxy::Rule garbled;
    garbled.path = QStringLiteral("/rest/v1/hotel_stays");
    garbled.status = 200;
    garbled.body = c.body;
    proxy.addRule(garbled);
    const auto e =
        errorOf<BackendError>(through.from(QStringLiteral("hotel_stays")).select().execute());
    // The HTTP answer itself was a success and its body carries no error object, so the client
    // must supply this code after failing to parse the reply.
    EXPECT_EQ(e.code, QStringLiteral("PGRST102"));
    EXPECT_EQ(e.httpStatus, 200);
  }
}

TEST_F(TablesTest, ColumnListsAndEmbeddedResources) {
  standIn->seed(QJsonObject{
      {"relations", QJsonObject{{"bookings", QJsonObject{{"profiles", "customer_id"}}}}}});
  // The "x" column is never asked for; the exact comparison below fails if it leaks into the
  // embedded object.
  standIn->putRows(
      QStringLiteral("profiles"),
      {QJsonObject{{"id", "u1"}, {"full_name", "Salma"}, {"phone", "2189"}, {"x", 1}}});
  standIn->putRows(QStringLiteral("bookings"),
                   {QJsonObject{{"id", "b1"}, {"customer_id", "u1"}, {"status", "pending"}},
                    QJsonObject{{"id", "b2"}, {"customer_id", QJsonValue()}, {"status", "paid"}}});
  const QJsonArray rows = run(client->from(QStringLiteral("bookings"))
                                  .select(QStringLiteral("id, status, profiles(full_name, phone)"))
                                  .order("id")
                                  .execute())
                              .toArray();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toObject(),
            (QJsonObject{{"id", "b1"},
                         {"status", "pending"},
                         {"profiles", QJsonObject{{"full_name", "Salma"}, {"phone", "2189"}}}}));
  // A booking without a customer keeps its place in the result, with null for the profile.
  EXPECT_TRUE(rows[1].toObject().value("profiles").isNull());
}

TEST_F(TablesTest, SingleAndMaybeSingleReads) {
  putRooms();
  // A single read gives the object itself rather than an array of one.
  EXPECT_EQ(run(rooms().eq("id", "r2").single().execute()).toObject().value("floor").toInt(), 2);
  EXPECT_TRUE(run(rooms().eq("id", "nope").maybeSingle().execute()).isNull());
  EXPECT_EQ(run(rooms().eq("id", "r3").maybeSingle().execute()).toObject().value("id"), "r3");

  // No row, then two rows for single, then two rows for maybeSingle (r1 and r4 are both
  // available). maybeSingle forgives only the empty result, not a surplus.
  for (auto q : {rooms().eq("id", "nope").single(), rooms().eq("status", "available").single(),
                 rooms().eq("status", "available").maybeSingle()}) {
    const auto e = errorOf<BackendError>(q.execute());
    EXPECT_EQ(e.code, QStringLiteral("PGRST116"));
    EXPECT_EQ(e.httpStatus, 406);
  }
}

TEST_F(TablesTest, InsertReturnsRowsWhenAskedAndRefusesADuplicate) {
  const QJsonObject room{{"id", "r9"}, {"provider_id", "p1"}, {"room_number", "101"}};
  // Without select an insert brings nothing back, so success shows as null.
  EXPECT_TRUE(run(client->from("hotel_rooms").insert(room).execute()).isNull());
  const auto e = errorOf<BackendError>(client->from("hotel_rooms").insert(room).execute());
  EXPECT_EQ(e.code, QStringLiteral("23505"));
  EXPECT_EQ(e.httpStatus, 409);
  EXPECT_TRUE(e.message.contains(QStringLiteral("duplicate key value")));

  // The two rows name different columns; the one left out of the second must read back as null.
  const QJsonArray two{QJsonObject{{"provider_id", "p1"}, {"room_number", "102"}},
                       QJsonObject{{"provider_id", "p1"}, {"floor", 2}}};
  const QJsonArray back =
      run(client->from("hotel_rooms").insert(two).select("id, room_number, floor").execute())
          .toArray();
  ASSERT_EQ(back.size(), 2);
  EXPECT_FALSE(back[0].toObject().value("id").toString().isEmpty()); // the service gives ids
  EXPECT_TRUE(back[1].toObject().value("room_number").isNull());

  // A list with a duplicate inside stores none of it.
  const QJsonArray clash{QJsonObject{{"id", "r10"}}, QJsonObject{{"id", "r10"}}};
  // No stored row has this id, so the clash is between the two new rows, and the first must not
  // survive the refusal of the second.
  errorOf<BackendError>(client->from("hotel_rooms").insert(clash).execute());
  EXPECT_TRUE(
      run(client->from("hotel_rooms").select().eq("id", "r10").execute()).toArray().isEmpty());
}

TEST_F(TablesTest, UpsertOnConflictColumnsMergesOrIgnores) {
  const QJsonObject type{{"provider_id", "p1"}, {"code", "e1"}, {"name", "morning"}};
  run(client->from("hotel_shift_types").upsert(type, "provider_id,code").execute());
  QJsonObject changed = type;
  changed["name"] = "evening";
  // The name is the only difference, so the existing row is updated. The space after the comma in
  // the column list must be accepted.
  const QJsonValue merged = run(client->from("hotel_shift_types")
                                    .upsert(changed, "provider_id, code")
                                    .select()
                                    .single()
                                    .execute());
  EXPECT_EQ(merged.toObject().value("name"), "evening");

  QJsonObject ignored = type;
  ignored["name"] = "night";
  // The last argument keeps the stored row as it is on a conflict, so "night" is dropped and the
  // name stays "evening".
  run(client->from("hotel_shift_types").upsert(ignored, "provider_id,code", true).execute());
  const QJsonArray rows = run(client->from("hotel_shift_types").select().execute()).toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toObject().value("name"), "evening");

  // Without conflict columns the primary key decides: a second row for the same
  // code then collides with the unique key columns.
  // A single-row answer that is not one row leaves nothing written.
  auto renameAll = [&](const QString &filterName) {
    // Renames each row whose name differs from the given one but asks for a single row back, so
    // the number of matches decides whether the write stands.
    return client->from("hotel_shift_types")
        .update({{"name", "x"}})
        .neq("name", filterName)
        .select()
        .single()
        .execute();
  };
  // The only row is named "evening", so nothing matches and the single-row answer fails on zero
  // rows.
  EXPECT_EQ(errorOf<BackendError>(renameAll("evening")).code, QStringLiteral("PGRST116"));
  // Another provider with the same code does not break the unique key, and gives the next call two
  // rows to match.
  run(client->from("hotel_shift_types")
          .insert(QJsonObject{{"provider_id", "p2"}, {"code", "e1"}, {"name", "morning"}})
          .execute());
  EXPECT_EQ(errorOf<BackendError>(renameAll("y")).code, QStringLiteral("PGRST116"));
  // Both rows matched the update, so finding none named "x" shows that the write was undone along
  // with the refused answer.
  EXPECT_TRUE(run(client->from("hotel_shift_types").select().eq("name", "x").execute())
                  .toArray()
                  .isEmpty());

  // The row carries no id, so it cannot match on the primary key; it is inserted as new and then
  // hits the unique provider and code.
  const auto dup = errorOf<BackendError>(client->from("hotel_shift_types").upsert(type).execute());
  EXPECT_EQ(dup.code, QStringLiteral("23505"));
  const auto bad =
      errorOf<BackendError>(client->from("hotel_shift_types").upsert(type, "name").execute());
  // PostgreSQL's code for conflict columns that no unique constraint covers, as with name here.
  EXPECT_EQ(bad.code, QStringLiteral("42P10"));
}

TEST_F(TablesTest, UpdateAndDeleteFollowTheirFilters) {
  putRooms();
  // The changed rows come back even though they no longer match the filter on "available": the
  // filter picks them before the update.
  const QJsonArray updated = run(client->from("hotel_rooms")
                                     .update({{"status", "maintenance"}})
                                     .eq("status", "available")
                                     .select("id")
                                     .execute())
                                 .toArray();
  EXPECT_EQ(idsOf(updated), (QStringList{"r1", "r4"}));
  EXPECT_EQ(idsOf(run(rooms().eq("status", "maintenance").order("id").execute())),
            (QStringList{"r1", "r4"}));
  run(client->from("hotel_rooms").delete_().inFilter("id", QJsonArray{"r1", "r2"}).execute());
  EXPECT_EQ(idsOf(run(rooms().order("id").execute())), (QStringList{"r3", "r4"}));
  // A write without filters is refused rather than touching every row.
  const auto e = errorOf<BackendError>(client->from("hotel_rooms").delete_().execute());
  // The refusal must arrive as an error, not as a delete that quietly did nothing.
  EXPECT_EQ(e.code, QStringLiteral("21000"));
}

TEST_F(TablesTest, TablesNeedASignedInUser) {
  // Undoes the sign-in from SetUp, so the read goes out without a user.
  run(client->signOut());
  const auto e = errorOf<BackendError>(rooms().execute());
  // PostgreSQL's code for insufficient privilege; a missing sign-in must not look like an empty
  // table.
  EXPECT_EQ(e.code, QStringLiteral("42501"));
}

} // namespace
