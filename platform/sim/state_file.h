// The shared state files of the simulated unit's device models: each model keeps its state in one
// file under UnitDir(), mapped shared by every process of the unit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace plat::sim {

// Builds a file of `size` zero bytes beside `path`, lets init fill its mapping, and renames it into
// place, so a process that still maps the old file never sees a half-made one. False with *error
// set ("cannot create PATH: reason") on failure.
bool CreateStateFile(const std::string& path, size_t size, const std::function<void(void*)>& init,
                     std::string* error);

// Maps the whole file shared, read-write; null with errno set on failure (ENODEV when its size is
// not `size`).
void* MapStateFile(const std::string& path, size_t size);

}  // namespace plat::sim
