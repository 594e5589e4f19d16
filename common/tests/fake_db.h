// In-memory databases for the conversion loop's tests: a source that hands out rows (and can step
// back one row), a destination that keeps created tables, rows and statements, and can be told to
// refuse rows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sql_exception.h"
#include "tk_util.h"
#include "udb_database.h"
#include "udb_field.h"
#include "udb_record.h"
#include "udb_recordset.h"

// Describes one column; fill_schema passes b_not_null before b_auto to t_ftd.
struct fake_column {
    std::string name;
    uint16_t vartype;
    bool b_auto = false;
    bool b_not_null = false;
};

struct fake_table_data {
    std::vector<fake_column> columns;
    // Each row lists its values in column order; fake_source_table matches a value to its column
    // by index.
    std::vector<std::vector<ole_variant>> rows;
    udb_indexes indexes;
    // Lets a test report a count that differs from the rows held; for example counted 10 with 3
    // rows reports 10 but yields only 3 records.
    int32_t counted = -1;  //!< the row count reported at opening; -1: the number of rows
};

inline void fill_schema(udb_schema& schema, const std::vector<fake_column>& columns) {
    for (const fake_column& column : columns)
        schema.push_back(std::make_unique<t_ftd>(0, column.name, column.vartype, column.b_not_null, column.b_auto));
}

// Serves a table's rows by position. It holds a reference to the data, so the fake_table_data must
// outlive the table.
class fake_source_table : public udb_recordset {
public:
    fake_source_table(const std::string& name, const fake_table_data& data) : udb_recordset(name, true), data_(data) {
        fill_schema(schema, data.columns);
        indexes = data.indexes;
        rec_count = data.counted >= 0 ? data.counted : static_cast<int32_t>(data.rows.size());
    }
    // Source tables are read only; an append raises an assertion.
    void append_record(const udb_record&) override { throw tk_mail_assertion("fake", 1); }
    // Builds a fresh record on each call and replaces the previous one, so the returned pointer
    // stays valid only until the next call. rows.at throws when positioned past the end.
    udb_record* get_item() override {
        record_ = std::make_unique<udb_record>();
        const auto& row = data_.rows.at(position_);
        for (size_t i = 0; i < row.size(); ++i)
            record_->add_field(std::make_unique<udb_field>(data_.columns[i].name, 0, row[i]));
        return record_.get();
    }
    bool is_eof() override { return position_ >= data_.rows.size(); }
    void next() override { ++position_; }
    // Stepping back stops at the first row instead of wrapping the unsigned position.
    void prev() override {
        if (position_ > 0) --position_;
    }
    void reset() override { position_ = 0; }

private:
    const fake_table_data& data_;
    size_t position_ = 0;
    std::unique_ptr<udb_record> record_;
};

class fake_source_db : public udb_database {
public:
    std::map<std::string, fake_table_data> data;
    // Checked before the table lookup, so a listed table fails even if its data is present.
    std::map<std::string, int32_t> fail_open;  //!< table -> level of the error its opening raises
    explicit fake_source_db(std::map<std::string, fake_table_data> tables, std::vector<std::string> order)
        : udb_database("src", 1), data(std::move(tables)) {
        // The table list follows the given order, not the sorted order of the data map.
        this->tables = std::move(order);
    }
    std::unique_ptr<udb_recordset> create_table(const std::string&, const udb_schema&, const udb_indexes&) override {
        throw tk_mail_assertion("fake", 2);
    }
    std::unique_ptr<udb_recordset> get_table(const std::string& name, int32_t) override {
        if (auto failing = fail_open.find(name); failing != fail_open.end())
            throw tk_exception("cannot read", failing->second);
        // The name is matched case-insensitively, and the recordset takes the stored key's
        // spelling.
        for (auto& [key, value] : data)
            if (tk_iequal(key, name)) return std::make_unique<fake_source_table>(key, value);
        throw tk_mail_assertion("fake", 3);
    }
};

//! What the fake destination saw: shared by the test and the database it hands out.
struct fake_dest_log {
    std::vector<std::string> events;                                    //!< "create t", "drop t", "query ...", "fk n"
    std::map<std::string, std::vector<std::vector<std::string>>> rows;  //!< table -> rows as texts
    std::map<std::string, udb_indexes> created_indexes;
    //! Appends of a row whose first value's text is here fail with the given MySQL error number,
    //! as many times as the count says.
    std::map<std::string, std::pair<unsigned int, int>> refuse;
    std::map<std::string, std::vector<fake_column>> existing;     //!< tables present before the run
    std::function<void()> after_append;                           //!< called after each stored row
    std::map<std::string, std::vector<udb_notice>> plan_notices;  //!< table -> what its plan says
    std::map<std::string, std::string> key_names;                 //!< foreign key -> the name it is created as
};

class fake_dest_table : public udb_recordset {
public:
    fake_dest_table(const std::string& name, fake_dest_log& log) : udb_recordset(name, true), log_(log) {}
    // Each field is turned into text, and the first text selects a refusal. For example
    // refuse["7"] = {1062, 2} makes the first two appends of a row starting with "7" throw error
    // 1062 and stores the third. An empty record is looked up under the empty string.
    void append_record(const udb_record& record) override {
        std::vector<std::string> texts;
        for (size_t i = 0; i < record.size(); ++i) texts.push_back(record[i].to_string());
        auto refused = log_.refuse.find(texts.empty() ? std::string() : texts[0]);
        if (refused != log_.refuse.end() && refused->second.second > 0) {
            --refused->second.second;
            throw sql_exception("refused " + texts[0], refused->second.first);
        }
        // Rows are grouped by the table's own name in the shared log, so the test reads them after
        // the table is gone.
        log_.rows[name].push_back(std::move(texts));
        // Runs only after the row is stored; a refused row never triggers it.
        if (log_.after_append) log_.after_append();
    }

private:
    fake_dest_log& log_;
};

class fake_dest_db : public udb_database {
public:
    // Tables listed in log.existing count as present from the start, so create_table reuses them.
    explicit fake_dest_db(fake_dest_log& log, int32_t mode = 2) : udb_database("dest", mode), log_(log) {
        for (const auto& [name, columns] : log.existing) tables.push_back(name);
    }
    std::unique_ptr<udb_recordset> create_table(const std::string& name, const udb_schema& schema,
                                                const udb_indexes& indexes) override {
        auto table = std::make_unique<fake_dest_table>(name, log_);
        // An existing table keeps the columns recorded for it, not the requested schema, and its
        // indexes are not recorded.
        if (is_table_exist(name)) {
            log_.events.push_back("reuse " + name);
            fill_schema(table->schema, log_.existing.at(name));
            return table;
        }
        log_.events.push_back("create " + name);
        // Fields are copied, so the created table does not share t_ftd objects with the caller's
        // schema.
        for (const t_ftd* field : schema) table->schema.push_back(std::make_unique<t_ftd>(*field));
        table->indexes = indexes;
        log_.created_indexes[name] = indexes;
        tables.push_back(name);
        return table;
    }
    bool delete_tab(const std::string& name) override {
        log_.events.push_back("drop " + name);
        // Removing the table from existing means a later create_table under the same name logs
        // "create" again instead of "reuse".
        log_.existing.erase(name);
        return udb_database::delete_tab(name);
    }
    std::unique_ptr<udb_recordset> get_table(const std::string&, int32_t) override {
        throw tk_mail_assertion("fake", 4);
    }
    // Only logs the statement; the null result means no rows come back.
    std::unique_ptr<udb_recordset> query(const std::string& statement) override {
        log_.events.push_back("query " + statement);
        return nullptr;
    }
    using udb_database::plan_table;
    std::unique_ptr<udb_table_plan> plan_table(const std::string& name, const udb_schema& schema,
                                               const udb_indexes& indexes) override {
        std::unique_ptr<udb_table_plan> plan = udb_database::plan_table(name, schema, indexes);
        // Notices set in the log for this table replace whatever the base plan produced.
        if (auto found = log_.plan_notices.find(name); found != log_.plan_notices.end()) plan->notices = found->second;
        return plan;
    }
    void create_relationships(const udb_relationships& relationships) override {
        for (const udb_relationship& key : relationships) {
            // Logs each key as its mapped foreign-key table and primary-key table; names in
            // key_names are passed to note_relationship_name as the name the key was created
            // under.
            log_.events.push_back("fk " + names_map.get_tn_mapped_name(key.fk_table, false) + "->" +
                                  names_map.get_tn_mapped_name(key.pk_table, false));
            if (auto named = log_.key_names.find(key.name); named != log_.key_names.end())
                note_relationship_name(key, named->second);
        }
    }

private:
    fake_dest_log& log_;
};
