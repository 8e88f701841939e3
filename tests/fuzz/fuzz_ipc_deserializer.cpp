// Feeds arbitrary stream messages to the queue reader: the first 24 bytes are the header text,
// the rest the payload text. It follows IPCDeSerializer::Read without the queue: a short header
// is zero-filled, the length is checked, the payload is cut or zero-filled to Length - 4 bytes as
// the kernel's receive leaves it, and the object is decoded.
#include "pantry/config/config_value.h"
#include "pantry/config/serializer_ipc.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kMaxText = 8192;
    uint8_t headerText[StreamHeader::kTextBytes] = {};
    std::memcpy(headerText, data, std::min(size, sizeof headerText));
    StreamHeader header;
    header.mtype = 25;
    header.DecodeText(headerText);
    if (header.Length == 0 || !IPCDeSerializer::IsAcceptableLength(header.Length, kMaxText))
        return 0;

    const size_t textBytes = size_t(header.Length) - 4;
    std::vector<char> payload(textBytes, 0);
    if (size > sizeof headerText)
        std::memcpy(payload.data(), data + sizeof headerText, std::min(size - sizeof headerText, textBytes));

    IPCDeSerializer reader(kFormatMessageQueue, -1);
    Serializable* object = reader.DecodePayload(payload.data(), textBytes);
    if (auto* value = dynamic_cast<ConfigValue*>(object))
        (void)value->ToString();
    delete object;
    return 0;
}
