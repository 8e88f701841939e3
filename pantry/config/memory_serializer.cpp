/*
 * Implements the shared memory encoding in three ways: MemorySerializer stores each value at a
 * moving cursor, MemorySerializerSizer runs the same Write calls but only adds up their byte
 * counts, and MemoryDeSerializer takes values back from a cursor. Objects go through their own
 * Serialize or DeSerialize, which call back into these overloads, so a nested object is its class
 * ID word followed by its fields inline. The name argument is ignored throughout. Each sizer
 * overload must add exactly the bytes its writer overload stores, or GetSize and the written
 * length will differ.
 */
#include "pantry/config/memory_serializer.h"

#include "pantry/config/config_value.h"

#include <cstdio>
#include <cstring>

// ---- MemorySerializer ------------------------------------------------------------------------

bool MemorySerializer::Put(const void* bytes, int32_t n)
{
    char* pos = GetPos();
    char* end = GetFileEnd();
    // pos > end is tested before the subtraction, so end - pos is never negative here; on refusal
    // nothing is stored and the cursor stays put.
    if (pos == nullptr || end == nullptr || pos > end || end - pos < n) {
        std::fprintf(stderr, "MemorySerializer::Write() - %d bytes do not fit in the buffer\n", int(n));
        return false;
    }
    std::memcpy(pos, bytes, size_t(n));
    // AddSize both adds to the byte count and advances the cursor, so it runs only after the copy.
    AddSize(n);
    return true;
}

bool MemorySerializer::Write(std::string, char value) { return Put(&value, 1); }

bool MemorySerializer::Write(std::string, uint32_t value)
{
    unsigned char word[4];
    PutBigEndian32(word, value);
    return Put(word, 4);
}

bool MemorySerializer::Write(std::string name, bool value)
{
    // A boolean takes a full 4-byte word through the int32_t overload.
    return Write(std::move(name), value ? kSerializedTrue : kSerializedFalse);
}

bool MemorySerializer::Write(std::string, const std::string& value)
{
    // The characters up to the first zero byte (a value never holds one), then the terminator.
    const size_t length = std::strlen(value.c_str());
    // Keeps length + 1, which includes the terminator, within int32_t.
    if (length > size_t(INT32_MAX - 1))
        return false;
    return Put(value.c_str(), int32_t(length + 1));
}

bool MemorySerializer::Write(std::string, int32_t value)
{
    unsigned char word[4];
    PutBigEndian32(word, uint32_t(value));
    return Put(word, 4);
}

// Narrowed to int32_t, so a long always takes 4 bytes.
bool MemorySerializer::Write(std::string name, long value) { return Write(std::move(name), int32_t(value)); }

bool MemorySerializer::Write(std::string, Serializable* value)
{
    if (value == nullptr)
        return false;
    int32_t classID = value->GetClassID();
    // The class ID word is written first; Serialize then writes the fields through this same
    // writer and cursor.
    return WriteClassID(classID) && value->Serialize(this);
}

bool MemorySerializer::WriteClassID(int32_t& classID) { return Write(std::string("ClassID"), classID); }

void MemorySerializer::AddSize(int32_t n)
{
    Serializer::AddSize(n);
    SetPos(GetPos() + n);
}

// ---- MemorySerializerSizer -------------------------------------------------------------------

bool MemorySerializerSizer::Write(std::string, char)
{
    AddSize(1);
    return true;
}
bool MemorySerializerSizer::Write(std::string, uint32_t)
{
    AddSize(4);
    return true;
}
bool MemorySerializerSizer::Write(std::string name, bool value)
{
    return Write(std::move(name), value ? kSerializedTrue : kSerializedFalse);
}
bool MemorySerializerSizer::Write(std::string, const std::string& value)
{
    // Counts up to the first zero byte plus one, matching what the writer stores.
    AddSize(int32_t(std::strlen(value.c_str()) + 1));
    return true;
}
bool MemorySerializerSizer::Write(std::string, int32_t)
{
    AddSize(4);
    return true;
}
bool MemorySerializerSizer::Write(std::string name, long value) { return Write(std::move(name), int32_t(value)); }

bool MemorySerializerSizer::Write(std::string, Serializable* value)
{
    if (value == nullptr)
        return false;
    int32_t classID = value->GetClassID();
    return WriteClassID(classID) && value->Serialize(this);
}

bool MemorySerializerSizer::WriteClassID(int32_t& classID) { return Write(std::string("ClassID"), classID); }

int32_t MemorySerializerSizer::GetSize(Serializable* object, const Serializer* writer)
{
    // The writer's format is copied so that an object whose fields depend on the format counts the
    // same bytes; with no writer the format is 0.
    MemorySerializerSizer sizer(writer != nullptr ? writer->GetFormat() : 0);
    // Goes through Write(Serializable*), so the total includes the 4-byte class ID.
    sizer.Write(std::string("Serializable"), object);
    return sizer.GetSize();
}

// ---- MemoryDeSerializer ----------------------------------------------------------------------

bool MemoryDeSerializer::Take(void* bytes, int32_t n)
{
    char* pos = GetPos();
    char* end = GetFileEnd();
    // On failure the cursor and the destination bytes are both left untouched.
    if (pos == nullptr || end == nullptr || pos > end || end - pos < n)
        return false;
    std::memcpy(bytes, pos, size_t(n));
    SetPos(pos + n);
    return true;
}

bool MemoryDeSerializer::Read(std::string, char& value)
{
    // Zeroed first so that a failed read yields 0.
    value = 0;
    if (Take(&value, 1))
        return true;
    std::fprintf(stderr, "MemoryDeSerializer::Read() - char runs past the end of the buffer\n");
    return false;
}

bool MemoryDeSerializer::Read(std::string, uint32_t& value)
{
    unsigned char word[4];
    value = 0;
    if (!Take(word, 4)) {
        std::fprintf(stderr, "MemoryDeSerializer::Read() - word runs past the end of the buffer\n");
        return false;
    }
    value = GetBigEndian32(word);
    return true;
}

bool MemoryDeSerializer::Read(std::string name, bool& value)
{
    int32_t word = 0;
    const bool ok = Read(std::move(name), word);
    // Only the word kSerializedTrue reads as true; any other word, or a failed read, gives false.
    value = ok && word == kSerializedTrue;
    return ok;
}

bool MemoryDeSerializer::Read(std::string, std::string& value)
{
    value.clear();
    char* pos = GetPos();
    char* end = GetFileEnd();
    if (pos == nullptr || end == nullptr || pos >= end) {
        std::fprintf(stderr, "MemoryDeSerializer::Read() - string starts at the end of the buffer\n");
        return false;
    }
    // Searches only up to the end, so an unterminated string fails rather than reading past it.
    const void* zero = std::memchr(pos, 0, size_t(end - pos));
    if (zero == nullptr) {
        std::fprintf(stderr, "MemoryDeSerializer::Read() - string has no terminator before the end of the buffer\n");
        return false;
    }
    const char* stop = static_cast<const char*>(zero);
    value.assign(pos, size_t(stop - pos));
    // The cursor moves past the terminator: for 'a', 'b', 0 the value is "ab" and the cursor
    // advances 3 bytes.
    SetPos(pos + (stop - pos) + 1);
    return true;
}

bool MemoryDeSerializer::Read(std::string name, int32_t& value)
{
    uint32_t word = 0;
    const bool ok = Read(std::move(name), word);
    value = int32_t(word);
    return ok;
}

bool MemoryDeSerializer::Read(std::string name, long& value)
{
    int32_t word = 0;
    const bool ok = Read(std::move(name), word);
    value = word;
    return ok;
}

bool MemoryDeSerializer::ReadClassID(int32_t& classID) { return Read(std::string("ClassID"), classID); }

bool MemoryDeSerializer::Read(std::string, Serializable*& value)
{
    value = nullptr;
    int32_t classID = 0;
    if (!ReadClassID(classID))
        return false;
    Serializable* object = ClassFactory::Create(classID);
    if (object == nullptr) {
        std::fprintf(stderr, "pValue == NULL after ClassFactory::Create() for classID = %d\n", int(classID));
        return false;
    }
    bool ok = false;
    // Any exception from DeSerialize counts as a failure, so the object is still deleted below.
    try {
        ok = object->DeSerialize(this);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "%s::Read() - object of classID = %d could not be read\n", ReaderName(), int(classID));
        // The cursor stays wherever DeSerialize stopped; only the object is discarded.
        delete object;
        return false;
    }
    // The caller now owns the object.
    value = object;
    return true;
}
