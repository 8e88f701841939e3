// The detail pages of the status look: mode 1 the format and reference alarm page (what the input,
// output, reference and genlock are, with a format that does not fit the output shown as
// "Incompat"), mode 2 the power-supply and temperature page, mode 3 the closed-caption page. Each
// remembers its values, rebuilds only the lines whose value changed and sends nothing when nothing
// did.
#pragma once

class CStatusModeParam;
class CNoritake;

class CLook_Status_Alarm {
public:
    CLook_Status_Alarm(CStatusModeParam* param, CNoritake* display);
    virtual ~CLook_Status_Alarm();
    virtual void Draw();
    virtual void ResetText();
    virtual void DefineWindows();
    virtual void Refresh();
    void Reset();

    // With the input code, the reference code and the Output Format setting.
    static bool IsSameRateFamily(int input, int reference);
    static bool IsInputCompatible(int input, int reference, int setting);
    static bool IsRefCompatible(int input, int reference, int setting);

    const char* GetINLine() const { return _inLine; }
    const char* GetOUTLine() const { return _outLine; }
    const char* GetGENLine() const { return _genLine; }
    const char* GetREFLine() const { return _refLine; }

private:
    void BuildReferenceLine();
    void BuildOutputLine();

    CStatusModeParam* _status;
    CNoritake* _display;
    char _genLine[14];
    char _outLine[14];
    char _inLine[14];
    char _refLine[14];
    int _lastVideoInput, _lastGenlock, _lastOutput, _outputSetting, _lastInput, _lastReference;
    int _videoChanged, _genChanged, _outChanged, _inChanged, _refChanged;
};

class CLook_Status_Alarm_PowerSupply {
public:
    CLook_Status_Alarm_PowerSupply(CStatusModeParam* param, CNoritake* display);
    virtual ~CLook_Status_Alarm_PowerSupply();
    virtual void Draw();
    virtual void ResetText();
    virtual void DefineWindows();
    virtual void Refresh();
    void Reset();

    // The power line of the alarm word's supply and voltage bits.
    static const char* PowerText(int alarmBits);

private:
    CStatusModeParam* _status;
    CNoritake* _display;
    char _powerLine[21];
    char _tempLine[14];
    int _lastPower, _lastTemp;
    int _powerChanged, _tempChanged;
};

class CLook_Status_Captioning {
public:
    CLook_Status_Captioning(CStatusModeParam* param, CNoritake* display);
    virtual ~CLook_Status_Captioning();
    virtual void Draw();
    virtual void ResetText();
    virtual void DefineWindows();
    virtual void Refresh();
    void Reset();

private:
    CStatusModeParam* _status;
    CNoritake* _display;
    char _presenceText[14];
    int _lastPresence, _lastInput;
    int _presenceChanged, _inputChanged;
};
