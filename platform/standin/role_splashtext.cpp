// splashtext: the unit's display-text tool. portald starts it with the text file on its standard
// input to show the text on the front-panel display; the run log records the call and the text,
// and the simulated display is left alone.
#include "standin.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace plat::standin {

int RunSplashtext(const Call&) { return 0; }

// The text portald hands to splashtext, placed by `kx9sim create` beside the tool.
bool InstallSplashtextFile(std::string* error)
{
    static constexpr char kPath[] = "/usr/local/bin/beergoggles.txt";
    static constexpr char kText[] = "KX9 Converter\nFrame Synchronizer\n";
    const std::filesystem::path target = plat::HostPath(kPath);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, kText, sizeof kText - 1) == ssize_t(sizeof kText - 1);
    if (fd >= 0)
        ok = close(fd) == 0 && ok;
    if (!ok)
        *error = "cannot write " + target.string() + ": " + std::strerror(errno);
    return ok;
}

}  // namespace plat::standin
