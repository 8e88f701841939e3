// MD5 (RFC 1321) from the system's message-digest library, as lower-case hexadecimal text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// 32 lower-case hexadecimal characters of the digest of the bytes.
std::string HttpdMD5Hex(const void* data, size_t size);
inline std::string HttpdMD5Hex(std::string_view text) { return HttpdMD5Hex(text.data(), text.size()); }

// A digest over pieces.
class HttpdMD5 {
public:
    HttpdMD5();
    void Update(const void* data, size_t size);
    std::string HexDigest();  // ends the digest

private:
    alignas(8) unsigned char _ctx[128];
};
