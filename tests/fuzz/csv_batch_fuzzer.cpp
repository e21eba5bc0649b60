// Fuzzes the batch CSV reader from its string entry point: any bytes are
// either rows the batch can evaluate or an InputError naming the file and
// the line; nothing else may escape, crash or leak.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugins/catalogue.h"
#include "plugins/csv_batch.h"
#include "platform/host_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const dur::host::ExportInfo& info = *dur::host::find_export("dorvela_xc");
    try {
        dur::host::read_csv_batch(text, "in.csv", info);
    } catch (const dur::host::InputError& e) {
        if (std::string(e.what()).rfind("in.csv:", 0) != 0)
            std::abort();  // an error that does not name the file and line
    }
    return 0;
}
