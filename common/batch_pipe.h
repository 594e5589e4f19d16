// batch_pipe: the bounded queue between the thread that reads a table's rows and the thread
// that writes them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "udb_batch.h"

//! Batches in reading order, bounded in bytes (a batch that is larger than the bound alone still
//! passes, so a table of 20 MB values moves one row at a time in bounded memory). One reader and
//! one writer.
class batch_pipe {
public:
    explicit batch_pipe(size_t max_bytes);

    //! Reader: hands over a batch, waiting while the pipe is full. False once the writer has
    //! cancelled (the batch is dropped).
    bool push(udb_batch&& batch);
    //! Reader: no more batches; `failure` is what ended the reading early (rethrown to the writer).
    void close(std::exception_ptr failure = nullptr);
    //! Writer: the next batch, waiting for one; false after the last. The reader's failure is
    //! raised here, after the batches read before it.
    bool pop(udb_batch& batch);
    //! Writer: no more batches are wanted; a waiting or later push returns false.
    void cancel();
    //! Writer: a batch it is done with goes back to the reader, which frees it: memory is freed
    //! by the thread that allocated it (freeing another thread's memory contends for the
    //! allocator's locks on every row).
    void recycle(udb_batch&& batch);
    //! Reader: the batches the writer is done with, for the reader to free or to use again.
    std::vector<udb_batch> take_recycled();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<udb_batch> batches_;
    std::vector<udb_batch> recycled_;
    size_t bytes_ = 0;
    const size_t max_bytes_;
    bool closed_ = false;
    bool cancelled_ = false;
    std::exception_ptr failure_;
};

//! A thread that runs `read(pipe)` and closes the pipe after it (with the failure it raised).
//! Destroying the reader cancels the pipe and joins the thread.
class batch_reader {
public:
    batch_reader(batch_pipe& pipe, std::function<void(batch_pipe&)> read);
    ~batch_reader();
    batch_reader(const batch_reader&) = delete;
    batch_reader& operator=(const batch_reader&) = delete;

private:
    batch_pipe& pipe_;
    std::thread thread_;
};
