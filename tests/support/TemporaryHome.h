// HOME pointed at a fresh temporary folder for one test run, and the folder removed again when the program ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport
{
// Create it first thing in main. The folder is removed at exit, after the function-local statics made during the
// run are gone: some of them (a shared settings file) save into HOME as they are destroyed.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        char pattern[] = "/tmp/varelin-test-home-XXXXXX";
        if (const char* dir = mkdtemp(pattern))
        {
            folder() = dir;
            setenv("HOME", dir, 1);
            std::atexit(removeFolder);
        }
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
    static std::string& folder()
    {
        static std::string path;
        return path;
    }

    static void removeFolder()
    {
        if (! folder().empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        }
    }
};
} // namespace testsupport
