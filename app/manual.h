#pragma once
// Where the user manual is: the HTML pages installed beside the program
// (<bin>/../share/doc/halvoreen/manual), else the source tree's docs/manual that the build was
// made from, so that a program run from build/ finds it too.

#include <QString>
#include <QStringList>

namespace halvoreen {

// The folders searched, in order, for a program whose executable lies in programDir.
QStringList ManualFolders(const QString& programDir);
// The manual's first page (index.html) in the first folder that has it; empty when none does.
QString ManualIndexPath(const QString& programDir);

}  // namespace halvoreen
