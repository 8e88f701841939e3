#include "temp_root.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kx9test {

TempRoot::TempRoot()
{
    if (const char* prev = std::getenv("KX9_ROOT")) {
        _previous = prev;
        _hadPrevious = true;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "kx9test.XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    _path = tmpl;
    setenv("KX9_ROOT", _path.c_str(), 1);
}

TempRoot::~TempRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
    if (_hadPrevious)
        setenv("KX9_ROOT", _previous.c_str(), 1);
    else
        unsetenv("KX9_ROOT");
}

}  // namespace kx9test
