// The display object the whole program shares. The first instance creates the one display driver
// and shows the start-up logo, which stays until the first menu screen is drawn; later instances
// (the active configuration, each menu state, the bitfile loader) draw nothing.
//
// Brightness: a lasting level is remembered (initially 1); a temporary level (the bitfile loader
// dims the display while an image loads) is sent without being remembered, and RestoreBrightness
// sends the remembered level again. While the lock is set (the screen saver runs) SetBrightness
// does nothing; RestoreBrightness sends regardless.
#pragma once

class CNoritake;

class CFeature_KX9_UIDisplay {
public:
    CFeature_KX9_UIDisplay();
    virtual ~CFeature_KX9_UIDisplay();
    CFeature_KX9_UIDisplay(const CFeature_KX9_UIDisplay&) = delete;
    CFeature_KX9_UIDisplay& operator=(const CFeature_KX9_UIDisplay&) = delete;

    void SetLocked(bool locked);
    void SetBrightness(int level, bool temporary);
    void RestoreBrightness();

private:
    static CNoritake* _display;
    static int _instanceCount;
    static int _brightness;
    static bool _locked;
};
