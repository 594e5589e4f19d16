// vexowiz: converts one MS SQL Server database into MySQL, interactively.
#include "wizard_main.h"

int main(int argc, char** argv) { return wizard_main(argc, argv); }
