// The kit's read-only file system over a page image held in memory ("SEML", format version 2;
// integers little-endian):
//   header   0 magic "SEML" | 4 u16 record count | 6 u16 format (low 12 bits: version 2)
//            8 u32 offset of the records (>= 16) | 12 u32 base of the MIME strings
//            16 u64 build time (seconds since 1970) | 24 names, each a length byte and the text
//   records  21 bytes each, sorted by full path: u32 path offset, u32 data offset,
//            u32 size (directory: number of children), u32 stored size (directory: length of
//            its list of child names), u8 255 then u16 MIME offset from the base (below 255: an
//            index into the kit's own list of types), u16 storage (0 as is, 1 LZRW1-KH blocks,
//            2 LZARI, 0xFFF0 directory)
// Mount checks the whole image and unpacks every compressed file once; a damaged image is
// refused. Files are found by halving the sorted records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HttpdDataSource {
public:
    virtual ~HttpdDataSource() = default;
    virtual const uint8_t* Data() const = 0;
    virtual size_t Size() const = 0;
};

// A data source over memory that outlives it (the image built into the program).
class HttpdMemoryDataSource : public HttpdDataSource {
public:
    HttpdMemoryDataSource(const void* data, size_t size) : _data(static_cast<const uint8_t*>(data)), _size(size) {}
    const uint8_t* Data() const override { return _data; }
    size_t Size() const override { return _size; }

private:
    const uint8_t* _data;
    size_t _size;
};

// One entry of a mounted file system.
struct HttpdFile {
    std::string path;               // full path ("/css/main.css")
    std::string mime;               // MIME type
    const uint8_t* data = nullptr;  // the file's bytes (unpacked)
    size_t size = 0;
    bool directory = false;
    bool compressed = false;            // stored in compressed form in the image
    std::vector<std::string> children;  // directory: names of its entries
    int64_t modified = 0;               // the image's build time
};

class HttpdFileSystem {
public:
    virtual ~HttpdFileSystem() = default;
    // Mounts the data source: 0 on success, otherwise non-zero (see LastError()).
    virtual int Mount(HttpdDataSource* source) = 0;
    // The entry of that full path, or null.
    virtual const HttpdFile* Find(std::string_view path) const = 0;
    const std::string& LastError() const { return _error; }

protected:
    std::string _error;
};

// MIME type the kit never serves as a file: compiled page templates.
constexpr const char* kHttpdTemplateMime = "x-server-internal/template";

class HttpdRomFileSystem : public HttpdFileSystem {
public:
    // Storage forms of an entry.
    enum : uint16_t { kStored = 0, kLzrw1kh = 1, kLzari = 2, kDirectory = 0xFFF0 };
    static constexpr uint16_t kVersion = 2;

    int Mount(HttpdDataSource* source) override;
    const HttpdFile* Find(std::string_view path) const override;
    size_t Count() const { return _files.size(); }

private:
    int Fail(std::string why);
    std::vector<HttpdFile> _files;  // sorted by path
    std::vector<std::unique_ptr<std::vector<uint8_t>>> _unpacked;
};

// Builds page images (the image tool and the tests). Directories are made from the paths.
class HttpdRomImageBuilder {
public:
    void AddFile(const std::string& path, const std::string& mime, const std::vector<uint8_t>& data, bool compress);
    std::vector<uint8_t> Build(int64_t buildTime) const;

private:
    struct Entry {
        std::string mime;
        std::vector<uint8_t> data;
        bool compress;
    };
    std::map<std::string, Entry> _files;
};
