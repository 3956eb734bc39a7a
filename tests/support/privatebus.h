#pragma once
// A D-Bus message bus of a test's own (dbus-daemon on a socket in a temporary folder, stopped
// with the object), and a stand-in service on it that records the calls it gets. Qt tests only:
// header-only, so that the engine's support library does not link QtDBus.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

namespace halvoreen::test {

class PrivateBus {
 public:
  PrivateBus() {
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                     "<policy context=\"default\"><allow send_destination=\"*\"/>"
                     "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(dir_.filePath(QStringLiteral("bus")))
                     .toUtf8());
      file.close();
    }
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    while (daemon_.state() != QProcess::NotRunning && !daemon_.canReadLine())
      daemon_.waitForReadyRead(1000);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    EXPECT_FALSE(address_.isEmpty()) << "dbus-daemon did not start";
  }
  ~PrivateBus() {
    // The connections stay with Qt until the program ends; they go quiet with the daemon.
    daemon_.terminate();
    daemon_.waitForFinished(10000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // A connection of its own to the bus (one per party: the program, each stand-in).
  QDBusConnection Connect() {
    static int counter = 0;
    const QString name = QStringLiteral("halvoreen-test-bus-%1").arg(++counter);
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

// Owns service on bus and answers every method call at path with reply's arguments, keeping
// the calls in order.
class FakeService : public QDBusVirtualObject {
 public:
  FakeService(QDBusConnection bus, const QString& service, const QString& path,
              QVariantList reply = {})
      : bus_(bus), service_(service), path_(path), reply_(std::move(reply)) {
    EXPECT_TRUE(bus_.registerVirtualObject(path_, this));
    EXPECT_TRUE(bus_.registerService(service_));
  }
  ~FakeService() override {
    bus_.unregisterService(service_);
    bus_.unregisterObject(path_);
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    calls.push_back(message);
    connection.send(message.createReply(reply_));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<QDBusMessage> calls;

 private:
  QDBusConnection bus_;
  QString service_;
  QString path_;
  QVariantList reply_;
};

}  // namespace halvoreen::test
