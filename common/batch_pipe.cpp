#include "batch_pipe.h"

batch_pipe::batch_pipe(size_t max_bytes) : max_bytes_(max_bytes) {}

bool batch_pipe::push(udb_batch&& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || batches_.empty() || bytes_ + batch.memory() <= max_bytes_; });
    if (cancelled_) return false;
    bytes_ += batch.memory();
    batches_.push_back(std::move(batch));
    changed_.notify_all();
    return true;
}

void batch_pipe::close(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    failure_ = failure;
    changed_.notify_all();
}

bool batch_pipe::pop(udb_batch& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !batches_.empty() || closed_; });
    if (batches_.empty()) {
        if (failure_) std::rethrow_exception(failure_);
        return false;
    }
    batch = std::move(batches_.front());
    batches_.pop_front();
    bytes_ -= batch.memory();
    changed_.notify_all();
    return true;
}

void batch_pipe::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    batches_.clear();
    recycled_.clear();
    bytes_ = 0;
    changed_.notify_all();
}

void batch_pipe::recycle(udb_batch&& batch) {
    std::lock_guard lock(mutex_);
    if (!cancelled_ && !closed_) recycled_.push_back(std::move(batch));
}

std::vector<udb_batch> batch_pipe::take_recycled() {
    std::vector<udb_batch> done;
    std::lock_guard lock(mutex_);
    done.swap(recycled_);
    return done;
}

batch_reader::batch_reader(batch_pipe& pipe, std::function<void(batch_pipe&)> read) : pipe_(pipe) {
    thread_ = std::thread([this, read = std::move(read)] {
        try {
            read(pipe_);
            pipe_.close();
        } catch (...) {
            pipe_.close(std::current_exception());
        }
    });
}

batch_reader::~batch_reader() {
    pipe_.cancel();
    thread_.join();
}
