/*
 * Chooses, schedules and loads the FPGA image, keeping the requested and current IDs, the swap
 * deadline and the load method in class statics. Callers schedule a swap with ScheduleSwap, poll
 * IsSwapDue, then call LoadBitfile. LoadBitfile loads s_requested by the accelerated or file path
 * with one retry, cancels the swap, runs the board set-up and records the ID as current. The first
 * instance schedules and loads its own image unless programming is disabled.
 */
#include "child/kx9/features/feature_kx9_xilinx_bitfile.h"

#include "child/kx9/display/feature_kx9_uidisplay.h"
#include "child/kx9/features/cpld_accelerator.h"
#include "child/kx9/features/format_codes.h"
#include "child/kx9/features/networking/startup_flags.h"
#include "platform/clock.h"
#include "platform/priority.h"
#include "platform/process.h"
#include "qrb6projects/classes/xilinxprogram.h"

#include <cstdio>
#include <new>

namespace {

struct Image {
    const char* path;
    QRB6BitfileType type;
};

const Image kImages[4] = {
    {"/usr/local/bin/kx9_top_dc.bit.gz", QRB6_BITFILE_KX9_DC},
    {"/usr/local/bin/kx9_top_uc.bit.gz", QRB6_BITFILE_KX9_UC},
    {"/usr/local/bin/kx9_top_xd.bit.gz", QRB6_BITFILE_KX9_XD},
    {"/usr/local/bin/kx9_top_xu.bit.gz", QRB6_BITFILE_KX9_XU},
};

// IDs 1-3 have their own image; 0, -1 and -2 take the down-converter's.
const Image& ImageOf(int id) { return kImages[id >= 1 && id <= 3 ? id : 0]; }

bool IsSD(QRB6VideoFormat f) { return f >= 32 && f <= 35; }
bool Is720(QRB6VideoFormat f) { return f == 4 || f == 5 || f == 17 || f == 21; }

// The accelerated path's objects, made on first use and kept for the life of the process.
CPLDAccelerator* g_accelerator = nullptr;
CQRB6Card* g_acceleratorCard = nullptr;

}  // namespace

int CFeature_KX9_Xilinx_Bitfile::s_requested = kNone;
int CFeature_KX9_Xilinx_Bitfile::s_current = kNone;
bool CFeature_KX9_Xilinx_Bitfile::s_swapScheduled = false;
uint64_t CFeature_KX9_Xilinx_Bitfile::s_swapDeadlineNs = 0;
bool CFeature_KX9_Xilinx_Bitfile::s_accelerated = true;

// The card serves the post-load board set-up and the display is dimmed during loads. Both exist
// only while an instance lives.
CFeature_KX9_Xilinx_Bitfile::Shared::Shared() : card(OpenFeatureCard()), display(new CFeature_KX9_UIDisplay()) {}
CFeature_KX9_Xilinx_Bitfile::Shared::~Shared() = default;

CFeature_KX9_Xilinx_Bitfile::CFeature_KX9_Xilinx_Bitfile(int bitfileID, bool accelerated)
{
    s_accelerated = accelerated;
    // _shared is built before this body, so Count is 1 only for the first live instance. Every
    // instance still overwrites the load method.
    if (CFeatureShared<Shared>::Count() == 1) {
        CQRB6XilinxProgram program(0, true, 0x4F);
        program.SetProgramRegisterBit12();
        if (!gNotProgrammingXilinx) {
            ScheduleSwap(bitfileID, true);
            LoadBitfile(false);
        }
    }
}

CFeature_KX9_Xilinx_Bitfile::~CFeature_KX9_Xilinx_Bitfile() = default;

const char* CFeature_KX9_Xilinx_Bitfile::BitfilePath(int bitfileID) { return ImageOf(bitfileID).path; }

void CFeature_KX9_Xilinx_Bitfile::ScheduleSwap(int bitfileID, bool longDelay)
{
    s_swapScheduled = true;
    s_requested = bitfileID;
    // The deadline lies 2 s ahead with longDelay, else 1 s, measured on the monotonic clock. A
    // later call replaces both the ID and the deadline.
    s_swapDeadlineNs = plat::MonotonicNs() + (longDelay ? 2000000000ull : 1000000000ull);
    std::printf("Bitfile swap scheduled for Bitfile ID %d\n", bitfileID);
}

void CFeature_KX9_Xilinx_Bitfile::CancelSwap() { s_swapScheduled = false; }

bool CFeature_KX9_Xilinx_Bitfile::IsSwapScheduled() { return s_swapScheduled; }

bool CFeature_KX9_Xilinx_Bitfile::IsSwapDue() { return s_swapScheduled && plat::MonotonicNs() >= s_swapDeadlineNs; }

int CFeature_KX9_Xilinx_Bitfile::GetCurrentBitfile() { return s_current; }

int CFeature_KX9_Xilinx_Bitfile::LoadBitfile(bool showMessage)
{
    // Objects is null when no instance lives. Then the display and board steps are skipped, but
    // the load and the bookkeeping still run.
    Shared* shared = CFeatureShared<Shared>::Objects();
    const int id = s_requested;
    std::printf("Loading Bitfile %d\n", id);
    if (!gNotProgrammingXilinx) {
        if (showMessage && shared)
            shared->display->SetBrightness(1, true);
        // The lambda reads s_accelerated at each call, so the retry uses the same method unless
        // the flag changed in between.
        auto load = [id] { return s_accelerated ? LoadBitfileAccelerated(id) : LoadBitfileFromFile(id); };
        if (!load()) {
            std::fprintf(stderr, "Bitfile Download failed.  Trying again.\n");
            if (!load())
                std::printf("Bitfile Download Retry failed.\n");
        }
        plat::SleepMs(16);
        // Cancelling after the load also clears a swap scheduled while the load ran, whatever ID
        // it requested.
        CancelSwap();
        if (showMessage && shared)
            shared->display->RestoreBrightness();
    }
    // The board set-up and the 256 ms pulse of register 95 bit 14 run in the not-programming mode
    // too.
    if (shared) {
        shared->card->SetupBoard();
        shared->card->SetRegister95Bit14(1);
        plat::SleepMs(256);
        shared->card->SetRegister95Bit14(0);
    }
    // s_current takes the requested ID whether or not a load succeeded.
    s_current = id;
    return id;
}

int CFeature_KX9_Xilinx_Bitfile::ChooseBitfile(QRB6VideoFormat input, QRB6VideoFormat output)
{
    // Example: 1080i 60 input (3) to 720p 60 output (5) gives 2, cross-down. 720p input to 1080i
    // output gives 3, and SD input to any HD output gives 1.
    if (input == 0)
        return kNoChange;
    if (IsSD(output))
        return 0;
    if (Is720(output))
        return IsSD(input) ? 1 : Is720(input) ? 0 : 2;
    if (output == 0)
        return kNoChange;
    return IsSD(input) ? 1 : Is720(input) ? 3 : 0;
}

bool CFeature_KX9_Xilinx_Bitfile::IsBitfileCurrent(int32_t inputCode, int32_t formatIndex)
{
    const int id = ChooseBitfile(ToQRB6VideoFormat(inputCode), ToQRB6VideoFormatFromIndex(formatIndex));
    // kNoChange counts as current, so a missing input or output format never calls for a swap.
    return id == s_current || id == kNoChange;
}

bool CFeature_KX9_Xilinx_Bitfile::LoadBitfileFromFile(int bitfileID)
{
    const int priority = plat::GetPriority();
    // The priority is raised for the whole load and restored on both branches. Exceptions from the
    // card's loader are caught, so a throwing load still reaches the restore.
    plat::SetPriority(-20);
    const Image& image = ImageOf(bitfileID);
    bool ok = false;
    if (gExternalBitfileProgramming) {
        // The external programmer by argv, bounded; it failed unless it ended with status 0.
        ok = plat::RunAndWait({"/usr/local/bin/fpgaloadd.elf", image.path}, kProgrammerTimeoutMs) == 0;
    } else {
        CQRB6XilinxProgram program(0, false, 0x40);
        try {
            program.SetBitFile(image.path);
            program.Program();
            program.SetBitFileInformation(image.type);
            // ok is set only after all three loader steps returned.
            ok = true;
        } catch (...) {
            std::printf("Exception.  Bitfile Program failed.\n");
        }
    }
    plat::SetPriority(priority);
    return ok;
}

bool CFeature_KX9_Xilinx_Bitfile::LoadBitfileAccelerated(int bitfileID)
{
    // Both objects are made once with nothrow new and kept. A failed allocation ends only this
    // attempt, and the next call tries again.
    if (!g_accelerator) {
        g_accelerator = new (std::nothrow) CPLDAccelerator();
        if (!g_accelerator) {
            std::fprintf(stderr, "Unable to new a CPLDAccelerator, not downloading bitfile.\n");
            return false;
        }
    }
    if (!g_acceleratorCard) {
        g_acceleratorCard = new (std::nothrow) CQRB6Card(0, false, 0xCF, nullptr);
        if (!g_acceleratorCard) {
            std::fprintf(stderr, "Unable to new a CQRB6Card, not downloading bitfile.\n");
            return false;
        }
    }
    // The slot follows ImageOf, so IDs outside 1-3 load slot 0 and take slot 0's bitfile type.
    const int slot = bitfileID >= 1 && bitfileID <= 3 ? bitfileID : 0;
    g_accelerator->SetVerbose(true);
    std::fprintf(stderr, "Kicking off accelerated download of bitfile %d.\n", slot);
    if (!g_accelerator->AcceleratedLoad(slot)) {
        std::printf("Accelerated download FAILED for bitfile %d.\n", slot);
        return false;
    }
    const QRB6BitfileType type = ImageOf(slot).type;
    std::printf("Succeeded, getting bitfile info for bitfile type %d.\n", int(type));
    BITFILE_INFO_STRUCT info;
    // The image information comes from the accelerator and is handed to the driver through a
    // separate card handle, like the SetBitFileInformation step of the file path.
    g_accelerator->GetBitfileInfo(info, type);
    g_acceleratorCard->DriverSetBitFileInformation(info);
    return true;
}
