#pragma once
// The program's name and version as shown to the user.

#include <QString>

namespace halvoreen {
inline const QString kAppTitle = QStringLiteral("Halvoreen Beta 0.30C");
inline const QString kAppVersion = QStringLiteral("Beta 0.30C");
}  // namespace halvoreen
