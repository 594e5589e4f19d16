/*
 * Tests dates_map, which watches the values of each date column as records pass through and
 * settles the narrowest kind that holds them all: date, time, datetime or 19-character text. It
 * also tests mysql_converter_impl::date_post_process, which turns those settled kinds into ALTER
 * TABLE statements and notices. Values are fed one record at a time through add_rec_stat, and the
 * result is read from the entry's kind or narrowed_kind. The post-processing tests instead set an
 * entry's kind, seen and day0_seen fields by hand. The fake destination records each statement as
 * a "query ..." event, so the tests compare the exact SQL text.
 */
#include "dates_map.h"

#include <gtest/gtest.h>

#include "fake_db.h"
#include "mysql_converter_impl.h"
#include "ole_date.h"
#include "udb_field.h"

namespace {

// An empty text stands for NULL and yields an empty variant; any other text is parsed by ole_date.
ole_variant date_value(const char* text) {
    if (!*text) return ole_variant();
    return ole_date(std::string_view(text)).to_variant();
}

// Feeds the column's values (texts; "" is NULL) through a map and returns the entry.
t_date_entry watch(const std::vector<const char*>& values) {
    // The schema holds an integer id and one date column; only the date column gets an entry,
    // which is why entry 0 is "d".
    udb_schema schema(true);
    schema.push_back(std::make_unique<t_ftd>(0, "id", VT_I4, false, false));
    schema.push_back(std::make_unique<t_ftd>(0, "d", VT_DATE, false, false));
    // Every entry starts as date_kind_datetime, so a column that never sees a value reports that
    // kind.
    dates_map map("t", schema, date_kind_datetime);
    // Confirms the VT_I4 column was given no entry.
    EXPECT_EQ(map.entries.size(), 1u);
    for (const char* value : values) {
        udb_record record;
        record.add_field(std::make_unique<udb_field>("id", 0, ole_variant(1)));
        record.add_field(std::make_unique<udb_field>("d", 0, date_value(value)));
        // Each record carries both fields, matched to the schema by name, as a real table row
        // would be.
        map.add_rec_stat(record);
    }
    return map.entries.at(0);
}

TEST(dates_map, kinds_after_a_column_of_values) {
    struct {
        std::vector<const char*> values;
        // The kind narrowed_kind must report after all values are fed.
        int32_t narrowed;
    } cases[] = {
        {{"2001-02-03", "2004-05-06 00:00:00"}, date_kind_date},
        {{"0000-00-00 10:00:00", "0000-00-00 23:59:59"}, date_kind_time},
        {{"2001-02-03", "2001-02-03 10:11:12", "2005-01-01"}, date_kind_datetime},
        {{"2001-02-03", "0000-00-00 10:00:00"}, date_kind_char19},
        {{"2001-02-03 10:00:00", "0000-00-00 10:00:00"}, date_kind_char19},
        {{"0000-00-00 10:00:00", "2001-02-03"}, date_kind_char19},
        {{"", ""}, date_kind_datetime},  // no value at all: stays as created
        {{"", "2001-02-03", ""}, date_kind_date},
        // 1899-12-30, day 0 of automation dates: times of day alone where nothing else is held...
        {{"1899-12-30 08:30:00", "1899-12-30 17:45:10", ""}, date_kind_time},
        {{"1899-12-30"}, date_kind_time},
        {{"1899-12-30 08:30:00", "0000-00-00 10:00:00"}, date_kind_time},
        // ...and a date like any other beside dates: never text, never the zero date.
        {{"2001-02-03", "1899-12-30"}, date_kind_date},
        {{"1899-12-30", "2001-02-03"}, date_kind_date},
        {{"2001-02-03", "1899-12-30 10:00:00"}, date_kind_datetime},
        {{"1899-12-30 10:00:00", "2001-02-03"}, date_kind_datetime},
        {{"1899-12-30", "2001-02-03 10:11:12"}, date_kind_datetime},
        {{"1899-12-31 10:00:00", "1899-12-29 11:00:00"}, date_kind_datetime},  // the days around it are dates
    };
    for (const auto& c : cases) {
        // The C strings are copied into std::string so the trace prints their text rather than
        // pointer values.
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.values.begin(), c.values.end())));
        EXPECT_EQ(watch(c.values).narrowed_kind(), c.narrowed);
    }
}

// Where the destination keeps fractions of a second, a value is a date alone only at exactly
// midnight, on day 0 too.
TEST(dates_map, a_fraction_of_a_second_is_a_time_of_day) {
    // One date column only, so entry 0 is that column.
    udb_schema schema(true);
    schema.push_back(std::make_unique<t_ftd>(0, "d", VT_DATE, false, false));
    // Day 30 is the automation day 0 and day 31 an ordinary day; both must end as datetime.
    for (const uint16_t day : {30, 31}) {
        SCOPED_TRACE(day);
        // The fourth argument turns on fraction keeping, so a small fraction past midnight counts
        // as a time of day.
        dates_map map("t", schema, date_kind_datetime, true);
        for (const ole_systemtime& fields :
             {ole_systemtime{2001, 2, 0, 3, 0, 0, 0, 0}, ole_systemtime{1899, 12, 0, day, 0, 0, 0, 0, 30000}}) {
            udb_record record;
            record.add_field(std::make_unique<udb_field>("d", 0, ole_variant(fields)));
            map.add_rec_stat(record);
        }
        EXPECT_EQ(map.entries.at(0).narrowed_kind(), date_kind_datetime);
    }
}

// A value that cannot be read as a date settles the column as char19 at once. Later valid dates do
// not move it, which is why kind is read directly rather than narrowed_kind.
TEST(dates_map, an_unusable_first_value_fixes_char19) {
    udb_schema schema(true);
    schema.push_back(std::make_unique<t_ftd>(0, "d", VT_DATE, false, false));
    dates_map map("t", schema, date_kind_datetime);
    for (const ole_variant& value : {ole_variant("not a date"), date_value("2001-02-03")}) {
        udb_record record;
        record.add_field(std::make_unique<udb_field>("d", 0, value));
        map.add_rec_stat(record);
    }
    EXPECT_EQ(map.entries.at(0).kind, date_kind_char19);
}

// The fixture's schema has a NOT NULL date column whose name contains a backtick and carries a
// default, a nullable date column left unseen, and a fourth date column. Entries are indexed by
// date column, so entry 0 is "d`x" and entry 2 is "full".
class post_process : public testing::Test {
protected:
    void SetUp() override {
        dest_schema.push_back(std::make_unique<t_ftd>(0, "id", VT_I4, true, false));
        dest_schema.push_back(std::make_unique<t_ftd>(0, "d`x", VT_DATE, true, false, date_value("2001-02-03")));
        dest_schema.push_back(std::make_unique<t_ftd>(0, "only_null", VT_DATE, false, false));
        dest_schema.push_back(std::make_unique<t_ftd>(0, "full", VT_DATE, false, false));
    }
    std::vector<std::string> run(uint32_t version, int32_t first_kind) {
        mysql.set_server_version(version);
        dates_map map("tab", dest_schema, date_kind_datetime);
        // Only the first entry's kind varies per call; marking it seen makes post-processing
        // consider it.
        map.entries.at(0).kind = first_kind;
        map.entries.at(0).seen = true;
        // "full" stays datetime, its created kind, so it produces no statement, and the unseen
        // "only_null" produces none either.
        map.entries.at(2).kind = date_kind_datetime;
        map.entries.at(2).seen = true;
        fake_dest_log log;
        fake_dest_db dest(log);
        mysql.date_post_process(dest, dest_schema, map);
        return log.events;
    }
    udb_schema dest_schema{true};
    mysql_converter_impl mysql;
};

TEST_F(post_process, one_statement_per_changed_column_with_not_null_and_default) {
    EXPECT_EQ(
        run(sql_ver_3_23_6, date_kind_date),
        std::vector<std::string>{"query ALTER TABLE `tab` CHANGE `d``x` `d``x` DATE NOT NULL DEFAULT \"2001-02-03\""});
    EXPECT_EQ(run(sql_ver_3_23_5, date_kind_time),
              std::vector<std::string>{"query ALTER TABLE tab CHANGE d`x d`x TIME NOT NULL DEFAULT \"2001-02-03\""});
    EXPECT_EQ(run(sql_ver_3_23_6, date_kind_datetime), std::vector<std::string>{});
}

TEST_F(post_process, a_failing_statement_is_swallowed_and_the_next_column_follows) {
    // Logs each statement through the base class before throwing, so the event list shows every
    // attempt even though each one fails.
    class failing_db : public fake_dest_db {
    public:
        using fake_dest_db::fake_dest_db;
        std::unique_ptr<udb_recordset> query(const std::string& statement) override {
            ++calls;
            fake_dest_db::query(statement);
            throw sql_exception("boom", 1064);
        }
        int calls = 0;
    };
    mysql.set_server_version(sql_ver_3_23_6);
    dates_map map("tab", dest_schema, date_kind_datetime);
    // Whole entries are replaced, so both columns count as seen with kinds that differ from
    // datetime, and each needs a statement.
    map.entries.at(0) = {1, "d`x", date_kind_date, date_kind_datetime, true};
    map.entries.at(2) = {3, "full", date_kind_char19, date_kind_datetime, true};
    fake_dest_log log;
    failing_db dest(log);
    std::vector<udb_notice> said;
    EXPECT_NO_THROW(said = mysql.date_post_process(dest, dest_schema, map));
    EXPECT_TRUE(said.empty());  // nothing changed, nothing to say
    EXPECT_EQ(dest.calls, 2);
    // The second logged statement, for "full" as CHAR(19), shows the loop moved on after the first
    // statement failed.
    EXPECT_EQ(log.events.at(1), "query ALTER TABLE `tab` CHANGE `full` `full` CHAR(19)");
}

// On today's servers a narrowed datetime(3) keeps its milliseconds; each column narrowed is said,
// and a clock default is never made a date (or a time) alone without a word.
TEST_F(post_process, each_column_narrowed_is_said_with_what_its_clock_default_gives) {
    udb_schema schema(true);
    // Adds a nullable datetime column with native type "datetime" and returns its index in the
    // schema.
    auto datetime_column = [&schema](const char* name) {
        auto column = std::make_unique<t_ftd>(0, name, VT_DATE, false, false);
        column->native_type = "datetime";
        schema.push_back(std::move(column));
        return schema.size() - 1;
    };
    datetime_column("ModifiedDate");
    // A current_time default whose text is kept verbatim; the notice quotes this text.
    schema[0].def_kind = t_def_kind::current_time;
    schema[0].def_text = "getdate()";
    datetime_column("slot");
    datetime_column("at");
    schema[2].def_kind = t_def_kind::current_time;
    schema[2].def_text = "getdate()";
    // A recent server version, on which the columns are DATETIME(3) and narrowed columns keep the
    // (3).
    mysql.set_server_version(sql_pack_version(10, 11, 6));
    // With fractions kept, each form below carries a precision: DATE becomes plain DATE, but the
    // time form becomes TIME(3).
    dates_map map("tab", schema, date_kind_datetime, true);
    map.entries.at(0).kind = date_kind_date;
    map.entries.at(0).seen = true;
    map.entries.at(1).day0_seen = true;  // times of day alone
    map.entries.at(2).kind = date_kind_datetime;
    // "at" stays datetime despite its clock default, so it gets neither a statement nor a notice.
    map.entries.at(2).seen = true;
    fake_dest_log log;
    fake_dest_db dest(log);
    const std::vector<udb_notice> said = mysql.date_post_process(dest, schema, map);
    // The clock default of the narrowed DATE column is rewritten as CURRENT_DATE, while "slot",
    // which has no default, gets no DEFAULT clause.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{
                  "query ALTER TABLE `tab` CHANGE `ModifiedDate` `ModifiedDate` DATE DEFAULT (CURRENT_DATE)",
                  "query ALTER TABLE `tab` CHANGE `slot` `slot` TIME(3)"}));
    EXPECT_EQ(said, (std::vector<udb_notice>{
                        {"column 'ModifiedDate'",
                         "is DATE, not DATETIME(3): every value it holds is a date at midnight; its default "
                         "getdate() gives the date without the time of day",
                         udb_notice_kind::type},
                        {"column 'slot'",
                         "is TIME(3), not DATETIME(3): every value it holds is a time of day alone (on day 0, "
                         "1899-12-30)",
                         udb_notice_kind::type}}));
    // The classic forms: no fraction, and no clock default to speak of.
    mysql.set_server_version(sql_ver_3_23_6);
    map.entries.at(0).kind = date_kind_date;
    const std::vector<udb_notice> said_old = mysql.date_post_process(dest, schema, map);
    // On the old server both narrowed columns are still reported, but the text loses the (3) and
    // the remark on the default.
    ASSERT_EQ(said_old.size(), 2u);
    EXPECT_EQ(said_old[0].text, "is DATE, not DATETIME: every value it holds is a date at midnight");
}

}  // namespace
