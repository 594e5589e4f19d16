#include "init_conversion.h"

#include "tk_trace.h"
#include "tk_util.h"

namespace {
void report_time(const char* format) {
    tk_local_time now = tk_now();
    trace(3, format, now.day, now.month, now.year, now.hour, now.minute, now.second);
}
}  // namespace

init_conversion::init_conversion(std::atomic<bool>* finished, int32_t no_com) : finished_(finished), no_com_(no_com) {
    trace(2, "init_conversion::ctor");
    report_time("Conversion started on %02d/%02d/%04d at %02d:%02d:%02d\n");
}

init_conversion::~init_conversion() {
    trace(2, "init_conversion::dtor");
    report_time("Conversion ended on %02d/%02d/%04d at %02d:%02d:%02d\n");
    if (finished_) finished_->store(true);
}
