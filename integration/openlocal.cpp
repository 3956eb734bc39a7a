/*
 * Opens a downloaded file or its folder. OpenLocalFile hands the absolute file URL to
 * QDesktopServices. OpenLocalFolder calls FileManager1's ShowItems over D-Bus and falls back to
 * OpenFolderOf, which opens the parent folder, when there is no bus or the call ends in an error.
 */
#include "integration/openlocal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace halvoreen {

namespace {

bool OpenFolderOf(const QString& path) {
  // absolutePath is the containing folder, so "dl/a.zip" opens the folder holding a.zip.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace

bool OpenLocalFile(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void OpenLocalFolder(const QDBusConnection& bus, const QString& path, QObject* context) {
  if (!bus.isConnected()) {
    OpenFolderOf(path);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of file URIs and a startup id, which is left empty here.
  call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()}
       << QString();
  // A file manager started on demand may take a few seconds; the window does not wait for it.
  constexpr int kAnswerMs = 10000;
  // Parented to context, so if context is destroyed first the watcher goes with it and neither the
  // answer nor the fallback is handled.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [path](QDBusPendingCallWatcher* w) {
                     // A call that runs past kAnswerMs also ends as an error, so the fallback
                     // covers a file manager that never answers.
                     if (w->isError()) OpenFolderOf(path);
                     w->deleteLater();
                   });
}

}  // namespace halvoreen
