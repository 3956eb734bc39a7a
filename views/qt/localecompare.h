#pragma once
// The text comparison the job lists sort by: the system locale's, case-sensitive.

#include "views/jobrows.h"

namespace halvoreen {

TextCompare LocaleTextCompare();
// A click on a column heading of the job list in the same order, each text turned into a
// collation key once (thousands of rows sort without converting texts at every comparison).
void SortRowsByColumn(JobRows& rows, int column);

}  // namespace halvoreen
