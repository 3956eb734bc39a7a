#pragma once
// What the window system refuses the desktop companions: a Wayland compositor keeps no window
// above the others on a program's request and shows a program the clipboard only while it has
// the focus. The menu entries say so in their tooltips instead of failing silently.

#include <string_view>

namespace halvoreen {

struct CompanionLimits {
  // Untranslated texts; empty where the window system allows what the entry does.
  std::string_view dropBasket;
  std::string_view clipboardMonitor;
};

// For Qt's platform name ("xcb", "wayland", "wayland-egl", "offscreen", ...).
CompanionLimits CompanionLimitsOn(std::string_view platformName);

}  // namespace halvoreen
