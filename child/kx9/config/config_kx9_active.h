// The active configuration: the one configuration whose values drive the hardware. It maps the
// output timing to the copy of the output format in force, keeps the audio working copies in step
// with the selected input when Audio Follow Video is on, and pushes every change to the hardware
// through RefreshFeature.
//
// This is the configuration side of the class; the hardware features hang off its virtual
// operations (RefreshFeature, the status getters), which here apply nothing and report an idle
// unit.
#pragma once

#include <string>

#include "child/kx9/config/config_kx9v2.h"

class CConfig_KX9_Active : public CConfig_KX9V2 {
public:
    explicit CConfig_KX9_Active(ConfigData* configData);
    ~CConfig_KX9_Active() override;

    // Output Timing H and V answer the copy of the output format in force on the hardware.
    eParam_t MapParamID(eParam_t paramID) override;
    // As CConfig_KX9V2's; a changed Video Input or Audio Follow Video with AFV on first copies the
    // selected input's stored audio settings into the working copies.
    int SetConfigValue(int configIndex, int value) override;
    // Pushes the parameter's current value to the hardware.
    void RefreshFeature(eParam_t paramID) override;
    // Resets every configuration index to factory (the network settings 70 to 83 stay when
    // keepNetwork is 1) and applies each value.
    virtual void InitToFactory(int keepNetwork);

    // Applies one value to the hardware; the hardware features supply it.
    virtual void SetHardwareFeature(eParam_t paramID, int value);
    virtual void SetHardwareFeature(eParam_t paramID, const std::string& value);

    // Status of the unit, as the hardware features report it.
    virtual int GetHWOutputFormat();
    virtual int DetectInputFormat();
    virtual int GetDetectedInputFormat();
    virtual int DetectReferenceFormat();
    virtual int GetCaptioningPresent();
    virtual int IsAlarmActive(int outputFormat, int genlockSource);
    virtual int GetFormatAlarm(int outputFormat, int genlockSource);
    virtual int GetReferenceAlarm(int outputFormat, int genlockSource);
    virtual int GetPowerSupplyAlarm();

    // The working audio settings become the stored copies of the selected video input.
    virtual void SourceMemSave_AFV();
};

// Prints "<location>: <message>" on standard error; location is "file:line".
void PrintTrace(const char* location, const char* message);
