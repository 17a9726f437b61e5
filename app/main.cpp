// The process entry: the one application object and main().
#include "app/logger_app.h"

// The one application object, constructed during static initialisation.
CLoggerApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
