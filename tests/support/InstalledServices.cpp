// For a test program whose code calls up a layer anywhere: every test starts from the
// recording table (a test that needs its own installs it with a ServicesScope).
#include "support/RecordingServices.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_services =
    ::testing::AddGlobalTestEnvironment(new qv::test::RecordingServicesEnvironment);

}  // namespace
