#pragma once
// The info pane's rows: labels (translated) and the values of the job on view, read from the
// job record. Plain model; the widget shows what this returns.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class JobStore;

inline constexpr int kInfoBaseRows = 13;  // rows 0..12 exist from the start
inline constexpr int kInfoRows = 33;      // with the twenty proxy rows
inline constexpr int kInfoErrorRow = 12;  // "Error": the front end fills it

// Label of row i (0..32), translated now.
std::string InfoRowLabel(int row);

enum class InfoMode { All, ShowStat };

// New values per row; nullopt leaves a row as it is.
using InfoValues = std::array<std::optional<std::string>, kInfoRows>;

// Every row empty (no job on view).
InfoValues EmptyInfoValues();
// The values for the job in the given mode. A job key that is not a decimal number makes the
// fill fail: the result is then EmptyInfoValues().
InfoValues InfoPaneValues(const JobStore& store, const std::string& jobKey, InfoMode mode,
                          std::string_view thousandsSeparator = ",");

}  // namespace halvoreen
