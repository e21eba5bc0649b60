// The export a fuzzer target calls. The fuzzer itself is compiled once for
// all of them; each target adds only its own export_target.cpp, built with
// DUR_FUZZ_EXPORT naming the export.
#ifndef TESTS_FUZZ_EXPORT_TARGET_H
#define TESTS_FUZZ_EXPORT_TARGET_H

#include <cstdint>

#include "frame/plugin_api.h"

struct FuzzExport {
    const char* name;
    double(DUR_CALL* call)(std::int32_t, double*);
};

// Constant-initialised: ready before any other file's initialisers read it.
extern const FuzzExport fuzz_export;

#endif
