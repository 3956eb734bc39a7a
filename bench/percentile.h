// The p-th fraction (0..1) of a set of samples, nearest rank; 0 for no samples. Shared by the
// benchmarks that report timer lateness.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvoreen {

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1,
                    static_cast<size_t>(std::lround(p * static_cast<double>(v.size() - 1))))];
}

}  // namespace halvoreen
