#pragma once
// The program's small pictures, drawn in code: row states, log levels, info rows, toolbar and
// menu commands, the connection buttons and the splash.

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

namespace halvoreen {

// State pictures 0 "Stop", 1 "Loading", 2 "Pause", 3 "Wait", 4 "Done"; a stopped job whose run
// failed has a picture of its own.
QIcon StatePicture(int state, bool failed = false);
// Log level icons: 0 sent, 1 received, 2 info, 3 error.
QIcon LogLevelPicture(int icon);
// The log rows' colours: pale ones on a light palette, dark ones of the same hues on a dark one.
QColor LogRowColour(int icon, bool dark = false);
QIcon InfoRowPicture();
// The picture of the log page's connection buttons, with the connection's number (0 to 9) on it.
QIcon ConnectionButtonPicture(int number);

enum class CommandPicture {
  Start,
  Stop,
  Add,
  Edit,
  AddBatch,
  Delete,
  Exit,
  Preferences,
  Help,
  Zip
};
QIcon CommandIcon(CommandPicture which);
// The program's own drawing of a command.
QIcon DrawnCommandIcon(CommandPicture which);

QPixmap SplashPicture(int width, int height);

// A palette whose text is lighter than its base (a dark theme).
bool IsDarkPalette(const QPalette& palette);
// The job list's and log list's background: RGB(254, 254, 224) on a light palette, the palette's
// own base on a dark one (where light yellow would hide the light text).
QColor ListBackground(const QPalette& palette);

}  // namespace halvoreen
