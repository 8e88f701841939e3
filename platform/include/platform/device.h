// Device calls on the video card's node (/dev/kx9): the same signatures and errno as libc.
// The path is the unit's path; the seam places it under the root prefix. On the simulated unit
// each open is a real, distinct descriptor and the requests reach the card model.
#pragma once

#include <sys/types.h>
#include <cstddef>

namespace plat {

int DevOpen(const char* unitPath, int flags);
int DevClose(int fd);
int DevIoctl(int fd, unsigned long request, void* arg);
void* DevMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
int DevMunmap(void* addr, size_t length);

}  // namespace plat
