// The abstract writer and reader through which every Serializable object turns into bytes and
// back. Each medium (memory, flash records, message queues) implements both.
//
// Every write and read takes a field name; it is neither stored nor compared: the encoding is
// positional, so a reader reads the fields in the order in which they were written.
//
// Writes and reads answer true on success. A reader answers false (and leaves a zero or empty
// value) when the field does not fit in what is left of its data; it never reads past the end.
//
// A derived class that overrides some of the overloads should add `using Serializer::Write;` (or
// `using DeSerializer::Read;`) so that the others stay visible.
#pragma once

#include <cstdint>
#include <string>

class Serializable;

// Format words: which medium a writer or reader serves. They travel in the flash record header
// and the message header, never in an object's bytes.
enum : int32_t {
    kFormatFlash = 0x200,
    kFormatMessageQueue = 0x400,
    kFormatLegacyFlash = 0x800,
};

class Serializer {
public:
    explicit Serializer(int32_t format) : _format(format) {}
    virtual ~Serializer() = default;

    int32_t GetFormat() const { return _format; }
    // Bytes written (or counted) so far.
    int32_t GetSize() const { return _size; }

    virtual bool Write(std::string name, char value) = 0;
    virtual bool Write(std::string name, uint32_t value) = 0;
    virtual bool Write(std::string name, bool value) = 0;
    virtual bool Write(std::string name, const std::string& value) = 0;
    virtual bool Write(std::string name, int32_t value) = 0;
    // A long is one 32-bit word in every encoding.
    virtual bool Write(std::string name, long value) = 0;
    // The object's class ID, then the fields of its Serialize.
    virtual bool Write(std::string name, Serializable* value) = 0;
    // A string literal is a string, not a bool.
    bool Write(std::string name, const char* value) { return Write(std::move(name), std::string(value)); }

    // The int form of the class ID with the field name "ClassID".
    virtual bool WriteClassID(int32_t& classID) { return Write(std::string("ClassID"), classID); }
    virtual void AddSize(int32_t n) { _size += n; }

protected:
    int32_t _format;
    int32_t _size = 0;
};

class DeSerializer {
public:
    explicit DeSerializer(int32_t format) : _format(format) {}
    virtual ~DeSerializer() = default;

    int32_t GetFormat() const { return _format; }

    virtual bool Read(std::string name, char& value) = 0;
    virtual bool Read(std::string name, uint32_t& value) = 0;
    // True exactly for the word 0xBEEF.
    virtual bool Read(std::string name, bool& value) = 0;
    virtual bool Read(std::string name, std::string& value) = 0;
    virtual bool Read(std::string name, int32_t& value) = 0;
    virtual bool Read(std::string name, long& value) = 0;
    // A whole object: class ID, an empty object from ClassFactory::Create, its DeSerialize.
    // Null (and false) when the class is unknown or the object's fields cannot be read.
    virtual bool Read(std::string name, Serializable*& value) = 0;
    // One whole record of the medium into an object pointer; true on success.
    virtual bool Read(Serializable*& record) = 0;
    // True when no further record can be read.
    virtual bool IsEndOfData() = 0;

protected:
    int32_t _format;
};

// Booleans travel as these int words.
inline constexpr int32_t kSerializedTrue = 0xBEEF;
inline constexpr int32_t kSerializedFalse = 0xDEAD;
