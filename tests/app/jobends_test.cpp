// What the end of a job does in the main window: a waiting job takes the freed slot at once, and
// a failed job's reason is in sight on its row and in the info pane.
#include <QTimer>

#include "tests/app/mainwindow_fixture.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistview.h"
#include "views/qt/pictures.h"

namespace halvoreen {
namespace {

using namespace test;

class JobEndsTest : public MainWindowTest {};

TEST_F(JobEndsTest, AWaitingJobStartsWhenASlotFreesWithoutTheSchedulerTick) {
  TempDir www("halvoreen-queue");
  for (int i = 0; i < 4; ++i)
    WriteFile(www.file("f" + std::to_string(i)), RandomBytes(20000 + i, i + 1));
  NginxPeer nginx(NginxOptions{www.path()});
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\nMaxJobs=1\n");
  Open();
  // Only the end of a job may start the next one here: the tick never comes.
  w().findChild<QTimer*>(QStringLiteral("TimerJobSchedule"))->stop();
  std::vector<std::string> jobs;
  for (int i = 0; i < 4; ++i) jobs.push_back(AddJob(nginx.url("/f" + std::to_string(i))));
  for (const std::string& job : jobs) ASSERT_TRUE(engine().StartJob(job));
  EXPECT_EQ(State(jobs[0]), kStateLoading);
  for (size_t i = 1; i < jobs.size(); ++i) EXPECT_EQ(State(jobs[i]), kStateWait) << i;

  ASSERT_TRUE(PumpUntil(
      [&] {
        for (const std::string& job : jobs)
          if (State(job) != kStateDone) return false;
        return true;
      },
      60000));
}

TEST_F(JobEndsTest, AFailedJobShowsItsReasonOnItsRowAndInTheInfoPane) {
  TempDir www("halvoreen-failure");
  NginxPeer nginx(NginxOptions{www.path()});
  Open();
  const std::string job = AddJob(nginx.url("/missing.bin"));
  const std::string other = AddJob(nginx.url("/other.bin"));
  w().jobList()->SelectRow(Row(job));
  ASSERT_TRUE(engine().StartJob(job));
  ASSERT_TRUE(PumpUntil([&] { return State(job) == kStateStop; }, 30000));
  PumpFor(50);

  const QAbstractItemModel* model = w().jobList()->model();
  for (int column = 0; column < 6; ++column)
    EXPECT_TRUE(model->index(Row(job), column)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("File not exist")))
        << column;
  EXPECT_FALSE(model->index(Row(other), 0)
                   .data(Qt::ToolTipRole)
                   .toString()
                   .contains(QStringLiteral("File")));
  const auto picture = [&](const std::string& key) {
    return model->index(Row(key), 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
  };
  EXPECT_NE(picture(job), picture(other));
  EXPECT_EQ(w().infoPane()->ValueAt(kInfoErrorRow), QStringLiteral("File not exist"));
  w().jobList()->SelectRow(Row(other));
  PumpFor(20);
  EXPECT_EQ(w().infoPane()->ValueAt(kInfoErrorRow), QString());

  // A new run starts without the old reason.
  engine().rows().SetJobState(engine().store(), job, kStateLoading);
  EXPECT_EQ(engine().rows().Rows()[Row(job)].failure, "");
  engine().rows().SetJobState(engine().store(), job, kStateStop);
  EXPECT_EQ(picture(job), picture(other));
}

}  // namespace
}  // namespace halvoreen
