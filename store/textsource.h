#pragma once
// Text that a document reads its parts from on demand, kept alive by whoever still needs it.

#include <string_view>

namespace halvoreen {

class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual std::string_view Text() const = 0;
  // False once the text may no longer be read (a mapped file changed in place under the
  // mapping); reading it then could fault or see other bytes.
  virtual bool Intact() const { return true; }
  // An open descriptor of the file the text is, or -1: through it the text can be read or
  // copied by the kernel, which costs less than reading fresh pages of a mapping.
  virtual int Descriptor() const { return -1; }
};

}  // namespace halvoreen
