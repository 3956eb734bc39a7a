#pragma once
// What the engine tells its front end (desktop window or command line). Every call runs on the
// event-loop thread and must be quick.

#include <cstdint>
#include <string>

#include "workers/halt.h"

namespace halvoreen {

struct LogEntry;

class EngineListener {
 public:
  virtual ~EngineListener() = default;
  // A row's texts or state changed (Engine::RowOf finds the row).
  virtual void RowChanged(const std::string& jobKey) { (void)jobKey; }
  // A job is about to run: its connections start right after this call.
  virtual void JobStarting(const std::string& jobKey) { (void)jobKey; }
  // A job's state became final for this run: 0 "Stop" or 4 "Done", with the first halt of the
  // run (kNone when no connection halted).
  virtual void JobEnded(const std::string& jobKey, int state, HaltReason reason) {
    (void)jobKey, (void)state, (void)reason;
  }
  // Block map: the partial file was created ("NEW") or a write was reported.
  virtual void BlockMapNew(const std::string& jobKey) { (void)jobKey; }
  virtual void BlockMapStep(const std::string& jobKey, const std::string& name, int64_t endMark) {
    (void)jobKey, (void)name, (void)endMark;
  }
  // The job's blocks were reset outside a download (zip repair): its map is drawn again from the
  // block keys ("OLD").
  virtual void BlockMapRedraw(const std::string& jobKey) { (void)jobKey; }
  // A log entry was stored (after the log writer's rules).
  virtual void LogStored(const LogEntry& entry) { (void)entry; }
  // The visible log list changed.
  virtual void LogViewChanged() {}
  // Bytes written into partial files (histogram and status figures).
  virtual void BytesReceived(int64_t count) { (void)count; }
  virtual void RefreshCommands(const std::string& jobKey) { (void)jobKey; }
};

}  // namespace halvoreen
