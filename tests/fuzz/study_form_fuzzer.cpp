// Fuzzes the workbench's reading of a study into its forms, as a browser's
// text reaches it: any bytes give the forms' JSON or an InputError naming
// the file; nothing else may escape, crash or leak (a key of 10^5 parts
// once overflowed the stack of the server's connection thread).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host_error.h"
#include "serve/study_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const nlohmann::json form = dur::host::study_form_json(text, "s.toml");
        if (!form.is_object())
            std::abort();
        (void)form.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const dur::host::InputError& e) {
        if (std::string(e.what()).rfind("s.toml", 0) != 0)
            std::abort();  // an error that does not name the file
    }
    return 0;
}
