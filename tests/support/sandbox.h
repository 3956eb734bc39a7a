#pragma once
// A test fixture giving each test its own empty data folder (HALVOREEN_HOME points at it).

#include <gtest/gtest.h>

#include <string>

namespace halvoreen::test {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

class SandboxTest : public ::testing::Test {
 protected:
  Sandbox sandbox_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace halvoreen::test
