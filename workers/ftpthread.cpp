#include "workers/ftpthread.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "store/address.h"
#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/numbers.h"
#include "store/translation.h"
#include "workers/flushbuffer.h"
#include "workers/ftptexts.h"
#include "workers/remoteversion.h"

namespace halvoreen {
namespace {

// The job's receive buffer sets the split rule and the flush size; the data connection is read
// in larger pieces, which costs far fewer system calls at the same memory bound.
constexpr size_t kSocketReadBytes = 256 * 1024;
// A listing is read only for its first entry.
constexpr size_t kListingLimit = 64 * 1024;

}  // namespace

std::string FtpCommandPath(const std::string& serverPath) {
  return !serverPath.empty() && serverPath[0] == '/' ? serverPath.substr(1) : serverPath;
}

FtpLoginPlan MakeFtpLoginPlan(const ProxyEntry& proxy, const std::string& server, int port,
                              const std::string& user, const std::string& password) {
  using Step = FtpLoginPlan::Step;
  FtpLoginPlan plan;
  plan.passive = proxy.pasv != '0';
  plan.host = server;
  plan.port = port;
  const std::string target = BracketedHost(server) + ":" + std::to_string(port);
  const bool proxyLogin = !TrimBlanks(proxy.user).empty();
  const std::string& t = proxy.type;
  if (t == "FTP" || t == "FTP <SITE>" || t == "FTP <OPEN>") {
    plan.host = proxy.address;
    plan.port = proxy.port;
    // With a proxy account the proxy is logged in to first, in every mode.
    if (proxyLogin) plan.steps.push_back({Step::kLogin, proxy.user, proxy.password});
    if (t == "FTP") {
      plan.steps.push_back({Step::kLogin, user + "@" + target, password});
      return plan;
    }
    plan.steps.push_back({Step::kCommand, (t == "FTP <SITE>" ? "SITE " : "OPEN ") + target, ""});
  } else if (t == "SOCKS4" || t == "SOCKS4A" || t == "SOCKS5") {
    plan.socks.type = t == "SOCKS4"    ? CURLPROXY_SOCKS4
                      : t == "SOCKS4A" ? CURLPROXY_SOCKS4A
                                       : CURLPROXY_SOCKS5;
    plan.socks.host = proxy.address;
    plan.socks.port = proxy.port;
    if (proxyLogin) {
      plan.socks.user = proxy.user;
      plan.socks.password = proxy.password;
    }
  }
  plan.steps.push_back({Step::kLogin, user, password});
  return plan;
}

bool MyFtpthread::Start(WorkerHost& host, WorkerParams params) {
  return Launch(host, std::make_shared<MyFtpthread>(host, std::move(params)));
}

MyFtpthread::MyFtpthread(WorkerHost& host, WorkerParams params)
    : ConnectionWorker(host, std::move(params)) {
  client_ = std::make_shared<FtpClient>();
  path_ = FtpCommandPath(w_.serverPath);
}

void MyFtpthread::Traffic(bool sent, const std::string& text) {
  Log(sent ? "<<- " : "->> ", text);  // the engine masks passwords
}

void MyFtpthread::ResetNetwork() {
  // On the worker's own thread the server is told goodbye; elsewhere the sockets just close.
  if (!host_.InLoopThread())
    client_->Quit();
  else
    client_->Disconnect();
  host_.slots().conn(p_).ConnBuffer = {};
}

void MyFtpthread::LogIn() {
  client_->Connect(plan_.host, plan_.port);
  for (const FtpLoginPlan::Step& step : plan_.steps) {
    if (step.kind == FtpLoginPlan::Step::kLogin)
      client_->Login(step.first, step.second);
    else
      client_->Command(step.first);
  }
}

void MyFtpthread::ConnectLoop() {
  ConnSlot& me = host_.slots().conn(p_);
  for (;;) {
    if (client_->Connected()) break;
    Log("Info", typeText_ + " " + std::to_string(p_));
    Log("Info", FormatMessage(T("Connect to host (%s:%d) ..."), w_.server, w_.port));
    HaltReason failure = HaltReason::kCannotConnect;
    if (!me.ConnStop) {
      try {
        LogIn();
      } catch (const FtpError& error) {
        if (error.kind == FtpError::kLineBreak) {
          // Nothing of the command was sent; trying again would send nothing either.
          client_->Disconnect();
          Log("Error", error.what());
          Halt(HaltReason::kLineBreak, true);
          break;
        }
        if (error.kind == FtpError::kTooLong) {
          Log("Error", error.what());
          failure = HaltReason::kBadReply;
        } else if (error.kind == FtpError::kTimeout) {
          failure = HaltReason::kTimeout;
        } else if (error.kind == FtpError::kReply) {
          // The server answered and refused: another attempt meets the same answer.
          failure = HaltReason::kLoginRefused;
        }
        client_->Disconnect();
      }
    }
    if (!client_->Connected()) {
      Log("Error", T(HaltText(HaltReason::kCannotConnect)));
      if (!me.ConnStop && Failed(failure, true)) break;
      WaitForRetry();
    }
    if (me.ConnStop) break;
  }
}

int64_t MyFtpthread::SizeOf(const std::string& path) {
  client_->SetType('I');  // servers refuse SIZE in ASCII mode
  FtpReply reply = client_->Exchange("SIZE " + path);
  if (reply.code != 213) return -1;
  std::string line = reply.FirstLine();
  return IntegerOr(TrimBlanks(line.substr(std::min<size_t>(line.size(), 4))), -1);
}

int64_t MyFtpthread::SizeFromRetrieval() {
  ConnSlot& me = host_.slots().conn(p_);
  // FtpDataBegins for a retrieval that only serves to learn the size: the size is read from the
  // transfer-start reply and the transfer aborted at once; no data is written.
  client_->Retrieve(
      "RETR " + path_, -1,
      [&me](const FtpReply& reply) {
        me.ConnReplySize = ReplySize(reply.text);
        return false;
      },
      [](const char*, size_t) { return false; }, nullptr);
  return me.ConnReplySize;
}

std::string MyFtpthread::ListFileDate() {
  JobSlot& slot = host_.slots().jobOf(p_);
  ConnSlot& me = host_.slots().conn(p_);
  std::string listing;
  std::string date = "No Date";
  slot.SlotDateListing = true;
  try {
    client_->SetType('A');
    client_->Retrieve(
        "LIST " + path_, -1,
        [this, &me](const FtpReply&) {
          if (me.ConnStop) return false;
          Log("Info", T("download date"));
          return true;
        },
        [&listing](const char* data, size_t n) {
          listing.append(data, n);
          return listing.size() < kListingLimit;
        },
        nullptr);
  } catch (const FtpError& error) {
    if (error.kind == FtpError::kCancelled) {
      slot.SlotDateListing = false;
      throw;
    }
  }
  if (auto parsed = ListingFileDate(listing, std::time(nullptr))) date = *parsed;
  slot.SlotDateListing = false;
  return date;
}

void MyFtpthread::FetchBlock() {
  JobSlot& slot = host_.slots().jobOf(p_);
  ConnSlot& me = host_.slots().conn(p_);
  client_->SetType('I');
  firstFlushPending_ = true;
  const int64_t start = me.ConnStart;
  receiving_ = false;
  // Whatever arrived is written, however the transfer ends: the data of a retrieval from the
  // block's offset is the file's from there.
  auto flushLeft = [&] {
    if (receiving_ && !me.ConnStop && !host_.StopAll() && !me.ConnClosed && !me.ConnBuffer.empty())
      Flush();
    me.ConnBuffer.clear();
    receiving_ = false;
  };
  try {
    client_->Retrieve(
        "RETR " + path_, start > 0 ? start : -1,
        // FtpDataBegins
        [this, &me](const FtpReply&) {
          if (me.ConnStop) return false;
          Log("Info", T("Receiving data..."));
          receiving_ = true;
          return true;
        },
        // FtpProgress: the flush cuts the transfer at the block's end (ConnClosed), then ABOR.
        [&](const char* data, size_t n) {
          if (host_.StopAll() || me.ConnStop || !Throttle(n)) return false;
          me.ConnBuffer.insert(me.ConnBuffer.end(), data, data + n);
          if (FlushDue()) Flush();
          if (me.ConnClosed && !me.ConnRestart && !me.ConnStop &&
              me.ConnFilePos >= slot.SlotFileSize) {
            // A block that ends at the file's end: the server ends the transfer by itself.
            me.ConnBuffer.clear();
            return true;
          }
          return !me.ConnClosed && !me.ConnRestart && !me.ConnStop;
        },
        // FtpDataEnds
        [&] {
          if (!slot.SlotDateListing) flushLeft();
          me.ConnBuffer.clear();
          receiving_ = false;
        });
  } catch (const FtpError&) {
    flushLeft();
    throw;
  }
}

bool MyFtpthread::SameRemoteVersion() {
  if (!fetchesJobAddress()) return true;
  // The modification time stands for the version; a server without MDTM names none.
  const FtpReply reply = client_->Exchange("MDTM " + path_);
  const std::string now = FtpVersionOf(reply.code, reply.FirstLine());
  return AcceptRemoteVersion(now,
                             [&](std::string_view kept) { return CheckFtpVersion(kept, now); });
}

void MyFtpthread::OnFailure(const FtpError& error) {
  ConnSlot& me = host_.slots().conn(p_);
  if (error.kind == FtpError::kCancelled && (me.ConnStop || host_.StopAll())) return;
  switch (error.kind) {
    case FtpError::kTimeout:
      Log("Info", T(HaltText(HaltReason::kTimeout)));
      Failed(HaltReason::kTimeout);
      break;
    case FtpError::kClosed:
      Log("Info", T("Error occurs when receiving data"));
      Failed(HaltReason::kConnectionLost);
      break;
    case FtpError::kNoRest:
      // Without REST no block but the first can be fetched; retrying cannot help.
      Log("Error", error.what());
      Halt(HaltReason::kNoResume);
      break;
    case FtpError::kTooLong:
      Log("Error", error.what());
      Failed(HaltReason::kBadReply);
      break;
    case FtpError::kLineBreak:
      Log("Error", error.what());
      Halt(HaltReason::kLineBreak, true);
      break;
    case FtpError::kSocket:
      Log("Info", error.what());
      Failed(HaltReason::kCannotConnect);
      break;
    default:
      Log("Info", error.what());
      Failed(HaltReason::kBadReply);
      break;
  }
}

void MyFtpthread::Transfer() {
  ConnSlot& me = this->me();
  plan_ = MakeFtpLoginPlan(w_.proxy, w_.server, w_.port, w_.user, w_.password);
  client_->socks = plan_.socks;
  client_->passive = plan_.passive;
  client_->readTimeoutMs = std::max(w_.timeout, 1) * 1000;
  client_->connectTimeoutSec = std::max(w_.timeout, 1);
  client_->receiveBuffer = std::max(static_cast<size_t>(w_.buffer), kSocketReadBytes);
  client_->onTraffic = [this](bool sent, const std::string& text) { Traffic(sent, text); };
  client_->shouldStop = [this] { return StopAskedAfterDueFlush(receiving_); };
  client_->onForeignData = [this](const std::string& address) {
    Log("Warning",
        T("A data connection from another address than the server's was refused") + ": " + address);
  };
  typeText_ = FtpConnectionTypeText(w_.proxy);
  ConnectLoop();
  if (!me.ConnStop) {
    try {
      int64_t c = SizeOf(path_);
      if (c < 1) {
        const std::string decoded = PercentDecode(path_);
        if (decoded != path_) {
          c = SizeOf(decoded);
          if (c > 0) path_ = decoded;
        }
      }
      if (c < 1 && me.ConnReplySize != -1) {
        me.ConnSizeListing = true;
        me.ConnReplySize = -1;
        try {
          SizeFromRetrieval();
        } catch (const FtpError& error) {
          me.ConnSizeListing = false;
          // A refusal is the server's answer (the fresh worker then reports the missing file);
          // a broken transfer is tried again by the fresh worker.
          if (error.kind != FtpError::kReply) me.ConnReplySize = 0;
          throw;
        }
        if (me.ConnReplySize == 0) {
          c = -1;
        } else {
          c = me.ConnReplySize;
          me.ConnRestart = false;
        }
        me.ConnSizeListing = false;
      }
      const bool sizeKnown = JobRecord(host_.store(), w_.jobKey).SizeKnown();
      if (AcceptRemoteSize(c) && client_->Connected() && !me.ConnRestart && SameRemoteVersion()) {
        bool ready = true;
        if (k_ == 0 && !me.ConnFileReady) {
          const std::string fileDate = sizeKnown ? std::string("No Date") : ListFileDate();
          ready = PrepareFile(c, fileDate);
        }
        if (ready) {
          AssignBlock(host_, p_, w_.buffer);
          if (me.ConnHasBlock && !me.ConnClosed && !me.ConnStop) FetchBlock();
        }
      }
    } catch (const FtpError& error) {
      OnFailure(error);
    }
  }
}

}  // namespace halvoreen
