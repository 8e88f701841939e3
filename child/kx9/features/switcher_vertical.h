// The vertical switcher: once per output frame it polls the input detectors, notices a change of
// the selected input, of its detected format or of the reference, works out the output format the
// unit must produce (Output Format Follow INPUT, Follow REF or fixed), and either applies it (after
// the output-format feature's deadline) or, when the conversion needs another FPGA image, mutes the
// outputs and audio, schedules a bitfile swap and, once that is due, reloads the FPGA and sets
// everything up again. Around that it routes and programs SDI out 1, SDI out 2 and the analog
// output, re-inserts the AFD when the incoming AFD changes, applies pending proc-amp and routing
// changes, latches captions-present and drives the status LEDs.
//
// Settings reach it only through the features' changed flags. Every instance shares the
// class-wide state below; the first construction builds a private set of feature objects, which
// act on the features' class-wide state like every other instance.
#pragma once

#include <cstdint>

class CFeature_KX9_Switcher_Vertical {
public:
    // bitfileID and acceleratedLoad matter only to the first construction (the image the bitfile
    // feature loads, and whether it loads from the CPLD slots).
    CFeature_KX9_Switcher_Vertical(int bitfileID, int acceleratedLoad);
    virtual ~CFeature_KX9_Switcher_Vertical();
    CFeature_KX9_Switcher_Vertical(const CFeature_KX9_Switcher_Vertical&) = delete;
    CFeature_KX9_Switcher_Vertical& operator=(const CFeature_KX9_Switcher_Vertical&) = delete;

    // One pass. videoInput: Video Input (0 SDI 1 .. 4 Component); genlockMode: Genlock (1
    // Reference, 2 Input, 3 Free Run); remoteChange and gpiActive only light status LEDs.
    // *fpgaReloaded (when given) is 1 when this pass reloaded the FPGA: the caller then refreshes
    // every setting of the active configuration.
    void Update(int videoInput, int genlockMode, int remoteChange, int gpiActive, int* fpgaReloaded);
    int GetConversionType() const { return _conversionType; }
    // Sets the HW output format and target video format for the Output Format in force.
    void SetTargetFormat();

    // Class-wide state, for status pages and tests.
    static int32_t GetInputCode() { return s_inputCode; }
    static int32_t GetReferenceCode() { return s_referenceCode; }
    static bool IsInputPending() { return s_inputPending != 0; }
    static bool IsRoutePending() { return s_routePending != 0; }
    static bool IsFormatPending() { return s_formatPending != 0; }
    static int InstanceCount() { return s_instanceCount; }

private:
    void Reset();
    bool TrackIncomingAFD();
    void ServiceOutputs(int index, bool settingsChanged);
    int UpdateConversionType(int code, int index);
    int GetTargetFormatIndex(int outputFormat);
    bool ApplyFormat();
    bool AcquireInput(int videoInput, int inputCode, int frameRateMode);
    bool RouteAndConfigure(int index, int code);
    bool ConfigureSDIOut1(int inputCode, int index);
    bool ConfigureSDIOut2(int inputCode, int index);
    bool ConfigureAnalogOut(int inputCode, int index);
    bool IsBitfileChangeNeeded(int inputCode, int index);
    bool CanApplyWithoutSwap(int outputFormat, int index, int inputCode, int referenceCode);
    int ChooseBitfileFor(int inputCode, int index);
    void PrepareForSwap();
    void AfterBitfileLoad(int videoInput);

    int _videoInput = 6;
    int _conversionType = 0;
    bool _inputChanged = false;
    bool _formatChanged = false;
    bool _referenceChanged = false;

    static inline int s_instanceCount = 0;
    static inline int32_t s_inputCode = 0;
    static inline int32_t s_referenceCode = 0;
    static inline int s_forceRoute = 1;
    static inline int s_formatPending = 1;
    static inline int s_inputPending = 1;
    static inline int s_routePending = 1;
    static inline int s_slowSwap = 0;
    static inline int s_lastFreeze = 0;
};
