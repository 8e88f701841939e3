// The value looks of the menu items, one per parameter kind: enumerations (kind 2), signed numbers
// (3 and 5: plain numbers, half-dB audio levels, the serial number), percentages (4), fixed-point
// numbers with a unit (10), addresses and masks (6, 7, 9: one octet blinks while it is edited) and
// the long-text kind (8). Each builds the value text that the menu-item screen shows in window 3.
#pragma once

#include <cstdint>

#include "child/kx9/panel/look.h"

class CLook_Enum : public CLook_Editing {
public:
    explicit CLook_Enum(CParam* param);
    ~CLook_Enum() override;

    void FormatValue() override;
    // The value text of the parameter's menu row, "UP=Recall, DWN=Store" for the three register
    // items, or "Invalid (n)" for a value without a text; a buffer of 32 bytes.
    virtual void GetValueText(char* buffer);
    static int CountValueTexts(const MenuTextRow* row);
};

class CLook_Signed : public CLook_Editing {
public:
    explicit CLook_Signed(CParam* param);
    ~CLook_Signed() override;

    void FormatValue() override;
    // The decimal text of the value (a buffer of 12 bytes or more).
    virtual void GetValueText(char* buffer);
    virtual void SetValueText(const char* text);
    virtual void SetValueTextBig(const char* text);
    // A level counted in half decibels: "+0dB", "+0.5dB", "-18.0dB" (a buffer of 20 bytes).
    static void FormatAudioLevel(int halfDecibels, char* buffer);

protected:
    int SignedValue();
};

class CLook_Percentage : public CLook_Signed {
public:
    explicit CLook_Percentage(CParam* param);
    ~CLook_Percentage() override;

    // The text followed by " %".
    void SetValueText(const char* text) override;
    void SetValueTextBig(const char* text) override;
};

class CLook_Signed_Double : public CLook_Signed {
public:
    // unit: a constant text (not owned); null for none.
    CLook_Signed_Double(CParam* param, const char* unit);
    ~CLook_Signed_Double() override;

    void FormatValue() override;
    // value / divisor and the unit, the decimals chosen by the divisor (a buffer of 35 bytes).
    void GetValueText(char* buffer) override;

private:
    const char* _unit;
};

class CLook_Octets : public CLook_Editing {
public:
    explicit CLook_Octets(CParam* param);
    ~CLook_Octets() override;

    void FormatValue() override;
    void DrawValue() override;
    // Hides or shows the selected octet (the editing code: 1 to 4, 5 the whole address).
    void BlinkToggle() override;
    // "192.168.  0.  2": four octets of three characters (a buffer of 16 bytes).
    virtual void GetValueText(char* buffer);

    static void OctetToText(uint32_t octet, char* three);
    void GetOctetText(int octet, char* three);
    void HideOctet(int code);
    void ShowOctet(int code);

private:
    uint32_t Value();
    bool ShowsNoDhcpServer();
    void DefineOctetWindow(int code);
};

class CLook_32CharString : public CLook_Editing {
public:
    explicit CLook_32CharString(CParam* param);
    ~CLook_32CharString() override;

    void DefineWindows() override;
    void FormatValue() override;
    void DrawValue() override;
    virtual void GetValueText(char* buffer);
    // Lets the value scroll in from the right, then draws it again after a second.
    virtual void ScrollValue();
};
