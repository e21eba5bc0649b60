// Everything the program durhost does, for its main() to call: the command
// line parsed against the command table, the command run under the crash
// guard, and every failure turned into a message and an exit code.
#ifndef HOST_CLI_DURHOST_MAIN_H
#define HOST_CLI_DURHOST_MAIN_H

namespace dur::host {

int durhost_main(int argc, char** argv);

}  // namespace dur::host

#endif
