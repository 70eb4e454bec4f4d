// The clean-up's filters as SQL text with their bound values, and what
// they select, delete and keep on a fixture with starred clips, duplicates
// and clips without an application name.

#include "ChangeFixture.h"

#include "core/history/CleanupFilter.h"

#include <wx/datetime.h>

#include <random>
#include <string>
#include <vector>

namespace {

using changetest::HistoryFixture;
using changetest::NewClip;

// A fixed afternoon, so the cutoffs below are constants and show that the time of day is dropped.
const wxDateTime kNow(6, wxDateTime::May, 2024, 13, 45, 10);

struct FilterCase
{
    const char* name;
    cleanup::Criteria criteria;
    const char* sql;
    std::vector<std::string> values;
};

// Default criteria have some boxes ticked, so all formats are cleared first and then just the
// listed ones set.
cleanup::Criteria Only(bool large, bool shortDesc, bool age, std::initializer_list<int> formatBoxes = {})
{
    cleanup::Criteria c;
    for (bool& f : c.formats)
        f = false;
    for (int i : formatBoxes)
        c.formats[i] = true;
    c.large = large;
    c.shortDescription = shortDesc;
    c.age = age;
    return c;
}

// Renders each bound value as "type:value", in binding order. In the cases below 0 goes with
// texts, 1 with integers and 2 with dates.
std::vector<std::string> Values(const FilterHelper& f)
{
    std::vector<std::string> v;
    for (size_t i = 0; i < f.paramValues.size(); ++i)
        v.push_back(std::to_string(f.paramTypes[i]) + ":" + f.paramValues[i].utf8_string());
    return v;
}

// The SQL is compared to the letter, spaces included, and the values must come in the order of the
// question marks. The boxes 0 to 5 stand for the types 1, 2, 3, 5, 4 and 0, as the case with all
// six shows. Age narrows a choice but is none itself: on its own it gives an empty condition.
TEST(CleanUpFilter, CriteriaPageSqlAndValues)
{
    const FilterCase cases[] = {
        {"defaults", cleanup::Criteria{},
         "(type IN ( ?,  ?,  ?) OR datasize > ?  OR LENGTH(description) < ? ) AND starred = 0 AND created < ? ",
         {"1:5", "1:4", "1:0", "1:512000", "1:10", "2:2024-04-27T00:00:00"}},
        {"large only, no age", Only(true, false, false), "( datasize > ? ) AND starred = 0", {"1:512000"}},
        {"large only, age", Only(true, false, true),
         "( datasize > ? ) AND starred = 0 AND created < ? ", {"1:512000", "2:2024-04-27T00:00:00"}},
        {"short only", Only(false, true, false), "( LENGTH(description) < ? ) AND starred = 0", {"1:10"}},
        {"all six formats", Only(false, false, false, {0, 1, 2, 3, 4, 5}),
         "(type IN ( ?,  ?,  ?,  ?,  ?,  ?)) AND starred = 0", {"1:1", "1:2", "1:3", "1:5", "1:4", "1:0"}},
        {"nothing but age", Only(false, false, true), "", {}},
    };
    for (const FilterCase& c : cases) {
        const FilterHelperPtr f = cleanup::BuildCriteriaFilter(c.criteria, kNow);
        EXPECT_EQ(f->condition.utf8_string(), c.sql) << c.name;
        EXPECT_EQ(Values(*f), c.values) << c.name;
    }
}

// No application chosen gives an empty condition even with an age set. The empty name stands for
// clips without an application and is written as a test for NULL or '', so it binds no value.
// Names are bound, which is why "it's" needs no escaping.
TEST(CleanUpFilter, ApplicationPageAndTheAgeCutoff)
{
    struct AppCase
    {
        std::vector<wxString> apps;
        bool age;
        int days;
        const char* sql;
        std::vector<std::string> values;
    } cases[] = {
        {{}, true, 5, "", {}},
        {{"mail"}, false, 1, " appname IN ( ?) AND starred = 0", {"0:mail"}},
        {{"mail", "it's"}, true, 1, " appname IN ( ?,  ?) AND starred = 0 AND created < ? ",
         {"0:mail", "0:it's", "2:2024-05-06T00:00:00"}},
        {{""}, false, 1, " (appname IS NULL OR appname = '') AND starred = 0", {}},
        {{"mail", ""}, false, 1, " (appname IN ( ?) OR (appname IS NULL OR appname = '')) AND starred = 0",
         {"0:mail"}},
    };
    for (const AppCase& c : cases) {
        const FilterHelperPtr f = cleanup::BuildApplicationFilter(c.apps, c.age, c.days, kNow);
        EXPECT_EQ(f->condition.utf8_string(), c.sql);
        EXPECT_EQ(Values(*f), c.values) << c.sql;
    }
    // The cutoff is midnight at the start of the day, with today counting as the first day: 10
    // days back from 6 May is 27 April, 9 days earlier. For 3650 days it is 3649 days earlier,
    // which lands on 10 May 2014 because of the leap days in between.
    EXPECT_EQ(cleanup::AgeCutoff(kNow, 10).Format("%Y-%m-%d %H:%M:%S"), "2024-04-27 00:00:00");
    EXPECT_EQ(cleanup::AgeCutoff(kNow, 3650).Format("%Y-%m-%d"), "2014-05-10");
}

class CleanUpStore : public HistoryFixture
{
protected:
    int Count(const FilterHelperPtr& f) { return cleanup::CountMatches(Db(), *f); }
    // The small default batch makes even a handful of clips span several batches.
    cleanup::DeleteResult Delete(const FilterHelperPtr& f, int batch = 2)
    {
        cleanup::Progress progress;
        return cleanup::DeleteMatching(Db(), *f, progress, batch);
    }
};

TEST_F(CleanUpStore, ClipsWithoutApplicationNameAreCountedAndCleaned)
{
    const int keep = Add({.appname = "mail"});
    Add({.appname = ""});
    Add({.appname = ""});
    const int starredNoApp = Add({.starred = 1, .appname = ""});

    const std::vector<cleanup::AppCount> apps = cleanup::ListApplications(Db());
    // Two groups, the larger first. The starred clip without an application is not counted, so
    // that group has 2 and not 3, the same number the filter then deletes.
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "");
    EXPECT_EQ(apps[0].count, 2);
    EXPECT_EQ(apps[1].name, "mail");
    EXPECT_EQ(provider.GetListAppnamesAndCountForCleanupWizard()[0], "2 - ");

    const FilterHelperPtr f = cleanup::BuildApplicationFilter({""}, false, 1, kNow);
    EXPECT_EQ(Count(f), 2);
    const cleanup::DeleteResult r = Delete(f);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.deleted, 2);
    // Counts the clips left in the whole table, not those still matching the filter: the one from
    // "mail" and the starred one.
    EXPECT_EQ(r.remaining, 2);
    EXPECT_EQ(Ids(), (std::vector<int>{keep, starredNoApp}));
}

TEST(CleanUpFilter, NullApplicationNamesOfOlderFilesAreOneGroup)
{
    // Files of the first schema allowed NULL in `appname`.
    wxSQLite3::Database db;
    db.Open(":memory:");
    db.ExecuteUpdate("CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, appname CHAR(20), "
                     "starred INTEGER not null default 0, created TIMESTAMP default CURRENT_TIMESTAMP);");
    // Two NULLs and one empty name add up to 3, the same as "mail", so the order of the two groups
    // is decided by name. The starred NULL row added next must not raise the count to 4.
    db.ExecuteUpdate("INSERT INTO log(appname) VALUES (NULL), (''), (NULL), ('mail'), ('mail'), ('mail');");
    db.ExecuteUpdate("INSERT INTO log(appname, starred) VALUES (NULL, 1);");
    const std::vector<cleanup::AppCount> apps = cleanup::ListApplications(db);
    ASSERT_EQ(apps.size(), 2u);
    // Equal counts: by name.
    EXPECT_EQ(apps[0].name, "");
    EXPECT_EQ(apps[0].count, 3);
    EXPECT_EQ(apps[1].name, "mail");
    EXPECT_EQ(apps[1].count, 3);
    const FilterHelperPtr f = cleanup::BuildApplicationFilter({""}, false, 1, kNow);
    EXPECT_EQ(cleanup::CountMatches(db, *f), 3);
    cleanup::Progress progress;
    const cleanup::DeleteResult r = cleanup::DeleteMatching(db, *f, progress, 2);
    EXPECT_EQ(r.deleted, 3);
    // The starred row is still there, and its NULL has not been rewritten to an empty name.
    EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM log WHERE appname IS NULL;"), 1);
}

TEST_F(CleanUpStore, DuplicatesKeepNewestAndStarred)
{
    const int a1 = Add({.title = "a", .data = "same"});
    const int a2 = Add({.title = "a", .data = "same"});
    const int a3 = Add({.title = "a", .starred = 1, .data = "same"});
    const int b1 = Add({.title = "b", .starred = 1, .data = "same"});
    const int b2 = Add({.title = "b", .data = "same"});
    const int c1 = Add({.title = "a", .data = "other"});
    // Same title and length, other data: no copy.
    const int d1 = Add({.title = "a", .data = "sane"});
    (void)a1;
    (void)a2;
    // Of the three "a"/"same" clips the newest, a3, stays, and a1 and a2 match. Of the two "b"
    // clips b2 is the newest and b1 is starred, so neither matches. That makes 2.
    const FilterHelperPtr f = cleanup::BuildDuplicatesFilter(Db());
    EXPECT_EQ(Count(f), 2);

    // With one clip per batch the condition is evaluated again between deletions, and the result
    // must not shift when a1 is already gone.
    const cleanup::DeleteResult r = Delete(f, 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.deleted, 2);
    EXPECT_EQ(Ids(), (std::vector<int>{a3, b1, b2, c1, d1}));
}

TEST_F(CleanUpStore, DuplicatesFilterListsSharedTitlesAndNeverOutlivesTheNewerCopy)
{
    const int a1 = Add({.title = "a", .data = "same"});
    const int a2 = Add({.title = "a", .data = "same"});
    Add({.title = "only once", .data = "same"});
    const FilterHelperPtr f = cleanup::BuildDuplicatesFilter(Db());
    // The first list limits what may be deleted, the second is where the newest copy per title and
    // data is looked up when the filter runs. Both hold the ids of clips sharing a title, so "only
    // once" is missing from them although its data is the same.
    EXPECT_EQ(f->condition, "starred = 0 AND id IN (SELECT value FROM json_each(?)) AND id NOT IN "
                            "(SELECT MAX(id) FROM log WHERE id IN (SELECT value FROM json_each(?)) "
                            "GROUP BY title, data)");
    const std::string listed = "0:[" + std::to_string(a1) + "," + std::to_string(a2) + "]";
    EXPECT_EQ(Values(*f), (std::vector<std::string>{listed, listed}));
    EXPECT_EQ(Count(f), 1);

    // The newer copy goes before the filter is used: the older one is no
    // duplicate any more and must stay.
    Db().ExecuteUpdate(wxString::Format("DELETE FROM log WHERE id = %d;", a2));
    // a1 is now the highest id left in its group, so the subquery returns it and it is protected.
    EXPECT_EQ(Count(f), 0);
    // A copy saved after the filter was made is not seen by it.
    const int a3 = Add({.title = "a", .data = "same"});
    // The new id is not in the stored lists, so a1 still counts as the newest copy. Deleting it
    // takes a filter built afterwards.
    EXPECT_EQ(Count(f), 0);
    const FilterHelperPtr fresh = cleanup::BuildDuplicatesFilter(Db());
    EXPECT_EQ(Count(fresh), 1);
    EXPECT_EQ(Delete(fresh).deleted, 1);
    EXPECT_EQ(Ids("title = 'a'"), (std::vector<int>{a3}));
}

// Whatever the title hash, the filter selects exactly what grouping the
// whole table by title and data selects: NULLs, empty values, a text and a
// blob of the same bytes, letter case, starred copies old and new.
TEST(CleanUpFilter, DuplicatesMatchGroupingOfTheWholeTable)
{
    wxSQLite3::Database db;
    db.Open(":memory:");
    // Both columns have text affinity, which leaves blobs as blobs. x'61' and 'a' are therefore
    // different values with the same bytes, while GROUP BY puts NULLs together.
    db.ExecuteUpdate("CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, title CHAR(55), data TEXT, "
                     "starred INTEGER not null default 0);");
    const char* titles[] = {"NULL", "''", "'a'", "x'61'", "'A'", "'b'", "'a '"};
    const char* datas[] = {"NULL", "''", "'x'", "x'78'", "x''", "'xy'", "x'00ff'"};
    // The fixed seed gives the same rows on each run, as the standard prescribes the generator's
    // output and no distribution is used.
    std::mt19937 rng(7);
    wxSQLite3::Transaction fill(&db);
    for (int i = 0; i < 600; ++i) {
        // A third of the rows have titles of their own.
        const wxString title = rng() % 3 == 0 ? wxString::Format("'unique %d'", i) : wxString(titles[rng() % 7]);
        const char* data = datas[rng() % 7];
        const int starred = rng() % 5 == 0 ? 1 : 0;
        db.ExecuteUpdate(
            wxString::Format("INSERT INTO log(title, data, starred) VALUES (%s, %s, %d);", title, data, starred));
    }
    fill.Commit();
    // Runs a filter the way its users must: the condition is pasted into the statement, then Bind
    // supplies the values in their order.
    auto ids = [&db](const FilterHelper& f) {
        wxSQLite3::Statement st = db.PrepareStatement("SELECT id FROM log WHERE " + f.condition + " ORDER BY id;");
        f.Bind(st);
        std::vector<int> found;
        wxSQLite3::ResultSet rs = st.ExecuteQuery();
        while (rs.NextRow())
            found.push_back(rs.GetInt(0));
        return found;
    };
    // The plain but slower definition of a duplicate serves as the yardstick. It has no
    // parameters.
    FilterHelper whole;
    whole.condition = "starred = 0 AND id NOT IN (SELECT MAX(id) FROM log GROUP BY title, data)";
    const std::vector<int> expected = ids(whole);
    // Guards against a comparison of two nearly empty lists, which would prove little.
    ASSERT_GT(expected.size(), 200u);

    // The hash may only narrow the search. With "all alike" every title collides, and "by length"
    // makes 'a', 'A' and 'b' collide, so a filter that took equal hashes for equal titles would
    // list too much.
    const struct
    {
        const char* name;
        cleanup::TitleHash hash;
    } hashes[] = {
        {"standard", {}},
        {"all alike", [](std::string_view) { return uint64_t(0); }},
        {"by length", [](std::string_view t) { return uint64_t(t.size()); }},
    };
    for (const auto& h : hashes) {
        const FilterHelperPtr f =
            h.hash ? cleanup::BuildDuplicatesFilter(db, h.hash) : cleanup::BuildDuplicatesFilter(db);
        EXPECT_EQ(ids(*f), expected) << h.name;
        EXPECT_EQ(cleanup::CountMatches(db, *f), int(expected.size())) << h.name;
    }
}

TEST_F(CleanUpStore, CriteriaWithAgeNeverTakeTodayOrStarred)
{
    // Box 0 is type 1. With ageDays at 1 the cutoff is the last midnight, so today's clip stays
    // and the one from three days ago goes. The other two old clips are kept by their star and by
    // their type 5, whose box is not ticked.
    cleanup::Criteria c = Only(false, false, true, {0});
    c.ageDays = 1;
    const int today = Add({.type = 1});
    const int old = Add({.type = 1, .ageDays = 3});
    const int oldStarred = Add({.type = 1, .starred = 1, .ageDays = 3});
    const int oldImage = Add({.type = 5, .ageDays = 3});
    const FilterHelperPtr f = cleanup::BuildCriteriaFilter(c, wxDateTime::Now());
    EXPECT_EQ(Count(f), 1);
    const cleanup::DeleteResult r = Delete(f);
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(Ids(), (std::vector<int>{today, oldStarred, oldImage}));
    (void)old;
}

TEST_F(CleanUpStore, CancelKeepsUncommittedBatchesAndStarringDuringRunIsHonoured)
{
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(Add({.appname = "mail"}));
    const FilterHelperPtr f = cleanup::BuildApplicationFilter({"mail"}, false, 1, kNow);
    cleanup::Progress cancelled;
    // Set before the run starts, so the call reports the cancellation and deletes nothing.
    cancelled.cancel = true;
    const cleanup::DeleteResult none = cleanup::DeleteMatching(Db(), *f, cancelled, 3);
    EXPECT_TRUE(none.cancelled);
    EXPECT_EQ(none.deleted, 0);
    EXPECT_EQ(Ids().size(), 10u);

    // A clip starred after the ids were taken is still kept: every batch
    // checks the star again.
    Db().ExecuteUpdate(wxString::Format("CREATE TEMP TRIGGER star AFTER DELETE ON log WHEN old.id = %d "
                                        "BEGIN UPDATE log SET starred = 1 WHERE id = %d; END;",
                                        ids[0], ids[9]));
    // Deleting ids[0] stars ids[9], which falls into a later batch because batches hold three
    // clips. Nine of the ten are deleted, and the last is passed over although its id had already
    // been collected.
    const cleanup::DeleteResult r = Delete(f, 3);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.deleted, 9);
    EXPECT_EQ(Ids(), (std::vector<int>{ids[9]}));
}

// Zero and negative sizes count as unknown. 1536 / 1024 gives 1.5, shown with one decimal and a
// no-break space before the unit.
TEST(CleanUpFilter, ReadableSizes)
{
    EXPECT_EQ(cleanup::ReadableSize(0), "Not available");
    EXPECT_EQ(cleanup::ReadableSize(-1), "Not available");
    EXPECT_EQ(cleanup::ReadableSize(1536), wxString::FromUTF8("1.5\u00a0KB"));
    EXPECT_EQ(cleanup::ReadableSize(3 * 1024 * 1024), wxString::FromUTF8("3.0\u00a0MB"));
}

} // namespace
