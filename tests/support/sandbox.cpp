/*
 * Gives each test a fresh folder under the system temporary folder, points HALVOREEN_HOME at it,
 * and removes the folder with its contents afterwards; ReadFile and WriteFile are whole-file
 * helpers.
 */
#include "tests/support/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace halvoreen::test {

Sandbox::Sandbox() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "halvoreen-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  dir_ = made;
  // Overwrites any earlier value, so the newest Sandbox wins.
  setenv("HALVOREEN_HOME", dir_.c_str(), 1);
}

Sandbox::~Sandbox() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

}  // namespace halvoreen::test
