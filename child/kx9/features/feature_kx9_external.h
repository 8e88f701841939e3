// Notices to the caption converter (glossd), a sibling program: whether caption translation is on
// (broadcast 16, Caption Xlator) and which format conversion the unit performs (broadcast 15).
// Both go on CaptioningQ without waiting for queue space; nothing is received.
//
// The remembered Caption Xlator value, the initialised flag and the instance count are class-wide.
// The first instance built while the flag is clear takes its constructor argument as the
// remembered value; the last destructor clears the flag.
#pragma once

#include <cstdint>

class CFeature_KX9_External {
public:
    explicit CFeature_KX9_External(uint32_t captionXlator);
    virtual ~CFeature_KX9_External();
    CFeature_KX9_External(const CFeature_KX9_External&) = delete;
    CFeature_KX9_External& operator=(const CFeature_KX9_External&) = delete;

    // Broadcast 16 with the value; the value is remembered only when it reached the queue.
    static bool SetCaptionXlator(uint32_t value);
    // Broadcast 16 again with the value last sent successfully.
    static bool RefreshCaptionXlator();
    // Broadcast 15 with the conversion type (0-6); nothing is remembered.
    static bool SendConversionType(uint32_t conversionType);

    static uint32_t GetCaptionXlator() { return s_captionXlator; }

private:
    static bool Send(long type, uint32_t paramID, uint32_t value);

    static inline uint32_t s_captionXlator = 0;
    static inline bool s_initialised = false;
    static inline int s_count = 0;
};
