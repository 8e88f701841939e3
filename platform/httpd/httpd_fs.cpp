/*
 * Reads and writes the page image laid out in httpd_fs.h. Mount checks every record against the
 * image's bounds and fills a table of entries sorted by path. Stored files keep pointers into the
 * image, while compressed ones point into buffers owned by _unpacked. Any failure goes through
 * Fail, which empties both, so a refused image leaves nothing to find. Find halves that table, and
 * HttpdRomImageBuilder writes the same layout: names, MIME strings, records sorted by path, then
 * each entry's data.
 */
#include "platform/httpd/httpd_fs.h"

#include "platform/httpd/lzrw1kh.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr size_t kHeaderSize = 24;
constexpr size_t kRecordSize = 21;

// Types a record may name by index instead of by text.
const char* const kBuiltinMime[] = {
    "text/html",  "text/plain", "text/css",     "text/javascript",          "image/gif",
    "image/jpeg", "image/png",  "image/x-icon", "application/octet-stream", kHttpdTemplateMime,
};

// Little-endian readers and writers for the image's integers; Put16 and Put32 write into bytes the
// vector already has.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>* v, size_t at, uint32_t x)
{
    (*v)[at] = static_cast<uint8_t>(x);
    (*v)[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>* v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        (*v)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

// A length-prefixed text at offset, inside the image.
bool GetText(const uint8_t* image, size_t size, size_t offset, std::string* out)
{
    // The length byte must fit in what follows it: with size 15 and offset 10, a length above 4 is
    // refused. Written as a subtraction after checking offset < size, so nothing can overflow.
    if (offset >= size || image[offset] > size - offset - 1)
        return false;
    out->assign(reinterpret_cast<const char*>(image + offset + 1), image[offset]);
    return true;
}

void AppendText(std::vector<uint8_t>* v, const std::string& text)
{
    v->push_back(static_cast<uint8_t>(text.size()));
    v->insert(v->end(), text.begin(), text.end());
}

}  // namespace

// Records the reason and drops everything mounted so far; returns -1 for Mount to pass on.
int HttpdRomFileSystem::Fail(std::string why)
{
    _error = std::move(why);
    _files.clear();
    _unpacked.clear();
    return -1;
}

int HttpdRomFileSystem::Mount(HttpdDataSource* source)
{
    // A new mount starts empty, so a second Mount on the same object replaces the first.
    _files.clear();
    _unpacked.clear();
    _error.clear();
    if (!source || !source->Data())
        return Fail("no data source");
    const uint8_t* img = source->Data();
    size_t size = source->Size();
    if (size < kHeaderSize || std::memcmp(img, "SEML", 4) != 0)
        return Fail("not a page image (magic)");
    size_t count = Get16(img + 4);
    // Only the low 12 bits carry the version; the upper bits are not checked.
    if ((Get16(img + 6) & 0x0FFF) != kVersion)
        return Fail("page image of another format version");
    size_t recordsAt = Get32(img + 8);
    size_t mimeBase = Get32(img + 12);
    int64_t built = 0;
    // The build time is eight little-endian bytes at offset 16, stamped on every entry as its
    // modification time.
    for (int i = 7; i >= 0; --i)
        built = (built << 8) | img[16 + i];
    // Dividing the remaining length instead of multiplying the count keeps the test from
    // overflowing. For example, 100 bytes with records at 58 leave room for 42 / 21 = 2 records.
    if (recordsAt < 16 || recordsAt > size || count > (size - recordsAt) / kRecordSize || mimeBase > size)
        return Fail("directory records outside the image");

    std::vector<HttpdFile> files;
    files.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = img + recordsAt + i * kRecordSize;
        HttpdFile f;
        f.modified = built;
        if (!GetText(img, size, Get32(r), &f.path) || f.path.empty() || f.path[0] != '/')
            return Fail("record " + std::to_string(i) + ": bad path");
        // Paths must rise strictly, which refuses duplicates too; Find's halving depends on this
        // order.
        if (!files.empty() && !(files.back().path < f.path))
            return Fail("records not sorted at " + f.path);
        size_t dataAt = Get32(r + 4);
        size_t full = Get32(r + 8);
        size_t stored = Get32(r + 12);
        uint8_t selector = r[16];
        uint16_t mimeOff = Get16(r + 17);
        uint16_t storage = Get16(r + 19);
        // Selector 255 points at a length-prefixed MIME text past mimeBase. Smaller values index
        // the ten built-in types, and anything else is refused.
        if (selector == 255) {
            if (!GetText(img, size, mimeBase + mimeOff, &f.mime))
                return Fail(f.path + ": bad MIME type");
        } else if (selector < std::size(kBuiltinMime)) {
            f.mime = kBuiltinMime[selector];
        } else {
            return Fail(f.path + ": unknown MIME selector");
        }
        // Same overflow-free form as the record test: the stored bytes must end inside the image.
        if (dataAt > size || stored > size - dataAt)
            return Fail(f.path + ": data outside the image");
        const uint8_t* data = img + dataAt;
        switch (storage) {
            case kStored:
                if (full != stored)
                    return Fail(f.path + ": stored size differs");
                // Points straight into the image, so the data source's memory must stay alive as
                // long as this mount.
                f.data = data;
                f.size = full;
                break;
            case kLzrw1kh: {
                auto out = std::make_unique<std::vector<uint8_t>>();
                // Unpacked sizes above 64 MiB are refused before any memory is taken.
                if (full > 64u * 1024 * 1024 || !lzrw1kh::UnpackFile(data, stored, full, out.get()))
                    return Fail(f.path + ": damaged compressed data");
                f.data = out->data();
                f.size = full;
                f.compressed = true;
                // The buffer is held through a unique_ptr, so f.data stays valid when _unpacked
                // grows and moves its elements.
                _unpacked.push_back(std::move(out));
                break;
            }
            case kDirectory: {
                f.directory = true;
                // A directory's data is a run of length-prefixed names filling exactly stored
                // bytes, and their count must equal the size field.
                size_t pos = 0;
                while (pos < stored) {
                    std::string name;
                    if (!GetText(data, stored, pos, &name))
                        return Fail(f.path + ": damaged list of entries");
                    pos += 1 + name.size();
                    f.children.push_back(std::move(name));
                }
                if (f.children.size() != full)
                    return Fail(f.path + ": wrong number of entries");
                break;
            }
            case kLzari: return Fail(f.path + ": LZARI storage is not supported");
            default: return Fail(f.path + ": unknown storage form");
        }
        files.push_back(std::move(f));
    }
    _files = std::move(files);
    return 0;
}

// Binary search over the sorted table; with an empty table the loop never runs and null comes
// back.
const HttpdFile* HttpdRomFileSystem::Find(std::string_view path) const
{
    size_t lo = 0;
    size_t hi = _files.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = std::string_view(_files[mid].path).compare(path);
        if (c == 0)
            return &_files[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

void HttpdRomImageBuilder::AddFile(const std::string& path, const std::string& mime, const std::vector<uint8_t>& data,
                                   bool compress)
{
    // Adding a path again replaces the earlier entry.
    _files[path] = Entry{mime, data, compress};
}

std::vector<uint8_t> HttpdRomImageBuilder::Build(int64_t buildTime) const
{
    // Every directory on the way to a file, with the names of its entries.
    std::map<std::string, std::set<std::string>> dirs;
    // The root exists even for a builder with no files.
    dirs["/"];
    for (const auto& [path, entry] : _files) {
        // For "/css/main.css" this enters "main.css" under "/css", then "css" under "/". A file
        // directly under the root, "/a", has its slash at 0 and parent "/".
        size_t slash = path.rfind('/');
        std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        dirs[parent].insert(path.substr(slash + 1));
        while (parent != "/") {
            size_t s = parent.rfind('/');
            std::string up = s == 0 ? "/" : parent.substr(0, s);
            dirs[up].insert(parent.substr(s + 1));
            parent = up;
        }
    }
    std::vector<std::string> paths;
    for (const auto& d : dirs)
        paths.push_back(d.first);
    for (const auto& f : _files)
        paths.push_back(f.first);
    // Sorting by std::string's operator< gives the order Mount demands and Find searches.
    std::sort(paths.begin(), paths.end());

    std::vector<uint8_t> img(kHeaderSize, 0);
    std::memcpy(img.data(), "SEML", 4);
    Put16(&img, 4, static_cast<uint32_t>(paths.size()));
    Put16(&img, 6, HttpdRomFileSystem::kVersion);
    for (int i = 0; i < 8; ++i)
        img[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(buildTime) >> (8 * i));

    // Names follow the 24-byte header; nameAt keeps each one's offset for its record.
    std::map<std::string, uint32_t> nameAt;
    for (const std::string& p : paths) {
        nameAt[p] = static_cast<uint32_t>(img.size());
        AppendText(&img, p);
    }
    size_t mimeBase = img.size();
    Put32(&img, 12, static_cast<uint32_t>(mimeBase));
    std::map<std::string, uint32_t> mimeAt;
    // The empty MIME text sits at offset 0 of the MIME area, and directories, whose mime stays
    // empty, point there. Every other type is written once.
    mimeAt[""] = 0;
    AppendText(&img, "");
    for (const auto& f : _files)
        if (!mimeAt.count(f.second.mime)) {
            mimeAt[f.second.mime] = static_cast<uint32_t>(img.size() - mimeBase);
            AppendText(&img, f.second.mime);
        }
    size_t recordsAt = img.size();
    Put32(&img, 8, static_cast<uint32_t>(recordsAt));
    // The record area is reserved now and filled in below while each entry's data is appended
    // after it.
    img.resize(recordsAt + paths.size() * kRecordSize);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = paths[i];
        size_t r = recordsAt + i * kRecordSize;
        std::vector<uint8_t> data;
        uint32_t full;
        uint16_t storage;
        std::string mime;
        auto dir = dirs.find(p);
        if (dir != dirs.end()) {
            for (const std::string& child : dir->second)
                AppendText(&data, child);
            // A directory's size field holds its number of children; its stored size is the length
            // of their name list.
            full = static_cast<uint32_t>(dir->second.size());
            storage = HttpdRomFileSystem::kDirectory;
        } else {
            const Entry& e = _files.at(p);
            full = static_cast<uint32_t>(e.data.size());
            mime = e.mime;
            if (e.compress) {
                data = lzrw1kh::PackFile(e.data.data(), e.data.size());
                storage = HttpdRomFileSystem::kLzrw1kh;
            } else {
                data = e.data;
                storage = HttpdRomFileSystem::kStored;
            }
        }
        Put32(&img, r, nameAt[p]);
        // The data offset is the image's end before this entry's bytes are appended.
        Put32(&img, r + 4, static_cast<uint32_t>(img.size()));
        Put32(&img, r + 8, full);
        Put32(&img, r + 12, static_cast<uint32_t>(data.size()));
        // The builder always writes the MIME type as text, never as an index into the built-in
        // list.
        img[r + 16] = 255;
        Put16(&img, r + 17, mimeAt[mime]);
        Put16(&img, r + 19, storage);
        img.insert(img.end(), data.begin(), data.end());
    }
    return img;
}
