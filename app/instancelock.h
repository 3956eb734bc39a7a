#pragma once
// The per-user single-instance lock: a lock file named "Pellorin" in the runtime folder. A lock
// left by a crashed copy is recognised as stale (its process is gone) and taken over.

#include <QLockFile>
#include <QString>

namespace halvoreen {

class InstanceLock {
 public:
  // folder empty: the user's runtime folder.
  explicit InstanceLock(const QString& folder = QString());
  // False when another running copy holds the lock.
  bool TryLock();
  QString path() const { return path_; }

  static QString RuntimeFolder();

 private:
  QString path_;
  QLockFile file_;
};

}  // namespace halvoreen
