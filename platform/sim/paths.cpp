/*
 * Maps paths of the simulated unit onto the host under the root prefix taken from KX9_ROOT, and
 * checks that a prefix is set.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>

namespace plat {

std::string RootPrefix()
{
    const char* root = std::getenv("KX9_ROOT");
    std::string prefix = root ? root : "";
    // Trailing slashes are dropped, so "/tmp/u/" gives "/tmp/u" and joining an absolute path
    // yields a single slash.
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}

std::string HostPath(std::string_view unitPath)
{
    // An empty or relative path is returned unchanged; only an absolute one gets the prefix.
    if (unitPath.empty() || unitPath.front() != '/')
        return std::string(unitPath);
    return RootPrefix() + std::string(unitPath);
}

std::string UnitDir() { return HostPath("/var/lib/kx9sim"); }

bool UnitExists()
{
    struct stat st;
    return stat((UnitDir() + "/unit").c_str(), &st) == 0;
}

bool RequireRootPrefix(const char* program)
{
    if (!RootPrefix().empty())
        return true;
    std::fprintf(stderr,
                 "%s: no root prefix: give --root DIR or set KX9_ROOT to the directory of the simulated unit "
                 "(this build never works on the host's own /)\n",
                 program);
    return false;
}

}  // namespace plat
