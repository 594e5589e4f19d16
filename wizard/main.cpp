// vexowiz: converts one MS SQL Server database into MySQL, interactively.
#include "tk_util.h"
#include "wizard_main.h"

int main(int argc, char** argv) {
    tk_tune_memory();
    return wizard_main(argc, argv);
}
