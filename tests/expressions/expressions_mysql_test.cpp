// SQL Server's expressions, converted by a whole run and evaluated by the tests' MariaDB server:
// each as a STORED and a VIRTUAL generated column and in a view (every value read back with
// HEX()), each condition as a CHECK constraint (the rows SQL Server takes arrive, the rows it
// refuses are refused), defaults written as expressions. Once directly, once through a dump for
// MariaDB 10.11.6 that the mariadb client loads.
//
// The expected values are those SQL Server's documentation gives; the page is named beside each
// case. Nothing here asks the stand-in: its evaluator is no witness of SQL Server's semantics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "error_handler.h"
#include "mariadb_test_env.h"
#include "recording_presenter.h"
#include "sql_util.h"
#include "tk_error_converter.h"
#include "tsql_types.h"
#include "vexo_convertor.h"

namespace {

const char* const latin1_ci_as = "SQL_Latin1_General_CP1_CI_AS";

// ---- The source: columns as SQL Server's catalogue describes them, rows as the driver reads them.

// A column of a SQL Server type ("decimal(10,2)"), as the source reader describes it.
std::unique_ptr<t_ftd> column_of(const std::string& name, const std::string& declared) {
    const tsql_data_type type = *tsql_parse_type(declared, latin1_ci_as);
    uint16_t vartype = VT_BSTR;
    uint32_t size = 0, reserved = 0, native_length = 0;
    switch (type.base) {
        case tsql_base::bit: vartype = VT_BOOL; break;
        case tsql_base::tinyint: vartype = VT_UI1; break;
        case tsql_base::smallint: vartype = VT_I2; break;
        case tsql_base::int_: vartype = VT_I4; break;
        case tsql_base::bigint: vartype = VT_I8; break;
        case tsql_base::decimal:
            vartype = VT_DECIMAL;
            reserved = type.precision * 256u + type.scale;
            native_length = type.precision;
            break;
        case tsql_base::money:
        case tsql_base::smallmoney: vartype = VT_CY; break;
        case tsql_base::real: vartype = VT_R4; break;
        case tsql_base::float_: vartype = VT_R8; break;
        case tsql_base::date: vartype = VT_DATE, reserved = 2; break;
        case tsql_base::datetime:
        case tsql_base::datetime2: vartype = VT_DATE, reserved = 1; break;
        case tsql_base::datetimeoffset: vartype = VT_BSTR, size = native_length = 34; break;
        case tsql_base::uniqueidentifier: vartype = VT_BLOB, reserved = sql_guid_mark, native_length = 16; break;
        default:
            size = native_length = type.is_max() ? 0 : static_cast<uint32_t>(type.length);
            if (type.is_binary()) vartype = VT_BLOB;
            break;
    }
    auto field = std::make_unique<t_ftd>(size, name, vartype, false, false, ole_variant(), reserved);
    const std::string base = declared.substr(0, declared.find('('));
    field->native_type = base == "numeric" ? "decimal" : base;
    field->native_length = native_length;
    field->time_digits = type.base == tsql_base::datetime ? 3 : type.scale;
    if (type.is_text()) field->collation = latin1_ci_as;
    return field;
}

// A value of a column as the source reader gives it; nullptr: NULL.
ole_variant value_of(const t_ftd& column, const char* text) {
    if (!text) return ole_variant();
    switch (column.vartype) {
        case VT_BOOL: return ole_variant(std::string(text) == "1");
        case VT_UI1: return ole_variant(static_cast<unsigned char>(std::atoi(text)));
        case VT_I2: return ole_variant(static_cast<short>(std::atoi(text)));
        case VT_I4: return ole_variant(std::atoi(text));
        case VT_R4: return ole_variant(std::strtof(text, nullptr));
        case VT_DATE: {
            ole_systemtime fields;
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
            std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour, &minute, &second, &millis);
            fields.wYear = static_cast<uint16_t>(year), fields.wMonth = static_cast<uint16_t>(month);
            fields.wDay = static_cast<uint16_t>(day), fields.wHour = static_cast<uint16_t>(hour);
            fields.wMinute = static_cast<uint16_t>(minute), fields.wSecond = static_cast<uint16_t>(second);
            fields.wMilliseconds = static_cast<uint16_t>(millis);
            fields.fraction_100ns = static_cast<uint32_t>(millis) * 10000;
            return ole_variant(fields);
        }
        case VT_BLOB: {
            std::vector<uint8_t> bytes;
            for (const char* digit = text; digit[0] && digit[1];) {
                if (*digit == '-') {
                    ++digit;
                    continue;
                }
                bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(digit, 2), nullptr, 16)));
                digit += 2;
            }
            return ole_variant(bytes);
        }
        case VT_BSTR: return ole_variant(std::string(text));
        default: return ole_variant::from_string(text, column.vartype);
    }
}

struct source_table {
    std::string name;
    std::vector<std::unique_ptr<t_ftd>> columns;
    std::vector<std::vector<ole_variant>> rows;
    std::vector<udb_check> checks;
};

class expression_source_table : public udb_recordset {
public:
    explicit expression_source_table(const source_table& table) : udb_recordset(table.name, true), table_(table) {
        for (const std::unique_ptr<t_ftd>& field : table.columns) schema.push_back(std::make_unique<t_ftd>(*field));
        checks = table.checks;
        rec_count = static_cast<int32_t>(table.rows.size());
    }
    void append_record(const udb_record&) override { throw tk_mail_assertion("source", 1); }
    udb_record* get_item() override {
        record_ = std::make_unique<udb_record>();
        for (size_t column_idx = 0; column_idx < table_.columns.size(); ++column_idx)
            record_->add_field(std::make_unique<udb_field>(table_.columns[column_idx]->name, 0,
                                                           table_.rows.at(position_).at(column_idx)));
        return record_.get();
    }
    bool is_eof() override { return position_ >= table_.rows.size(); }
    void next() override { ++position_; }
    void prev() override {
        if (position_ > 0) --position_;
    }
    void reset() override { position_ = 0; }

private:
    const source_table& table_;
    size_t position_ = 0;
    std::unique_ptr<udb_record> record_;
};

class expression_source_db : public udb_database {
public:
    expression_source_db(const std::vector<source_table>& tables, const std::vector<udb_object>& views)
        : udb_database("expressions", 1), tables_(tables) {
        for (const source_table& table : tables) this->tables.push_back(table.name);
        objects = views;
    }
    std::unique_ptr<udb_recordset> create_table(const std::string&, const udb_schema&, const udb_indexes&) override {
        throw tk_mail_assertion("source", 2);
    }
    std::unique_ptr<udb_recordset> get_table(const std::string& name, int32_t) override {
        for (const source_table& table : tables_)
            if (table.name == name) return std::make_unique<expression_source_table>(table);
        throw tk_mail_assertion("source", 3);
    }

private:
    const std::vector<source_table>& tables_;
};

class expression_convertor : public vexo_convertor {
public:
    expression_convertor(const std::vector<source_table>& tables, const std::vector<udb_object>& views)
        : vexo_convertor(vxo_front_end::agent), tables_(tables), views_(views) {}

protected:
    std::unique_ptr<udb_database> open_source_db(const std::string&) override {
        return std::make_unique<expression_source_db>(tables_, views_);
    }

private:
    const std::vector<source_table>& tables_;
    const std::vector<udb_object>& views_;
};

// ---- The cases ----

// The columns of the table `vals` and its rows (row 3 holds NULL but for i).
const std::vector<std::pair<const char*, const char*>> vals_columns = {
    {"id", "int"},
    {"i", "int"},
    {"si", "smallint"},
    {"ti", "tinyint"},
    {"b", "bit"},
    {"price", "decimal(10,2)"},
    {"rate", "decimal(5,4)"},
    {"m", "money"},
    {"r", "real"},
    {"vc", "varchar(20)"},
    {"c5", "char(5)"},
    {"nvc", "nvarchar(20)"},
    {"s3", "varchar(3)"},
    {"dt", "datetime"},
    {"dd", "date"},
    {"dto", "datetimeoffset(7)"},
    {"g", "uniqueidentifier"},
};

const std::vector<std::vector<const char*>> vals_rows = {
    {"1", "7", "5", "5", "1", "12.50", "0.3333", "1.2345", "0.15", "ab  ", "123  ", "Grüße", nullptr,
     "2020-01-31 10:00:00.000", "2020-02-29", "2020-01-01 01:00:00.0000000 +05:30",
     "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
    {"2", "-7", "-3", "0", "0", "-1.25", "1.0000", "-2.5000", "1.5", "A12", "12   ", "x ", "xyz",
     "2020-12-31 23:59:59.997", "2021-01-01", "2020-12-31 23:00:00.0000000 -02:00",
     "00000000-0000-0000-0000-00000000000A"},
    {"3", "0", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr},
};

// Where a case is evaluated.
enum where : unsigned { stored = 1, virtual_ = 2, view = 4, everywhere = 7 };

struct value_case {
    const char* expression;             //!< as SQL Server stores a computed column's expression
    const char* type;                   //!< SQL Server's type of the value, as the catalogue declares the column
    std::vector<const char*> expected;  //!< SQL Server's value as text, one per row; nullptr: NULL
    const char* page;                   //!< the documentation the values follow
    unsigned where = everywhere;        //!< a VIRTUAL column is refused where SQL Server stops reading a row
};

const char* const precision_page = "Precision, scale, and length (Transact-SQL)";
const char* const precedence_page = "Data type precedence (Transact-SQL)";
const char* const convert_page = "CAST and CONVERT (Transact-SQL)";

const std::vector<value_case> value_cases = {
    // Decimal quotients keep max(6, s1 + p2 + 1) digits; the digits beyond are dropped.
    {"([price]/[si])", "decimal(16,8)", {"2.50000000", "0.41666666", nullptr}, precision_page, stored | view},
    {"([i]*(1.0)/[si])", "decimal(19,7)", {"1.4000000", "2.3333333", nullptr}, precision_page, stored | view},
    {"([price]*[rate])", "decimal(16,6)", {"4.166250", "-1.250000", nullptr}, precision_page},
    // money x money is money, rounded to four decimals; money / n keeps four, dropped beyond.
    {"([m]*[m])", "money", {"1.5240", "6.2500", nullptr}, convert_page, stored | view},
    {"([m]/(3))", "money", {"0.4115", "-0.8333", nullptr}, precedence_page},
    {"([m]+[m]*(2))", "money", {"3.7035", "-7.5000", nullptr}, precedence_page, stored | view},
    // tinyint and bit are SQL Server's small integers: arithmetic on them is signed.
    {"([ti]-(10))", "int", {"-5", "-10", nullptr}, precedence_page},
    {"(~[ti])", "tinyint", {"250", "255", nullptr}, "~ (Bitwise NOT) (Transact-SQL)"},
    {"(~[b])", "bit", {"0", "1", nullptr}, "~ (Bitwise NOT) (Transact-SQL)"},
    {"(CAST([b] AS varchar(1)))", "varchar(1)", {"1", "0", nullptr}, convert_page},
    {"(CAST([b] AS int))", "int", {"1", "0", nullptr}, convert_page},
    {"(concat([vc],[b]))", "varchar(32)", {"ab  1", "A120", ""}, "CONCAT (Transact-SQL)", view},
    // Result types: ISNULL takes the first argument's, CASE the highest precedence's.
    {"(isnull([s3],'abcdef'))", "varchar(3)", {"abc", "xyz", "abc"}, "ISNULL (Transact-SQL)"},
    {"(CASE WHEN [i]>(0) THEN [price] ELSE [m] END)",
     "decimal(19,4)",
     {"12.5000", "-2.5000", nullptr},
     "CASE (Transact-SQL)"},
    // money to int rounds (half away from zero); decimal to int drops the fraction.
    {"(CAST([m] AS int))", "int", {"1", "-3", nullptr}, convert_page, stored | view},
    {"(CONVERT([int],[price]))", "int", {"12", "-1", nullptr}, convert_page},
    // Functions that read text read SQL Server's text of a value: money with two decimals, a
    // datetime as "mon dd yyyy hh:miAM", a uniqueidentifier in 36 characters.
    {"(len([m]))", "int", {"4", "5", nullptr}, convert_page},
    {"(left([dt],(6)))", "varchar(30)", {"Jan 31", "Dec 31", nullptr}, convert_page},
    {"(len([g]))", "int", {"36", "36", nullptr}, convert_page},
    {"(CAST([dt] AS varchar(20)))",
     "varchar(20)",
     {"Jan 31 2020 10:00AM", "Dec 31 2020 11:59PM", nullptr},
     convert_page},
    {"(CAST([m] AS varchar(10)))", "varchar(10)", {"1.23", "-2.50", nullptr}, convert_page, stored | view},
    {"(CONVERT([varchar](8),[dt],(112)))", "varchar(8)", {"20200131", "20201231", nullptr}, convert_page},
    // DATEDIFF counts boundaries (weeks from Sunday), a datetimeoffset in UTC.
    {"(datediff(day,[dto],'2020-01-02'))", "int", {"2", "-365", nullptr}, "DATEDIFF (Transact-SQL)"},
    {"(datediff(hour,[dt],'2021-01-01'))", "int", {"8054", "1", nullptr}, "DATEDIFF (Transact-SQL)"},
    {"(datediff(week,[dd],'2020-03-01'))", "int", {"1", "-43", nullptr}, "DATEDIFF (Transact-SQL)"},
    // DATEADD drops a count's fraction; datetime + n adds days.
    {"(dateadd(day,(1.5),[dt]))",
     "datetime",
     {"2020-02-01 10:00:00.000", "2021-01-01 23:59:59.997", nullptr},
     "DATEADD (Transact-SQL)",
     stored | view},
    {"([dt]+(1))",
     "datetime",
     {"2020-02-01 10:00:00.000", "2021-01-01 23:59:59.997", nullptr},
     "+ (Addition) (Transact-SQL)",
     stored | view},
    {"(dateadd(month,(1),[dt]))",
     "datetime",
     {"2020-02-29 10:00:00.000", "2021-01-31 23:59:59.997", nullptr},
     "DATEADD (Transact-SQL)",
     stored | view},
    {"(eomonth([dd]))", "date", {"2020-02-29", "2021-01-31", nullptr}, "EOMONTH (Transact-SQL)"},
    // CHARINDEX from 0 searches from the start.
    {"(charindex('b',[vc],(0)))", "int", {"2", "0", nullptr}, "CHARINDEX (Transact-SQL)"},
    {"(replicate([s3],(2)))", "varchar(8000)", {nullptr, "xyzxyz", nullptr}, "REPLICATE (Transact-SQL)", view},
    {"(space([si]))", "varchar(8000)", {"     ", nullptr, nullptr}, "SPACE (Transact-SQL)", view},
    {"(ascii([vc]))", "int", {"97", "65", nullptr}, "ASCII (Transact-SQL)"},
    {"(stuff([vc],(2),(1),'X'))", "varchar(20)", {"aX  ", "AX2", nullptr}, "STUFF (Transact-SQL)", view},
    {"(square([si]))", "float", {"25", "9", nullptr}, "SQUARE (Transact-SQL)"},
    {"(CONVERT([bit],(0)))", "bit", {"0", "0", "0"}, convert_page},
    {"(CONVERT([nvarchar](10),[i]))", "nvarchar(10)", {"7", "-7", "0"}, convert_page, stored | view},
    {"((1)+(1))", "int", {"2", "2", "2"}, precedence_page},
    {"([nvc]+N'!')", "nvarchar(21)", {"Grüße!", "x !", nullptr}, "+ (String Concatenation) (Transact-SQL)"},
    {"([c5]+'|')", "varchar(6)", {"123  |", "12   |", nullptr}, "+ (String Concatenation) (Transact-SQL)"},
    // A real is computed in single precision.
    {"([r]*(2))", "real", {"0.3", "3", nullptr}, precedence_page},
    {"(round([price],(1)))", "decimal(10,2)", {"12.50", "-1.30", nullptr}, "ROUND (Transact-SQL)", stored | view},
    {"([i]/(2))", "int", {"3", "-3", "0"}, "/ (Division) (Transact-SQL)"},
    {"([i]%(3))", "int", {"1", "-1", "0"}, "% (Modulus) (Transact-SQL)"},
};

// Aggregates, which only views hold: one view, one row.
struct aggregate_case {
    const char* expression;
    const char* expected;
    const char* page;
};

const std::vector<aggregate_case> aggregate_cases = {
    {"AVG([price])", "5.625000", "AVG (Transact-SQL)"},  // decimal(38, max(s, 6))
    {"AVG([i])", "0", "AVG (Transact-SQL)"},             // int: (7 - 7 + 0) / 3
    {"SUM([m])", "-1.2655", "SUM (Transact-SQL)"},       // money
    {"COUNT(*)", "3", "COUNT (Transact-SQL)"},
};

struct check_case {
    const char* condition;          //!< as SQL Server stores a CHECK constraint's condition
    const char* column;             //!< the column the rows set
    const char* type;               //!< its type
    std::vector<const char*> good;  //!< values SQL Server takes: the source's rows
    std::vector<const char*> bad;   //!< values SQL Server refuses (false, or an error)
    const char* page;
    const char* other_column = nullptr;  //!< a second column the condition reads, set to `other`
    const char* other_type = nullptr;
    const char* other = nullptr;
};

const std::vector<check_case> check_cases = {
    // Trailing blanks of a non-Unicode value do not count; of a Unicode value they do.
    {"([c5] like '[0-9][0-9][0-9]')", "c5", "char(5)", {"123  "}, {"12a  ", "1234 "}, "LIKE (Transact-SQL)"},
    {"([vc] like '[A-Z][A-Z][0-9]')", "vc", "varchar(20)", {"ab1", "XY9  "}, {"a11", "ab1x"}, "LIKE (Transact-SQL)"},
    {"([vc] like 'ab_')", "vc", "varchar(20)", {"abc", "abc  "}, {"ab", "abcd"}, "LIKE (Transact-SQL)"},
    {"([nvc] like 'ab')", "nvc", "nvarchar(20)", {"ab"}, {"ab "}, "LIKE (Transact-SQL)"},
    {"([vc]='abc')", "vc", "varchar(20)", {"abc  "}, {"abd"}, "SET ANSI_PADDING (Transact-SQL)"},
    // A date written as text is read in the login's DATEFORMAT (us_english: mdy).
    {"([dt]>='01/02/2020')",
     "dt",
     "datetime",
     {"2020-01-02 00:00:00.000"},
     {"2020-01-01 23:59:59.000"},
     "SET DATEFORMAT (Transact-SQL)"},
    {"([ti]-(10)<(0))", "ti", "tinyint", {"5"}, {"20"}, precedence_page},
    {"([b]='true')", "b", "bit", {"1"}, {"0"}, "bit (Transact-SQL)"},
    {"(len([m])=(4))", "m", "money", {"1.2345"}, {"12.3456"}, convert_page},
    // A division by zero stops SQL Server's write, and the destination's.
    {"([price]/[si]>(2.4))", "price", "decimal(10,2)", {"12.50"}, {"12.00"}, precision_page, "si", "smallint", "5"},
    {"([price]/[si]>(2.4))", "si", "smallint", {}, {"0"}, precision_page, "price", "decimal(10,2)", "1.00"},
    {"([vc] COLLATE Latin1_General_CS_AS='AB')", "vc", "varchar(20)", {"AB"}, {"ab"}, "COLLATE (Transact-SQL)"},
    // A text that is no number stops SQL Server's write, and the destination's.
    {"(CAST([vc] AS bigint)>(0))", "vc", "varchar(20)", {"12"}, {"-1", "x1"}, convert_page},
    // money beyond its range stops SQL Server's write, and the destination's.
    {"([m]*[si]<$100)",
     "m",
     "money",
     {"10.0000"},
     {"20.0000", "922337203685477.0000"},
     precedence_page,
     "si",
     "smallint",
     "5"},
    {"(datediff(hour,[dt],'2020-01-02')<=(24))",
     "dt",
     "datetime",
     {"2020-01-01 00:30:00.000"},
     {"2019-12-31 23:59:00.000"},
     "DATEDIFF (Transact-SQL)"},
    {"(charindex('-',[vc],(0))=(3))", "vc", "varchar(20)", {"ab-c"}, {"a-bc"}, "CHARINDEX (Transact-SQL)"},
    {"(isnull([s3],'abcdef')='abc')", "s3", "varchar(3)", {nullptr}, {"xyz"}, "ISNULL (Transact-SQL)"},
    {"([i]%(3)=(1))", "i", "int", {"7"}, {"-7"}, "% (Modulus) (Transact-SQL)"},
    // A real compared with a decimal constant compares as reals.
    {"([r]>(0.1))", "r", "real", {"0.15"}, {"0.1"}, precedence_page},
    {"([dd]<eomonth('20200215'))", "dd", "date", {"2020-02-28"}, {"2020-02-29"}, "EOMONTH (Transact-SQL)"},
};

std::string hex_of(std::string_view bytes) {
    std::string out;
    sql_append_hex(out, bytes);
    return out.size() > 2 ? out.substr(2) : std::string();
}

std::vector<udb_object> views_of_cases() {
    std::vector<udb_object> views;
    for (size_t case_idx = 0; case_idx < value_cases.size(); ++case_idx) {
        if (!(value_cases[case_idx].where & view)) continue;
        const std::string name = "view_" + std::to_string(case_idx);
        views.push_back(
            {udb_object_kind::view, "dbo", name, "",
             "CREATE VIEW dbo." + name + " AS SELECT id, " + value_cases[case_idx].expression + " AS e FROM dbo.vals"});
    }
    std::string aggregates;
    for (size_t case_idx = 0; case_idx < aggregate_cases.size(); ++case_idx)
        aggregates += std::string(case_idx ? ", " : "") + aggregate_cases[case_idx].expression + " AS a" +
                      std::to_string(case_idx);
    views.push_back({udb_object_kind::view, "dbo", "aggregates", "",
                     "CREATE VIEW dbo.aggregates AS SELECT " + aggregates + " FROM dbo.vals"});
    return views;
}

std::vector<source_table> tables_of_cases() {
    std::vector<source_table> tables;
    // vals: the plain columns, then a STORED and a VIRTUAL column per case.
    source_table vals;
    vals.name = "vals";
    for (const auto& [name, type] : vals_columns) vals.columns.push_back(column_of(name, type));
    for (size_t case_idx = 0; case_idx < value_cases.size(); ++case_idx) {
        const value_case& c = value_cases[case_idx];
        for (const bool b_stored : {true, false}) {
            if (!(c.where & (b_stored ? stored : virtual_))) continue;
            auto column = column_of((b_stored ? "gs" : "gv") + std::to_string(case_idx), c.type);
            column->computed = c.expression;
            column->computed_persisted = b_stored;
            vals.columns.push_back(std::move(column));
        }
    }
    for (const std::vector<const char*>& row : vals_rows) {
        std::vector<ole_variant> values;
        for (size_t column_idx = 0; column_idx < vals.columns.size(); ++column_idx)
            values.push_back(column_idx < row.size() ? value_of(*vals.columns[column_idx], row[column_idx])
                                                     : ole_variant());
        vals.rows.push_back(std::move(values));
    }
    tables.push_back(std::move(vals));
    // One table per CHECK: its rows are the values SQL Server takes.
    for (size_t case_idx = 0; case_idx < check_cases.size(); ++case_idx) {
        const check_case& c = check_cases[case_idx];
        source_table table;
        table.name = "chk_" + std::to_string(case_idx);
        table.columns.push_back(column_of("id", "int"));
        table.columns.push_back(column_of(c.column, c.type));
        if (c.other_column) table.columns.push_back(column_of(c.other_column, c.other_type));
        table.checks.push_back({"CK_" + std::to_string(case_idx), c.condition, false});
        int id = 0;
        for (const char* good : c.good) {
            std::vector<ole_variant> row{ole_variant(++id), value_of(*table.columns[1], good)};
            if (c.other_column) row.push_back(value_of(*table.columns[2], c.other));
            table.rows.push_back(std::move(row));
        }
        tables.push_back(std::move(table));
    }
    // Defaults written as expressions.
    source_table defaults;
    defaults.name = "defaults";
    defaults.columns.push_back(column_of("id", "int"));
    auto flag = column_of("flag", "bit");
    flag->def_kind = t_def_kind::expression;
    flag->def_text = "CONVERT([bit],(0))";
    defaults.columns.push_back(std::move(flag));
    auto two = column_of("two", "int");
    two->def_kind = t_def_kind::expression;
    two->def_text = "(1)+(1)";
    defaults.columns.push_back(std::move(two));
    tables.push_back(std::move(defaults));
    return tables;
}

// SQL Server's value as the test reads it back: the hex of its text, "NULL" for NULL.
std::string shown(const char* value) { return value ? hex_of(value) : "NULL"; }

// What reads a value back: a bit as its number.
std::string read(const std::string& column, const char* type) {
    const std::string value = std::string(type) == "bit" ? column + " + 0" : column;
    return "IF(" + column + " IS NULL, 'NULL', HEX(CONCAT(" + value + ")))";
}

class expressions_mysql : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (testing::TempDir() + "expressions_cfg").c_str(), 1);
        handler.load_err_map(tk_mysql_messages());
        folder = testing::TempDir() + "expressions_" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
    }

    std::unique_ptr<expression_convertor> make(const std::string& dest) {
        auto converter = std::make_unique<expression_convertor>(tables, views);
        converter->src = "expressions";
        converter->dest = dest;
        converter->mode = 0;
        for (const source_table& table : tables) converter->tables.push_back(table.name);
        converter->tab_def = false;
        converter->skip_idx = false;
        return converter;
    }

    // Every case as the database `database` holds it.
    void expect_cases(const std::string& database) {
        MYSQL* mysql = env.connect(database.c_str());
        auto rows = [&](const std::string& statement) { return mariadb_test_env::rows(mysql, statement); };
        // Every generated column is generated (none fell back to a plain column).
        std::map<std::string, std::string> generated;
        for (const auto& row : rows("SELECT COLUMN_NAME, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                                    database + "' AND TABLE_NAME = 'vals'"))
            generated[row.at(0)] = row.at(1);
        for (size_t case_idx = 0; case_idx < value_cases.size(); ++case_idx) {
            const value_case& c = value_cases[case_idx];
            SCOPED_TRACE(std::string(c.expression) + " (" + c.page + ")");
            std::vector<std::string> expected;
            for (const char* value : c.expected) expected.push_back(shown(value));
            for (const char* prefix : {"gs", "gv"}) {
                const bool b_stored = prefix[1] == 's';
                if (!(c.where & (b_stored ? stored : virtual_))) continue;
                const std::string column = prefix + std::to_string(case_idx);
                EXPECT_EQ(generated[column], b_stored ? "STORED GENERATED" : "VIRTUAL GENERATED") << column;
                std::vector<std::string> got;
                for (const auto& row : rows("SELECT " + read(column, c.type) + " FROM vals ORDER BY id"))
                    got.push_back(row.at(0));
                EXPECT_EQ(got, expected) << column;
            }
            if (c.where & view) {
                std::vector<std::string> got;
                for (const auto& row :
                     rows("SELECT " + read("e", c.type) + " FROM view_" + std::to_string(case_idx) + " ORDER BY id"))
                    got.push_back(row.at(0));
                EXPECT_EQ(got, expected) << "view_" << case_idx;
            }
        }
        const auto aggregate_row = rows("SELECT * FROM aggregates").at(0);
        for (size_t case_idx = 0; case_idx < aggregate_cases.size(); ++case_idx) {
            SCOPED_TRACE(std::string(aggregate_cases[case_idx].expression) + " (" + aggregate_cases[case_idx].page +
                         ")");
            EXPECT_EQ(aggregate_row.at(case_idx), aggregate_cases[case_idx].expected);
        }
        // A CHECK takes the rows SQL Server takes (they arrived) and refuses the others, in the
        // server's default strict mode.
        rows("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'");
        for (size_t case_idx = 0; case_idx < check_cases.size(); ++case_idx) {
            const check_case& c = check_cases[case_idx];
            SCOPED_TRACE(std::string(c.condition) + " (" + c.page + ")");
            const std::string table = "chk_" + std::to_string(case_idx);
            EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table).at(0).at(0), std::to_string(c.good.size()));
            EXPECT_EQ(rows("SELECT COUNT(*) FROM information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '" +
                           database + "' AND TABLE_NAME = '" + table + "'")
                          .at(0)
                          .at(0),
                      "1");
            int id = 100;
            for (const char* bad : c.bad) {
                std::string statement = "INSERT INTO " + table + " (id, `" + c.column + "`" +
                                        (c.other_column ? std::string(", `") + c.other_column + "`" : "") +
                                        ") VALUES (" + std::to_string(++id) + ", '" + bad + "'" +
                                        (c.other_column ? std::string(", '") + c.other + "'" : "") + ")";
                if (std::string(c.type) == "bit")
                    statement.replace(statement.find("'" + std::string(bad) + "'"), 3, bad);
                EXPECT_THROW(rows(statement), std::runtime_error) << statement;
            }
        }
        // Defaults computed as SQL Server computes them.
        rows("INSERT INTO defaults (id) VALUES (9)");
        EXPECT_EQ(rows("SELECT flag + 0, two FROM defaults WHERE id = 9"),
                  (std::vector<std::vector<std::string>>{{"0", "2"}}));
        rows("DROP DATABASE `" + database + "`");
        mysql_close(mysql);
    }

    const mariadb_test_env env = mariadb_test_env::load();
    recording_presenter presenter;
    error_handler handler{tk_oledb_messages(), presenter};
    std::vector<source_table> tables = tables_of_cases();
    std::vector<udb_object> views = views_of_cases();
    std::string folder;
};

TEST_F(expressions_mysql, directly_into_the_server) {
    const std::string database = "exprs_" + std::to_string(getpid());
    MYSQL* admin = env.connect();
    mariadb_test_env::rows(admin, "DROP DATABASE IF EXISTS `" + database + "`");
    mysql_close(admin);
    auto converter = make(database);
    converter->mysql.store_mysql_settings(env.host, env.user, env.password, std::to_string(env.port));
    converter->mysql.connect_mysql_server();
    (*converter)();
    EXPECT_EQ(converter->run_result, vxo_run_result::completed);
    for (const std::string& shown_error : presenter.shown) ADD_FAILURE() << shown_error;
    expect_cases(database);
}

TEST_F(expressions_mysql, through_a_dump_the_client_loads) {
    const std::string database = "exprd_" + std::to_string(getpid());
    const std::string dump_path = folder + "/" + database + ".sql";
    auto converter = make(dump_path);
    converter->direct = false;
    converter->mysql.dump.dmp_ins_db = false;
    converter->mysql.dump.dmp_ins_tab = true;
    converter->mysql.set_server_version(sql_pack_version(10, 11, 6));
    (*converter)();
    EXPECT_EQ(converter->run_result, vxo_run_result::completed);
    for (const std::string& shown_error : presenter.shown) ADD_FAILURE() << shown_error;

    MYSQL* admin = env.connect();
    mariadb_test_env::rows(admin, "DROP DATABASE IF EXISTS `" + database + "`");
    mariadb_test_env::rows(admin, "CREATE DATABASE `" + database + "`");
    mysql_close(admin);
    const std::string option_file = folder + "/client.cnf";
    env.write_client_options(option_file);
    const std::string errors = folder + "/client.err";
    const std::string command = "mariadb --defaults-extra-file='" + option_file + "' " + database + " < '" + dump_path +
                                "' > '" + errors + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream err(errors);
    std::stringstream text;
    text << err.rdbuf();
    ASSERT_EQ(0, status) << text.str();
    expect_cases(database);
}

}  // namespace
