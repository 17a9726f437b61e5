// tamberlin-log: the command-line front end on the same core as the dialog.
#pragma once

// Runs one command line; returns the exit status (0 done, 1 failed, 2 usage).
int TamberlinLogMain(int argc, char** argv);
