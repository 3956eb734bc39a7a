#pragma once
// The receiving end of the hand-off channel in the running program: a local socket server that
// takes one frame per connection (integration/channel/handoffframe.h) from processes of the
// same user, hands it to the program on the main thread and answers with one byte. A peer of
// another user, a frame that is not well formed or too long, and a sender that does not finish
// within the deadline are cut off without effect; reading never blocks the window.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "integration/channel/handoffframe.h"

class QLocalServer;
class QLocalSocket;

namespace halvoreen {

class HandOffServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HandOffReply(HandOffKind kind, const std::string& payload)>;

  HandOffServer(Handler handler, QObject* parent = nullptr);
  ~HandOffServer() override;

  // Makes the socket's folder (mode 0700) and listens at path, replacing a socket left by a
  // copy that crashed: the caller holds the single-instance lock. False with a reason in error.
  bool Listen(const std::string& path, std::string& error);
  QString path() const;

  // How long a sender has from connecting to its frame's last byte.
  void SetDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
  // Connections read at the same time; more are refused until one ends.
  static constexpr int kMaxConnections = 8;

 Q_SIGNALS:
  // A connection was cut off without effect (tests and the log follow it).
  void Refused(const QString& reason);

 private:
  void Accept();
  void Read(QLocalSocket* socket);
  void Drop(QLocalSocket* socket, const QString& reason);

  struct Connection {
    HandOffFrameReader reader{};
    bool done = false;  // answered or refused: later events of the socket are ignored
  };
  Connection* ConnectionOf(QLocalSocket* socket);

  Handler handler_;
  QLocalServer* server_ = nullptr;
  std::chrono::milliseconds deadline_{5000};
  std::map<QLocalSocket*, Connection> connections_;
};

}  // namespace halvoreen
