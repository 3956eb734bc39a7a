#pragma once
// The FTP client of one connection: a control connection that stays logged in across transfers,
// passive or active data connections, REST/RETR with the transfer cut by ABOR, SIZE and LIST.
// libcurl opens the TCP connections (CONNECT_ONLY), so SOCKS 4, 4A and 5 come from libcurl; the
// FTP dialogue itself is spoken here, because libcurl's own FTP layer closes the control
// connection after every transfer that is cut short and cannot send commands before USER.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "workers/slots.h"

namespace halvoreen {

// A failed step of the client. Never leaves the worker that uses the client.
class FtpError : public std::runtime_error {
 public:
  enum Kind {
    kSocket,     // could not connect, or the socket failed
    kTimeout,    // nothing arrived within the read time-out
    kClosed,     // the peer closed the connection
    kReply,      // the server refused a command
    kCancelled,  // Cancel() or the stop test
    kTooLong,    // a reply line or a whole reply passed its size limit
    kNoRest,     // the server refused REST: it cannot resume
    kLineBreak,  // a command would hold a CR, LF or NUL: it was not sent
  };
  FtpError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  Kind kind;
};

// The longest reply line, and the longest reply of all its lines, that a client takes.
inline constexpr size_t kMaxFtpLine = 8 * 1024;
inline constexpr size_t kMaxFtpReply = 64 * 1024;

struct FtpReply {
  int code = 0;
  std::string text;  // all lines, each ending with CR LF
  std::string FirstLine() const;
};

// The port of a PASV reply "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" or of an EPSV reply
// "229 Entering Extended Passive Mode (|||port|)"; -1 when there is none or it is out of range.
int PassivePort(const FtpReply& reply);

// How the TCP connections of the client are made: directly or through a SOCKS proxy.
struct SocksSettings {
  long type = -1;  // CURLPROXY_SOCKS4, _SOCKS4A or _SOCKS5; -1: no SOCKS
  std::string host;
  int port = 0;
  std::string user;  // empty: no authentication
  std::string password;
};

class FtpClient : public TransferCanceller {
 public:
  FtpClient() = default;
  ~FtpClient() override;
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // Settings for the next connections (the worker sets them at every iteration).
  SocksSettings socks;
  bool passive = true;
  int readTimeoutMs = 60000;
  int connectTimeoutSec = 60;
  size_t receiveBuffer = 256 * 1024;

  // Protocol dialogue: sent is true for a command sent, false for a reply received.
  std::function<void(bool sent, const std::string& text)> onTraffic;
  // Looked at every 100 ms while the client waits; true cuts the wait (kCancelled).
  std::function<bool()> shouldStop;
  // An active-mode data connection came from another address than the server's (given) and
  // was closed; the wait for the server's goes on.
  std::function<void(const std::string& address)> onForeignData;

  // The control connection is open and the peer has not closed it.
  bool Connected();
  // Opens the control connection to host:port and reads the greeting (throws on failure).
  void Connect(const std::string& host, int port);
  // Closes every socket at once, without QUIT.
  void Disconnect();
  // QUIT with a short wait for the reply, then Disconnect; failures are ignored.
  void Quit();

  // USER, then PASS when the server asks for it; throws kReply unless logged in.
  void Login(const std::string& user, const std::string& password);
  // Every command is sent as one line: one whose text holds a CR, LF or NUL is not sent at all
  // (kLineBreak), so that no argument can add a command of its own.
  // Sends one command and reads its reply. Throws kReply unless the code is below 400.
  FtpReply Command(const std::string& command);
  // Sends one command and returns its reply whatever its code.
  FtpReply Exchange(const std::string& command);
  // TYPE I or TYPE A, sent only when it changes the current type.
  void SetType(char type);

  // A retrieval: data connection, REST when restOffset >= 0, then command (RETR or LIST).
  // onBegin gets the transfer-start reply and onData each received piece; either returns false
  // to stop the transfer, which is then aborted with ABOR. onEnd runs when the data connection
  // has ended, before the final reply is read. Returns true when the data ran to its end, false
  // when it was aborted.
  bool Retrieve(const std::string& command, int64_t restOffset,
                const std::function<bool(const FtpReply&)>& onBegin,
                const std::function<bool(const char*, size_t)>& onData,
                const std::function<void()>& onEnd);

  // Any thread: makes every wait of the client fail at once with kCancelled.
  void Cancel() override;
  bool cancelled() const { return cancelled_; }

 private:
  int OpenTcp(const std::string& host, int port, bool useSocks);
  int OpenDataChannel(int& listener);
  int AcceptData(int listener);
  void SendLine(const std::string& line);
  FtpReply ReadReply(int timeoutMs);
  // Reads one line from the control connection into line (without CR LF).
  bool ReadLine(std::string& line, int timeoutMs);
  // Waits until fd is ready for events; false on time-out. Throws kCancelled.
  bool WaitFor(int fd, short events, int timeoutMs);
  // Replies that arrived late (after an abort) are read and dropped before the next command.
  void DrainStale();
  void AbortTransfer(int& data);
  void CheckCancel();
  void CloseControl();

  std::atomic<bool> cancelled_{false};
  int control_ = -1;
  std::string controlHost_;  // where the control connection went (data connections go there too)
  std::string pending_;      // received control bytes not yet taken as lines
  char type_ = 0;
  std::vector<char> readBuffer_;
};

}  // namespace halvoreen
