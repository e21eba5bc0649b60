/*
 * Collects bounds defined across the program into one constant table and hands it out as a
 * read-only span. The values come from the named constants in the included headers, so a changed
 * bound shows up here by itself, while the words beside it have to be kept in step by hand.
 * Numbers of different types are brought to double, and byte sizes are first scaled to the unit
 * printed with them.
 */
#include "cli/limits_table.h"

#include "analysis/posterior_sampling.h"
#include "network/slurm_network.h"
#include "platform/run_program.h"
#include "platform/toml_guard.h"
#include "platform/user_file.h"
#include "probability/random_field.h"
#include "serve/folder_tickets.h"
#include "serve/run_queue.h"
#include "serve/workbench_server.h"
#include "study/analysis_settings.h"
#include "study/cost_settings.h"
#include "study/element_table.h"
#include "study/evidence.h"
#include "study/member.h"
#include "study/study_file.h"

namespace dur::host {
namespace {

// Brings a bound of whatever numeric type its header gives it to the table's single type. Integers
// up to 2^53 survive exactly; a larger one may be rounded silently, because the cast is explicit.
template <typename T>
constexpr double count(T n)
{
    return static_cast<double>(n);
}

// Whether a row is an upper or a lower bound is said only in its text, as "at most" or "at least".
// Shifts by 20 and 10 turn bytes into MiB and KiB and drop any remainder: 5242880 bytes give 5,
// but 1.5 MiB would show as 1. The ticket row prints the duration's raw count, so its unit must
// follow the duration's type: an hour held in seconds would read as 3600 minutes.
constexpr LimitRow limit_rows[] = {
    {"samples of a study, at most", count(max_study_samples), "", "ranks are kept as 32-bit numbers"},
    {"times of a study's grid, at most", count(max_time_steps), "steps", "every result is kept at every time"},
    {"samples of Sobol indices or subset simulation, at least", count(min_analysis_samples), "",
     "fewer give no estimate worth the name"},
    {"samples of Sobol indices or of a level of subset simulation, at most", count(max_analysis_samples), "",
     "a bound on one run's calls"},
    {"particles of posterior sampling, at least", count(min_posterior_particles), "",
     "fewer cannot carry a covariance for the moves, nor a Pf worth giving"},
    {"tempering stages of posterior sampling, at most", count(max_tempering_stages), "",
     "a run that has not reached the posterior by then says so"},
    {"items of evidence, at most", count(max_evidence_rows), "", "each is a term of every sample's likelihood"},
    {"a study, survey or evidence file, at most", count(max_input_file_bytes >> 20), "MiB", "far above any real one"},
    {"parts of one dotted key of a TOML file, at most", count(max_toml_key_parts), "",
     "tables nest that deep in no study, and a walk over them must not overflow a thread's stack"},
    {"arrays and inline tables nested in a TOML file, at most", count(max_toml_nesting), "",
     "a study nests them three deep at most"},
    {"cells of a member, at most", count(max_member_cells), "", "each draws its own inputs"},
    {"realisations of a member times the times of its grid, at most", count(max_member_counts), "", "every extent is kept"},
    {"cells drawn by a Cholesky factor, at most", count(max_cholesky_cells), "", "the factor is dense"},
    {"points of a circulant embedding, at most", count(max_embedding_points), "", "the FFT's grid"},
    {"cells along a side of a Karhunen-Loeve expansion, at most", count(max_expansion_side), "",
     "an eigenproblem of that size"},
    {"repairs or applications within a cost horizon, at most", max_payments, "", "each is a term of every sample's cost"},
    {"elements of a network, at most", count(max_elements), "", "each is a folder of results"},
    {"length of an element's id, at most", count(max_id_length), "bytes", "it names the element's folder"},
    {"array tasks of a network on Slurm, at most", count(max_slurm_tasks), "", "Slurm's default MaxArraySize is 1001"},
    {"a request to the workbench, at most", count(max_request_body >> 20), "MiB", "a study file is a few KiB"},
    {"a study file the workbench opens, at most", count(max_opened_file >> 20), "MiB", "the page edits it in a form"},
    {"runs waiting in the workbench, at most", count(max_waiting_runs), "", "a page that submits in a loop cannot grow the server"},
    {"what the workbench keeps of a run's standard error, at most", count(max_kept_errors >> 10), "KiB",
     "its last words, where the message stands; a model that writes a line per call cannot grow the server"},
    {"how long a link to a results folder's files lasts", count(ticket_lifetime.count()), "minutes",
     "a link carries a ticket for its folder, not the token"},
    {"links to results folders the workbench keeps at once, at most", count(max_tickets), "",
     "the oldest goes first"},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run and callers need not
// copy it. Its length is taken from the array, so an added row is included without further change.
std::span<const LimitRow> limits_table() { return limit_rows; }

}  // namespace dur::host
