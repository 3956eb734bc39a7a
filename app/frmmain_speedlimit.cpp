// The speed panel's menu: no limit, a few common limits and "Other...", stored as the program's
// limit (MaxSpeed) and applied to the running connections at once.

#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

#include "app/frmmain.h"
#include "control/engine.h"
#include "store/settings.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

// Translates the text and converts it for Qt widgets.
QString Tr(const char* text) { return QString::fromStdString(T(text)); }

// The menu's preset limits in KiB/s, from 64 up to 10240.
constexpr int kCommonLimits[] = {64, 128, 256, 512, 1024, 2048, 5120, 10240};

}  // namespace

// The menu is rebuilt on each call. Only the entry equal to the current MaxSpeed is checked: with
// 300 no entry is checked, and Other starts at 300.
void TfrmMain::ShowSpeedLimitMenu(const QPoint& at) {
  const int current = engine_->settings().MaxSpeed;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("SpeedLimitMenu"));
  QAction* none = menu.addAction(Tr("No limit"));
  none->setCheckable(true);
  none->setChecked(current == 0);
  connect(none, &QAction::triggered, this, [this] { SetProgramSpeedLimit(0); });
  menu.addSeparator();
  for (int kib : kCommonLimits) {
    QAction* limit = menu.addAction(QStringLiteral("%1 %2").arg(kib).arg(Tr("KiB/s")));
    limit->setCheckable(true);
    limit->setChecked(current == kib);
    connect(limit, &QAction::triggered, this, [this, kib] { SetProgramSpeedLimit(kib); });
  }
  menu.addSeparator();
  QAction* other = menu.addAction(Tr("Other..."));
  connect(other, &QAction::triggered, this, [this, current] {
    bool ok = false;
    // Accepts 0 to 9999999 in steps of 64, where 0 means no limit. A cancel leaves the limit as it
    // was.
    const int kib = QInputDialog::getInt(this, Tr("Speed limit"), Tr("KiB/s (0: no limit)"),
                                         current, 0, 9999999, 64, &ok);
    if (ok) SetProgramSpeedLimit(kib);
  });
  menu.exec(statusPanel(1)->mapToGlobal(at));
}

void TfrmMain::SetProgramSpeedLimit(int kibPerSecond) {
  // The setting is written first. If that fails, the engine is not reloaded and the tooltip keeps
  // its old text.
  if (!WriteSetting(files_.settingsFile, kBaseOption, "MaxSpeed", std::to_string(kibPerSecond))) {
    QMessageBox::warning(this, Tr("Error"),
                         Tr("The settings file cannot be written") + QStringLiteral(": ") +
                             QString::fromStdString(files_.settingsFile));
    return;
  }
  // The engine reads the settings file again, which brings the new limit into force.
  engine_->ReloadSettings();
  statusPanel(1)->setToolTip(
      kibPerSecond > 0
          ? QStringLiteral("%1: %2 %3").arg(Tr("Speed limit")).arg(kibPerSecond).arg(Tr("KiB/s"))
          : Tr("No limit"));
}

}  // namespace halvoreen
