// Sector utilities of the -config commands: erase one of the configuration sectors 507 to 511,
// import a file into one, export one to a file. Each builds a short-lived KX9Flash of its own; the
// sector image is copied byte for byte, so an exported ping-pong sector keeps its header and
// entries and an exported legacy sector its blocks.
#include "child/kx9/config/cfgmgr_kx9_flashv2.h"

#include "child/kx9/config/config_data.h"  // PrintTrace
#include "pantry/config/s29gl_lock.h"
#include "platform/window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One flash sector of the S29GL part: import refuses files larger than this, and export always
// writes exactly this many bytes.
constexpr int32_t kSectorBytes = int32_t(S29GL::kSectorSize);  // 131072

// Inclusive check against the five sectors KX9Flash treats as configuration. All three utilities
// reject any other number before they create a flash object or take the lock.
bool IsConfigSector(int sector)
{
    return sector >= KX9Flash::kFirstConfigSector && sector <= KX9Flash::kLastConfigSector;
}

void PrintPermittedSectors(const char* what)
{
    std::fprintf(stderr, "Only Sector Numbers 507 thru 511 are permitted for %s.\n", what);
    std::fprintf(stderr, "(Legacy Sector is 510.  Initial 2.0 sector was 509.)\n");
}

// Builds the location text handed to PrintTrace by joining the file name and the number. For
// example, 7 gives "flash_utilities.cpp:7".
std::string UtilityTraceLocation(int line) { return std::string("flash_utilities.cpp:") + std::to_string(line); }

// Closes a descriptor on every path.
struct FileCloser {
    // A negative value means there is nothing to close. Export sets it to -1 after closing by
    // hand, so the destructor never closes the descriptor a second time.
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

// Validates the sector, takes the flash lock, erases, then blank-checks. It returns false for a
// sector outside 507 to 511, an unmapped flash, a lock that is not held, or a sector that is still
// not blank afterwards.
bool CConfigFlashV2::EraseConfigSector(int sector)
{
    PrintTrace(UtilityTraceLocation(__LINE__).c_str(), "static CCfgMgr_KX9_FlashV2::EraseConfigSector() - start");
    if (!IsConfigSector(sector)) {
        PrintPermittedSectors("Erase");
        return false;
    }
    // A flash object of its own, so a caller needs none and the object is gone when the function
    // returns.
    auto flash = std::make_unique<KX9Flash>();
    S29GLLock lock("configuration sector erase");
    // Null when the flash could not be mapped. It is checked together with the lock, so the sector
    // is erased only when both are in order.
    uint16_t* address = flash->GetSectorAddress(sector);
    if (address == nullptr || !lock.Held()) {
        std::printf("Flash erase of sector %d not done\n", sector);
        return false;
    }
    // The erase takes a list of sector addresses and its length; here it is a list of one.
    flash->EraseSector(&address, 1);
    // The erase itself reports nothing: only a blank check tells whether it took.
    if (!flash->BlankCheck(sector, 1)) {
        std::printf("Flash erase of sector %d failed\n", sector);
        return false;
    }
    PrintTrace(UtilityTraceLocation(__LINE__).c_str(), "static CCfgMgr_KX9_FlashV2::EraseConfigSector() - exit");
    return true;
}

// Reads the whole file into memory before touching flash, so a missing, unreadable or oversized
// file fails while the sector is still intact. Only then does it erase the sector and program the
// image from the sector's first byte.
bool CConfigFlashV2::ImportConfigSector(int sector, const std::string& fileName)
{
    if (!IsConfigSector(sector)) {
        PrintPermittedSectors("Import");
        return false;
    }
    const char* name = fileName.c_str();  // the operator's file, opened as given
    std::printf("Opening %s for import into sectorID %d\n", name, sector);
    FileCloser file{::open(name, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        std::perror("import error");
        std::printf("Config import - open failed on %s\n", name);
        return false;
    }
    struct stat st;
    if (fstat(file.fd, &st) != 0) {
        std::perror("import error");
        std::printf("Unable to stat %s\n", name);
        return false;
    }
    // A file of exactly 131072 bytes is accepted, and one byte more is refused. This keeps the
    // int32_t size and the program length within one sector.
    if (st.st_size > kSectorBytes) {
        std::printf("Error: file %s is larger than config sector %d\n", name, sector);
        return false;
    }
    const int32_t size = int32_t(st.st_size);
    std::vector<unsigned char> buffer(size_t(size) + 1);
    int32_t got = 0;
    // Loops because read may return fewer bytes than asked. EINTR retries, and a return of 0
    // before the expected size is treated as an error.
    while (got < size) {
        const ssize_t n = ::read(file.fd, buffer.data() + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;  // the file shrank while it was read
            std::perror("import error");
            std::printf("Read of %d bytes from %s failed during import of config\n", kSectorBytes, name);
            return false;
        }
        got += int32_t(n);
    }

    // Taken before the erase and held until programming ends, so the erase and the write happen
    // under one hold of the lock.
    S29GLLock lock("configuration sector import");
    if (!lock.Held())
        return false;
    // EraseConfigSector makes its own flash object and lock and includes the blank check. Any
    // failure there stops the import before anything is programmed.
    if (!EraseConfigSector(sector)) {
        std::fprintf(stderr, "Flash erase during import of config failed from %s\n", name);
        return false;
    }
    std::printf("Config sectorID %d erased\n", sector);

    auto flash = std::make_unique<KX9Flash>();
    // The length is given in 16-bit words, so a 1001-byte file programs 500 words, which is 1000
    // bytes. A non-zero result from PGMblk counts as failure.
    uint16_t* address = flash->GetSectorAddress(sector);
    // A trailing odd byte is not written.
    if (address == nullptr || flash->PGMblk(address, buffer.data(), size / 2) != 0) {
        std::fprintf(stderr, "Flash write to %p (sectorID %d) during import of config failed\n",
                     static_cast<void*>(address), sector);
        return false;
    }
    std::printf("Config import from %s to sectorID %d complete\n", name, sector);
    return true;
}

// Copies the whole sector byte by byte into memory under the lock, then writes that image to the
// file after the lock is released. Whatever the sector holds, erased or not, is exported
// unchanged.
bool CConfigFlashV2::ExportConfigSector(int sector, const std::string& fileName)
{
    if (!IsConfigSector(sector)) {
        std::fprintf(stderr, "Invalid sectorID %d.\n", sector);
        PrintPermittedSectors("Export");
        return false;
    }
    const char* name = fileName.c_str();  // the operator's file, opened as given
    auto flash = std::make_unique<KX9Flash>();
    // Null when the flash is not mapped. It is tested inside the lock scope, before any byte is
    // read.
    const char* address = reinterpret_cast<const char*>(flash->GetSectorAddress(sector));
    std::vector<unsigned char> image(kSectorBytes);
    {
        // A copy taken under the flash lock is never caught half-programmed.
        S29GLLock lock("configuration sector export");
        if (address == nullptr || !lock.Held()) {
            std::fprintf(stderr, "export error: flash not available\n");
            return false;
        }
        for (int32_t i = 0; i < kSectorBytes; ++i)
            image[size_t(i)] = plat::Load8(address + i);
    }

    // O_TRUNC makes an existing longer file end at exactly the sector size after the write.
    FileCloser file{::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700)};
    if (file.fd < 0) {
        std::perror("export error");
        return false;
    }
    int32_t done = 0;
    // Same partial-write handling as the import's read loop: retry on EINTR, and treat 0 as an
    // error.
    while (done < kSectorBytes) {
        const ssize_t n = ::write(file.fd, image.data() + done, size_t(kSectorBytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            std::perror("export error");
            std::fprintf(stderr, "Write of %d bytes from %p to %s failed during export of config\n", kSectorBytes,
                         static_cast<const void*>(address), name);
            return false;
        }
        done += int32_t(n);
    }
    // Both the fsync result and the close result are checked. A failure in either fails the
    // export, even though every byte was written.
    const bool synced = fsync(file.fd) == 0;
    const bool closed = ::close(file.fd) == 0;
    // Marks the descriptor as closed so FileCloser does not close it again.
    file.fd = -1;
    if (!synced || !closed) {
        std::perror("export error");
        return false;
    }
    std::printf("export of sectorID %d to %s complete\n", sector, name);
    return true;
}
