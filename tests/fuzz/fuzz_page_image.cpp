// Arbitrary bytes as a page image: Mount either refuses it or every entry it finds lies inside
// its buffers; the same bytes as a compressed block and as a compiled template.
#include "platform/httpd/httpd_fs.h"
#include "platform/httpd/httpd_template.h"
#include "platform/httpd/lzrw1kh.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class Echo : public HttpdSymbolTable {
public:
    int Evaluate(const char* name, HttpdRequest& r) override
    {
        r.Write(name);
        return kHttpdSymbolOk;
    }
    int Condition(const char* name, HttpdRequest&, bool* value) override
    {
        *value = name[0] & 1;
        return kHttpdSymbolOk;
    }
};

void Walk(const HttpdFileSystem& fs, const std::string& path, int depth)
{
    const HttpdFile* f = fs.Find(path);
    if (!f || depth > 8)
        return;
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < f->size; ++i)
        sum = sum + f->data[i];
    for (const std::string& child : f->children)
        Walk(fs, (path == "/" ? "" : path) + "/" + child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HttpdMemoryDataSource source(data, size);
    HttpdRomFileSystem fs;
    if (fs.Mount(&source) == 0)
        Walk(fs, "/", 0);

    if (size >= 2) {
        std::vector<uint8_t> out(data[0] | (data[1] << 8));
        lzrw1kh::DecompressBlock(data + 2, size - 2, out.data(), out.size());
    }

    Echo echo;
    HttpdRequest request("GET", "/page.thtm");
    HttpdRunTemplate(data, size, &echo, request);
    return 0;
}
