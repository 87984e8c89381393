// Test entry point: every test binary runs with HOME in a fresh temporary folder, so no test
// touches the user's settings or presets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/varelin-test-home-XXXXXX";
    if (const char* dir = mkdtemp(pattern))
        setenv("HOME", dir, 1);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
