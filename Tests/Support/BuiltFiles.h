#pragma once
// Programs and libraries that the build puts beside the test program, found
// there by file name. Their paths stay out of the compiled tests, so a test
// unit compiles to the same object in every checkout and a shared compiler
// cache serves it to all of them.
#include <climits>
#include <deque>
#include <mutex>
#include <string>
#include <unistd.h>

namespace foundation::testing
{

// The path of `name` in the test program's folder; the text lives as long as
// the program.
inline char const* BuiltFile(char const* name)
{
    static std::mutex mutex;
    static std::deque<std::string> paths; // a deque keeps each text in place
    std::lock_guard<std::mutex> const lock(mutex);
    std::string const suffix = std::string("/") + name;
    for (std::string const& path : paths)
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return path.c_str();
    char self[PATH_MAX];
    ssize_t const length = readlink("/proc/self/exe", self, sizeof(self));
    std::string folder(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    paths.push_back(folder + suffix);
    return paths.back().c_str();
}

} // namespace foundation::testing
