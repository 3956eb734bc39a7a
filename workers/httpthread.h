#pragma once
// MyHttpThread: the worker of one connection over HTTP (also ftp:// through an "HTTP" proxy).
// Each iteration probes the size with a two-byte range request, lets connection 0 prepare the
// partial file, takes a block and streams it from its offset; received bytes are written by the
// flush of the connection's events.

#include <memory>
#include <string>

#include "workers/connectionworker.h"
#include "workers/curlconnection.h"
#include "workers/workerparams.h"

namespace halvoreen {

class MyHttpThread : public ConnectionWorker {
 public:
  // Runs the worker on its own thread at once. False when the thread could not be started.
  static bool Start(WorkerHost& host, WorkerParams params);
  MyHttpThread(WorkerHost& host, WorkerParams params);

  void ResetNetwork() override;

 private:
  void Transfer() override;
  std::shared_ptr<TransferCanceller> Canceller() override { return conn_; }
  void Configure(bool probe);
  CURLcode Request(bool probe);
  void ProbeSize(int64_t& size);
  bool OnBody(const char* data, size_t n);
  // The probe found a server that ignores ranges (length > 0) or names no length (0).
  void OneStream(int64_t length);
  void TransferOneStream();
  bool ReplyFitsBlock() const;
  // The reply's version against the job's kept one (the first is kept). False when the job
  // halted because the server's file changed.
  bool SameRemoteVersion();
  // The transfer failed because the server's certificate was refused: the job halts (logged
  // with the library's reason). False for any other outcome.
  bool CertificateRefused(CURLcode rc);
  void Traffic(bool sent, const std::string& text);

  std::shared_ptr<CurlConnection> conn_;
  std::string typeText_;
  bool addressValid_ = true;
  bool bodyStarted_ = false;
  bool probing_ = false;
  bool bodyAccepted_ = false;
  bool oneStream_ = false;
  int64_t oneStreamLength_ = 0;
  // The request carried If-Range, in the header list kept here for the transfer's time.
  bool ifRangeSent_ = false;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rangeHeaders_{nullptr,
                                                                            &curl_slist_free_all};
  // The fixed headers with the job's own lines, when it has some.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> jobHeaders_{nullptr,
                                                                          &curl_slist_free_all};
};

}  // namespace halvoreen
