#pragma once
// MyHttpThread: the worker of one connection over HTTP (also ftp:// through an "HTTP" proxy).
// Each iteration asks for the range it means to fetch (its block, or the file's start while the
// size is unknown); the reply's headers are checked as a size probe before its body is taken, so
// that connection 0 can prepare the partial file in between. The connection is kept alive across
// the worker's requests; received bytes are written by the flush of the connection's events.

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
  void Configure(bool first);
  // first: the iteration's first request, with the planned range, paused at its body.
  CURLcode Request(bool first);
  // The range the iteration's first request asks for (askStart_ and askRange_).
  void PlanFirstRequest();
  // The body of the paused first request becomes the data of the block.
  CURLcode TakeBody();
  // The Range value of a data request for the connection's block ("" for the whole file).
  std::string DataRange() const;
  // The end of the next request of a block from start to end, kept in askedEnd_ and (for the
  // splitters) ConnAskedEnd.
  void PlanPiece();
  // The request's lines in the log (every request writes them, on a new connection or not).
  void LogRequest();
  void ProbeSize(int64_t& size);
  bool OnBody(const char* data, size_t n);
  // The probe found a server that ignores ranges (length > 0) or names no length (0).
  void OneStream(int64_t length);
  void TransferOneStream();
  bool ReplyFitsBlock() const;
  // The reply's version against the job's kept one (the first is kept). False when the job
  // halted because the server's file changed.
  bool SameRemoteVersion();
  // The reply's status says the server cannot serve now (StatusMayHeal): logged, with its
  // Retry-After kept for the pause. True then.
  bool ServerBusy();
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
  // The first request's range, and the byte it starts at (-1: a probe whose body is never data).
  std::string askRange_;
  int64_t askStart_ = -1;
  // The block was assigned before the first request (the size and the file were known).
  bool planned_ = false;
  // The end of the range the current request asked for; its body bytes so far.
  int64_t askedEnd_ = 0;
  int64_t bodyBytes_ = 0;
  // Bytes per second of the connection's last finished piece (0 until one finished).
  double speed_ = 0;
  // The job has one connection: nobody splits its blocks, each is asked for whole.
  bool alone_ = false;
  CURLcode firstResult_ = CURLE_OK;
  // The request carried If-Range, in the header list kept here for the transfer's time.
  bool ifRangeSent_ = false;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rangeHeaders_{nullptr,
                                                                            &curl_slist_free_all};
  // The fixed headers with the job's own lines, when it has some.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> jobHeaders_{nullptr,
                                                                          &curl_slist_free_all};
};

}  // namespace halvoreen
