// How the two format converters change aspect ratio (up-convert mode, down-convert mode, SD aspect
// conversion, the AFD-driven automatic down-convert and its default) and which Active Format
// Description the unit inserts into SDI out 1 and SDI out 2 (registers 171 and 172).
//
// Register 131 is the main converter and register 168 the second (SD) converter. Every operation
// is class-wide: the settings, each output's standard and conversion type and the AFD received with
// the input are class statics; an instance only keeps the card open. Without a live instance the
// operations store their values and write nothing.
#pragma once

#include "child/kx9/features/feature_shared.h"

#include <cstdint>

class CFeature_KX9_Switcher_ConvertMode {
    CFeatureShared<FeatureCardOnly, CFeature_KX9_Switcher_ConvertMode> _shared;

public:
    CFeature_KX9_Switcher_ConvertMode() = default;
    virtual ~CFeature_KX9_Switcher_ConvertMode() = default;

    // Upconvert Mode: 0 4x3 Pillar, 1 14x9 Pillar, 2 Full Screen, 3 LB to Full, 4 Wide Zoom.
    static void SetUpconvertMode(int32_t value);
    static int32_t GetUpconvertMode() { return s_upconvertMode; }
    // Downconvert Mode: 0 Letterbox, 1 Crop, 2 Anamorphic, 3 14x9, 4 Auto AFD. Store keeps the
    // value that the AFD default consults; Set programs it without storing.
    static void StoreDownconvertMode(int32_t value) { s_downconvertMode = value; }
    static void SetDownconvertMode(int32_t value);
    static int32_t GetDownconvertMode() { return s_downconvertMode; }
    static void ApplyDownconvertMode(int32_t value);
    static void SetDownconvertAFDAuto(int32_t value);
    // SD Aspect Ratio 1-5 program codes 0-4; Off (0) writes nothing.
    static void SetSDAspectRatioMode(int32_t value);
    // Downcvt AFD Dflt: 0 Hold Last, 1 Crop, 2 Anamorphic, 3 14x9, 4 Letterbox.
    static void SetAFDDefaultDownconvert(int32_t value);

    // AFD Out: 0 Off, 1 Auto, 2 > 16:9, 3 Full Frame, 4 Pillarbox, 5 Letterbox, 6 14:9,
    // 7 4:3 Alt 14:9, 8 16:9 Alt 14:9, 9 16:9 Alt 4:3. Each stores and inserts.
    static void SetAFDInsertSDI1(int32_t value);
    static void SetAFDInsertSDI2(int32_t value);
    static void ApplyAFDInsert();

    static void SetSDI1OutputStandard(int32_t standard) { s_sdi1Standard = standard; }
    static void SetSDI2OutputStandard(int32_t standard) { s_sdi2Standard = standard; }
    static int32_t GetSDI1OutputStandard() { return s_sdi1Standard; }
    static int32_t GetSDI2OutputStandard() { return s_sdi2Standard; }
    // A new conversion type re-inserts that output's AFD; the same type again writes nothing.
    static void SetSDI1ConversionType(int32_t type);
    static void SetSDI2ConversionType(int32_t type);
    static int32_t GetSDI1ConversionType() { return s_sdi1ConversionType; }
    static int32_t GetSDI2ConversionType() { return s_sdi2ConversionType; }

    static void SetInputFormat(int32_t code) { s_inputFormat = code; }
    static int32_t GetInputFormat() { return s_inputFormat; }
    static void SetIncomingAFDCode(int32_t code) { s_incomingCode = code; }
    static void SetIncomingAFDAspect(int32_t aspect) { s_incomingAspect = aspect; }
    static void SetIncomingAFDPresent(int32_t present) { s_incomingPresent = present; }
    static int32_t GetIncomingAFDCode() { return s_incomingCode; }
    static int32_t GetIncomingAFDAspect() { return s_incomingAspect; }
    static bool IsIncomingAFDPresent() { return s_incomingPresent != 0; }

    // The four AFD fields of one output: insertion mode (bits 12-13), aspect-ratio bit (bit 4),
    // code (bits 0-3) and line (bits 16-26).
    struct AFDFields {
        uint32_t mode, aspect, code, line;
    };
    static AFDFields ComputeAFD(int32_t afdOut, int32_t standard, int32_t conversionType);

    static CQRB6Card* Card();

private:
    static void InsertAFD(int output, int32_t afdOut);

    static inline int32_t s_upconvertMode = 1;
    static inline int32_t s_downconvertMode = 0;
    static inline int32_t s_afdDefault = 0;
    static inline int32_t s_afdOut1 = 0;
    static inline int32_t s_afdOut2 = 0;
    static inline int32_t s_sdi1Standard = 0;
    static inline int32_t s_sdi2Standard = 0;
    static inline int32_t s_sdi1ConversionType = 0;
    static inline int32_t s_sdi2ConversionType = 0;
    static inline int32_t s_inputFormat = 0;
    static inline int32_t s_incomingCode = 8;
    static inline int32_t s_incomingAspect = 1;
    static inline int32_t s_incomingPresent = 0;
};
