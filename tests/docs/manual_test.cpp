// The user manual (docs/manual): every link between its pages leads to a page and an anchor
// that exist, every picture exists, every page can be reached from the first one, and every
// picture in the folder is shown somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace halvoreen {
namespace {

namespace fs = std::filesystem;

// HALVOREEN_SOURCE_DIR is a build-time macro, so the tests read the manual from the source tree.
const fs::path kManual = fs::path(HALVOREEN_SOURCE_DIR) / "docs" / "manual";

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Page {
  std::set<std::string> ids;
  std::vector<std::string> links;  // href and src values as written
};

// A regex scan rather than an HTML parse: every id value, and every href or src value, anywhere in
// the text is collected.
Page Parse(const std::string& html) {
  Page page;
  static const std::regex kId(R"re(\bid="([^"]+)")re");
  static const std::regex kRef(R"re(\b(?:href|src)="([^"]*)")re");
  for (std::sregex_iterator it(html.begin(), html.end(), kId), end; it != end; ++it)
    page.ids.insert((*it)[1]);
  for (std::sregex_iterator it(html.begin(), html.end(), kRef), end; it != end; ++it)
    page.links.push_back((*it)[1]);
  return page;
}

// A link counts as external when it starts with a URI scheme such as "https:" or "mailto:";
// "images/a.png" and "page.html#x" have no colon before a slash and stay local.
bool External(const std::string& link) {
  return std::regex_search(link, std::regex("^[a-zA-Z][a-zA-Z0-9+.-]*:"));
}

// Only .html files directly inside the manual folder are pages, keyed by file name.
std::map<std::string, Page> Pages() {
  std::map<std::string, Page> pages;
  for (const auto& entry : fs::directory_iterator(kManual))
    if (entry.path().extension() == ".html")
      pages[entry.path().filename().string()] = Parse(Read(entry.path()));
  return pages;
}

TEST(Manual, EveryLinkAndPictureResolves) {
  const auto pages = Pages();
  ASSERT_TRUE(pages.count("index.html")) << "the first page is index.html";
  for (const auto& [name, page] : pages) {
    for (const std::string& link : page.links) {
      if (External(link)) continue;
      // "setup.html#proxy" splits into the file setup.html and the anchor proxy. A bare "#top" has
      // an empty file part and so points at the current page.
      const size_t hash = link.find('#');
      const std::string file = link.substr(0, hash);
      const std::string anchor = hash == std::string::npos ? "" : link.substr(hash + 1);
      const std::string target = file.empty() ? name : file;
      const fs::path path = (kManual / target).lexically_normal();
      // Links stay inside the manual: it is installed as one folder.
      EXPECT_EQ(path.string().rfind(kManual.lexically_normal().string(), 0), 0u)
          << name << ": " << link;
      EXPECT_TRUE(fs::is_regular_file(path)) << name << ": " << link;
      if (!anchor.empty()) {
        auto it = pages.find(target);
        ASSERT_NE(it, pages.end()) << name << ": anchor into a file that is not a page: " << link;
        EXPECT_TRUE(it->second.ids.count(anchor))
            << name << ": no id \"" << anchor << "\" in " << target;
      }
    }
  }
}

TEST(Manual, EveryPageIsReachableFromTheFirst) {
  const auto pages = Pages();
  std::set<std::string> seen{"index.html"};
  std::vector<std::string> todo{"index.html"};
  // A depth-first walk from index.html. Links to files that are not pages, and anchor-only links
  // (whose file part is empty), add nothing.
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    for (const std::string& link : pages.at(name).links) {
      if (External(link)) continue;
      const std::string file = link.substr(0, link.find('#'));
      if (pages.count(file) && seen.insert(file).second) todo.push_back(file);
    }
  }
  for (const auto& [name, page] : pages)
    EXPECT_TRUE(seen.count(name)) << name << " is linked from nowhere";
}

TEST(Manual, EveryPictureIsShownAndTheIconIsTheProgramsOwn) {
  std::set<std::string> shown;
  for (const auto& [name, page] : Pages())
    for (const std::string& link : page.links)
      if (link.rfind("images/", 0) == 0) shown.insert(link);
  for (const auto& entry : fs::directory_iterator(kManual / "images"))
    EXPECT_TRUE(shown.count("images/" + entry.path().filename().string()))
        << entry.path().filename() << " is not shown on any page";
  // The manual's icon must be byte-for-byte the same as the one under data/icons.
  EXPECT_EQ(Read(kManual / "images" / "halvoreen.svg"),
            Read(fs::path(HALVOREEN_SOURCE_DIR) / "data" / "icons" / "halvoreen.svg"));
}

}  // namespace
}  // namespace halvoreen
