// vexowiz: converts one MS SQL Server database into MySQL, interactively.
#include "tk_util.h"
#include "wizard_main.h"

int main(int argc, char** argv) {
    tk_tune_memory();
    // Passwords (the command line's, typed, or from the keyring) never reach a core file.
    tk_protect_secrets();
    return wizard_main(argc, argv);
}
