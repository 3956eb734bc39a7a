// What the companions' menu entries say about a window system that refuses them.
#include "app/platformlimits.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

TEST(CompanionLimits, OnlyWaylandLimitsTheCompanions) {
  for (const char* platform : {"wayland", "wayland-egl", "wayland-brcm"}) {
    const CompanionLimits limits = CompanionLimitsOn(platform);
    EXPECT_NE(limits.dropBasket.find("above other windows"), std::string_view::npos) << platform;
    EXPECT_NE(limits.clipboardMonitor.find("focus"), std::string_view::npos) << platform;
  }
  for (const char* platform : {"xcb", "offscreen", "eglfs", ""}) {
    EXPECT_TRUE(CompanionLimitsOn(platform).dropBasket.empty()) << platform;
    EXPECT_TRUE(CompanionLimitsOn(platform).clipboardMonitor.empty()) << platform;
  }
}

}  // namespace
}  // namespace halvoreen
