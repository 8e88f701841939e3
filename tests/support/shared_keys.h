// Two roots that name the same queue keys, as roots whose key files' inodes agree in the low 16
// bits that ftok keeps: the key files of one are made hard links of the other's.
#pragma once

#include "platform/queues.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <unistd.h>
#include <filesystem>

namespace kx9test {

// Makes every key file of `to` a hard link of the same key file of `from`.
inline void ForceOntoKeysOf(const TempRoot& from, const TempRoot& to)
{
    std::filesystem::create_directories(to.Host("/usr/local/bin"));
    for (const char* keyFile : plat::kUnitQueueKeyFiles) {
        std::filesystem::remove(to.Host(keyFile));
        ASSERT_EQ(link(from.Host(keyFile).c_str(), to.Host(keyFile).c_str()), 0) << keyFile;
        ASSERT_EQ(ftok(to.Host(keyFile).c_str(), 0), ftok(from.Host(keyFile).c_str(), 0));
    }
}

}  // namespace kx9test
