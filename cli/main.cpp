// Runs tamberlin-log, the command-line front end.
#include "cli/tamberlin_log.h"

int main(int argc, char** argv) { return TamberlinLogMain(argc, argv); }
