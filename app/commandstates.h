#pragma once
// Which job commands a row's state allows (the table behind RefreshCommands).

#include <vector>

namespace halvoreen {

struct CommandStates {
  bool start = false;
  bool stop = false;
  bool edit = false;
  bool del = false;
  bool fixZip = false;
  bool operator==(const CommandStates&) const = default;
};

// The commands for a job in state 0..4; every command off for any other number (no job).
CommandStates CommandStatesFor(int state);

// The commands for the selected rows' states, in list order. One row: as CommandStatesFor.
// Several: start, stop and delete are on when the table allows them for at least one of the
// rows (each command then acts on the rows it suits); edit (the batch edit) when every row is
// stopped; the zip repair works on one job only. No row: every command off.
CommandStates CommandStatesForSelection(const std::vector<int>& states);

// Whether the delete command takes a row in this state (running and waiting jobs are stopped
// first by the user).
bool DeleteAllowed(int state);

}  // namespace halvoreen
