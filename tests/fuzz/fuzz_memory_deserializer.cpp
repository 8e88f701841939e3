// Feeds arbitrary bytes to the memory reader as a stream of objects, exactly as the message-queue
// reader receives them: every object read must stay inside the buffer, and whatever it yields
// must encode again to the bytes it came from.
#include "pantry/config/config_value.h"
#include "pantry/config/memory_serializer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Reader : public MemoryDeSerializer {
public:
    Reader(char* start, char* end) : MemoryDeSerializer(kFormatMessageQueue, start, end) {}
    using MemoryDeSerializer::Read;
    bool Read(Serializable*& record) override { return Read(std::string("record"), record); }
    bool IsEndOfData() override { return IsEndOfFile(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The readers report every bad object through stdio's stderr; silence that stream alone, so
    // the sanitizers' reports (written straight to descriptor 2) still show.
    if (FILE* null = std::fopen("/dev/null", "w"))
        stderr = null;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so a read past its end is an address-sanitizer report.
    std::unique_ptr<char[]> block(new char[size]);
    if (size > 0)
        std::memcpy(block.get(), data, size);
    Reader reader(block.get(), block.get() + size);
    while (!reader.IsEndOfData()) {
        char* before = reader.GetPos();
        Serializable* object = nullptr;
        const bool ok = reader.Read(object);
        if (reader.GetPos() < before || reader.GetPos() > block.get() + size)
            std::abort();
        if (!ok) {
            if (object != nullptr)
                std::abort();
            if (reader.GetPos() == before)
                break;
            continue;
        }
        std::unique_ptr<Serializable> owned(object);
        const long consumed = reader.GetPos() - before;
        if (MemorySerializerSizer::GetSize(object, nullptr) != consumed)
            std::abort();
        std::vector<char> again(static_cast<size_t>(consumed));
        MemorySerializer writer(kFormatMessageQueue, again.data(), again.data() + again.size());
        if (!writer.Write(std::string("object"), object) || std::memcmp(again.data(), before, size_t(consumed)) != 0)
            std::abort();
        if (auto* value = dynamic_cast<ConfigValue*>(object))
            (void)value->ToString();
    }
    return 0;
}
