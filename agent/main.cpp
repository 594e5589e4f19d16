// VXOAGENT: converts one MS SQL Server database into MySQL from its command line.
#include <cstdio>
#include <exception>

#include "agent_cmdline.h"
#include "agent_run.h"
#include "tk_util.h"

int main(int argc, char** argv) {
    tk_tune_memory();
    return agent_main(argc, argv);
}
