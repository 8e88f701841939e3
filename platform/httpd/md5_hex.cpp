/*
 * Computes MD5 digests as hexadecimal text, either in one call or over pieces. The pieces' context
 * is built in place inside a fixed 128-byte buffer that the static_assert checks.
 */
#include "platform/httpd/md5_hex.h"

#include <md5.h>

#include <new>

static_assert(sizeof(MD5_CTX) <= 128, "MD5 context does not fit");

std::string HttpdMD5Hex(const void* data, size_t size)
{
    char hex[MD5_DIGEST_STRING_LENGTH];
    MD5Data(static_cast<const uint8_t*>(data), size, hex);
    // Keeps the 32 hexadecimal characters and drops the terminator.
    return std::string(hex, 32);
}

HttpdMD5::HttpdMD5() { MD5Init(new (_ctx) MD5_CTX); }

void HttpdMD5::Update(const void* data, size_t size)
{
    MD5Update(reinterpret_cast<MD5_CTX*>(_ctx), static_cast<const uint8_t*>(data), size);
}

std::string HttpdMD5::HexDigest()
{
    char hex[MD5_DIGEST_STRING_LENGTH];
    MD5End(reinterpret_cast<MD5_CTX*>(_ctx), hex);
    return std::string(hex, 32);
}
