#include "app/commandstates.h"

#include "store/jobstate.h"

namespace halvoreen {

CommandStates CommandStatesFor(int state) {
  switch (state) {
    case kStateStop: return {true, false, true, true, false};
    case kStateLoading: return {false, true, false, false, false};
    case kStatePause: return {false, false, false, true, false};
    case kStateWait: return {false, true, false, false, false};
    case kStateDone: return {false, false, false, true, true};
    default: return {};
  }
}

}  // namespace halvoreen
