/*
 * Gives typed access to one job's record on top of the store. Each read goes through ReadJobValue
 * with the record's job key, and each write goes through WriteJobValue. Numbers travel as decimal
 * text. Per-connection keys are a stem with k appended, and block k is spread over currsize<k>,
 * beginpos<k> and endpos<k>.
 */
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
  // The default goes in as text, so an absent key hands back def's own digits and parses back to
  // def.
  return IntegerOr(view_.ReadJobValue(key_, name, std::to_string(def)), def);
}

void JobRecord::SetInteger(std::string_view name, int64_t value) {
  store_.WriteJobValue(key(), name, std::to_string(value));
}

bool JobRecordView::SizeKnown() const { return Text(jobkey::kSize, "nosize") != "nosize"; }

// The two texts are compared after trimming, not as numbers. If both keys are absent, "nosize" and
// "nocurrsize" differ, so the job is not complete.
bool JobRecordView::Complete() const {
  const std::string size = Text(jobkey::kSize, "nosize");
  const std::string curr = Text(jobkey::kCurrSize, "nocurrsize");
  return TrimBlanks(size) == TrimBlanks(curr);
}

bool JobRecordView::Finished() const { return Text(jobkey::kPhase, "0") == "4"; }

int JobRecordView::LogoNum() const { return IntOr(Text(jobkey::kLogoNum, "-1"), -1); }

std::optional<BlockRange> JobRecordView::Block(int k) const {
  // Only currsize<k> decides whether slot k holds a block. A missing beginpos<k> or endpos<k> then
  // reads as 0.
  const std::string done = Text(ConnKey(jobkey::kCurrSize, k), "nosize");
  if (done == "nosize") return std::nullopt;
  BlockRange b;
  b.done = IntegerOr(done, 0);
  b.begin = Integer(ConnKey(jobkey::kBeginPos, k), 0);
  b.end = Integer(ConnKey(jobkey::kEndPos, k), 0);
  return b;
}

BlockList JobRecordView::Blocks() const {
  BlockList blocks;
  for (int k = 0; k < kBlocksPerJob; ++k) blocks[k] = Block(k);
  return blocks;
}

void JobRecord::SetBlock(int k, const BlockRange& block) {
  SetInteger(ConnKey(jobkey::kCurrSize, k), block.done);
  SetInteger(ConnKey(jobkey::kBeginPos, k), block.begin);
  SetInteger(ConnKey(jobkey::kEndPos, k), block.end);
}

}  // namespace halvoreen
