// A model of the user's own: the [model] table that names its plug-in, its
// export, the symbols of its inputs and what its result means, read from a
// study or from a file that holds that table alone.
#ifndef HOST_PLUGINS_OWN_MODEL_H
#define HOST_PLUGINS_OWN_MODEL_H

#include <filesystem>
#include <memory>
#include <string>

#include <toml++/toml.h>

#include "plugins/catalogue.h"

namespace dur::host {

// The [model] table `model` of the file `file`; the library's path is
// relative to the file. Throws InputError as "FILE:LINE: what was expected".
std::shared_ptr<const OwnExport> read_model_table(const toml::node& model, const std::string& file);

// A [propagation.model] table: an own model of the penetration of
// corrosion (µm), its `time` the years since initiation. Throws InputError.
std::shared_ptr<const OwnExport> read_penetration_model_table(const toml::node& model, const std::string& file);

// The [model] table of a file (a study, or a file with that table alone),
// for eval and batch with --model. Throws InputError as "FILE:LINE: ...".
std::shared_ptr<const OwnExport> read_model_file(const std::filesystem::path& file);

// The export a command names: a bundled one by name, or the own model of a
// [model] file (kept alive by `own`). Throws InputError.
const ExportInfo& resolve_export(const std::string& name, const std::filesystem::path& model_file,
                                 std::shared_ptr<const OwnExport>& own);

}  // namespace dur::host

#endif
