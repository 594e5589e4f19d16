#include "agent_run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "agent_cmdline.h"
#include "tk_error_converter.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "vexo_convertor.h"

void agent_fatal(const std::string& message) {
    trace(3, "%s", message.c_str());
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(255);
}

int agent_main(int argc, char** argv) {
    std::unique_ptr<tk_trace_logger> logger(tk_trace_logger::from_environment());
    try {
        vexo_convertor converter(vxo_front_end::agent);
        if (argc < 2 || !parse_cmd_line(argc, argv, converter)) agent_fatal(agent_usage_text());
        agent_fatal("The conversion is not available in this build.");
    } catch (const agent_fatal_exit& exit) {
        agent_fatal(exit.message);
    } catch (const tk_exception& error) {
        if (error.level == 2) {
            std::printf("Internal error: %s\n", error.what());
            std::fflush(stdout);
            return 255;
        }
        std::printf("Error:\n%s\n", error.what());
        std::fflush(stdout);
        return 255;
    } catch (const std::exception& error) {
        agent_fatal(error.what());
    }
    return 0;
}
