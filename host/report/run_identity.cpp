#include "report/run_identity.h"

#include <ctime>

#include "platform/run_program.h"
#include "platform/user_file.h"

namespace dur::host {
namespace {

constexpr std::size_t sha256_hex_digits = 64;

// The file as named, and the hash of the bytes that were read for it.
FileIdentity identity_of(const std::filesystem::path& file)
{
    return {file.string(), sha256_of(user_file_source(file))};
}

}  // namespace

std::string sha256_of(const std::filesystem::path& file)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec)
        return "";
    // "--" so that no file name is read as an option.
    const ProgramRun run = run_program({"sha256sum", "--", absolute.string()}, "/", true);
    if (!run.started || run.exit_status != 0 || run.output.size() < sha256_hex_digits)
        return "";
    // The digest comes first in the output, before the file name. Anything but 64 lowercase hex
    // digits there gives an empty string.
    const std::string digest = run.output.substr(0, sha256_hex_digits);
    return digest.find_first_not_of("0123456789abcdef") == std::string::npos ? digest : "";
}

RunIdentity identify_run(const std::filesystem::path& study, const std::filesystem::path& plugin)
{
    RunIdentity id{identity_of(study), identity_of(plugin), DURHOST_VERSION, ""};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32];
    if (gmtime_r(&now, &utc) != nullptr && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
        id.date = text;
    return id;
}

}  // namespace dur::host
