// HOME pointed at a fresh temporary folder for one test run, and the folder removed again afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport
{
class TemporaryHome
{
public:
    TemporaryHome()
    {
        char pattern[] = "/tmp/varelin-test-home-XXXXXX";
        if (const char* dir = mkdtemp(pattern))
        {
            path = dir;
            setenv("HOME", dir, 1);
        }
    }

    ~TemporaryHome()
    {
        if (! path.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
    std::string path;
};
} // namespace testsupport
