// Entry of the desktop program: splash, the single-instance lock, then the main window until it
// closes. A second copy ends silently after its splash.
#include <QApplication>
#include <string>
#include <vector>

#include "app/appinfo.h"
#include "app/frmmain.h"
#include "app/instancelock.h"
#include "app/splash.h"
#include "store/datafolder.h"
#include "views/qt/programicon.h"

using namespace halvoreen;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(kAppTitle);
  app.setDesktopFileName(QStringLiteral("halvoreen"));
  app.setWindowIcon(ProgramIcon());
  // Hidden in the tray the main window is no longer a visible window: the program ends with
  // its close, not with the last window.
  app.setQuitOnLastWindowClosed(false);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  auto splash = std::make_unique<TfrmSplash>();
  splash->ShowFor(500);
  InstanceLock lock;
  if (!lock.TryLock()) return 0;

  TfrmMain window(DataFilesIn(DataFolder()), args);
  splash.reset();
  QObject::connect(&window, &TfrmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  window.show();
  return app.exec();
}
