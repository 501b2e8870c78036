/*
 * Passes the command line to runQuenvale and exits with its result.
 */
#include "Quenvale/workbench/QuenvaleApp.h"

int main(int argc, char** argv) { return quenvale::runQuenvale(argc, argv); }
