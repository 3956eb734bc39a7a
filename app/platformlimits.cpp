/*
 * Any platform name starting with "wayland", such as "wayland-egl", gets both Wayland texts; every
 * other name gets two empty texts.
 */
#include "app/platformlimits.h"

namespace halvoreen {

CompanionLimits CompanionLimitsOn(std::string_view platformName) {
  if (platformName.substr(0, 7) != "wayland") return {};
  return {
      "Under Wayland the basket cannot keep itself above other windows, and it opens where "
      "the compositor places it",
      "Under Wayland an address copied in another program is seen once Halvoreen has the "
      "focus again"};
}

}  // namespace halvoreen
