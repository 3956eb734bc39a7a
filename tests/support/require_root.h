#pragma once
// Tests that need root (they mount file systems, or run programs as another user) begin with
// REQUIRE_ROOT("reason"): run by anyone else they are skipped, and the reason is said.

#include <gtest/gtest.h>

#include "tests/support/process.h"

#define REQUIRE_ROOT(why)                   \
  if (::halvoreen::test::RunningAsRoot()) { \
  } else                                    \
    GTEST_SKIP() << "needs root to " << (why)
