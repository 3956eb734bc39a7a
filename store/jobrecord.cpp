#include "store/jobrecord.h"

#include "store/inidocument.h"
#include "store/jobstore.h"
#include "store/numbers.h"

namespace halvoreen {

std::string ConnKey(std::string_view name, int k) {
  std::string key(name);
  key += std::to_string(k);
  return key;
}

std::string JobRecordView::Text(std::string_view name, std::string_view def) const {
  return view_.ReadJobValue(key_, name, def);
}

void JobRecord::SetText(std::string_view name, std::string_view value) {
  store_.WriteJobValue(key(), name, value);
}

int64_t JobRecordView::Integer(std::string_view name, int64_t def) const {
  return IntegerOr(view_.ReadJobValue(key_, name, std::to_string(def)), def);
}

void JobRecord::SetInteger(std::string_view name, int64_t value) {
  store_.WriteJobValue(key(), name, std::to_string(value));
}

bool JobRecordView::SizeKnown() const { return Text("size", "nosize") != "nosize"; }

bool JobRecordView::Complete() const {
  const std::string size = Text("size", "nosize");
  const std::string curr = Text("currsize", "nocurrsize");
  return TrimBlanks(size) == TrimBlanks(curr);
}

bool JobRecordView::Finished() const { return Text("Phase", "0") == "4"; }

std::optional<BlockRange> JobRecordView::Block(int k) const {
  const std::string done = Text(ConnKey("currsize", k), "nosize");
  if (done == "nosize") return std::nullopt;
  BlockRange b;
  b.done = IntegerOr(done, 0);
  b.begin = Integer(ConnKey("beginpos", k), 0);
  b.end = Integer(ConnKey("endpos", k), 0);
  return b;
}

BlockList JobRecordView::Blocks() const {
  BlockList blocks;
  for (int k = 0; k < kBlocksPerJob; ++k) blocks[k] = Block(k);
  return blocks;
}

void JobRecord::SetBlock(int k, const BlockRange& block) {
  SetInteger(ConnKey("currsize", k), block.done);
  SetInteger(ConnKey("beginpos", k), block.begin);
  SetInteger(ConnKey("endpos", k), block.end);
}

}  // namespace halvoreen
