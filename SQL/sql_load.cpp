#include "sql_load.h"

#include <cstring>

#include "sql_answer.h"
#include "sql_exception.h"
#include "tk_trace.h"

namespace {

// The data of the running LOAD DATA of a connection: the handler finds it through the userdata
// pointer, which is set only while sql_load_rows runs.
struct load_source {
    const std::string* text = nullptr;
    size_t sent = 0;
};

// The file a server asked for in answer to a statement that sends none (refused), until taken.
thread_local std::string refused_request;
thread_local bool request_refused = false;

int load_init(void** state, const char* file_name, void* userdata) {
    *state = userdata;
    auto* source = static_cast<load_source*>(userdata);
    if (source && source->text) return 0;
    // No data of ours: the request is refused, and the statement fails as a protocol surprise.
    request_refused = true;
    refused_request = file_name ? file_name : "";
    return 1;
}

int load_read(void* state, char* buffer, unsigned int length) {
    auto* source = static_cast<load_source*>(state);
    if (!source || !source->text) return -1;
    const size_t left = source->text->size() - source->sent;
    const size_t count = std::min<size_t>(left, length);
    std::memcpy(buffer, source->text->data() + source->sent, count);
    source->sent += count;
    return static_cast<int>(count);
}

void load_end(void* /*state*/) {}

int load_error(void* /*state*/, char* message, unsigned int length) {
    std::strncpy(message, "The program sends no local files", length);
    if (length) message[length - 1] = '\0';
    return 2000;
}

}  // namespace

bool sql_load_take_refused_request(std::string& file_name) {
    if (!request_refused) return false;
    request_refused = false;
    file_name = std::move(refused_request);
    refused_request.clear();
    return true;
}

void sql_load_install_handler(MYSQL* connection) {
    mysql_set_local_infile_handler(connection, load_init, load_read, load_end, load_error, nullptr);
}

void sql_load_rows(MYSQL* connection, const std::string& statement, const std::string& text) {
    load_source source{&text, 0};
    mysql_set_local_infile_handler(connection, load_init, load_read, load_end, load_error, &source);
    sql_answer_scope answer;  // the rows sent and the server's answer
    const bool failed = mysql_real_query(connection, statement.data(), statement.size()) != 0;
    sql_load_install_handler(connection);
    if (failed) throw sql_exception(connection);
}
