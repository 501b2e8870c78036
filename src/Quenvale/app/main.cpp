/*
 * Passes the command line to runQuenvale and returns its result as exit status.
 */
#include "Quenvale/app/QuenvaleApp.h"

int main(int argc, char** argv) { return quenvale::runQuenvale(argc, argv); }
