#pragma once
// The program's icon, drawn from its SVG (data/icons/halvoreen.svg, a Qt resource): the window,
// the tray, the drop basket and the about box show it.

#include <QIcon>
#include <QPixmap>

namespace halvoreen {

QIcon ProgramIcon();
// The icon drawn at size x size device-independent pixels, on a transparent ground.
QPixmap ProgramPicture(int size);

}  // namespace halvoreen
