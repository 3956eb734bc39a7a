/*
 * Maps a job's state number to its five command flags and folds the states of several selected
 * rows into one set; DeleteAllowed reads the delete flag from the same table.
 */
#include "app/commandstates.h"

#include "store/jobstate.h"

namespace halvoreen {

CommandStates CommandStatesFor(int state) {
  switch (state) {
    case kStateStop:
      return {true, false, true, true, false};
    case kStateLoading:
      return {false, true, false, false, false};
    case kStatePause:
      return {false, false, false, true, false};
    case kStateWait:
      return {false, true, false, false, false};
    case kStateDone:
      return {false, false, false, true, true};
    default:
      return {};
  }
}

CommandStates CommandStatesForSelection(const std::vector<int>& states) {
  // Only the single-row path returns the table's entry as it is, so fixZip can be on only for one
  // selected row.
  if (states.size() == 1) return CommandStatesFor(states.front());
  CommandStates out;
  if (states.empty()) return out;
  out.edit = true;
  for (int state : states) {
    const CommandStates one = CommandStatesFor(state);
    out.start = out.start || one.start;
    out.stop = out.stop || one.stop;
    out.del = out.del || one.del;
    // For example, states {Stop, Done} give start and delete on (from Stop and from both), stop
    // off, and edit off because Done is not Stop.
    out.edit = out.edit && state == kStateStop;
  }
  return out;
}

bool DeleteAllowed(int state) { return CommandStatesFor(state).del; }

}  // namespace halvoreen
