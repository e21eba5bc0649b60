#include "network/network_inputs.h"

#include <cmath>
#include <cstdio>

#include "platform/fnv_hash.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/user_file.h"
#include "report/run_identity.h"
#include "study/element_study.h"

namespace dur::host {
namespace {

// FNV-1a over the bytes of every input, each preceded by what it is (not
// its name: ./net.toml is net.toml): enough to tell whether a network's
// files changed between two runs.
class Fingerprint {
public:
    void add(const std::string& what, std::string_view text)
    {
        hash_ = fnv1a(std::string_view("\0", 1), fnv1a(what, hash_));
        hash_ = fnv1a(std::string_view("\0", 1), fnv1a(text, hash_));
    }
    std::string hex() const
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
        return text;
    }

private:
    std::uint64_t hash_ = fnv_offset;
};

// A file that the network names: a problem with it names the line too.
std::string read_named_file(const Network& network, const std::filesystem::path& path, const char* what, int line)
{
    try {
        return read_user_file(path, what);
    } catch (const InputError& e) {
        throw InputError(network.file + ":" + std::to_string(line) + ": " + e.what());
    }
}

void check_base(const NetworkInputs& in)
{
    const Study& base = in.base;
    const std::string at = in.network.file + ":" + std::to_string(in.network.study_line) + ": ";
    if (base.export_info->kind == ResultKind::limit_state)
        throw InputError(at + base.file + " is a limit state; a network follows each element in time and needs a "
                                          "model of time (a depth or an initiation time)");
    if (!base.analyses.sampling)
        throw InputError(at + base.file + " does not sample; a network reads each element's Pf(t) from "
                                          "sampling: add \"sampling\" to its analysis");
    if (base.costs)
        throw InputError(at + base.file + " has [costs]: a network counts the elements that reach their limit and "
                                          "carries no costs into its files; leave [costs] out of the base study, or "
                                          "compare options for one element with durhost alternatives");
    if (base.member && in.table.evidence_column != 0)
        throw InputError(in.table.file + ":1: column evidence_file: the base study has a [member], which takes no "
                                         "evidence");
}

// The years from today that the count covers: the network's horizon, which
// every element's grid must reach, or the most that every grid reaches.
double count_horizon(const NetworkInputs& in)
{
    const double end = in.base.time.end;
    if (in.network.horizon) {
        for (const Element& e : in.table.elements)
            if (e.age + *in.network.horizon > end)
                throw InputError(in.table.file + ":" + std::to_string(e.line) + ": column age: " +
                                 quoted_number(e.age) + " years and the network's horizon of " +
                                 quoted_number(*in.network.horizon) + " years reach beyond the base study's time "
                                 "grid (" + quoted_number(end) + " years); extend time.end or shorten the horizon");
        return *in.network.horizon;
    }
    double oldest = 0.0;
    for (const Element& e : in.table.elements)
        oldest = std::max(oldest, e.age);
    return std::floor(end - oldest);
}

}  // namespace

NetworkInputs read_network_inputs(const std::filesystem::path& file)
{
    NetworkInputs in;
    Fingerprint fingerprint;
    const std::string network_text = read_user_file(file, "a network file");
    fingerprint.add("the network file", network_text);
    in.network = parse_network(network_text, file.string());
    const std::filesystem::path study_path = in.network.study_path();
    const std::string study_text = read_named_file(in.network, study_path, "a study file", in.network.study_line);
    fingerprint.add("the base study", study_text);
    in.base = parse_study(study_text, study_path.string());
    // What the base study read besides itself, and its own model's library:
    // a task that read other versions of them would compute another study.
    for (const DataFile& data : in.base.data_files)
        fingerprint.add(data.what, data.fingerprint);
    if (in.base.own_export)
        fingerprint.add("the model's library", sha256_of(in.base.own_export->library));
    const std::filesystem::path elements_path = in.network.elements_path();
    const std::string elements_text =
        read_named_file(in.network, elements_path, "a CSV of elements", in.network.elements_line);
    fingerprint.add("the elements", elements_text);
    in.table = parse_element_table(elements_text, elements_path.string(), in.base);
    check_base(in);
    in.horizon = count_horizon(in);
    // Every element's study, built once here and dropped: a value or a file
    // that an element cannot take stops the run before any work.
    const std::filesystem::path folder = std::filesystem::path(in.table.file).parent_path();
    for (std::size_t k = 0; k < in.table.elements.size(); ++k) {
        const Study study = element_study(in.base, in.table, k);
        const Element& e = in.table.elements[k];
        if (!e.evidence_file.empty())
            fingerprint.add("the evidence of " + e.id,
                            read_user_file(folder / e.evidence_file, "a CSV of measured depths"));
    }
    in.fingerprint = fingerprint.hex();
    return in;
}

const LimitKind& counted_limit(const Study& base)
{
    return base.propagation ? *base.propagation->limit : limit_kind(Limit::depassivation);
}

std::filesystem::path base_study_shown(const NetworkInputs& inputs) { return inputs.network.study_path(); }

}  // namespace dur::host
