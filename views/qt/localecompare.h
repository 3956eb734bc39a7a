#pragma once
// The orders the job lists sort by: texts with the system locale's case-sensitive comparison,
// figures as numbers and times left as durations.

#include "views/jobrows.h"

namespace halvoreen {

TextCompare LocaleTextCompare();
// A click on a column heading of the job list: "State" and "Target" in the text order, each text
// turned into a collation key once (thousands of rows sort without converting texts at every
// comparison); "Size", "Ratio" and "Bps" by their numbers, "Time Left" by its duration, an empty
// figure before every other.
void SortRowsByColumn(JobRows& rows, int column);

}  // namespace halvoreen
