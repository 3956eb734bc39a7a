#include "app/instancelock.h"

#include <QDir>
#include <QStandardPaths>

namespace halvoreen {
namespace {

QString LockPath(const QString& folder) {
  const QString dir = folder.isEmpty() ? InstanceLock::RuntimeFolder() : folder;
  QDir().mkpath(dir);
  return dir + QStringLiteral("/Pellorin");
}

}  // namespace

InstanceLock::InstanceLock(const QString& folder) : path_(LockPath(folder)), file_(path_) {
  // Only a dead owner makes the lock stale, never its age: a copy may run for weeks.
  file_.setStaleLockTime(0);
}

bool InstanceLock::TryLock() { return file_.tryLock(0); }

QString InstanceLock::RuntimeFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir;
}

}  // namespace halvoreen
