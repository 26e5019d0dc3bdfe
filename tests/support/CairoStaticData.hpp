// Cairo and fontconfig keep fonts and their patterns in process-wide caches that live until
// the process ends; a test of a map releases them at the end of the test program so that
// the leak checker sees only what quendrill itself allocates.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace quendrill::testing {

class CairoStaticData : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};

inline ::testing::Environment* const cairo_static_data =
    ::testing::AddGlobalTestEnvironment(new CairoStaticData);

}  // namespace quendrill::testing
