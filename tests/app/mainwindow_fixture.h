/*
 * Builds a `TfrmMain` over the data files of a fresh sandbox folder and shows it offscreen, so a
 * test writes its settings, language or job files first and then calls `Open`. All helpers go
 * through `window_` or its engine and need `Open` first. `AddJob` writes an unstarted job straight
 * into the engine's store and row list and returns its key, which `Row` and `State` then look up.
 * The destructor drops the window before the sandbox member is destroyed.
 */
#pragma once
// A main window over a private data folder, shown offscreen, with helpers to add jobs.

#include <gtest/gtest.h>

#include <QAction>
#include <QToolButton>
#include <filesystem>
#include <map>
#include <memory>

#include "app/frmmain.h"
#include "control/engine.h"
#include "control/newjob.h"
#include "store/jobaddress.h"
#include "tests/app/qtapp.h"
#include "tests/support/sandbox.h"

namespace halvoreen::test {

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() { TestApp(); }
  ~MainWindowTest() override { window_.reset(); }

  // Files written before the window exists (settings, language, job file).
  void Open() {
    window_ = std::make_unique<TfrmMain>(DataFilesIn(sandbox_.dir()), args_);
    window_->show();
    PumpFor(20);
  }
  TfrmMain& w() { return *window_; }
  Engine& engine() { return window_->engine(); }

  std::string AddJob(const std::string& url, int split = 1,
                     const std::map<std::string, std::string>& extra = {}) {
    std::filesystem::create_directories(sandbox_.path("downloads"));
    NewJob job;
    job.url = url;
    job.saveTo = sandbox_.path("downloads");
    job.split = split;
    job.timeout = 10;
    // All ten proxy slots for HTTP and FTP get the same value.
    for (int k = 0; k < 10; ++k) job.proxyHttp[k] = job.proxyFtp[k] = "Direct Connection";
    job.parts = ParseJobAddress(url).parts;
    // The counter is shared by every test in the process, so keys never repeat: the first call
    // makes its key from 1700000001000, the second from 1700000002000.
    static int counter = 0;
    const std::string key = MakeJobKey(1700000000000LL + 1000LL * ++counter);
    WriteNewJob(engine().store(), engine().rows(), key, job);
    for (const auto& [k, v] : extra) engine().store().WriteJobValue(key, k, v);
    return key;
  }
  int Row(const std::string& key) { return engine().rows().FindRow(engine().store(), key); }
  // The key must name an existing job, since `Row`'s result is used directly as an index.
  int State(const std::string& key) { return engine().rows().Rows()[Row(key)].state; }
  bool Enabled(const char* name) { return window_->action(QString::fromUtf8(name))->isEnabled(); }
  bool ButtonEnabled(const char* name) {
    auto* b = window_->findChild<QToolButton*>(QString::fromUtf8(name));
    return b && b->isEnabled();
  }

  Sandbox sandbox_;
  std::vector<std::string> args_;
  std::unique_ptr<TfrmMain> window_;
};

}  // namespace halvoreen::test
