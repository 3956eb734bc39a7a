#pragma once
// MyFtpthread: the worker of one connection of an ftp:// job (every proxy kind except "HTTP").
// One logged-in control connection serves all of its iterations: each learns the size (SIZE,
// SIZE of the decoded path, or the transfer-start reply of an aborted retrieval), lets
// connection 0 prepare the partial file and read the file date from a listing, takes a block
// and retrieves it from its offset with REST; the block's end cuts the transfer with ABOR.

#include <memory>
#include <string>

#include "workers/connectionworker.h"
#include "workers/ftpclient.h"
#include "workers/workerparams.h"

namespace halvoreen {

// How the control connection reaches the server and logs in, from the connection's proxy entry.
struct FtpLoginPlan {
  std::string host;  // where the control connection goes: the server or the FTP proxy
  int port = 21;
  SocksSettings socks;
  // Commands of the proxy dialogue in order, before the server login ("USER x"/"PASS y" pairs
  // are sent as one login step). The last login is the one to the server.
  struct Step {
    enum Kind { kLogin, kCommand } kind;
    std::string first;   // user name, or the command
    std::string second;  // password
  };
  std::vector<Step> steps;
  bool passive = true;
};
FtpLoginPlan MakeFtpLoginPlan(const ProxyEntry& proxy, const std::string& server, int port,
                              const std::string& user, const std::string& password);

class MyFtpthread : public ConnectionWorker {
 public:
  // Runs the worker on its own thread at once. False when the thread could not be started.
  static bool Start(WorkerHost& host, WorkerParams params);
  MyFtpthread(WorkerHost& host, WorkerParams params);

  void ResetNetwork() override;

 private:
  void Transfer() override;
  std::shared_ptr<TransferCanceller> Canceller() override { return client_; }
  void ConnectLoop();
  void LogIn();
  int64_t SizeOf(const std::string& path);
  int64_t SizeFromRetrieval();
  std::string ListFileDate();
  void FetchBlock();
  // MDTM against the job's kept version (the first is kept). False when the job halted because
  // the server's file changed.
  bool SameRemoteVersion();
  void OnFailure(const FtpError& error);
  void Traffic(bool sent, const std::string& text);

  std::shared_ptr<FtpClient> client_;
  FtpLoginPlan plan_;
  std::string path_;  // relative to the login folder, as the commands carry it
  std::string typeText_;
  bool receiving_ = false;  // a retrieval's data is arriving (its bytes may be flushed by time)
};

// The path a command names for an address's path "/dir/a.zip": "dir/a.zip", relative to the
// folder the login leads to, as ftp:// addresses are understood.
std::string FtpCommandPath(const std::string& serverPath);

}  // namespace halvoreen
