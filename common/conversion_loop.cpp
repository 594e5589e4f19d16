// The conversion run: source and destination opened, every listed table created and filled,
// date columns narrowed, foreign keys created at the end.
#include <cstdio>

#include "dates_map.h"
#include "error_handler.h"
#include "init_conversion.h"
#include "mysql_resolve_duplicates.h"
#include "sql_db.h"
#include "sql_dump.h"
#include "sql_exception.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "vexo_convertor.h"

namespace {
constexpr int32_t merge_mode = 3;
constexpr int32_t skip_mode = 2;
constexpr int32_t overwrite_tables_mode = 1;
constexpr int32_t source_open_mode = 1;
}  // namespace

void vexo_convertor::check_stop() const {
    // The wizard's Cancel: there is no forcible stop, so the run ends at the next safe point.
    if (stop_requested()) throw tk_final_exception();
}

std::unique_ptr<udb_database> vexo_convertor::get_dest_base() {
    trace(2, "vexo_convertor::get_dest_base");
    if (direct) {
        trace(2, "mysql_converter_impl::is_mysql_base_exist( %s )", dest.c_str());
        std::unique_ptr<udb_database> database =
            mysql.engine.is_db_exist(dest)
                ? mysql.engine.open_db(dest, mode != 0 ? udb_mode_keep : udb_mode_overwrite, std::string())
                : mysql.engine.create_db(dest);
        // Each foreign key that cannot be created is reported like any other error, with the
        // key as its context.
        if (auto* server_database = dynamic_cast<sql_database*>(database.get()))
            server_database->set_fk_error_sink([](const std::string& context, const tk_exception& error) {
                error_handler& handler = error_handler::instance();
                handler.set_context(context);
                handler.handle(error, 0);
            });
        return database;
    }
    mysql.dump.dump_banner = tk_product_title();
    return mysql.engine.create_dump(dest, mysql.dump);
}

std::vector<std::string> vexo_convertor::get_all_tables() {
    trace(2, "vexo_convertor::get_all_tables");
    std::unique_ptr<udb_database> source = open_source_db(src);
    return source->tables;
}

void vexo_convertor::run() {
    trace(2, "vexo_convertor::operator()");
    run_result = vxo_run_result::not_run;
    missing_tables = 0;
    init_conversion report(&finished, 0);
    error_handler& handler = error_handler::instance();
    try {
        std::unique_ptr<udb_database> source = open_source_db(src);
        std::unique_ptr<udb_database> destination = get_dest_base();
        convert_tables(*source, *destination);
        // A dump is finished explicitly, so that a failure of its last writes is reported rather
        // than leaving a shortened file behind a run reported as done.
        if (auto* dump = dynamic_cast<dmp_database*>(destination.get())) dump->close();
        // The destination is closed before the source.
        destination.reset();
        source.reset();
        run_result = vxo_run_result::completed;
    } catch (const tk_final_exception&) {
        run_result = vxo_run_result::stopped;
    } catch (const tk_exception& error) {
        run_result = vxo_run_result::stopped;
        handler.handle(error, 1);
    } catch (const std::exception& error) {
        run_result = vxo_run_result::stopped;
        trace(3, "ERROR:\n%s", error.what());
        if (front_end() == vxo_front_end::agent) {
            std::fprintf(stderr, "%s\n", error.what());
            std::fflush(stderr);
        } else {
            handler.handle(tk_exception(error.what(), 1), 1);
        }
    }
    handler.clear_context();
    table_index = 0;
    table_count = 0;
}

void vexo_convertor::convert_tables(udb_database& source, udb_database& dest) {
    trace(2, "After initializing DBs");
    mysql.with_indexes = skip_idx ? 0 : 1;
    if (front_end() == vxo_front_end::agent && tables.empty()) tables = source.tables;

    table_count = static_cast<int32_t>(tables.size());
    trace(3, "Converting database %s (%d tables)", src.c_str(), table_count.load());
    if (front_end() == vxo_front_end::agent) {
        std::printf("Converting database %s(%d tables)\n", src.c_str(), table_count.load());
        std::fflush(stdout);
    }

    std::unique_ptr<udb_validator> names = mysql.engine.create_tn_validator(tables, dest.tables);
    error_handler& handler = error_handler::instance();
    // A copy: the wizard may edit its selection while a run is under way.
    const std::vector<std::string> entries = tables;
    for (size_t position = 0; position < entries.size(); ++position) {
        check_stop();
        table_index = static_cast<int32_t>(position);
        const std::string& entry = entries[position];
        set_cur_table(entry);
        table_records = 0;
        record_no = 0;
        try {
            convert_table(source, dest, *names, entry);
        } catch (const tk_exception& error) {
            handler.set_context(entry);
            handler.handle(error, 0);
        }
    }
    check_stop();
    handler.clear_context();
    table_index = 0;
    table_count = 0;

    if (!skip_idx) dest.create_relationships(source.relationships);
}

void vexo_convertor::convert_table(udb_database& source, udb_database& dest, udb_validator& names,
                                   const std::string& entry) {
    if (front_end() == vxo_front_end::agent && !source.is_table_exist(entry)) {
        std::fprintf(stderr, "Table %s not exists\n", entry.c_str());
        std::fflush(stderr);
        ++missing_tables;
        return;
    }
    std::unique_ptr<udb_recordset> source_table = source.get_table(entry, source_open_mode);

    const bool acceptable = names.is_acceptable(entry);
    const std::string dest_name = acceptable ? entry : names.get_safe_name(entry);

    if (dest.is_table_exist(dest_name)) {
        if (mode == skip_mode) return;
        if (mode == overwrite_tables_mode) dest.delete_tab(dest_name);
    }

    static const udb_indexes no_indexes;
    std::unique_ptr<udb_recordset> dest_table =
        dest.create_table(dest_name, source_table->schema, skip_idx ? no_indexes : source_table->indexes);

    if (mode == merge_mode && !source_table->schema.conform_to(dest_table->schema))
        throw tk_exception("The structure of data source does not conform to the destination table.", 0);

    if (!acceptable) {
        trace(2, "Store generated table name '%s'", dest_name.c_str());
        names.generated_names.push_back(dest_name);
    }
    // The foreign keys created at the end name the source tables: a replaced name must reach
    // them, or the keys of that table would be lost. (A name replaced only because an earlier
    // table of the same name holds it keeps pointing at that earlier table.)
    if (dest_name != entry && !dest.is_table_exist(entry)) dest.names_map.table_map.add(entry, dest_name);
    names.taken_names.push_back(dest_name);

    table_records = source_table->rec_count;
    trace(3, "Converting table %s (%d records)", entry.c_str(), table_records.load());
    if (front_end() == vxo_front_end::agent) {
        std::printf("Converting table %s(%d records)\n", entry.c_str(), table_records.load());
        std::fflush(stdout);
    }
    if (tab_def) return;

    const bool resolve = mode != merge_mode;
    mysql_resolve_duplicates resolver(dest, *dest_table);
    dates_map dates(dest_table->name, source_table->schema, date_kind_datetime);
    error_handler& handler = error_handler::instance();
    bool first_checked = false;
    int32_t rows_read = 0;

    // The end of the rows decides, not the count read at the start: the count drives progress only.
    source_table->reset();
    while (!source_table->is_eof()) {
        check_stop();
        trace(1, "Converting %d record", record_no.load());
        try {
            udb_record* record = source_table->get_item();
            TK_MAIL_ASSERT(record != nullptr);
            ++rows_read;
            if (!first_checked && resolve) {
                first_checked = true;
                resolver.check_1st_rec(*record);
            }
            dest_table->append_record(*record);
            if (resolve) dates.add_rec_stat(*record);
        } catch (const sql_exception& error) {
            if (resolve && resolver.handle_if(error)) {
                // The repaired table takes the same record again: step back so that the
                // following next() delivers it once more.
                --record_no;
                source_table->prev();
            } else {
                handler.set_context(entry, record_no + 1);
                handler.handle(error, 0);
            }
        }
        source_table->next();
        ++record_no;
    }
    if (resolve && rows_read != 0) mysql.date_post_process(dest, dest_table->schema, dates);
}
