// Test entry point: every test binary runs with HOME in a fresh temporary folder, so no test
// touches the user's settings or presets; the folder goes again when the run ends.
#include <gtest/gtest.h>

#include "TemporaryHome.h"

int main(int argc, char** argv)
{
    const testsupport::TemporaryHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
