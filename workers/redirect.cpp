/*
 * Parses a redirect target with links refused and a duplicate check against every job's URL, and
 * only when it names a server and a file writes the connection's address entries into the job
 * record.
 */
#include "workers/redirect.h"

#include "store/jobaddress.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"

namespace halvoreen {

bool RecordRedirect(JobStore& store, const std::string& jobKey, int k, const std::string& target,
                    AddressProblem* problem) {
  AddressParseContext context;
  context.acceptLinks = false;
  context.isDuplicate = [&store](std::string_view address) {
    for (const std::string& job : store.ListJobs())
      if (JobRecordView(store, job).Url() == address) return true;
    return false;
  };
  ParsedAddress parsed = ParseJobAddress(target, context);
  if (problem) *problem = parsed.problem;
  // A successful parse without a server or file name is refused too; problem then holds whatever
  // the parse reported.
  if (!parsed.ok() || parsed.parts.server.empty() || parsed.parts.fileName.empty()) return false;
  JobRecord rec(store, jobKey);
  for (const JobEntry& entry : ConnectionAddressEntries(k, target, parsed.parts, true))
    rec.SetText(entry.key, entry.value);
  return true;
}

}  // namespace halvoreen
