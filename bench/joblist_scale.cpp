// The job list with many jobs, as a user drives it: the window opens on the data folder in
// HALVOREEN_HOME, then sorts by "Size", selects all, selects the first 5,000 rows and deletes
// them through the confirmation dialog (files kept). Prints how long each step took until the
// window had painted again, and how late a 10 ms timer was served during the steps.
//   joblist_scale [ROWS_TO_DELETE (default 5000)]
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "bench/desktopbench.h"
#include "bench/percentile.h"
#include "control/engine.h"
#include "store/datafolder.h"
#include "views/qt/joblistview.h"

using namespace halvoreen;

int main(int argc, char** argv) {
  const int toDelete = argc > 1 ? std::atoi(argv[1]) : 5000;
  QApplication app(argc, argv);
  QElapsedTimer clock;
  clock.start();
  auto window = std::make_unique<TfrmMain>(DataFilesIn(DataFolder()), std::vector<std::string>{});
  window->show();
  QCoreApplication::processEvents();
  std::printf("window built and shown: %.0f ms, %d rows\n", clock.nsecsElapsed() / 1e6,
              window->engine().rows().RowCount());
  std::fflush(stdout);

  LatenessProbe probe(clock);
  probe.Start();

  // The confirmation is answered as a user would: files kept, "OK".
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->objectName() != QStringLiteral("frmDeleteJob") || !dialog->isVisible())
      return;
    dialog->findChild<QCheckBox*>(QStringLiteral("cboxDelUncompJob"))->setChecked(false);
    dialog->findChild<QAbstractButton*>(QStringLiteral("BtnOk"))->click();
  });
  answer.start();

  struct Step {
    const char* name;
    std::function<void()> run;
  };
  Engine& engine = window->engine();
  std::set<std::string> chosen;
  const std::vector<Step> steps = {
      {"sort by Size", [&] { window->SgdFileListColumnClick(2); }},
      {"select all", [&] { window->MmenuSelectAllClick(); }},
      {"select the first rows",
       [&] {
         JobListView* list = window->jobList();
         const int last = std::min(toDelete, engine.rows().RowCount()) - 1;
         for (int r = 0; r <= last; ++r) chosen.insert(engine.rows().Rows()[r].jobKey);
         list->selectionModel()->select(
             QItemSelection(list->model()->index(0, 0), list->model()->index(last, 5)),
             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
       }},
      {"delete them", [&] { window->MmenuDeleteClick(); }},
  };
  std::vector<std::pair<double, double>> windows;
  size_t next = 0;
  QTimer driver;
  driver.setSingleShot(true);
  std::function<void()> runNext = [&] {
    if (next == steps.size()) {
      app.quit();
      return;
    }
    const Step& step = steps[next++];
    const double start = clock.nsecsElapsed() / 1e6;
    step.run();
    QCoreApplication::sendPostedEvents();
    window->repaint();
    const double end = clock.nsecsElapsed() / 1e6;
    windows.emplace_back(start, end);
    std::printf("%-22s %8.0f ms\n", step.name, end - start);
    std::fflush(stdout);
    QTimer::singleShot(500, runNext);
  };
  QTimer::singleShot(500, runNext);
  app.exec();

  std::vector<double> during;
  for (const LatenessProbe::Sample& s : probe.samples())
    for (const auto& [from, to] : windows)
      if (s.atMs >= from && s.atMs <= to + 100) during.push_back(s.lateMs);
  std::printf("10 ms timer lateness during the steps: p99 %.0f ms, max %.0f ms (%zu samples)\n",
              Percentile(during, 0.99), Percentile(during, 1.0), during.size());
  // Exactly the chosen jobs are gone, from the list and from the store.
  std::set<std::string> left;
  for (const std::string& key : engine.store().ListJobs()) left.insert(key);
  bool exact = true;
  for (const std::string& key : chosen) exact = exact && !left.count(key);
  for (const JobRow& row : engine.rows().Rows())
    exact = exact && !chosen.count(row.jobKey) && left.count(row.jobKey);
  std::printf("rows left %d, jobs left %zu, deleted exactly the chosen jobs: %s\n",
              engine.rows().RowCount(), left.size(), exact ? "yes" : "NO");
  window.reset();
  return exact ? 0 : 1;
}
