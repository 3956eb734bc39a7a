/*
 * Serves one frame per local-socket connection. Accept checks each pending peer's user through
 * SO_PEERCRED and checks the connection count. It then registers a Connection in connections_ and
 * wires up its read, disconnect, destroy and deadline handlers. Read feeds arriving bytes to that
 * connection's frame reader, passes a complete frame to handler_ and writes the one-byte reply
 * before disconnecting. Drop marks the connection done, aborts and deletes the socket later, and
 * emits Refused. An entry leaves connections_ only when its socket is destroyed, so done is what
 * keeps late events from acting.
 */
#include "integration/handoffserver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "integration/channel/handoffsocket.h"

namespace halvoreen {

HandOffServer::Connection* HandOffServer::ConnectionOf(QLocalSocket* socket) {
  auto it = connections_.find(socket);
  return it == connections_.end() ? nullptr : &it->second;
}

HandOffServer::HandOffServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QLocalServer(this)) {
  // UserAccessOption limits the socket file to the owning user; the peer check in Accept applies
  // on top of that.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &HandOffServer::Accept);
}

HandOffServer::~HandOffServer() {
  const QString path = server_->fullServerName();
  server_->close();
  if (!path.isEmpty()) QLocalServer::removeServer(path);
}

bool HandOffServer::Listen(const std::string& path, std::string& error) {
  // Example: "/tmp/h/sock" gives the folder "/tmp/h"; a path without '/' gives the whole path.
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!PrepareHandOffFolder(folder, error)) return false;
  const QString name = QString::fromStdString(path);
  // A socket file already at the path would make listen fail, so it is removed first; the caller's
  // single-instance lock keeps this from cutting off a running copy.
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) {
    error = server_->errorString().toStdString();
    return false;
  }
  return true;
}

QString HandOffServer::path() const { return server_->fullServerName(); }

void HandOffServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Parented to the server, so a socket still open at destruction is freed with it.
    socket->setParent(this);
    ucred peer{};
    socklen_t size = sizeof(peer);
    const int fd = static_cast<int>(socket->socketDescriptor());
    // A failed credential query is treated like a foreign user: the socket is dropped.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
      Drop(socket, QStringLiteral("a process of another user"));
      continue;
    }
    // Dropped and answered sockets count here until they are destroyed, since only the destroyed
    // handler erases them.
    if (static_cast<int>(connections_.size()) >= kMaxConnections) {
      Drop(socket, QStringLiteral("too many connections at once"));
      continue;
    }
    connections_.emplace(socket, Connection{});
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      // Gone before its frame was complete: nothing is done with what came.
      if (Connection* c = ConnectionOf(socket); c && !c->done)
        Drop(socket, QStringLiteral("the sender left before its message was complete"));
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { connections_.erase(socket); });
    // The socket is the timer's context, so the timer never fires after the socket is gone; done
    // keeps it from cutting off an answered connection.
    QTimer::singleShot(deadline_, socket, [this, socket] {
      if (Connection* c = ConnectionOf(socket); c && !c->done)
        Drop(socket, QStringLiteral("the sender was too slow"));
    });
    // Bytes already buffered at accept are read at once rather than waiting for another readyRead.
    if (socket->bytesAvailable() > 0) Read(socket);
  }
}

void HandOffServer::Read(QLocalSocket* socket) {
  Connection* connection = ConnectionOf(socket);
  if (!connection || connection->done) {
    socket->readAll();  // after the answer: nothing more is taken from this connection
    return;
  }
  using Status = HandOffFrameReader::Status;
  const QByteArray bytes = socket->readAll();
  const Status status = connection->reader.Feed(
      std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (status == Status::kIncomplete) return;
  if (status == Status::kMalformed)
    return Drop(socket, QStringLiteral("not a well-formed message"));
  if (status == Status::kOversize)
    return Drop(socket, QStringLiteral("a message above the size limit"));
  // Set before the handler runs, so events raised while it works find the connection finished.
  connection->done = true;
  const HandOffReply reply = handler_(connection->reader.kind(), connection->reader.payload());
  const char answer = static_cast<char>(reply);
  socket->write(&answer, 1);
  socket->disconnectFromServer();
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  // If the disconnect completed at once, the disconnected signal has already passed, so deletion
  // is asked for directly.
  if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
}

void HandOffServer::Drop(QLocalSocket* socket, const QString& reason) {
  // Marked done before abort, since aborting may raise disconnected and its handler would
  // otherwise drop the socket a second time.
  if (Connection* c = ConnectionOf(socket)) c->done = true;
  socket->abort();
  socket->deleteLater();
  Q_EMIT Refused(reason);
}

}  // namespace halvoreen
