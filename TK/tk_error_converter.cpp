/*
 * Holds the maker's fixed texts, the code-to-message map and its two built-in tables. A table is a
 * span of code and text pairs; the constructor and load_map copy its texts into an ordered map,
 * where a code already present keeps its first text, so the table loaded first wins. convert then
 * looks a code up and returns a copy of its text. Source-side codes keep the low 16 bits of an
 * HRESULT under tk_odb_code_base and MySQL codes keep their error number under tk_sql_code_base,
 * so the two ranges stay apart.
 */
#include "tk_error_converter.h"

#include <cstdio>
#include <vector>

#include "tk_trace.h"

const char* const tk_support_address = "support@quorvane.example";
const char* const tk_web_address = "https://www.quorvane.example/";
const char* const tk_company_name = "Quorvane";

std::string tk_product_title() {
    char title[64];
    // The third part is empty, so the title ends with a space after the version.
    std::snprintf(title, sizeof title, "Tessivo %d.%d %s", 3, 3, "");
    return title;
}

tk_error_converter::tk_error_converter(std::span<const tk_error_entry> table) {
    trace(2, "tk_error_converter::ctor (map size=%d)", static_cast<int>(table.size()));
    // A null text is stored as empty; emplace leaves a code that is already in the map unchanged.
    for (const tk_error_entry& entry : table) map_.emplace(entry.code, entry.text ? entry.text : "");
}

// May be called after the constructor, or again, to merge more tables; texts already in the map
// are never replaced.
void tk_error_converter::load_map(std::span<const tk_error_entry> table) {
    trace(2, "tk_error_converter::load_map (map size=%d)", static_cast<int>(table.size()));
    // emplace keeps the first text of a code that is already present.
    for (const tk_error_entry& entry : table) map_.emplace(entry.code, entry.text ? entry.text : "");
}

std::string tk_error_converter::convert(int32_t code) const {
    trace(2, "tk_error_converter::convert(%d)", code);
    auto found = map_.find(code);
    // A missing code and a code whose text is empty both yield an empty text, so the caller cannot
    // tell them apart.
    if (found == map_.end()) {
        trace(1, "Error message not found!");
        return {};
    }
    trace(1, "Error message has been found: %s", found->second.c_str());
    return found->second;
}

namespace {

// Only the low 16 bits of the HRESULT survive: 0x80040E03 becomes 0x80000 | 0x0E03 = 0x80E03.
constexpr int32_t odb(uint32_t hresult) { return tk_odb_code_base | static_cast<int32_t>(hresult & 0xFFFF); }
// 1044 is 0x414, so sql(1044) = 0x400414; a number above 0xFFFF would share a code with a lower
// one.
constexpr int32_t sql(int number) { return tk_sql_code_base | (number & 0xFFFF); }

std::string with_support(const char* before, const char* after) {
    return std::string(before) + tk_support_address + after;
}

}  // namespace

std::span<const tk_error_entry> tk_oledb_messages() {
    // The texts that name the support address are built once; the table points into them.
    static const std::vector<std::string> texts = {
        "Given values violate the database schema.",
        with_support("A literal value could not be converted to the correct type.Contact to ", " for the solution."),
        "You are not allowed to access MS SQL database. Ask your\nsystem administrator to grant you necessary "
        "privileges.",
        with_support("Invalid column ID. Contact to ", " for the solution."),
        with_support("Invalid value. Contact to ", " for the solution."),
        "A data source with the specified name already exists.",
        "Requested conversion is not supported.",
        with_support("Errors occurred. Contact to ", " for the solution."),
        "The specified record violates the integrity constraints.\nSee 'Troubleshooting' article of the product "
        "documentation\nfor solution.",
        "The given type name was unrecognized.",
        "The specified index already exists.",
        "The specified index does not exist.",
        "The specified table does not exist.",
        "A specified precision was invalid.",
        "A specified scale was invalid.",
        with_support("Invalid table ID. Contact to ", " for the solution."),
        "A specified type was invalid.",
        "A column ID was occurred more than once in the specification.",
        "The specified table already exists.",
        "The specified record number is invalid.",
        "Invalid user name or password.",
        "The specified column did not exist.",
        with_support("A literal value overflowed the range of the type of the associated column.\nContact to ",
                     " for the solution."),
        "The supplied columnID was invalid.",
        with_support("The index ID is invalid. Contact to ", "\nfor the solution."),
        "One or more column types are incompatible; conversion errors will\noccur during copying.",
        with_support("Errors occurred. Contact to ", " for the solution."),
    };
    // codes[i] belongs to texts[i]: the two arrays pair by position, so a message is added to or
    // removed from both at the same place.
    static const uint32_t codes[] = {
        0x80040E03, 0x80040E07, 0x80040E09, 0x80040E11, 0x80040E13, 0x80040E17, 0x80040E1D, 0x80040E21, 0x80040E2F,
        0x80040E30, 0x80040E34, 0x80040E35, 0x80040E37, 0x80040E3A, 0x80040E3B, 0x80040E3C, 0x80040E3D, 0x80040E3E,
        0x80040E3F, 0x80040E42, 0x80040E4D, 0x80040E55, 0x80040E57, 0x80040E65, 0x80040E72, 0x80040EC1, 0x80040EDA,
    };
    static_assert(sizeof codes / sizeof codes[0] == 27);
    // Built once on the first call, after texts; the stored pointers stay valid because texts is
    // static and never changed.
    static const std::vector<tk_error_entry> table = [] {
        std::vector<tk_error_entry> entries;
        for (size_t i = 0; i < texts.size(); ++i) entries.push_back({odb(codes[i]), texts[i].c_str()});
        return entries;
    }();
    // The span views the static vector, so it stays valid for the program's life.
    return table;
}

// One text pointer may serve several codes, as in_use, cannot_connect and auth do; the array is
// static, so the returned span never dangles.
std::span<const tk_error_entry> tk_mysql_messages() {
    static const char* const in_use =
        "Failed to overwrite MySQL database. It is being used by\nanother application. Specify a different "
        "destination name.";
    static const char* const cannot_connect =
        "Can't connect to the MySQL server. Check to verify that MySQL server\nis launched and the correct "
        "host/port values were given.";
    static const char* const auth =
        "The program does not support authentication protocol requested by server.\nSee 'Troubleshooting' "
        "article of the product documentation.";
    static const tk_error_entry table[] = {
        {sql(1044),
         "Access denied. Ask your system administrator to grant you\nthe necessary privileges to write into the "
         "database."},
        {sql(1045),
         "Access denied. Verify the user name and password are correct, and you have\nthe necessary privileges "
         "to connect to the target MySQL server."},
        {sql(1062),
         "Duplicate field values being used for an unique index were found.\nSee 'Troubleshooting' article of "
         "the product documentation\nfor solution."},
        {sql(1071),
         "Primary key in the original database is too long.\nRestart the program with \"Skip converting "
         "indexes\"\ncheckbox selected in order to resolve the conflict.\n"},
        {sql(1011), in_use},
        {sql(1130),
         "You are not allowed to connect to the destination MySQL server.\nAsk your system administrator to "
         "grant you necessary privileges\nto create new databases on target MySQL server."},
        {sql(1051), in_use},
        {sql(2003), cannot_connect},
        {sql(2005), cannot_connect},
        {sql(1249), auth},
        {sql(1250), auth},
    };
    return table;
}
