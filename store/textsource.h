#pragma once
// Text that a document reads its parts from on demand, kept alive by whoever still needs it. The
// text stays as it is for as long as the source lives.

#include <string_view>

namespace halvoreen {

class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual std::string_view Text() const = 0;
};

}  // namespace halvoreen
