// Entry of the desktop program: splash, the single-instance lock, then the main window and its
// hand-off channel until it closes. A second copy ends after its splash, handing its command
// line to the running copy. A data folder that cannot be used (an unreadable job file, another
// program on it) is said in a message box, and the program ends.
#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/appinfo.h"
#include "app/endsignals.h"
#include "app/frmmain.h"
#include "app/instancelock.h"
#include "app/secondstart.h"
#include "app/splash.h"
#include "integration/channel/handoffsocket.h"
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
  if (!lock.TryLock()) return HandToRunningCopy(args, HandOffSocketPath());

  // A file larger than the process may write is an error to report, not a signal that kills.
  std::signal(SIGXFSZ, SIG_IGN);
  TfrmMain window(ProgramDataFiles(), args);
  splash.reset();
  if (const auto& problem = window.StartupProblem()) {
    // Said on the terminal too, for a start from a script or over ssh.
    std::fprintf(stderr, "halvoreen: %s\n", problem->c_str());
    QMessageBox::critical(nullptr, kAppTitle, QString::fromStdString(*problem));
    return 1;
  }
  QObject::connect(&window, &TfrmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  // A logout, a shutdown or a kill ends the program as "Exit" does: jobs stopped, progress and
  // window written. The session manager's save keeps both before it ends anything.
  EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::EndRequested, &window, &TfrmMain::EndNow);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &TfrmMain::SaveSession);
  QObject::connect(&app, &QGuiApplication::saveStateRequest, &window, &TfrmMain::SaveSession);
  window.show();
  std::string error;
  if (!window.StartHandOffChannel(HandOffSocketPath(), error))
    std::fprintf(stderr, "halvoreen: addresses from the browser cannot be received: %s\n",
                 error.c_str());
  return app.exec();
}
