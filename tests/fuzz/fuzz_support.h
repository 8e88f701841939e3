// What several fuzz targets share: a private root prefix for the run, and the walk over records
// the configuration loader does.
#pragma once

#include "pantry/config/config_value.h"
#include "pantry/config/serializer_flash.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kx9fuzz {

// A fresh directory under /tmp as the root prefix (KX9_ROOT) of the whole run, removed when the
// run exits (a unit made in it takes about 100 MB).
inline const char* MakePrivateRoot()
{
    static char root[] = "/tmp/kx9fuzz.XXXXXX";
    if (!mkdtemp(root))
        std::abort();
    setenv("KX9_ROOT", root, 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    return root;
}

// Reads records until the end of the file or data, a failed read or `limit` records, turning
// each value into its trace text, as the loader does.
inline void ReadRecords(FlashDeSerializer& reader, int limit)
{
    for (int records = 0; records < limit && !reader.IsEndOfFile() && !reader.IsEndOfData(); ++records) {
        Serializable* object = nullptr;
        if (!reader.Read(object))
            break;
        if (auto* value = dynamic_cast<ConfigValue*>(object))
            (void)value->ToString();
        delete object;
    }
}

}  // namespace kx9fuzz
