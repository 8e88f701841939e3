// FPGA image choice and loading. The FPGA exists in four images, one per conversion family:
//
//   ID  image                    file                                 type  CPLD slot
//   0   down-converter (also     /usr/local/bin/kx9_top_dc.bit.gz      9     0
//       pass-through, SD out)    (also for -1 "no change" and -2 "none loaded yet")
//   1   up-converter             /usr/local/bin/kx9_top_uc.bit.gz     10     1
//   2   cross-down, 1080 to 720  /usr/local/bin/kx9_top_xd.bit.gz     11     2
//   3   cross-up, 720 to 1080    /usr/local/bin/kx9_top_xu.bit.gz     12     3
//
// The feature chooses the image an input and output format need, schedules a swap with a deadline
// (the vertical switcher decides when to swap), and loads the image: from the CPLD's flash slot
// (accelerated) or from the compressed file, through the card's loader or, with the external
// programming start-up mode, through /usr/local/bin/fpgaloadd.elf. After every load it runs the
// driver's board set-up and pulses register 95 bit 14; a load that fails twice is reported and the
// unit goes on with whatever the FPGA holds. The display is dimmed while a load runs.
//
// The state is class-wide: every instance acts on the one FPGA. The first construction loads the
// image it is given, unless frontd runs in its not-programming mode.
#pragma once

#include "child/kx9/features/feature_shared.h"
#include "qrb6projects/classes/videoformats.h"

#include <cstdint>
#include <memory>

class CFeature_KX9_UIDisplay;
class CPLDAccelerator;

class CFeature_KX9_Xilinx_Bitfile {
    struct Shared {
        Shared();
        ~Shared();
        std::unique_ptr<CQRB6Card> card;
        std::unique_ptr<CFeature_KX9_UIDisplay> display;
    };
    CFeatureShared<Shared> _shared;  // first member: built before the constructor body runs

public:
    static constexpr int kNone = -2;
    static constexpr int kNoChange = -1;
    static constexpr uint32_t kProgrammerTimeoutMs = 60000;

    CFeature_KX9_Xilinx_Bitfile(int bitfileID, bool accelerated);
    virtual ~CFeature_KX9_Xilinx_Bitfile();
    CFeature_KX9_Xilinx_Bitfile(const CFeature_KX9_Xilinx_Bitfile&) = delete;
    CFeature_KX9_Xilinx_Bitfile& operator=(const CFeature_KX9_Xilinx_Bitfile&) = delete;

    static void ScheduleSwap(int bitfileID, bool longDelay);
    static void CancelSwap();
    static bool IsSwapScheduled();
    static bool IsSwapDue();
    // Loads the requested image; the current ID becomes the requested one (also after a failed
    // load). Returns it.
    static int LoadBitfile(bool showMessage);
    static int GetCurrentBitfile();
    static int ChooseBitfile(QRB6VideoFormat input, QRB6VideoFormat output);
    static bool IsBitfileCurrent(int32_t inputCode, int32_t formatIndex);
    static bool LoadBitfileFromFile(int bitfileID);
    static bool LoadBitfileAccelerated(int bitfileID);

    // The file of an ID (IDs other than 1-3 take image 0).
    static const char* BitfilePath(int bitfileID);

private:
    static int s_requested;
    static int s_current;
    static bool s_swapScheduled;
    static uint64_t s_swapDeadlineNs;  // monotonic clock
    static bool s_accelerated;
};
