/*
 * Finds or makes a set of zip fixtures and reads its manifest.txt into archives with their
 * entries. The build's folder for the mode is used when it holds a manifest; otherwise the fixture
 * script writes the set into a temporary folder owned by the object. The helpers damage bytes in
 * place and copy archives keeping them sparse.
 */
#include "tests/support/zip_fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halvoreen::test {

namespace {

// The folder where the build put the set of this mode ("small", "zip64", "big-MIB", as
// tests/CMakeLists.txt names them); empty when it made none.
std::string BuiltSet(const std::vector<std::string>& mode) {
  std::string name = "small";
  if (mode.size() == 1 && mode[0] == "zip64") name = "zip64";
  if (mode.size() == 2 && mode[0] == "big") name = "big-" + mode[1];
  // A mode that names no built set, such as {"big"} without a size, keeps the name small and
  // returns empty here, so only an empty mode takes the built small set.
  if (!mode.empty() && name == "small") return {};
  const std::string folder = std::string(HALVOREEN_ZIP_FIXTURES) + "/" + name;
  return std::filesystem::exists(folder + "/manifest.txt") ? folder : std::string();
}

}  // namespace

ZipFixtures::ZipFixtures(const std::vector<std::string>& mode) {
  std::string folder = BuiltSet(mode);
  if (folder.empty()) {
    made_ = std::make_unique<TempDir>("halvoreen-zip");
    folder = made_->path();
    std::vector<std::string> args = {
        "python3", std::string(HALVOREEN_SOURCE_DIR) + "/tests/support/zip_fixtures.py", folder};
    args.insert(args.end(), mode.begin(), mode.end());
    // The script's output goes to fixtures.log, whose text goes into the exception when the script
    // ends with a non-zero status.
    if (RunCommand(args, made_->file("fixtures.log"), std::chrono::minutes(5)) != 0)
      throw std::runtime_error("zip_fixtures.py failed: " + ReadText(made_->file("fixtures.log")));
  }
  std::istringstream manifest(ReadText(folder + "/manifest.txt"));
  std::string word;
  // Each record starts with a word: "archive" is followed by a name, and any other word is skipped
  // before an entry's eight fields, which go to the latest archive.
  while (manifest >> word) {
    if (word == "archive") {
      FixtureArchive a;
      manifest >> a.name;
      a.path = folder + "/" + a.name;
      archives_.push_back(a);
    } else {
      FixtureEntry e;
      manifest >> e.index >> e.name >> e.first >> e.last >> e.data >> e.compressed >> e.method >>
          e.flags;
      archives_.back().entries.push_back(e);
    }
  }
}

const FixtureArchive& ZipFixtures::archive(const std::string& name) const {
  for (const FixtureArchive& a : archives_)
    if (a.name == name) return a;
  throw std::runtime_error("no fixture archive " + name);
}

void FlipByte(const std::string& path, int64_t offset) {
  const int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  unsigned char b = 0;
  // pwrite runs only after pread got one byte; the comma operator inverts b first.
  const bool ok = pread(fd, &b, 1, offset) == 1 && (b ^= 0xFF, pwrite(fd, &b, 1, offset) == 1);
  close(fd);
  if (!ok) throw std::runtime_error("cannot flip a byte of " + path);
}

void DamageEntry(const std::string& path, const FixtureEntry& entry) {
  // Data at 100 with 40 compressed bytes flips offset 120.
  FlipByte(path, entry.data + entry.compressed / 2);
}

void CopyArchive(const std::string& from, const std::string& to) {
  if (RunCommand({"cp", "--sparse=always", from, to}, "/dev/null") != 0)
    throw std::runtime_error("cannot copy " + from);
}

}  // namespace halvoreen::test
