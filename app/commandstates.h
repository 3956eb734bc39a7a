#pragma once
// Which job commands a row's state allows (the table behind RefreshCommands).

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

}  // namespace halvoreen
