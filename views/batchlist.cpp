/*
 * Holds the batch dialog's rows and turns its clicks into ticks. In list mode Fill splits each
 * address into file name, suffix and host, and collects distinct hosts and suffixes into two
 * filter lists headed by an "all" entry. Each filter click then runs ApplyFilterRules on one list
 * and Recompute over every row, which overrides any tick set by SetRowTicked. Sorting reorders
 * rows in place, and Entries reads them back in that order.
 */
#include "views/batchlist.h"

#include <algorithm>

#include "store/inidocument.h"

namespace halvoreen {
namespace {

constexpr size_t npos = std::string_view::npos;

// The parts of an address as scheme ":" "//" authority path ["?" query] ["#" fragment].
struct UriParts {
  std::string_view authority;
  std::string_view path;
};

UriParts SplitUri(std::string_view address) {
  UriParts parts;
  std::string_view rest = address.substr(0, address.find('#'));
  rest = rest.substr(0, rest.find('?'));
  const size_t colon = rest.find(':');
  if (colon != npos && rest.substr(colon + 1, 2) == "//") {
    rest.remove_prefix(colon + 3);
    const size_t slash = rest.find('/');
    parts.authority = rest.substr(0, slash);
    parts.path = slash == npos ? std::string_view() : rest.substr(slash);
  } else {
    parts.path = rest;
  }
  return parts;
}

}  // namespace

// Drops user information up to the last "@", then takes either the text inside brackets
// ("[::1]:8080" gives "::1") or the text before the first ":"; an address without "//" after its
// scheme has no host.
std::string UriHost(std::string_view address) {
  std::string_view host = SplitUri(address).authority;
  const size_t at = host.rfind('@');
  if (at != npos) host.remove_prefix(at + 1);
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return std::string(host.substr(1, close == npos ? npos : close - 1));
  }
  return std::string(host.substr(0, host.find(':')));
}

// A path ending in "/" gives an empty name.
std::string UriFileName(std::string_view address) {
  const std::string_view path = SplitUri(address).path;
  const size_t slash = path.rfind('/');
  return std::string(slash == npos ? path : path.substr(slash + 1));
}

std::string FileSuffix(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  const std::string_view after = dot == npos ? fileName : fileName.substr(dot + 1);
  // Examples: "a.tar.gz" gives "gz", "x.mpeg4" and "README" give nothing, and "file" gives "file".
  return after.size() <= 4 ? std::string(after) : std::string();
}

int FirstMatchingEntry(const std::vector<FilterEntry>& entries, std::string_view text) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (StartsWithNoCase(entries[i].caption, text)) return static_cast<int>(i);
  return -1;
}

void BatchList::AppendAddresses(const std::vector<std::string>& addresses) {
  rows_.reserve(rows_.size() + addresses.size());
  for (const std::string& a : addresses) {
    BatchRow row;
    row.texts[kBatchCaption] = a;
    rows_.push_back(std::move(row));
  }
}

void BatchList::Fill(const std::vector<std::string>& urls, const std::vector<std::string>& comments,
                     std::string allHost, std::string allSuffix) {
  rows_.clear();
  hosts_ = {FilterEntry{std::move(allHost)}};
  suffixes_ = {FilterEntry{std::move(allSuffix)}};
  for (size_t i = 0; i < urls.size(); ++i) {
    // A skipped address still uses up its index, so comments[i] stays paired with urls[i].
    if (urls[i].empty()) continue;
    BatchRow row;
    row.texts[kBatchCaption] = UriFileName(urls[i]);
    row.texts[kBatchSuffix] = FileSuffix(row.texts[kBatchCaption]);
    row.texts[kBatchComment] = i < comments.size() ? comments[i] : std::string();
    row.texts[kBatchHost] = UriHost(urls[i]);
    row.texts[kBatchUrl] = urls[i];
    // Matching is by prefix, so a host that begins an earlier entry's caption, such as an empty
    // host against the "all" entry, joins that entry instead of adding one.
    if (FirstMatchingEntry(hosts_, row.texts[kBatchHost]) < 0)
      hosts_.push_back({row.texts[kBatchHost]});
    if (FirstMatchingEntry(suffixes_, row.texts[kBatchSuffix]) < 0)
      suffixes_.push_back({row.texts[kBatchSuffix]});
    rows_.push_back(std::move(row));
  }
}

void BatchList::ApplyFilterRules(std::vector<FilterEntry>& list, int index, bool ticked) {
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  list[index].ticked = ticked;
  // Unticking the first entry leaves the others ticked, and ticking every other entry does not
  // tick the first.
  if (index == 0) {
    if (ticked)
      for (FilterEntry& e : list) e.ticked = true;
  } else if (!ticked) {
    list[0].ticked = false;
  }
}

void BatchList::HostChanged(int index, bool ticked) {
  ApplyFilterRules(hosts_, index, ticked);
  Recompute();
}

void BatchList::SuffixChanged(int index, bool ticked) {
  ApplyFilterRules(suffixes_, index, ticked);
  Recompute();
}

void BatchList::Recompute() {
  // A text that matches no entry, as when Fill was never called, counts as unticked.
  auto ticked = [](const std::vector<FilterEntry>& list, const std::string& text) {
    const int at = FirstMatchingEntry(list, text);
    return at >= 0 && list[at].ticked;
  };
  for (BatchRow& row : rows_)
    row.ticked =
        ticked(hosts_, row.texts[kBatchHost]) && ticked(suffixes_, row.texts[kBatchSuffix]);
}

void BatchList::SetRowTicked(int row, bool ticked) {
  if (row >= 0 && row < RowCount()) rows_[row].ticked = ticked;
}

void BatchList::SortByColumn(SortState& state, int column, const TextCompare& compare) {
  state.Click(column);
  if (state.column < 0 || state.column >= kBatchColumns) return;
  const int c = state.column;
  const bool ascending = state.ascending;
  // The sort is stable, so rows equal in this column keep their previous order.
  std::stable_sort(rows_.begin(), rows_.end(), [&](const BatchRow& a, const BatchRow& b) {
    const int r = compare(a.texts[c], b.texts[c]);
    return ascending ? r < 0 : r > 0;
  });
}

std::vector<BatchEntry> BatchList::Entries() const {
  std::vector<BatchEntry> entries;
  entries.reserve(rows_.size());
  for (const BatchRow& row : rows_) {
    if (!listMode_) {
      entries.push_back({row.texts[kBatchCaption], {}, false});
    } else if (row.ticked) {
      entries.push_back({row.texts[kBatchUrl], row.texts[kBatchComment], false});
    } else {
      // Unticked rows keep a skipped placeholder, so entry i always stands for row i.
      entries.push_back({{}, {}, true});
    }
  }
  return entries;
}

}  // namespace halvoreen
