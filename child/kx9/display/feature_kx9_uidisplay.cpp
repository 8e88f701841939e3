/*
 * Keeps one display driver, one remembered brightness and one lock in static members, shared by
 * every instance. An instance count decides when the driver exists: the first constructor creates
 * it and draws the logo, and the last destructor deletes it. SetBrightness and RestoreBrightness
 * use the shared driver, so at least one instance must be alive when they are called.
 */
#include "child/kx9/display/feature_kx9_uidisplay.h"

#include "child/kx9/display/logo.h"
#include "child/kx9/display/noritake.h"

CNoritake* CFeature_KX9_UIDisplay::_display = nullptr;
int CFeature_KX9_UIDisplay::_instanceCount = 0;
int CFeature_KX9_UIDisplay::_brightness = 1;
bool CFeature_KX9_UIDisplay::_locked = false;

CFeature_KX9_UIDisplay::CFeature_KX9_UIDisplay()
{
    if (!_display) {
        _display = new CNoritake();
        // The module was just initialised: the cursor stands at the top left.
        _display->BeginBitImage(kLogoWidth, kLogoRows);
        _display->WriteBitImageData(LogoBitmap(), kLogoBytes);
    }
    ++_instanceCount;
}

CFeature_KX9_UIDisplay::~CFeature_KX9_UIDisplay()
{
    // Only the destructor that brings the count to zero frees the driver. Clearing the pointer
    // lets a later constructor create and draw it again.
    if (--_instanceCount == 0) {
        delete _display;
        _display = nullptr;
    }
}

void CFeature_KX9_UIDisplay::SetLocked(bool locked) { _locked = locked; }

void CFeature_KX9_UIDisplay::SetBrightness(int level, bool temporary)
{
    if (_locked)
        return;
    if (!temporary)
        _brightness = level;
    _display->SetBrightness(level);
}

void CFeature_KX9_UIDisplay::RestoreBrightness() { _display->SetBrightness(_brightness); }
