#include "row_copy.h"

#include <chrono>

#include "batch_pipe.h"
#include "tk_trace.h"

run_table_figures row_copy::run(udb_recordset& source, udb_recordset& destination) {
    const auto started = std::chrono::steady_clock::now();
    run_table_figures figures;
    auto stop_point = [this] {
        if (check_stop) check_stop();
    };
    auto report = [this](const std::vector<udb_notice>& found) {
        if (!found.empty() && notices) notices(found);
    };

    // The rows are read by a thread of their own while this one writes; a batch owns its rows,
    // and that thread also prepares what the destination sends (prepare_batch), so that this
    // one waits for the server only. The rows and texts of batches written go back to it, to be
    // filled again. The end of the rows decides, not the count read at the start: the count
    // drives progress only.
    batch_pipe pipe(pipe_bytes);
    const size_t rows_per_batch = batch_rows, bytes_per_batch = batch_bytes;
    stopped_at = 0;
    bytes_read = 0;
    int64_t read_failed_at = 0;  // written by the reader before it closes the pipe, read after pop raised
    auto read_rows = [&source, &destination, &read_failed_at, rows_per_batch, bytes_per_batch](batch_pipe& out) {
        source.reset();
        int64_t read = 0;
        std::string spare_text;
        for (;;) {
            for (udb_batch& done : out.take_recycled()) {
                source.recycle(done.rows);
                if (done.text.capacity() > spare_text.capacity() && done.text.capacity() <= 2 * bytes_per_batch)
                    spare_text.swap(done.text);
            }
            udb_batch batch;
            batch.text.swap(spare_text);
            batch.text.clear();  // the memory of a text sent, not its content
            batch.first_record = read;
            try {
                if (source.read_batch(batch, rows_per_batch, bytes_per_batch) == 0) return;
            } catch (...) {
                read_failed_at = read + static_cast<int64_t>(batch.size()) + 1;
                throw;
            }
            read += static_cast<int64_t>(batch.size());
            // A row larger than a batch goes alone, its text made by the writer in the memory it
            // keeps for that: made here as well, it would be in memory twice more.
            if (batch.bytes <= bytes_per_batch) destination.prepare_batch(batch);
            if (!out.push(std::move(batch))) return;
        }
    };
    batch_reader reader(pipe, read_rows);

    udb_batch batch;
    bool first_checked = false;
    for (;;) {
        try {
            if (!pipe.pop(batch)) break;
        } catch (...) {
            stopped_at = read_failed_at;
            throw;
        }
        stop_point();
        stopped_at = batch.first_record + 1;
        figures.rows_read += static_cast<int64_t>(batch.size());
        bytes_read += static_cast<int64_t>(batch.bytes);
        if (!first_checked && resolver && first_of_table) {
            first_checked = true;
            resolver->check_1st_rec(*batch.rows.front());
        }
        if (destination.append_batch(batch)) {
            figures.rows_written += static_cast<int64_t>(batch.size());
            if (dates)
                for (const auto& row : batch.rows) dates->add_rec_stat(*row);
        } else {
            // Row by row: a refused row is repaired and sent again, or reported with its number.
            destination.begin_single_rows();
            for (size_t row_idx = 0; row_idx < batch.size(); ++row_idx) {
                stop_point();
                const int64_t number = batch.first_record + static_cast<int64_t>(row_idx);
                if (progress) progress(number, figures.rows_written);
                trace(1, "Converting %lld record", static_cast<long long>(number));
                const udb_record& record = *batch.rows[row_idx];
                stopped_at = number + 1;
                for (;;) {
                    try {
                        destination.append_record(record);
                        ++figures.rows_written;
                        if (dates) dates->add_rec_stat(record);
                    } catch (const tk_exception& error) {
                        // Only what concerns this row is a record error; the loss of a server,
                        // of the table itself, or an internal fault ends the table or the run.
                        if (error.level != 0 || error.error_class == tk_error_class::connection_lost ||
                            error.error_class == tk_error_class::table_unusable)
                            throw;
                        // The repaired table takes the same record again (a repair changes the
                        // table, which ends the unit of work: the next one begins).
                        bool repaired = false;
                        if (resolver && repair) {
                            destination.end_single_rows();
                            repaired = repair(error);
                            if (!repaired) destination.begin_single_rows();
                        } else if (resolver) {
                            repaired = resolver->handle_if(error);
                        }
                        if (repaired) {
                            destination.begin_single_rows();
                            continue;
                        }
                        ++figures.rows_rejected;
                        if (rejected) rejected(number + 1, record, error);
                    }
                    break;
                }
            }
            destination.end_single_rows();
        }
        if (progress) progress(batch.first_record + static_cast<int64_t>(batch.size()), figures.rows_written);
        report(destination.take_notices());
        if (resolver) report(resolver->take_notices());
        pipe.recycle(std::move(batch));
        batch = udb_batch();
    }
    stopped_at = 0;
    if (finish_table) destination.finish();
    report(destination.take_notices());
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return figures;
}
