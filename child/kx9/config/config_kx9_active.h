// The active configuration: the one configuration whose values drive the hardware. It owns, once
// per process, the set of hardware feature objects; every change of one of its values goes
// through RefreshFeature to SetHardwareFeature, the one table from parameter ID to feature
// operations. Besides that it maps the output timing to the copy of the output format in force,
// keeps the audio source memory (audio follows video), answers the detection and alarm questions
// of the configuration access, applies a DHCP lease, and pushes whole families of values again
// after a load (the refreshes).
#pragma once

#include <cstdint>
#include <string>

#include "child/kx9/config/config_kx9v2.h"
#include "params/accessible_config.h"

class CFeature_KX9_Xilinx;
class CFeature_KX9_Switcher_Vertical;
class CFeature_KX9_Switcher_OutputFormat;
class CFeature_KX9_Switcher_InputFormat;
class CFeature_KX9_Switcher_Audio;
class CFeature_KX9_Switcher_Alarms;
class CFeature_KX9_External;
class CFeature_KX9_Networking;
class CFeature_KX9_UIDisplay;
class CMAX7313;
class CStaticLEDs;
class CPWMLEDs;
class CAnalogVideoIO;
class CProcAmp;
class CSNMPControl;
class CDHCPControl;
class CIdentifyLedBlinker;

class CConfig_KX9_Active : public CConfig_KX9V2, public CAccessibleConfig_KX9 {
public:
    // Takes ownership of data. acceleratedLoad is handed to the vertical switcher and the
    // output-format feature (true: FPGA images from the CPLD slots, false: from the files).
    CConfig_KX9_Active(ConfigData* data, int acceleratedLoad);
    ~CConfig_KX9_Active() override;

    // The configuration access reaches these through CAccessibleConfig_KX9.
    int GetParam(eParam_t paramID) override { return CConfig_KX9V2::GetParam(paramID); }
    int SetParam(eParam_t paramID, int value) override { return CConfig_KX9V2::SetParam(paramID, value); }
    void GetParam(eParam_t paramID, std::string& value) override { CConfig_KX9V2::GetParam(paramID, value); }
    void SetParam(eParam_t paramID, const std::string& value) override { CConfig_KX9V2::SetParam(paramID, value); }
    bool GetDirtyBit(eParam_t paramID) override { return CConfig_KX9V2::GetDirtyBit(paramID); }
    int ResetParamToFactory(eParam_t paramID) override { return CConfig_KX9V2::ResetParamToFactory(paramID); }
    int GetConfigParamTypeByParamID(eParam_t paramID) override
    {
        return CConfig_KX9::GetConfigParamTypeByParamID(paramID);
    }
    int GetParamMin(eParam_t paramID) override { return CConfig_KX9::GetParamMin(paramID); }
    int GetParamMax(eParam_t paramID) override { return CConfig_KX9::GetParamMax(paramID); }

    // Output Timing H and V answer the copy of the output format in force on the hardware.
    eParam_t MapParamID(eParam_t paramID) override;
    // Stores an integer (1; 0 when there is no integer value at the index). A changed Video
    // Input or Audio Follow Vid with Audio Follow Vid on first recalls the audio memory of the
    // selected input; then the value reaches the hardware.
    int SetConfigValue(int configIndex, int value) override;
    // Pushes the parameter's current value to the hardware.
    void RefreshFeature(eParam_t paramID) override;
    // Every index back to factory (70 to 83, the network and SNMP settings, stay when keepNetwork
    // is 1), each value pushed to the hardware on the way.
    virtual void InitToFactory(int keepNetwork);

    // The dispatch: the feature operations of one parameter value (unknown IDs do nothing).
    void SetHardwareFeature(eParam_t paramID, int value);
    void SetHardwareFeatureString(eParam_t paramID, const std::string& value);

    // Audio source memory: the working audio copies from, or into, the stored copies of the
    // selected video input.
    void RecallSourceMemAFV();
    void SourceMemSave_AFV() override;

    // Queries (virtual: the access layer's tests answer them from a recording subclass).
    int GetHWOutputFormat() override;
    int DetectInputFormat() override;
    int GetDetectedInputFormat(int videoInput = 0) override;
    int DetectReferenceFormat() override;
    int GetCaptioningPresent() override;
    int IsAlarmActive(int outputFormat, int outputTimingMode) override;
    int GetFormatAlarm(int outputFormat, int outputTimingMode) override;
    int GetReferenceAlarm(int outputFormat, int outputTimingMode) override;
    int GetPowerSupplyAlarm() override;
    uint32_t MaskSuppressedAlarms(uint32_t alarmWord);
    int GetParamDefault(eParam_t paramID);

    // Network, SNMP and DHCP.
    int ApplyDHCPConfiguration();
    void SendSNMPAlarm(uint32_t alarmWord);
    void ApplySNMPSettings();
    void StopDHCP();

    // Refreshes after a load or an FPGA reload.
    void RefreshAllXilinxFeatures();
    void RefreshNonXilinxFeatures();
    void RefreshAudioFamily(int configIndex);

    // Operations of the dispatch table.
    void SetOutputFormatCopy(eParam_t paramID, int value);
    void RefreshOutputTiming();
    void SetOutputTimingMode(int genlockMode, int videoInput);
    void RefreshProcAmp();
    void ReapplyAudio();

    // The feature set, one per process (null while no active configuration lives).
    struct FeatureSet {
        CFeature_KX9_Xilinx* xilinx = nullptr;
        CFeature_KX9_Switcher_Vertical* vertical = nullptr;
        CFeature_KX9_Switcher_OutputFormat* outputFormat = nullptr;
        CFeature_KX9_Switcher_InputFormat* inputFormat = nullptr;
        CFeature_KX9_Switcher_Audio* audio = nullptr;
        CFeature_KX9_Switcher_Alarms* alarms = nullptr;
        CFeature_KX9_External* external = nullptr;
        CFeature_KX9_Networking* networking = nullptr;
        CFeature_KX9_UIDisplay* display = nullptr;
        CMAX7313* rearPanel = nullptr;
        CStaticLEDs* staticLEDs = nullptr;
        CPWMLEDs* pwmLEDs = nullptr;
        CAnalogVideoIO* analogVideo = nullptr;
        CProcAmp* procAmp = nullptr;
        CSNMPControl* snmp = nullptr;
        CDHCPControl* dhcp = nullptr;
        CMAX7313* identifyPanel = nullptr;
        CIdentifyLedBlinker* identifyBlinker = nullptr;
    };
    static const FeatureSet& Features() { return s_features; }
    static int InstanceCount() { return s_instanceCount; }

    // The gateway of the gwset file's first line: four dotted decimal fields (a missing field
    // counts 0); a field that is not a number 0-255 gives 0.
    static uint32_t ParseGateway(const char* line);

private:
    void CreateFeatures();
    void DeleteFeatures();

    int _acceleratedLoad;

    static FeatureSet s_features;
    static int s_instanceCount;
};
