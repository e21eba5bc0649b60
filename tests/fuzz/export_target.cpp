// The export of one fuzzer target, named by DUR_FUZZ_EXPORT.
#include "export_target.h"

#define DUR_STRINGIFY2(x) #x
#define DUR_STRINGIFY(x) DUR_STRINGIFY2(x)

extern "C" double DUR_CALL DUR_FUZZ_EXPORT(std::int32_t, double*);

constinit const FuzzExport fuzz_export{DUR_STRINGIFY(DUR_FUZZ_EXPORT), &DUR_FUZZ_EXPORT};
