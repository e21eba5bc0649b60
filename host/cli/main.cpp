// durhost: evaluates the durability plug-ins once, over a CSV batch, or in a
// probabilistic study. The program lives in the cli library (durhost_main),
// compiled with the commands that share its headers.
#include "cli/durhost_main.h"

int main(int argc, char** argv) { return dur::host::durhost_main(argc, argv); }
