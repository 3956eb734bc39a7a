/*
 * Builds the ordered list of manual folders for a program directory and returns the index.html of
 * the first folder that has one.
 */
#include "app/manual.h"

#include <QDir>
#include <QFileInfo>

namespace halvoreen {

QStringList ManualFolders(const QString& programDir) {
  // The folder relative to programDir comes first; HALVOREEN_MANUAL_DIR, when defined at build
  // time, is only searched after it.
  QStringList folders{
      QDir::cleanPath(programDir + QStringLiteral("/../share/doc/halvoreen/manual"))};
#ifdef HALVOREEN_MANUAL_DIR
  folders << QStringLiteral(HALVOREEN_MANUAL_DIR);
#endif
  return folders;
}

QString ManualIndexPath(const QString& programDir) {
  for (const QString& folder : ManualFolders(programDir)) {
    const QFileInfo index(folder + QStringLiteral("/index.html"));
    if (index.isFile()) return index.absoluteFilePath();
  }
  return {};
}

}  // namespace halvoreen
