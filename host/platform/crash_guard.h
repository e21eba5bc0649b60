// A durhost that dies in the middle of a run (an own model that crashes,
// aborts or calls exit) must neither pass for a success nor leave a staging
// folder behind. durhost therefore runs as two processes: a small parent
// that starts the worker and waits for it, and the worker that does
// everything else. When the worker ends other than through one of durhost's
// own exits, the parent removes the temporary files and folders the worker
// had registered, stops the programs it had started, names the cause (with
// the own model's call that was in progress, if any) and exits 1.
//
// The parent and the worker share one small mapping: the temporary paths,
// the programs started, and for each thread the own model's call it is in.
#ifndef HOST_PLATFORM_CRASH_GUARD_H
#define HOST_PLATFORM_CRASH_GUARD_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dur::host {

// Runs body(argc, argv) in the worker and returns what main returns. Call
// it first thing in main, before any thread exists; where no worker can be
// started, body runs in this process, unguarded.
int run_guarded(int (*body)(int, char**), int argc, char** argv);

// The worker is about to end through one of durhost's own exits (a return
// from main, an interrupt): the parent passes its status on.
void mark_own_exit();

// What the parent removes and stops should the worker die; registered and
// unregistered by RemoveOnInterrupt and ChildGuard.
void guard_temporary(const std::filesystem::path& path, bool registered);
void guard_program(pid_t pid, bool registered);

// An own model's export, named for the parent: its index for note_call, or
// -1 when no more can be named (its calls then go unrecorded).
int guard_export(const std::string& name, const std::string& source, const std::vector<std::string>& symbols);

// The call this thread is in, from just before an own model's export is
// called until it returns; `inputs` holds as many values as the export has
// symbols.
void note_call(int export_index, const double* inputs);
void end_call();

}  // namespace dur::host

#endif
