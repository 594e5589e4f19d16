// VXOAGENT: converts one MS SQL Server database into MySQL from its command line.
#include <cstdio>
#include <exception>

#include "agent_cmdline.h"
#include "agent_run.h"
#include "tk_util.h"

int main(int argc, char** argv) {
    tk_tune_memory();
    // Passwords (the command line's, typed, or from the keyring) never reach a core file.
    tk_protect_secrets();
    return agent_main(argc, argv);
}
