// The conversion run: source and destination opened, every listed table planned, then created
// and filled (one table at a time, or several with parallel workers), date columns narrowed,
// foreign keys created at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "copy_verifier.h"
#include "dates_map.h"
#include "dump_target.h"
#include "error_handler.h"
#include "init_conversion.h"
#include "mss_database.h"
#include "mysql_resolve_duplicates.h"
#include "row_copy.h"
#include "sql_answer.h"
#include "sql_db.h"
#include "sql_dump.h"
#include "sql_exception.h"
#include "sql_fk.h"
#include "sql_recs.h"
#include "sql_views.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"
#include "vexo_convertor.h"

namespace {
constexpr int32_t merge_mode = 3;
constexpr int32_t skip_mode = 2;
constexpr int32_t overwrite_tables_mode = 1;
constexpr int32_t source_open_mode = 1;

const char* const structure_mismatch = "The structure of data source does not conform to the destination table";

// Why rows of `source` cannot be merged into `dest`: the column counts, or the first column that
// does not fit, and the way out.
std::string structure_mismatch_text(const udb_schema& source, const udb_schema& dest) {
    std::string why;
    if (source.size() != dest.size()) {
        why = "the source has " + std::to_string(source.size()) + " columns, the destination " +
              std::to_string(dest.size());
    } else {
        for (size_t column_idx = 0; column_idx < source.size(); ++column_idx) {
            if (source[column_idx].conform_to(dest[column_idx])) continue;
            why = "the source's column '" + source[column_idx].name + "' (number " + std::to_string(column_idx + 1) +
                  ") does not fit the destination's column '" + dest[column_idx].name + "'";
            break;
        }
    }
    return std::string(structure_mismatch) + ": " + why +
           ". A merge (mode 3) needs the same columns in the same order; mode 1 replaces the table.";
}

bool is_lost_connection(const tk_exception& error) { return error.error_class == tk_error_class::connection_lost; }

// The schema (owner) of a listed table in an SQL Server source; empty for another source.
std::string source_schema_of(const udb_database& source, const std::string& entry) {
    if (const auto* server_source = dynamic_cast<const mss_database*>(&source)) {
        for (size_t table_idx = 0; table_idx < server_source->table_names.size(); ++table_idx) {
            const mss_table_names::entry& listed = server_source->table_names[table_idx];
            if (tk_iequal(listed.listed, entry)) return listed.owner;
        }
    }
    return {};
}

// About how many bytes a row of `schema` holds, from its columns' declared sizes.
int64_t planned_row_bytes(const udb_schema& schema) {
    int64_t bytes = 0;
    for (const t_ftd* column : schema) {
        switch (column->vartype) {
            case VT_BSTR:
            case VT_BLOB:
                bytes += column->size == 0 ? run_long_column_bytes : static_cast<int64_t>(column->size);
                break;
            default: bytes += 8;
        }
    }
    return std::max<int64_t>(bytes, 1);
}

// Tables of at least this many rows are read in the order of a single-column integer key, and
// split into key ranges that several workers copy at once (VXO_SPLIT_ROWS, for tests and tuning).
int64_t split_rows() {
    const char* given = std::getenv("VXO_SPLIT_ROWS");
    if (given && *given) {
        char* end = nullptr;
        const long long rows = std::strtoll(given, &end, 10);
        if (end && *end == '\0' && rows > 0) return rows;
    }
    return 1000000;
}

// The column of the table's primary key, or else of a unique index, when the key is that one
// column, of an integer type and never NULL (no filter: every row is in it), and that index;
// none when there is none. Such a key orders every row, and its ranges part the rows.
const udb_index* integer_key_of(const udb_recordset& table, std::string& column_name) {
    for (const bool primary : {true, false}) {
        for (const udb_index& index : table.indexes) {
            if (index.b_primary != primary || !(index.b_primary || index.b_unique)) continue;
            if (index.fields.size() != 1 || !index.filter.empty()) continue;
            for (const t_ftd* column : table.schema) {
                if (!tk_iequal(column->name, index.fields[0])) continue;
                if (column->b_not_null && is_integer_type(column->vartype) && column->vartype != VT_BOOL) {
                    column_name = column->name;
                    return &index;
                }
            }
        }
    }
    return nullptr;
}

// The boundaries of `count` ranges of about equal width between the least and the greatest key.
std::vector<int64_t> even_boundaries(int64_t low, int64_t high, size_t count) {
    const unsigned __int128 width = static_cast<unsigned __int128>(static_cast<__int128>(high) - low) + 1;
    count = static_cast<size_t>(std::min<unsigned __int128>(count, width));
    std::vector<int64_t> boundaries;
    for (size_t range_idx = 1; range_idx < count; ++range_idx) {
        const auto step = static_cast<__int128>(width * range_idx / count);
        boundaries.push_back(static_cast<int64_t>(static_cast<__int128>(low) + step));
    }
    return boundaries;
}

// The ranges between increasing boundaries; the first is open below and the last above, so that
// a row added after the bounds were read is still read.
std::vector<conv_split::range> ranges_between(const std::vector<int64_t>& boundaries) {
    std::vector<conv_split::range> ranges(boundaries.size() + 1);
    for (size_t range_idx = 0; range_idx < boundaries.size(); ++range_idx) {
        ranges[range_idx].below = boundaries[range_idx];
        ranges[range_idx + 1].from = boundaries[range_idx];
    }
    return ranges;
}

// Thrown inside the copy of a range once another range of its table failed: the range ends
// without a word (the failure was said once).
struct range_abandoned {};

// The range is done: copied, or ended by a failure (which ends its table).
void end_range(conv_split& split, size_t range_idx, bool failed) {
    {
        std::lock_guard lock(split.mutex);
        conv_split::range& range = split.ranges[range_idx];
        if (!range.done) {
            range.done = true;
            range.failed = failed;
            ++split.finished;
        }
        if (failed) split.failed = true;
    }
    split.changed.notify_all();
}

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The name `names` gives a source table next, recorded as taken (and as generated when it
// replaces the source's name): called in list order, the names a run gives its tables.
std::string claim_table_name(udb_validator& names, const std::string& entry) {
    const bool acceptable = names.is_acceptable(entry);
    const std::string name = acceptable ? entry : names.get_safe_name(entry);
    if (!acceptable) names.generated_names.push_back(name);
    names.taken_names.push_back(name);
    return name;
}
}  // namespace

tk_exception vexo_convertor::lost_connection(const tk_exception& error) const {
    // Losing a server is no error of a record or a table: it ends the run, said once, naming
    // the server.
    if (error.level >= 1) return error;
    std::string server;
    if (dynamic_cast<const sql_exception*>(&error)) {
        server = "the MySQL server " + (mysql.host.empty() ? std::string("localhost") : mysql.host) + ":" + mysql.port;
    } else {
        server = "the MS SQL server " + mssql.server_address();
    }
    tk_exception lost("The connection to " + server + " was lost: " + error.message, 1, 0);
    lost.error_class = error.error_class;
    lost.sqlstate = error.sqlstate;
    return lost;
}

void vexo_convertor::check_stop() const {
    // The wizard's Cancel: there is no forcible stop, so the run ends at the next safe point.
    // A worker that met a level-1 error (or an abort) stops the others the same way.
    if (stop_requested() || abort_.load()) throw tk_final_exception();
    // Between batches the lock's connection is kept busy and asked after the lock (at most once
    // a second).
    if (direct) mysql.engine.check_lock();
}

void vexo_convertor::check_destination_held() const {
    if (direct) mysql.engine.check_lock(true);
}

std::unique_ptr<udb_database> vexo_convertor::get_dest_base() {
    trace(2, "vexo_convertor::get_dest_base");
    if (direct) {
        // The run's own, before anything in it changes (a no-op when the front end claimed it).
        mysql.engine.claim_database(dest);
        trace(2, "mysql_converter_impl::is_mysql_base_exist( %s )", dest.c_str());
        std::unique_ptr<udb_database> database =
            mysql.engine.is_db_exist(dest)
                ? mysql.engine.open_db(dest, mode != 0 ? udb_mode_keep : udb_mode_overwrite, std::string())
                : mysql.engine.create_db(dest);
        // Each foreign key that cannot be created is reported like any other error, with the
        // key as its context.
        if (auto* server_database = dynamic_cast<sql_database*>(database.get())) {
            // A table stays marked until all its rows are in (definitions only: never marked).
            server_database->mark_unfinished = !tab_def;
            // Existing tables may have keys: rows go in list order, a child's before its parent's.
            if (database->mode == udb_mode_keep) server_database->copy_without_key_checks();
            server_database->set_fk_error_sink([this](const std::string& context, const tk_exception& error) {
                error_handler::instance().report(context, is_lost_connection(error) ? lost_connection(error) : error,
                                                 0);
            });
        }
        return database;
    }
    mysql.dump.dump_banner = tk_product_title();
    return mysql.engine.create_dump(dest, mysql.dump, dump_path_);
}

std::unique_ptr<udb_database> vexo_convertor::open_dest_worker(udb_database& destination) {
    auto* server_database = dynamic_cast<sql_database*>(&destination);
    if (!server_database) return nullptr;
    MYSQL* connection = mysql.engine.open_worker_connection();
    sql_answer_scope answer;
    if (mysql_select_db(connection, destination.name.c_str()) != 0) {
        sql_exception error(connection);
        mysql_close(connection);
        throw error;
    }
    auto worker = std::make_unique<sql_database>(destination.name, connection, destination.mode,
                                                 server_database->dialect(), true);
    worker->mark_unfinished = server_database->mark_unfinished;
    if (worker->mode == udb_mode_keep) worker->copy_without_key_checks();
    return worker;
}

std::vector<std::string> vexo_convertor::get_all_tables() {
    trace(2, "vexo_convertor::get_all_tables");
    std::unique_ptr<udb_database> source = open_source_db(src);
    return source->tables;
}

void vexo_convertor::run() {
    trace(2, "vexo_convertor::operator()");
    init_conversion report(&finished, 0);
    auto set_dump_path = [this](const std::string& path) {
        std::lock_guard lock(dump_path_mutex_);
        dump_path_ = path;
    };
    set_dump_path({});
    std::unique_ptr<rejects_file> rejects;
    run_guarded([&] {
        // A dump goes into a file of its own until the run has ended; only a complete one takes
        // the destination's place (an unfinished one is removed when the run stops).
        std::unique_ptr<dump_target> dump_file;
        if (!direct) {
            dump_file = std::make_unique<dump_target>(dest);
            set_dump_path(dump_file->path());
        }
        std::unique_ptr<udb_database> source = open_source_db(src);
        std::unique_ptr<udb_database> destination = get_dest_base();
        if (!rejects_path.empty()) {
            const sql_dialect& dialect = mysql.engine.dialect();
            rejects =
                std::make_unique<rejects_file>(rejects_path, src, dialect.charset_name(), dialect.session_sql_mode());
            rejects_ = rejects.get();
        }
        convert_tables(*source, *destination);
        rejects_ = nullptr;
        // Closed before the run is called done: a file that could not be completed ends it.
        if (rejects) rejects->close();
        // A dump is finished explicitly, so that a failure of its last writes is reported rather
        // than leaving a shortened file behind a run reported as done.
        if (auto* dump = dynamic_cast<dmp_database*>(destination.get())) dump->close();
        // The destination is closed before the source.
        destination.reset();
        if (dump_file) dump_file->commit();
        source.reset();
    });
    set_dump_path({});
    // Every row refused so far is in the file already (each was flushed as it came).
    rejects_ = nullptr;
    rejects.reset();
    table_index = 0;
    table_count = 0;
    events.run_finished(run_result == vxo_run_result::completed);
}

std::string vexo_convertor::dump_in_progress() const {
    std::lock_guard lock(dump_path_mutex_);
    return dump_path_;
}

conv_plan vexo_convertor::make_plan(udb_database& source, udb_database& dest, udb_validator& names,
                                    udb_validator* earlier_names) {
    trace(2, "vexo_convertor::make_plan");
    static const udb_indexes no_indexes;
    conv_plan plan;
    const int64_t split_limit = split_rows();
    // Destination names planned so far (the tables exist only once they are created).
    std::vector<std::string> planned;
    auto is_planned = [&planned](const std::string& table) {
        for (const std::string& name : planned)
            if (tk_iequal(name, table)) return true;
        return false;
    };
    for (const std::string& entry : tables) {
        check_stop();
        conv_table& table = plan.emplace_back();
        table.entry = entry;
        if (!source.is_table_exist(entry)) {
            table.missing = true;
            continue;
        }
        try {
            table.source = source.get_table(entry, source_open_mode);
            table.records = table.source->rec_count;

            const bool acceptable = names.is_acceptable(entry);
            std::string dest_name = acceptable ? entry : names.get_safe_name(entry);
            if (earlier_names) {
                // A run into existing tables keeps to the table an earlier run made of this source
                // table: the name it was given in a database without them. (Only where such a
                // table exists: otherwise no existing table's name is taken.)
                const std::string earlier = claim_table_name(*earlier_names, entry);
                if (!acceptable && earlier != dest_name && dest.is_table_exist(earlier) && !is_planned(earlier))
                    dest_name = earlier;
            }
            table.dest_name = dest_name;
            udb_table_details details;
            details.checks = table.source->checks;
            details.comment = table.source->comment;
            if (dest.is_table_exist(dest_name)) {
                table.replace = mode == overwrite_tables_mode;
                table.found_unfinished = !table.replace && dest.is_table_unfinished(dest_name);
                if (mode == skip_mode) {
                    table.skip = true;
                    // Kept as it is; its plan gives the names its foreign keys and the views
                    // that read it use (nothing of it is created).
                    try {
                        table.dest = dest.plan_table(dest_name, table.source->schema,
                                                     skip_idx ? no_indexes : table.source->indexes, details);
                    } catch (const tk_exception& error) {
                        if (is_lost_connection(error)) throw;
                        trace(2, "The kept table '%s' has no plan: %s", dest_name.c_str(), error.message.c_str());
                    }
                    if (dest_name != entry && !dest.is_table_exist(entry) && !is_planned(entry))
                        dest.names_map.table_map.add(entry, dest_name);
                    continue;
                }
            }
            table.dest = dest.plan_table(dest_name, table.source->schema, skip_idx ? no_indexes : table.source->indexes,
                                         details);
            if (!tab_def && table.records >= split_limit) plan_split(table);

            if (!acceptable) {
                trace(2, "Store generated table name '%s'", dest_name.c_str());
                names.generated_names.push_back(dest_name);
            }
            // The foreign keys created at the end name the source tables: a replaced name must
            // reach them, or the keys of that table would be lost. (A name replaced only because
            // an earlier table of the same name holds it keeps pointing at that earlier table.)
            if (dest_name != entry && !dest.is_table_exist(entry) && !is_planned(entry))
                dest.names_map.table_map.add(entry, dest_name);
            names.taken_names.push_back(dest_name);
            planned.push_back(dest_name);
        } catch (const tk_exception& error) {
            table.error = is_lost_connection(error) ? lost_connection(error) : error;
            table.source.reset();
            table.dest.reset();
            // The run ends at this entry: the tables after it need no plan.
            if (table.error->level >= 1) break;
        }
    }
    return plan;
}

void vexo_convertor::plan_split(conv_table& table) {
    // Only a direct run with several workers splits; the others read such a table in key order
    // too, so that its record numbers are the same however the run is made.
    const bool parallel = direct && jobs > 1;
    std::string key;
    const udb_index* key_index = integer_key_of(*table.source, key);
    if (!key_index || !table.source->read_in_key_order(key)) {
        if (parallel) table.one_worker_reason = "it has no single-column key of an integer type to split it by";
        return;
    }
    table.order_key = key;
    if (!parallel) return;
    // What a narrowed date column holds is learnt from all its rows by one writer.
    if (mode != merge_mode && narrows_dates())
        for (const t_ftd* column : table.source->schema)
            if (dates_map::is_narrowed(*column)) {
                table.one_worker_reason = "its date columns are narrowed by what all its rows hold";
                return;
            }
    std::optional<std::pair<int64_t, int64_t>> bounds;
    try {
        bounds = table.source->key_bounds(key);
    } catch (const tk_exception& error) {
        if (is_lost_connection(error)) throw;
        trace(2, "No bounds of the key of '%s': %s", table.entry.c_str(), error.message.c_str());
    }
    if (!bounds || bounds->first >= bounds->second) return;
    // Ranges of about as many rows where the source's statistics tell where its keys lie (keys
    // with gaps, or crowded at one end); else of about equal width between the least and the
    // greatest key.
    const size_t count = static_cast<size_t>(jobs) * 2;
    std::vector<int64_t> boundaries;
    try {
        boundaries = table.source->key_boundaries(key, key_index->name, *bounds, count);
    } catch (const tk_exception& error) {
        if (is_lost_connection(error)) throw;
        trace(2, "No statistics of the key of '%s': %s", table.entry.c_str(), error.message.c_str());
    }
    if (boundaries.empty()) boundaries = even_boundaries(bounds->first, bounds->second, count);
    table.split = std::make_unique<conv_split>();
    table.split->ranges = ranges_between(boundaries);
    std::string parted;
    for (int64_t boundary : boundaries) parted += (parted.empty() ? "" : ", ") + std::to_string(boundary);
    if (!parted.empty()) parted = " parted by the statistics of '" + key_index->name + "' at " + parted;
    trace(2, "Table '%s' is copied in %zu ranges of [%s]%s", table.entry.c_str(), table.split->ranges.size(),
          key.c_str(), parted.c_str());
}

void vexo_convertor::convert_tables(udb_database& source, udb_database& dest) {
    trace(2, "After initializing DBs");
    mysql.with_indexes = skip_idx ? 0 : 1;
    if (tables.empty() && !tables_listed) tables = source.tables;

    table_count = static_cast<int64_t>(tables.size());
    trace(3, "Converting database %s (%lld tables)", src.c_str(), static_cast<long long>(table_count.load()));
    events.run_started(src, table_count.load());

    std::unique_ptr<udb_validator> names = mysql.engine.dialect().create_tn_validator(tables, dest.tables);
    // The names the tables get in a database without the existing ones (those of a first run).
    std::unique_ptr<udb_validator> earlier_names;
    if (!dest.tables.empty()) earlier_names = mysql.engine.dialect().create_tn_validator(tables, {});
    events.phase_started(run_phase::plan);
    conv_plan plan = make_plan(source, dest, *names, earlier_names.get());
    std::vector<run_planned_table> planned;
    for (const conv_table& table : plan) {
        const bool copied = !table.missing && !table.skip && !table.error && table.source && !tab_def;
        planned.push_back({table.entry, source_schema_of(source, table.entry), table.dest ? table.dest->name : "",
                           copied ? table.records : 0, copied ? planned_row_bytes(table.source->schema) : int64_t{0}});
    }
    events.run_planned(planned);
    events.phase_started(run_phase::tables);

    // The tables in list order, a split table's ranges in key order: the next goes to the first
    // worker that is free. (A range waits only for ranges before it, which were handed out
    // before it: no wait is circular.)
    struct work_item {
        size_t table;
        size_t range;  // 0: the table, or its first range, with its creation
    };
    std::vector<work_item> items;
    for (size_t position = 0; position < plan.size(); ++position) {
        const size_t ranges = plan[position].split ? plan[position].split->ranges.size() : 1;
        for (size_t range_idx = 0; range_idx < ranges; ++range_idx) items.push_back({position, range_idx});
    }
    std::atomic<size_t> next_item{0};
    auto work = [&](udb_database& worker_source, udb_database& worker_dest) {
        for (size_t item = next_item++; item < items.size(); item = next_item++) {
            check_stop();
            const size_t position = items[item].table;
            {
                std::lock_guard lock(progress_mutex_);
                table_index = static_cast<int64_t>(position);
            }
            if (items[item].range == 0)
                convert_planned(plan[position], worker_source, worker_dest, source, dest);
            else
                convert_range(plan[position], items[item].range, worker_source, worker_dest);
        }
    };

    std::vector<std::unique_ptr<udb_database>> worker_sources, worker_dests;
    const size_t worker_count = std::min<size_t>(std::max(jobs, 1), items.size());
    for (size_t worker = 1; worker < worker_count; ++worker) {
        std::unique_ptr<udb_database> worker_dest = open_dest_worker(dest);
        if (!worker_dest) break;  // one connection only: one table at a time
        worker_dests.push_back(std::move(worker_dest));
        worker_sources.push_back(open_source_worker(source));
    }
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures(worker_dests.size());
    for (size_t worker = 0; worker < worker_dests.size(); ++worker) {
        threads.emplace_back([&, worker] {
            try {
                work(*worker_sources[worker], *worker_dests[worker]);
            } catch (...) {
                failures[worker] = std::current_exception();
                abort_ = true;
            }
        });
    }
    std::exception_ptr failure;
    try {
        work(source, dest);
    } catch (...) {
        failure = std::current_exception();
        abort_ = true;
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& worker_failure : failures)
        if (!failure && worker_failure) failure = worker_failure;
    if (failure) std::rethrow_exception(failure);

    check_stop();
    error_handler::instance().clear_context();
    table_index = 0;
    table_count = 0;

    if (!skip_idx) {
        events.phase_started(run_phase::foreign_keys);
        convert_foreign_keys(source, dest, plan);
        for (const auto& [table, notice] : dest.take_relationship_notices()) events.name_replaced(table, notice);
    }
    if (auto* server = dynamic_cast<sql_database*>(&dest)) {
        // Rows merged into tables that had their keys went in unchecked: those without a parent
        // row are said, one line a key.
        for (const conv_table& table : plan)
            if (table.reused && table.dest) server->merged_tables.push_back(table.dest->name);
        try {
            server->check_merged_tables();
        } catch (const tk_final_exception&) {
            throw;
        } catch (const tk_exception& error) {
            if (is_lost_connection(error)) throw lost_connection(error);
            throw;
        }
    }

    check_stop();
    check_destination_held();
    events.phase_started(run_phase::views);
    convert_objects(source, dest, plan, *names);
    error_handler::instance().clear_context();

    auto* server = dynamic_cast<sql_database*>(&dest);
    if (!verify || tab_def || !server) return;
    // Skipped tables too: a resume is verified whole, whatever an earlier run left.
    events.phase_started(run_phase::verification);
    for (const conv_table& table : plan) {
        if (table.missing || table.error || table.dest_name.empty() || (!table.created && !table.skip)) continue;
        check_stop();
        verify_table(source, *server, table.entry, table.dest_name);
    }
    error_handler::instance().clear_context();
}

void vexo_convertor::convert_foreign_keys(udb_database& source, udb_database& dest, const conv_plan& plan) {
    check_stop();
    check_destination_held();
    auto listed = [&plan](const std::string& table) {
        for (const conv_table& entry : plan)
            if (!entry.missing && tk_iequal(entry.entry, table)) return true;
        return false;
    };
    auto made_here = [&plan](const std::string& table) {
        for (const conv_table& entry : plan)
            if (entry.created && !entry.reused && tk_iequal(entry.entry, table)) return true;
        return false;
    };
    // Only keys between tables of the list: a table list that leaves out a parent (or a child)
    // leaves out its keys, each said as a note.
    udb_relationships keys;
    for (const udb_relationship& key : source.relationships) {
        const std::string& absent = !listed(key.fk_table) ? key.fk_table : key.pk_table;
        if (listed(key.fk_table) && listed(key.pk_table)) {
            keys.push_back(key);
            continue;
        }
        udb_object left_out;
        left_out.kind = udb_object_kind::foreign_key;
        left_out.name = key.name;
        left_out.parent = key.fk_table;
        events.object_not_converted(left_out, "the table '" + absent + "' is not in the table list");
    }
    // An action the server has not is said once per key; the key is written without it. (A key
    // a kept table has already is not written again.)
    for (const udb_relationship& key : keys) {
        const std::string dropped = sql_fk_dropped_actions(mysql.engine.dialect(), key.fk_options);
        if (dropped.empty() || ((dest.mode & udb_mode_keep) != 0 && !made_here(key.fk_table))) continue;
        error_handler::instance().report(
            "Foreign key '" + key.name + "'",
            tk_exception(dropped + " is written as NO ACTION: the server has no SET DEFAULT", 0), 0);
    }
    try {
        dest.create_relationships(keys);
    } catch (const tk_final_exception&) {
        throw;
    } catch (const tk_exception& error) {
        if (is_lost_connection(error)) throw lost_connection(error);
        throw;
    }
}

namespace {
// A listed table as a view's definition names it: its schema and its name in the source (an
// SQL Server source lists a table of a repeated name as "owner.table").
sql_view_table view_table_of(const udb_database& source, const std::string& entry, const udb_table_plan& plan) {
    if (const auto* server_source = dynamic_cast<const mss_database*>(&source)) {
        for (size_t table_idx = 0; table_idx < server_source->table_names.size(); ++table_idx) {
            const mss_table_names::entry& listed = server_source->table_names[table_idx];
            if (tk_iequal(listed.listed, entry)) return sql_view_table_of(listed.owner, listed.table, plan);
        }
    }
    return sql_view_table_of(std::string(), entry, plan);
}
}  // namespace

void vexo_convertor::convert_objects(udb_database& source, udb_database& dest, const conv_plan& plan,
                                     udb_validator& names) {
    // What the source could not read of its objects (definitions hidden from the login) is an
    // error of the run, said once.
    if (auto* server_source = dynamic_cast<mss_database*>(&source))
        for (const udb_notice& notice : server_source->take_notices())
            error_handler::instance().report("", tk_exception(notice.object + " " + notice.text, 0), 0);
    const sql_dialect& dialect = mysql.engine.dialect();
    auto* dump = dynamic_cast<dmp_database*>(&dest);
    std::string views_refused = sql_views_refused(dialect);
    if (views_refused.empty() && dump && !dump->options().dmp_ins_tab)
        views_refused = "the dump is written without definitions";
    if (views_refused.empty()) {
        sql_views_context context;
        context.dialect = dialect;
        // A dump replaces the tables it defines; a run in mode 0 or 1 replaces what it converts.
        context.replace = dump != nullptr || mode == 0 || mode == overwrite_tables_mode;
        // The tables of this run, and those it kept (a resume creates the views an earlier run
        // did not reach).
        for (const conv_table& table : plan)
            if ((table.created || table.skip) && table.dest)
                context.tables.push_back(view_table_of(source, table.entry, *table.dest));
        // Views and tables share the destination's names: a view never takes a table's.
        context.claim_name = [&names](const udb_object& view) { return claim_table_name(names, view.name); };
        if (view_translator) context.translate = view_translator;
        auto create = [&](const sql_view_step& step) -> std::string {
            check_stop();
            if (!context.replace && dest.is_table_exist(step.dest_name))
                return "the destination has a table or view '" + step.dest_name + "' already, which is kept";
            try {
                dest.query(step.statement);
            } catch (const tk_final_exception&) {
                throw;
            } catch (const tk_exception& error) {
                if (is_lost_connection(error)) throw lost_connection(error);
                if (error.level >= 1) throw;  // a dump that cannot be written ends the run
                return "the server refused it: " + error.message;
            }
            return {};
        };
        for (const sql_view_step& step : sql_convert_views(source.objects, context, create)) {
            if (step.converted) {
                events.view_created(step.view, step.dest_name);
                for (const std::string& notice : step.notices) events.view_differs(step.view, notice);
            } else
                events.object_not_converted(step.view, step.reason);
        }
    }
    for (const udb_object& object : source.objects) {
        if (object.kind != udb_object_kind::view)
            events.object_not_converted(object, sql_object_not_converted_reason(object.kind));
        else if (!views_refused.empty())
            events.object_not_converted(object, views_refused);
    }
}

void vexo_convertor::verify_table(udb_database& source, sql_database& dest, const std::string& entry,
                                  const std::string& dest_name) {
    error_handler& handler = error_handler::instance();
    try {
        copy_verifier verifier(dest.connection(), dest.dialect());
        verifier.progress = [this, &entry](const std::string& step, int64_t rows, int64_t expected) {
            check_stop();
            events.verify_progress(entry, step, rows, expected);
        };
        const verify_result result = verifier.verify_table(source, entry, dest_name);
        events.table_verified(result);
        if (!result.equal) handler.report(entry, tk_exception(result.message, 0), 0);
    } catch (const tk_final_exception&) {
        throw;
    } catch (const tk_exception& error) {
        if (is_lost_connection(error)) throw lost_connection(error);
        handler.report(entry, tk_exception("the copy could not be verified: " + error.message, 0), 0);
    }
}

void vexo_convertor::verify_existing() {
    trace(2, "vexo_convertor::verify_existing");
    init_conversion report(&finished, 0);
    run_guarded([this] {
        std::unique_ptr<udb_database> source = open_source_db(src);
        // Opened read-only: nothing in it is created, changed or dropped.
        std::unique_ptr<udb_database> destination =
            mysql.engine.open_db(dest, udb_mode_keep | sql_mode_read_only_bit, std::string());
        auto* server = dynamic_cast<sql_database*>(destination.get());
        TK_MAIL_ASSERT(server != nullptr);
        if (tables.empty()) tables = source->tables;
        events.phase_started(run_phase::verification);
        // The names a conversion into an empty database gives the tables.
        std::unique_ptr<udb_validator> names = mysql.engine.dialect().create_tn_validator(tables, {});
        for (const std::string& entry : tables) {
            check_stop();
            if (!source->is_table_exist(entry)) {
                ++missing_tables;
                events.table_missing(entry);
                continue;
            }
            verify_table(*source, *server, entry, claim_table_name(*names, entry));
        }
        error_handler::instance().clear_context();
        destination.reset();
        source.reset();
    });
    events.run_finished(run_result == vxo_run_result::completed);
}

void vexo_convertor::run_guarded(const std::function<void()>& job) {
    run_result = vxo_run_result::not_run;
    missing_tables = 0;
    abort_ = false;
    fatal_reported_ = false;
    error_handler& handler = error_handler::instance();
    try {
        apply_timeouts();
        job();
        run_result = vxo_run_result::completed;
    } catch (const tk_final_exception&) {
        // The handler has said everything.
        run_result = vxo_run_result::stopped;
    } catch (const tk_exception& error) {
        run_result = vxo_run_result::stopped;
        handler.handle(error, 1);
    } catch (const std::exception& error) {
        run_result = vxo_run_result::stopped;
        handler.handle_unexpected(error.what());
    }
    handler.clear_context();
}

void vexo_convertor::report_notices(const std::string& entry, const std::vector<udb_notice>& notices) {
    for (const udb_notice& notice : notices) {
        // A name replaced is said, and is no error; nor is a column whose every value arrives in
        // another form (a note).
        if (notice.kind == udb_notice_kind::name) {
            events.name_replaced(entry, notice);
            continue;
        }
        if (notice.note) {
            events.changed(entry, notice);
            continue;
        }
        events.not_converted(entry, notice);
        error_handler::instance().report(entry, tk_exception(notice.object + " " + notice.text, 0), 0);
    }
}

void vexo_convertor::report_replaced_names(const std::string& entry, const udb_table_plan& plan) {
    if (plan.name != entry)
        events.name_replaced(entry, {"table '" + entry + "'", "is named '" + plan.name + "'", udb_notice_kind::name});
    for (const auto& [source_name, dest_name] : plan.column_map)
        events.name_replaced(entry,
                             {"column '" + source_name + "'", "is named '" + dest_name + "'", udb_notice_kind::name});
}

void vexo_convertor::convert_planned(conv_table& table, udb_database& source, udb_database& dest,
                                     udb_database& main_source, udb_database& main_dest) {
    const std::string& entry = table.entry;
    {
        std::lock_guard lock(progress_mutex_);
        set_cur_table(entry);
        table_records = 0;
        record_no = 0;
    }
    if (table.missing) {
        ++missing_tables;
        events.table_missing(entry);
        return;
    }
    error_handler& handler = error_handler::instance();
    try {
        if (table.error) throw *table.error;
        if (table.skip) {
            // A table an earlier run left unfinished is never passed off as complete.
            if (table.found_unfinished)
                handler.report(entry,
                               tk_exception("the existing table was left unfinished by an earlier run (rows may be "
                                            "missing); it is kept as it is",
                                            0),
                               0);
            events.table_kept(entry);
            return;
        }
        TK_MAIL_ASSERT(table.dest != nullptr);
        const udb_table_plan& plan = *table.dest;
        // Nothing of the destination changes unless the run still holds it.
        check_destination_held();
        if (table.replace) dest.delete_tab(plan.name);
        // Rows merged into a table that is there already: what the plan says of creating it
        // (an index without its filter, a CHECK left out) does not apply.
        const bool reused = mode == merge_mode && dest.is_table_exist(plan.name);
        std::unique_ptr<udb_recordset> dest_table = dest.create_table(plan);
        table.created = true;
        table.reused = reused;
        if (&dest != &main_dest) {
            std::lock_guard lock(progress_mutex_);
            main_dest.adopt_table(plan);
        }
        // A worker reads the rows on a source connection of its own.
        std::unique_ptr<udb_recordset> own_source;
        // (Counted when the table was planned: not again.)
        if (&source != &main_source) own_source = source.get_table(entry, source_open_mode | udb_open_uncounted);
        udb_recordset& source_table = own_source ? *own_source : *table.source;
        // In key order (a split table: its first range).
        if (!table.order_key.empty()) {
            const conv_split::range whole;
            const conv_split::range& first = table.split ? table.split->ranges.front() : whole;
            source_table.read_in_key_order(table.order_key, first.from, first.below);
        }

        if (mode == merge_mode && !source_table.schema.conform_to(dest_table->schema))
            throw tk_exception(structure_mismatch_text(source_table.schema, dest_table->schema), 0);
        if (reused && table.found_unfinished) {
            // Rows an earlier run put in are there again: a key turns them away, without one
            // they would be in twice.
            bool keyed = false;
            for (const udb_index& index : dest_table->indexes) keyed = keyed || index.b_primary || index.b_unique;
            if (!keyed)
                throw tk_exception(
                    "the existing table was left unfinished by an earlier run and has no primary key or unique "
                    "index: merging into it again would add the rows it holds a second time. Replace it "
                    "(--mode=1), or empty it (TRUNCATE TABLE) and merge again.",
                    0);
            handler.report(entry,
                           tk_exception("the existing table was left unfinished by an earlier run (rows may be "
                                        "missing); the rows are added to it",
                                        0),
                           0);
        }
        // A table rows are merged into carries the unfinished mark until its last row, as a new
        // one does (not for definitions only: no rows).
        if (reused && !tab_def) {
            auto* server = dynamic_cast<sql_database*>(&dest);
            auto* server_table = dynamic_cast<sql_recordset*>(dest_table.get());
            if (server && server_table) server->mark_reused(*server_table, plan.comment);
        }

        table_records = table.records;
        trace(3, "Converting table %s (%lld records)", entry.c_str(), static_cast<long long>(table.records));
        events.table_started(entry, table.records);
        report_replaced_names(entry, plan);
        // What the source could not read as SQL Server holds it (hidden definitions, masked
        // values, columns left out), then what the destination does not keep.
        report_notices(entry, source_table.take_notices());
        if (!reused) report_notices(entry, plan.notices);
        report_notices(entry, dest_table->take_notices());
        if (mysql.engine.cluster().on && !reused &&
            std::none_of(plan.indexes.begin(), plan.indexes.end(),
                         [](const udb_index& index) { return index.b_primary; }))
            events.changed(entry, {"table '" + plan.name + "'",
                                   "has no primary key: a Galera cluster replicates its rows slowly and may apply "
                                   "them differently on each node (give it a primary key)",
                                   udb_notice_kind::other, true});
        if (!table.one_worker_reason.empty())
            events.changed(entry, {"the table", "is copied by one worker: " + table.one_worker_reason,
                                   udb_notice_kind::other, true});
        if (table.split) {
            conv_split& split = *table.split;
            {
                std::lock_guard lock(split.mutex);
                if (const auto* writer = dynamic_cast<const sql_recordset*>(dest_table.get())) {
                    split.mark_unfinished = writer->unfinished;
                    split.description = writer->comment;
                }
                split.started = steady_seconds();
                split.waited_before = run_user_wait::seconds();
                split.prepared = true;
            }
            split.changed.notify_all();
            copy_range(table, 0, source_table, dest, *dest_table);
        } else if (!tab_def) {
            copy_rows(table, source_table, dest, *dest_table);
        }
    } catch (const range_abandoned&) {
        end_range(*table.split, 0, true);
    } catch (const tk_final_exception&) {
        if (table.split) end_range(*table.split, 0, true);
        throw;
    } catch (const tk_exception& error) {
        // A split table's failure is said by the first of its ranges to meet it.
        bool said = false;
        if (table.split) {
            said = table.split->failed.exchange(true);
            end_range(*table.split, 0, true);
        }
        say_table_fault(table, error, said);
    }
    table.source.reset();
}

void vexo_convertor::say_table_fault(const conv_table& table, const tk_exception& error, bool said) {
    error_handler& handler = error_handler::instance();
    if (is_lost_connection(error)) {
        // One fault, one line: the first worker to meet the loss says it (level 1, which ends
        // the run); the others, which meet it too, stop without a word.
        if (fatal_reported_.exchange(true)) throw tk_final_exception();
        const std::string context =
            table.stopped_at > 0 ? error_handler::record_context(table.entry, table.stopped_at) : table.entry;
        handler.report(context, lost_connection(error), 0);
    }
    if (!said) handler.report(table.entry, error, 0);
}

void vexo_convertor::convert_range(conv_table& table, size_t range_idx, udb_database& source, udb_database& dest) {
    using namespace std::chrono_literals;
    conv_split& split = *table.split;
    const std::string& entry = table.entry;
    {
        std::unique_lock lock(split.mutex);
        while (!split.prepared && !split.failed && !stop_requested() && !abort_.load())
            split.changed.wait_for(lock, 200ms);
    }
    try {
        check_stop();
        if (split.failed) throw range_abandoned();
        const conv_split::range& range = split.ranges[range_idx];
        std::unique_ptr<udb_recordset> source_table = source.get_table(entry, source_open_mode | udb_open_uncounted);
        source_table->read_in_key_order(table.order_key, range.from, range.below);
        // A writer of its own on this worker's connection: of the table the first range made,
        // or of the existing table rows are merged into.
        std::unique_ptr<udb_recordset> writer;
        if (table.reused) {
            writer = dest.get_table(table.dest->name, udb_mode_keep);
        } else {
            auto* server = dynamic_cast<sql_database*>(&dest);
            TK_MAIL_ASSERT(server != nullptr);
            writer = std::make_unique<sql_recordset>(*server, *table.dest);
        }
        copy_range(table, range_idx, *source_table, dest, *writer);
    } catch (const range_abandoned&) {
        end_range(split, range_idx, true);
    } catch (const tk_final_exception&) {
        end_range(split, range_idx, true);
        throw;
    } catch (const tk_exception& error) {
        const bool said = split.failed.exchange(true);
        end_range(split, range_idx, true);
        say_table_fault(table, error, said);
    }
}

void vexo_convertor::copy_range(conv_table& table, size_t range_idx, udb_recordset& source_table, udb_database& dest,
                                udb_recordset& dest_table) {
    using namespace std::chrono_literals;
    conv_split& split = *table.split;
    const std::string& entry = table.entry;
    const bool resolve = mode != merge_mode;
    mysql_resolve_duplicates resolver(dest, dest_table, mysql.engine.dialect());

    row_copy copy;
    copy.batch_rows = batch_rows;
    copy.batch_bytes = batch_bytes;
    copy.pipe_bytes = pipe_bytes;
    copy.first_of_table = range_idx == 0;
    copy.finish_table = false;
    if (resolve) {
        copy.resolver = &resolver;
        // One repair at a time; what another range repaired is not made (nor said) again.
        copy.repair = [&](const tk_exception& error) {
            std::lock_guard lock(split.repair_mutex);
            resolver.repaired_elsewhere(split.auto_removed, split.keys_plain);
            const bool repaired = resolver.handle_if(error);
            if (repaired) {
                split.auto_removed = true;
                if (resolver.attempts() >= 2) split.keys_plain = true;
            }
            return repaired;
        };
    }
    copy.check_stop = [this, &split] {
        check_stop();
        if (split.failed) throw range_abandoned();
    };
    // The rows of the ranges before this one, once all of them are done (and none failed: then
    // the rows of this range would not have been read by a single copy).
    auto rows_before = [&split, range_idx]() -> std::optional<int64_t> {
        int64_t rows = 0;
        for (size_t earlier = 0; earlier < range_idx; ++earlier) {
            const conv_split::range& range = split.ranges[earlier];
            if (!range.done || range.failed) return std::nullopt;
            rows += range.rows;
        }
        return rows;
    };
    int64_t already_there = 0;
    // A refused row is said at once when the ranges before are done, else held until they are.
    std::vector<conv_held_row> held;
    copy.rejected = [&](int64_t number, const udb_record& record, const tk_exception& error) {
        std::string statement = rejects_ ? dest_table.row_statement(record) : std::string();
        std::optional<int64_t> before;
        if (held.empty()) {
            std::lock_guard lock(split.mutex);
            before = rows_before();
        }
        if (before)
            say_rejected(entry, *before + number, error, statement, !resolve, already_there);
        else
            held.push_back({number, error, std::move(statement)});
    };
    // What the destination could not keep is said once for the table, whichever range met it.
    copy.notices = [&](const std::vector<udb_notice>& notices) {
        std::vector<udb_notice> fresh;
        {
            std::lock_guard lock(split.mutex);
            for (const udb_notice& notice : notices)
                if (split.said.insert(notice.object + "\n" + notice.text).second) fresh.push_back(notice);
        }
        report_notices(entry, fresh);
    };
    // Progress is the table's: the sum over its ranges.
    int64_t own_done = 0, own_written = 0, own_bytes = 0;
    copy.progress = [&](int64_t rows_done, int64_t rows_written) {
        std::lock_guard lock(split.mutex);
        split.rows_done += rows_done - own_done;
        split.rows_written += rows_written - own_written;
        split.bytes_read += copy.bytes_read - own_bytes;
        own_done = rows_done;
        own_written = rows_written;
        own_bytes = copy.bytes_read;
        record_no = split.rows_done;
        events.rows_handled(entry, split.rows_done, split.bytes_read);
        events.rows_written(entry, split.rows_written);
    };
    run_table_figures figures;
    try {
        figures = copy.run(source_table, dest_table);
    } catch (const tk_exception&) {
        std::lock_guard lock(split.mutex);
        const std::optional<int64_t> before = rows_before();
        table.stopped_at = before && copy.stopped_at > 0 ? *before + copy.stopped_at : 0;
        throw;
    }
    if (!held.empty()) {
        // Said in the order of the rows: after the ranges before this one.
        std::optional<int64_t> before;
        bool earlier_failed = false;
        {
            std::unique_lock lock(split.mutex);
            for (;;) {
                bool all_done = true;
                for (size_t earlier = 0; earlier < range_idx; ++earlier) {
                    all_done = all_done && split.ranges[earlier].done;
                    earlier_failed = earlier_failed || split.ranges[earlier].failed;
                }
                if (all_done || split.failed) break;
                lock.unlock();
                check_stop();
                lock.lock();
                split.changed.wait_for(lock, 200ms);
            }
            before = rows_before();
        }
        if (before && !earlier_failed)
            for (const conv_held_row& row : held)
                say_rejected(entry, *before + row.number, row.error, row.statement, !resolve, already_there);
    }
    bool last = false;
    run_table_figures summed;
    {
        std::lock_guard lock(split.mutex);
        conv_split::range& range = split.ranges[range_idx];
        range.done = true;
        range.rows = figures.rows_read;
        ++split.finished;
        split.figures.rows_read += figures.rows_read;
        split.figures.rows_written += figures.rows_written;
        split.figures.rows_rejected += figures.rows_rejected;
        split.already_there += already_there;
        last = split.finished == split.ranges.size() && !split.failed;
        summed = split.figures;
        summed.seconds =
            std::max(0.0, steady_seconds() - split.started - (run_user_wait::seconds() - split.waited_before));
        already_there = split.already_there;
    }
    split.changed.notify_all();
    if (!last) return;

    // Every range is in: the table's unfinished mark gives way to its description.
    if (auto* writer = dynamic_cast<sql_recordset*>(&dest_table)) {
        writer->unfinished = split.mark_unfinished;
        writer->comment = split.description;
    }
    dest_table.finish();
    copy.notices(dest_table.take_notices());
    say_already_there(entry, already_there);
    events.table_finished(entry, summed);
}

void vexo_convertor::say_rejected(const std::string& entry, int64_t number, const tk_exception& error,
                                  const std::string& statement, bool merging, int64_t& already_there) {
    error_handler& handler = error_handler::instance();
    events.row_rejected({entry, number, error.code, error.sqlstate, error.message, error.error_class});
    // The server's own words: the user mends the row from them.
    if (rejects_)
        rejects_->add(entry, number, error.message.empty() ? handler.user_text(error) : error.message, statement);
    if (merging && error.error_class == tk_error_class::duplicate_key)
        ++already_there;
    else
        handler.report(error_handler::record_context(entry, number), error, 0);
}

void vexo_convertor::say_already_there(const std::string& entry, int64_t already_there) {
    if (already_there == 0) return;
    error_handler::instance().report(
        entry,
        tk_exception(run_grouped(already_there) + (already_there == 1 ? " row was" : " rows were") +
                         " not added: a row of the same key is in the table already (the rows there are kept as "
                         "they are" +
                         (rejects_ ? std::string("; the rows not added are in the rejects file)") : std::string(")")),
                     0),
        0);
}

void vexo_convertor::copy_rows(conv_table& table, udb_recordset& source_table, udb_database& dest,
                               udb_recordset& dest_table) {
    const std::string& entry = table.entry;
    const bool resolve = mode != merge_mode;
    const sql_dialect& dialect = mysql.engine.dialect();
    mysql_resolve_duplicates resolver(dest, dest_table, dialect);
    dates_map dates(dest_table.name, source_table.schema, date_kind_datetime, dialect.keeps_every_type());
    const bool narrow = resolve && narrows_dates();

    row_copy copy;
    copy.batch_rows = batch_rows;
    copy.batch_bytes = batch_bytes;
    if (const sql_engine::cluster_limits& cluster = mysql.engine.cluster(); cluster.on) {
        // A batch is one transaction, which a Galera cluster replicates as one write set: it stays
        // under the cluster's limits (the statements' text and the row events are larger than
        // the values: a quarter of the bytes).
        if (cluster.max_rows > 0) copy.batch_rows = std::min<size_t>(copy.batch_rows, cluster.max_rows);
        if (cluster.max_bytes > 0)
            copy.batch_bytes = std::max<size_t>(1, std::min<size_t>(copy.batch_bytes, cluster.max_bytes / 4));
    }
    copy.pipe_bytes = pipe_bytes;
    if (resolve) copy.resolver = &resolver;
    if (narrow) copy.dates = &dates;
    copy.check_stop = [this] { check_stop(); };
    // Rows a merge meets whose keys are in the table already: counted, and said once for the
    // table (a rerun of a merge meets every row an earlier run put in).
    int64_t already_there = 0;
    copy.rejected = [&](int64_t number, const udb_record& record, const tk_exception& error) {
        say_rejected(entry, number, error, rejects_ ? dest_table.row_statement(record) : std::string(), !resolve,
                     already_there);
    };
    copy.notices = [&](const std::vector<udb_notice>& notices) { report_notices(entry, notices); };
    copy.progress = [&](int64_t rows_done, int64_t rows_written) {
        record_no = rows_done;
        events.rows_handled(entry, rows_done, copy.bytes_read);
        events.rows_written(entry, rows_written);
    };
    run_table_figures figures;
    // Time the user spends answering a question about a row is not the copy's.
    const double waited_before = run_user_wait::seconds();
    try {
        figures = copy.run(source_table, dest_table);
    } catch (const tk_exception&) {
        table.stopped_at = copy.stopped_at;
        throw;
    }
    figures.seconds = std::max(0.0, figures.seconds - (run_user_wait::seconds() - waited_before));
    say_already_there(entry, already_there);

    if (narrow && figures.rows_read != 0) {
        check_destination_held();
        for (const udb_notice& notice : mysql.date_post_process(dest, dest_table.schema, dates))
            events.changed(entry, notice);
    }
    events.table_finished(entry, figures);
}
