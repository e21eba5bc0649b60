/*
 * Gathers the row of each command into one table, from which the main program builds its
 * subcommands.
 */
#include "cli/command.h"

namespace dur::host {

// Each defined in its own file of this folder.
extern const CommandRow list_row;
extern const CommandRow eval_row;
extern const CommandRow batch_row;
extern const CommandRow study_row;
extern const CommandRow design_row;
extern const CommandRow compare_row;
extern const CommandRow alternatives_row;
extern const CommandRow network_row;
extern const CommandRow network_task_row;
extern const CommandRow serve_row;
extern const CommandRow tables_row;

namespace {

// A row must be declared above and listed here: with the declaration alone, the parser does not
// know the command. Only addresses are stored, so the table does not depend on the order in which
// the files' rows are initialised.
const CommandRow* const rows[] = {
    &list_row, &eval_row, &batch_row, &study_row, &design_row, &compare_row, &alternatives_row, &network_row, &serve_row, &network_task_row, &tables_row,
};

}  // namespace

std::span<const CommandRow* const> command_table() { return rows; }

}  // namespace dur::host
