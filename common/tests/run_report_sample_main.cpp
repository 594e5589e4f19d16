// Writes the sample run report into a file: HTML for a name ending in .html, JSON otherwise.
#include <cstdio>

#include "run_report.h"
#include "run_report_sample.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: run_report_sample FILE\n");
        return 2;
    }
    run_report report;
    fill_sample_report(report);
    const std::string failure = report.write(argv[1]);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    return 0;
}
