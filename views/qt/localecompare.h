#pragma once
// The text comparison the job lists sort by: the system locale's, case-sensitive.

#include "views/jobrows.h"

namespace halvoreen {

TextCompare LocaleTextCompare();

}  // namespace halvoreen
