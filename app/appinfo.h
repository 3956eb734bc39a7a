#pragma once
// The program's name and version as shown to the user, and where bug reports go.

#include <QString>

namespace halvoreen {
inline const QString kAppTitle = QStringLiteral("Halvoreen Beta 0.30C");
inline const QString kAppVersion = QStringLiteral("Beta 0.30C");
// The about box's mail link. A reserved example domain until the project has a public address.
inline const QString kContactAddress = QStringLiteral("bugs@halvoreen.example");
}  // namespace halvoreen
