#pragma once
// Opening a downloaded file on the desktop: the file with the desktop's default handler, its
// folder in the file manager with the file selected (org.freedesktop.FileManager1), else the
// folder itself.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace halvoreen {

// Opens the file with the handler the desktop associates with its type.
bool OpenLocalFile(const QString& path);

// Asks the file manager on bus to show the file's folder with the file selected. The call does
// not wait: when no file manager answers (no such service, an error, no bus), the folder is
// opened with the desktop's handler instead. context bounds the wait for the answer.
void OpenLocalFolder(const QDBusConnection& bus, const QString& path, QObject* context);

}  // namespace halvoreen
