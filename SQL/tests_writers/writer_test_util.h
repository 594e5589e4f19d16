// Test helpers of the MySQL writers: an in-memory source table, schema building, the row copy of
// the conversion, and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mysql_resolve_duplicates.h"
#include "row_copy.h"
#include "sql_exception.h"
#include "t_ftd.h"
#include "tk_exception.h"
#include "udb_recordset.h"

//! A source table held in memory: columns, indexes and rows. Its prev() steps back one row, so
//! a row refused as a duplicate is sent again after the repair.
class mem_table : public udb_recordset {
public:
    explicit mem_table(const std::string& name) : udb_recordset(name, true) {}

    mem_table& column(const std::string& column_name, uint16_t vartype, uint32_t size = 0, bool not_null = false,
                      bool is_auto = false, const ole_variant& def = ole_variant(), uint32_t reserved = 0) {
        schema.push_back(std::make_unique<t_ftd>(size, column_name, vartype, not_null, is_auto, def, reserved));
        return *this;
    }
    mem_table& index(const std::string& index_name, bool unique, bool primary, std::vector<std::string> fields) {
        indexes.push_back(udb_index(index_name, unique, primary, std::move(fields)));
        return *this;
    }
    //! One row; values by position, named after the schema's columns.
    mem_table& row(std::vector<ole_variant> values) {
        auto record = std::make_unique<udb_record>();
        for (size_t position = 0; position < values.size(); ++position) {
            const std::string field_name =
                position < schema.size() ? schema[position].name : "x" + std::to_string(position);
            record->add_field(std::make_unique<udb_field>(field_name, 0, values[position]));
        }
        rows_.push_back(std::move(record));
        rec_count = static_cast<int64_t>(rows_.size());
        return *this;
    }

    void append_record(const udb_record&) override { throw tk_mail_assertion("mem_table", 1); }
    udb_record* get_item() override { return position_ < rows_.size() ? rows_[position_].get() : nullptr; }
    bool is_eof() override { return position_ >= rows_.size(); }
    void next() override { ++position_; }
    void prev() override {
        if (position_ > 0) --position_;
    }
    void reset() override { position_ = 0; }

    const udb_record& record(size_t position) const { return *rows_.at(position); }

private:
    std::vector<std::unique_ptr<udb_record>> rows_;
    size_t position_ = 0;
};

//! A record of named values.
inline std::unique_ptr<udb_record> make_record(std::initializer_list<std::pair<std::string, ole_variant>> values) {
    auto record = std::make_unique<udb_record>();
    for (const auto& [field_name, value] : values) record->add_field(std::make_unique<udb_field>(field_name, 0, value));
    return record;
}

//! The conversion's row copy (row_copy): errors that are not repaired are collected (their
//! messages) and the next row follows.
inline std::vector<std::string> copy_rows(udb_recordset& source, udb_recordset& destination,
                                          mysql_resolve_duplicates* resolver, size_t batch_rows = 1000) {
    std::vector<std::string> errors;
    row_copy copy;
    copy.batch_rows = batch_rows;
    copy.resolver = resolver;
    copy.rejected = [&errors](int64_t, const udb_record&, const tk_exception& error) {
        errors.push_back(error.message);
    };
    copy.run(source, destination);
    return errors;
}

inline std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

//! A fresh empty folder for one test under the build tree (or /tmp).
inline std::string make_test_folder(const std::string& name) {
    const char* build = std::getenv("VXO_BUILD_DIR");
    const std::string folder = std::string(build && *build ? build : "/tmp") + "/sql_writers_tmp/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
