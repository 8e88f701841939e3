// The memory encoding that every medium shares: big-endian 32-bit words at whatever byte position
// the cursor has reached (nothing is aligned), strings as their characters and one zero byte,
// booleans as the words 0xBEEF and 0xDEAD, objects as their class ID then their fields.
//
// MemorySerializer writes into a caller's buffer, MemorySerializerSizer only counts the bytes
// MemorySerializer would write, MemoryDeSerializer reads a caller's buffer. None of them
// allocates or frees the buffer. Neither a write nor a read ever passes the buffer's end: a
// write that does not fit is refused (false, nothing written); a read that does not fit fails
// (false, a zero or empty value) and leaves the cursor where it was.
#pragma once

#include "pantry/config/serializer.h"

#include <cstdint>
#include <string>

class MemorySerializer : public Serializer {
public:
    MemorySerializer(int32_t format, char* start, char* end)
        : Serializer(format), _pos(start), _file_start(start), _file_end(end)
    {}
    ~MemorySerializer() override = default;

    using Serializer::Write;
    bool Write(std::string name, char value) override;
    bool Write(std::string name, uint32_t value) override;
    bool Write(std::string name, bool value) override;
    bool Write(std::string name, const std::string& value) override;
    bool Write(std::string name, int32_t value) override;
    bool Write(std::string name, long value) override;
    bool Write(std::string name, Serializable* value) override;
    bool WriteClassID(int32_t& classID) override;
    // Adds to the byte count and moves the cursor on by the same number.
    void AddSize(int32_t n) override;

    virtual char* GetPos() const { return _pos; }
    virtual void SetPos(char* pos) { _pos = pos; }
    // The cursor at or past the end.
    virtual bool IsEndOfFile() const { return _pos >= _file_end; }
    virtual char* GetFileStart() const { return _file_start; }
    virtual void SetFileStart(char* start) { _file_start = start; }
    virtual char* GetFileEnd() const { return _file_end; }
    virtual void SetFileEnd(char* end) { _file_end = end; }
    // Bytes from the cursor to the end (negative when the cursor was set past the end).
    virtual int32_t GetRemaining() const { return int32_t(_file_end - _pos); }

protected:
    // Stores n bytes at the cursor when they fit.
    bool Put(const void* bytes, int32_t n);

    char* _pos;
    char* _file_start;
    char* _file_end;
};

class MemorySerializerSizer : public Serializer {
public:
    explicit MemorySerializerSizer(int32_t format) : Serializer(format) {}

    using Serializer::GetSize;
    using Serializer::Write;
    bool Write(std::string name, char value) override;
    bool Write(std::string name, uint32_t value) override;
    bool Write(std::string name, bool value) override;
    bool Write(std::string name, const std::string& value) override;
    bool Write(std::string name, int32_t value) override;
    bool Write(std::string name, long value) override;
    bool Write(std::string name, Serializable* value) override;
    bool WriteClassID(int32_t& classID) override;

    // The number of bytes MemorySerializer writes for the object with Write(Serializable*),
    // counted with the format word of the writer given (which may be null).
    static int32_t GetSize(Serializable* object, const Serializer* writer);
};

class MemoryDeSerializer : public DeSerializer {
public:
    MemoryDeSerializer(int32_t format, char* start, char* end)
        : DeSerializer(format), _pos(start), _file_start(start), _file_end(end)
    {}
    ~MemoryDeSerializer() override = default;

    using DeSerializer::Read;
    bool Read(std::string name, char& value) override;
    bool Read(std::string name, uint32_t& value) override;
    bool Read(std::string name, bool& value) override;
    // The bytes up to the first zero byte; fails when no zero byte lies before the end.
    bool Read(std::string name, std::string& value) override;
    bool Read(std::string name, int32_t& value) override;
    bool Read(std::string name, long& value) override;
    // Null (false) for an unknown class ID (cursor behind the class ID word) or for an object
    // whose fields run past the end or whose reading throws; both with a message.
    bool Read(std::string name, Serializable*& value) override;

    // Every read moves the cursor through these, so a derived reader sees every move.
    virtual char* GetPos() const { return _pos; }
    virtual void SetPos(char* pos) { _pos = pos; }
    virtual bool IsEndOfFile() const { return _pos >= _file_end; }
    virtual char* GetFileStart() const { return _file_start; }
    virtual void SetFileStart(char* start) { _file_start = start; }
    virtual char* GetFileEnd() const { return _file_end; }
    virtual void SetFileEnd(char* end) { _file_end = end; }
    virtual int32_t GetRemaining() const { return int32_t(_file_end - _pos); }
    virtual bool ReadClassID(int32_t& classID);
    // The class name that messages of this reader begin with.
    virtual const char* ReaderName() const { return "MemoryDeSerializer"; }

protected:
    // Copies n bytes from the cursor and moves on, when they lie before the end.
    bool Take(void* bytes, int32_t n);

    char* _pos;
    char* _file_start;
    char* _file_end;
};

// Big-endian words built byte by byte, whatever the host's byte order.
inline void PutBigEndian32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline uint32_t GetBigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
