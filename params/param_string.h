// Text parameters (kind 11): System Name, MAC Address and the groups text. The front panel edits
// the text in place: a cursor walks along an edit buffer, the adjust buttons cycle the character
// under it through a 64-character alphabet ('-', '.', '0'-'9', 'A'-'Z', 'a'-'z'), and '-' stands
// for a position that has no character yet.
//
// CParam_32CharString (kind 8) is, despite its name, an integer with wrap-around stepping.
#pragma once

#include <string>

#include "params/param.h"

class CParam_String : public CParam_KX9 {
public:
    // userData: the configuration ID of the configuration manager that builds the menu.
    CParam_String(eParam_t paramID, CConfigAccess_KX9* access, int userData);
    ~CParam_String() override;

    // The edit buffer becomes the configuration's text (empty when none can be read); answers 1.
    int ReadValueFromConfig() override;
    // Writes the edit buffer, placeholders included; answers SetConfigParam's result.
    int WriteValueToConfig() override;
    // Retired: throws the text "DEPRECATED METHOD".
    virtual int GetValue();

    void GetEditBuffer(std::string& out) const;
    int SetEditBuffer(const std::string& text);
    // The edit buffer becomes the factory text of the parameter.
    int ResetToFactory();
    int GetMinLength() const { return _minLength; }
    int GetMaxLength() const { return _maxLength; }

    // Erases the '-' placeholders after the last other character; all '-' (or empty) gives "-".
    void TrimPlaceholders();
    // 3 when the text ends (no character, or three or more trailing '-'), 1 otherwise.
    int GetEditState() const;
    // Appends a placeholder when position is at or past the end (trimming when the text ends) and
    // answers the edit state; answers 0 and changes nothing inside the buffer.
    int ExtendAtCursor(int position);
    // Cycle the character at position through the alphabet. A position outside the buffer changes
    // nothing and answers 0; otherwise 1.
    int NextCharacter(int position);
    int PreviousCharacter(int position);

private:
    int _minLength;
    int _maxLength;
    std::string _factoryText;
    std::string _editBuffer;
};

class CParam_32CharString : public CEditableParam {
public:
    CParam_32CharString(eParam_t paramID, CConfigAccess_KX9* access);
    ~CParam_32CharString() override;

    int ReadValueFromConfig() override;
    int WriteValueToConfig() override;
    int Increment() override;
    int Decrement() override;

    uint32_t GetValue();
    // In range (unsigned): stores v and answers 1; otherwise keeps the value and answers 0.
    int SetValue(uint32_t v);
    int ResetToDefault();
    int AddWithWrap(int n);
};
