#pragma once
// Stores an accepted redirect target of connection k in the job record ("Re" keys), which the
// replacement worker then uses instead of the connection's own address.

#include <string>

#include "store/jobaddress.h"

namespace halvoreen {

class JobStore;

// False (nothing written) when the target is the URL of any job or not a usable address; then
// problem, when given, says why.
bool RecordRedirect(JobStore& store, const std::string& jobKey, int k, const std::string& target,
                    AddressProblem* problem = nullptr);

}  // namespace halvoreen
