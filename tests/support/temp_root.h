// A private root prefix for one test: a fresh directory, KX9_ROOT pointing at it while the object
// lives, and everything under it removed afterwards. Tests never share a unit, so ctest -j is safe.
#pragma once

#include <string>

namespace kx9test {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& Path() const { return _path; }
    // Host path of one of the unit's absolute paths under this root.
    std::string Host(const std::string& unitPath) const { return _path + unitPath; }

private:
    std::string _path;
    std::string _previous;
    bool _hadPrevious = false;
};

}  // namespace kx9test
