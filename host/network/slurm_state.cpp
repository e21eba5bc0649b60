/*
 * Keeps a network's Slurm state on disk as JSON and reads it back. write_slurm_state and
 * read_slurm_state have to agree on the keys, since a key that is missing makes the whole file
 * refused. The marker tested by holds_slurm_network is a separate file in the results folder
 * itself, while the state lies in the folder slurm_folder names.
 */
#include "network/slurm_state.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"
#include "platform/host_error.h"

namespace dur::host {

std::filesystem::path slurm_folder(const std::filesystem::path& network_folder) { return network_folder / "slurm"; }

// With an error code, a folder that is missing or cannot be looked into counts as holding no
// network.
bool holds_slurm_network(const std::filesystem::path& network_folder)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(network_folder / slurm_marker, ec);
}

SlurmState read_slurm_state(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw RunError("cannot read " + file.string() + ": the network's state on Slurm is missing");
    try {
        // Text that does not parse, a missing key and a value of the wrong type all throw a json
        // exception, which the catch below turns into one RunError.
        const nlohmann::json j =
            nlohmann::json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        SlurmState s;
        s.cwd = j.at("cwd").get<std::string>();
        s.network = j.at("network").get<std::string>();
        s.output = j.at("output").get<std::string>();
        s.plugins = j.at("plugins").get<std::string>();
        s.elements = j.at("elements").get<std::size_t>();
        s.per_task = j.at("elements_per_task").get<std::size_t>();
        s.fingerprint = j.at("inputs_fingerprint").get<std::string>();
        for (const nlohmann::json& job : j.at("jobs"))
            s.jobs.push_back({job.at("array").get<std::string>(), job.at("gather").get<std::string>(),
                              job.at("tasks").get<std::vector<std::size_t>>(), ""});
        // This RunError is no json exception, so it passes the catch unchanged. A per_task of 0 is
        // accepted: the network is not sized yet.
        if (s.elements == 0)
            throw RunError(file.string() + " holds no elements");
        return s;
    } catch (const nlohmann::json::exception&) {
        throw RunError(file.string() + " is not a network's state as durhost writes it");
    }
}

void write_slurm_state(const std::filesystem::path& file, const SlurmState& s)
{
    // Made an array from the start, so that no jobs are written as [] and not as null.
    nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
    for (const SlurmJob& job : s.jobs)
        jobs.push_back({{"array", job.array}, {"gather", job.gather}, {"tasks", job.tasks}});
    // ordered_json keeps the keys in the order given here.
    const nlohmann::ordered_json j = {{"cwd", s.cwd},
                                      {"network", s.network},
                                      {"output", s.output},
                                      {"plugins", s.plugins},
                                      {"elements", s.elements},
                                      {"elements_per_task", s.per_task},
                                      {"inputs_fingerprint", s.fingerprint},
                                      {"jobs", jobs}};
    // Written whole and renamed into place, so a reader finds the old state or the new one. The
    // replace handler puts a substitute for bytes that are not UTF-8 where dump would throw;
    // check_names_keep refuses such paths beforehand.
    write_file_atomically(file, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace dur::host
