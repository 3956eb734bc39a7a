/*
 * Sends desktop notifications over D-Bus and maps their action clicks back to files. Done and
 * Failed both go through Send, which calls Notify without waiting. Once the reply gives the notice
 * id, Send records the file path in files_, but only for notices that carry a path. ActionInvoked
 * looks that id up and emits the matching signal. NotificationClosed forgets the id, so files_
 * only holds notices whose close has not yet been reported.
 */
#include "integration/donenotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace halvoreen {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DoneNotices::DoneNotices(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
  // Without a bus no signal is subscribed, and Send returns early too, so the object does nothing
  // at all.
  if (!bus_.isConnected()) return;
  // The empty service name matches these signals from any sender on the notifications path and
  // interface.
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(ActionInvoked(uint, QString)));
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint)));
}

void DoneNotices::Done(const QString& path, const QString& summary, const QString& body,
                       const QString& openCaption, const QString& folderCaption) {
  Send(summary, body,
       {QStringLiteral("open"), openCaption, QStringLiteral("folder"), folderCaption}, path);
}

void DoneNotices::Failed(const QString& summary, const QString& reason) {
  Send(summary, reason, {}, QString());
}

void DoneNotices::Send(const QString& summary, const QString& body, const QStringList& actions,
                       const QString& path) {
  if (!bus_.isConnected()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Notify's arguments in order: application name, replaced id 0 (a new notice), icon name,
  // summary, body, actions as id/caption pairs, no hints, and timeout -1 (the server's default).
  call << QStringLiteral("Halvoreen") << uint(0) << QStringLiteral("halvoreen") << summary << body
       << actions << QVariantMap{} << int(-1);
  // Asynchronous: a missing or slow service leaves the window as it is.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, path](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            // Failures pass an empty path, so their ids never enter files_ and their actions are
            // never answered.
            if (!reply.isError() && !path.isEmpty()) files_[reply.value()] = path;
            w->deleteLater();
          });
}

void DoneNotices::ActionInvoked(uint id, const QString& action) {
  // Other programs' notices share the signal; only the ids sent here are answered.
  const auto it = files_.find(id);
  if (it == files_.end()) return;
  // The path is copied out before the signals go out, since a receiver may change files_.
  const QString path = it->second;
  if (action == QStringLiteral("open"))
    Q_EMIT OpenRequested(path);
  else if (action == QStringLiteral("folder"))
    Q_EMIT FolderRequested(path);
}

// Once closed, a notice's actions can no longer come, so its entry is dropped to keep files_ from
// growing.
void DoneNotices::NotificationClosed(uint id, uint /*reason*/) { files_.erase(id); }

}  // namespace halvoreen
