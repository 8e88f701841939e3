// Flash persistence of the configuration: sector header, entry log, loading with its fallbacks,
// ping-pong and erase.
#include "child/kx9/config/cfgmgr_kx9_flashv2.h"

#include "child/kx9/config/config_data.h"  // PrintTrace
#include "child/kx9/config/legacy_flash.h"
#include "pantry/config/s29gl_lock.h"
#include "params/config_index.h"
#include "platform/clock.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

// Prefixes the trace text with the file's base name and line number, as FlashV2TraceLocation
// builds them.
#define FLASHV2_TRACE(text) PrintTrace(FlashV2TraceLocation(__FILE__, __LINE__).c_str(), text)

namespace {

// One odometer per process, shared by every CConfigFlashV2 through the static GetOdometer and
// SetOdometer. LoadAtStart sets it from the loaded file's header, and WriteFileHeader raises it.
uint32_t g_odometer = 0;

std::string FlashV2TraceLocation(const char* file, int line)
{
    std::string name(file);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return name + ":" + std::to_string(line);
}

// Only these two files are ever appended to, erased or given a header. The first-layout and legacy
// files are only read.
bool IsPingPongFile(int fileID) { return fileID == KX9Flash::kFilePingPongA || fileID == KX9Flash::kFilePingPongB; }

}  // namespace

CConfigFlashV2::CConfigFlashV2(CConfig_KX9V2* active) : _active(active) {}

CConfigFlashV2::~CConfigFlashV2() { CloseWriter(); }

uint32_t CConfigFlashV2::GetOdometer() { return g_odometer; }

void CConfigFlashV2::SetOdometer(uint32_t odometer) { g_odometer = odometer; }

// A null value is never flashable, and neither is a value whose persistence class is not one of
// the two stored classes. Such values are neither written nor loaded.
bool CConfigFlashV2::IsFlashable(const ConfigValue* value)
{
    if (value == nullptr)
        return false;
    const int persistence = GetParamPersistenceClass(value->GetParamID());
    return persistence == kPersistStored || persistence == kPersistStoredQuiet;
}

bool CConfigFlashV2::ConvertFlashValue(ConfigValue*) { return true; }

// Accepts the IDs from the first-layout file through ping-pong B. Any other ID is printed and
// yields null, which every caller treats as failure.
char* CConfigFlashV2::GetFileAddress(int fileID)
{
    if (fileID < KX9Flash::kFileFirstLayout || fileID > KX9Flash::kFilePingPongB) {
        std::printf("GetFileAddress called with illegal fileID\n");
        return nullptr;
    }
    return _flash.GetConfigFlashDataAddress(fileID);
}

// ---- writer ------------------------------------------------------------------------------------

bool CConfigFlashV2::OpenWriter(int fileID, char* pos)
{
    // Closing first keeps at most one writer alive, and leaves none when a check below fails.
    CloseWriter();
    if (!IsPingPongFile(fileID))
        return false;
    char* data = GetFileAddress(fileID);
    if (data == nullptr)
        return false;
    char* end = data + kReadableBytes;
    // A null position, or one outside the data area, restarts at the data start. The end stays at
    // kReadableBytes, so the writer never passes the point where the loader stops reading.
    if (pos == nullptr || pos < data || pos > end)
        pos = data;
    _writer = new FlashSerializer(kFormatFlash, data, end);
    _writer->SetPos(pos);
    _writerFileID = fileID;
    return true;
}

void CConfigFlashV2::CloseWriter()
{
    delete _writer;
    _writer = nullptr;
    _writerFileID = -1;
}

// ---- start-up ----------------------------------------------------------------------------------

bool CConfigFlashV2::LoadAtStart(int* fileUsed)
{
    // The lock is held across detection, load and writer setup, so no other process touches the
    // flash in between.
    S29GLLock lock("configuration load");
    const int detected = _flash.DetectCurrentFileID();
    std::printf("detectedFlashFileID = %d\n", detected);

    int used = KX9Flash::kFileFirstLayout;
    char* end = nullptr;
    // `used` keeps the first-layout ID only until ReadCurrentFromFlash runs; that function sets
    // both `used` and `end` on every path.
    const bool loaded = ReadCurrentFromFlash(&used, &end);
    if (!loaded)
        std::printf("CCfgMgr_KX9_FlashV2::Init - call to ReadFromFlash failed\n");

    uint32_t odometer = 0;
    // A headerless or legacy file gives odometer 0. SettleAfterLoad takes that as the signal to
    // move the configuration into a fresh ping-pong file.
    if (!IsPingPongFile(used) || !_flash.HasValidHeader(used, &odometer))
        odometer = 0;
    SetOdometer(odometer);
    KX9Flash::SetCurrentFileID(used);
    // The writer resumes where the loader found the valid data ending, so new entries follow the
    // last entry that read back.
    if (IsPingPongFile(used))
        OpenWriter(used, end);
    else
        CloseWriter();  // headerless or legacy data is never appended to
    if (fileUsed)
        *fileUsed = used;
    return loaded;
}

bool CConfigFlashV2::SettleAfterLoad()
{
    // Nothing is needed when a header gave a non-zero odometer. It is also skipped for any
    // configuration other than 0, since only configuration 0 may ping-pong.
    if (GetOdometer() != 0 || _active == nullptr || _active->GetConfigID() != 0)
        return true;
    // A ping-pong file with a zero odometer and a headerless or legacy file both lead to a
    // ping-pong; only the message differs.
    if (IsPingPongFile(KX9Flash::GetCurrentFileID())) {
        std::printf("Flash Odometer has been tampered!\n");
        if (!PingPong()) {
            std::printf("Failed to PingPong away from bad odometer!\n");
            return false;
        }
        return true;
    }
    if (!PingPong()) {
        std::printf("Failed to PingPong away from Legacy Config!\n");
        return false;
    }
    return true;
}

bool CConfigFlashV2::SaveWithFallback()
{
    // A full file or a failed append makes this return false, which leads to a ping-pong.
    if (WriteToConfigFlash())
        return true;
    if (PingPong())
        return true;
    std::fprintf(stderr, "WriteToConfigFlash failed. (PingPong failed.)\n");
    // A failed ping-pong makes the old file current again when it held a complete copy, so this
    // retry targets the same new sector. Otherwise the failed file stays current, and the retry
    // switches back toward the other one.
    if (PingPong())
        return true;
    std::printf("Reverse PingPong failed also.\n");
    return false;
}

// ---- loading -----------------------------------------------------------------------------------

bool CConfigFlashV2::ReadCurrentFromFlash(int* fileID, char** endPos)
{
    S29GLLock lock("configuration load");
    const int detected = _flash.DetectCurrentFileID();

    // The detected file first; then a ping-pong file with a valid header that was not tried yet,
    // so an unreadable newest copy never hides an older good one.
    int candidates[3];
    int n = 0;
    // `candidates` holds at most three IDs: the detected file, plus the other ping-pong file when
    // the detected one is a ping-pong file, or plus both ping-pong files when it is not.
    candidates[n++] = detected;
    if (IsPingPongFile(detected)) {
        const int other = detected == KX9Flash::kFilePingPongA ? KX9Flash::kFilePingPongB : KX9Flash::kFilePingPongA;
        if (_flash.HasValidHeader(other))
            candidates[n++] = other;
    } else {
        for (int f : {int(KX9Flash::kFilePingPongA), int(KX9Flash::kFilePingPongB)})
            if (_flash.HasValidHeader(f))
                candidates[n++] = f;
    }
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        // A candidate fails only before any entry is applied, so the next candidate loads into the
        // configuration as it was.
        if (ReadFileFromFlash(_active, candidates[i], &end)) {
            if (i > 0)
                std::printf("Configuration file %d could not be read; loaded the older file %d\n", candidates[0],
                            candidates[i]);
            *fileID = candidates[i];
            *endPos = end;
            return true;
        }
    }

    // Reached only when no candidate loaded. The legacy result becomes the return value, and file
    // ID 0 tells the caller that factory values are needed.
    const bool legacy = ReadFromLegacyFlash(_active);
    if (legacy) {
        *fileID = KX9Flash::kFileLegacy;
    } else {
        std::printf("Read from legacy flash failed\n");
        *fileID = KX9Flash::kFileFirstLayout;
    }
    *endPos = GetFileAddress(KX9Flash::kFilePingPongA);
    return legacy;
}

bool CConfigFlashV2::ReadFileFromFlash(CConfig_KX9V2* config, int fileID, char** endPos)
{
    char* data = GetFileAddress(fileID);
    if (data == nullptr)
        return false;
    // Taken after the address check. A lock that is not held fails the load before any byte is
    // read.
    S29GLLock lock("configuration load");
    if (!lock.Held())
        return false;
    FlashDeSerializer reader(kFormatFlash, data, data + kReadableBytes);
    const uint64_t start = plat::MonotonicMs();
    const bool ok = ReadFromFlash(config, &reader);
    std::printf("ReadFromFlash: total running time %ld ms\n", long(plat::MonotonicMs() - start));
    // The reader's position is reported even on failure. After a successful load it is the end of
    // the data, or the start of the first entry that could not be read.
    if (endPos)
        *endPos = reader.GetPos();
    return ok;
}

bool CConfigFlashV2::ReadFromFlash(CConfig_KX9V2* config, FlashDeSerializer* reader)
{
    std::printf("CCfgMgr_KX9_FlashV2::ReadFromFlash called\n");
    if (config == nullptr) {
        std::printf("ReadFromFlash supplied with NULL config\n");
        return false;
    }
    if (reader == nullptr)
        return false;
    std::printf("CCfgMgr_KX9_FlashV2::ReadFromFlash about to call IsEndOfFile\n");
    // An empty or exhausted area counts as no configuration, so ReadCurrentFromFlash moves on to
    // its next candidate.
    if (reader->IsEndOfFile()) {
        std::printf("Deserializer is at end of sector\n");
        return false;
    }
    std::printf("CCfgMgr_KX9_FlashV2::ReadFromFlash OK... not end of file\n");
    if (reader->IsEndOfData())
        return false;

    ConfigData* data = config->GetConfigData();
    int count = 0;
    // Entries are applied in log order, so a later entry of a parameter overrides an earlier one.
    while (!reader->IsEndOfFile() && !reader->IsEndOfData()) {
        char* const entryStart = reader->GetPos();
        Serializable* object = nullptr;
        if (!reader->Read(object)) {
            std::printf("Read returned false\n");
            // The valid data ends where this entry starts; the next append goes there.
            reader->SetPos(entryStart);
            if (count == 0) {
                std::printf("No config elements were found in flash\n");
                return false;
            }
            std::printf("ReadFromFlash reached the end of valid data or the end of the sector\n");
            break;
        }
        // Every successful read is counted, null and non-configuration objects included, so count
        // 0 above means the very first read failed.
        const int number = count++;
        if (object == nullptr) {
            std::printf("IGNORED: pFlashValue == NULL\n");
            continue;
        }
        auto* value = dynamic_cast<ConfigValue*>(object);
        if (value == nullptr) {
            std::printf("IGNORED: pFlashValue (classID = %d) was not a ConfigValue* \n", int(object->GetClassID()));
            delete object;
            continue;
        }
        const bool flashable = IsFlashable(value);
        const std::string text = value->ToString();
        std::printf("READ[%d]: %s %s\n", number, text.c_str(), flashable ? "" : " - ignored (not flashable)");
        // Entries of other configuration IDs stay in the file; CollectStoredEntries carries them
        // across a ping-pong.
        if (value->GetConfigID() != config->GetConfigID()) {
            std::printf("IGNORED: %s (ignoring configID %d)\n", text.c_str(), int(value->GetConfigID()));
        } else if (flashable && ConvertFlashValue(value)) {
            const int index = ParamIDToConfigIndex(value->GetParamID());
            // An index of 0 gets no value copied.
            if (index != 0) {
                ConfigValue* target = data ? data->GetConfigValue(index) : nullptr;
                if (target == nullptr) {
                    std::printf("IGNORED: %s (no ConfigValue at configIndex %d)\n", text.c_str(), index);
                } else if (target->GetClassID() != value->GetClassID()) {
                    std::printf("IGNORED: %s (classID %d differs from classID %d at configIndex %d)\n", text.c_str(),
                                int(value->GetClassID()), int(target->GetClassID()), index);
                } else {
                    target->CopyFrom(value);
                    // Cleared so the next Write does not append a value that is already in flash.
                    target->SetModified(false);
                }
            }
        }
        // Each read object is owned here and is deleted once its value has been copied or
        // rejected.
        delete object;
    }
    std::printf("Read %d entries from flash\n", count);
    return true;
}

bool CConfigFlashV2::ReadConfig(CConfig_KX9V2* config)
{
    const int current = KX9Flash::GetCurrentFileID();
    // For a headerless or legacy current file, stored configurations are read from the other file
    // ID that KX9Flash reports.
    const int file = IsPingPongFile(current) ? current : KX9Flash::GetOtherFileID();
    char* end = nullptr;
    return ReadFileFromFlash(config, file, &end);
}

// ---- appending ---------------------------------------------------------------------------------

bool CConfigFlashV2::WriteToConfigFlash()
{
    if (!IsPingPongFile(KX9Flash::GetCurrentFileID())) {
        std::printf("Error. Trying to write to invalid Flash File ID\n");
        return false;
    }
    return WriteToFlash(_active, KX9Flash::GetCurrentFileID());
}

bool CConfigFlashV2::WriteToFlash(CConfig_KX9V2* config, int)
{
    // Appending needs a writer opened for the current file. LoadAtStart and PingPong open one; a
    // failed ping-pong or a non-ping-pong current file leaves none.
    if (_writer == nullptr || _writerFileID != KX9Flash::GetCurrentFileID()) {
        std::printf("CCfgMgr_KX9_FlashV2::WriteToFlash() - no configuration file is open for appending\n");
        return false;
    }
    // This lock guards the whole pass, and WriteEntry takes its own lock for each entry as well.
    S29GLLock lock("configuration save");
    if (!lock.Held())
        return false;
    return Write(config, _writer);
}

bool CConfigFlashV2::WriteConfig(CConfig_KX9V2* config)
{
    if (!WriteToFlash(config, KX9Flash::GetOtherFileID())) {
        std::printf("GetConfig() error - WriteToFlash returned false\n");
        return false;
    }
    return true;
}

bool CConfigFlashV2::Write(CConfig_KX9V2* config, FlashSerializer* writer)
{
    if (config == nullptr || writer == nullptr)
        return false;
    ConfigData* data = config->GetConfigData();
    if (data == nullptr)
        return false;
    // Only modified, stored values at valid indices are appended, so an unchanged configuration
    // appends nothing and returns true.
    for (int index = 0; index <= lastParamIndex; ++index) {
        ConfigValue* value = ConfigData::IsValid(index) ? data->GetConfigValue(index) : nullptr;
        if (value == nullptr || !value->IsModified() || !IsFlashable(value))
            continue;
        // The whole entry, Length, Format and CRC words included, must fit: the file is full.
        if (writer->RecordSize(value) > writer->GetRemaining())
            return false;
        if (!WriteEntry(value, writer)) {
            std::printf("CCfgMgr_KX9_FlashV2::Write() failed.\n");
            // Nothing appended after a broken entry would ever be read back: the file is closed
            // for appending, and the next save ping-pongs.
            writer->SetPos(writer->GetFileEnd());
            return false;
        }
        // The flag is cleared only after its entry is fully written, so after a failed pass the
        // values not yet written stay marked.
        value->SetModified(false);
    }
    return true;
}

bool CConfigFlashV2::WriteHeader(FlashSerializer* writer, int32_t length, int32_t format)
{
    // Length goes first, then Format; Format is skipped when Length fails.
    return writer->Write(std::string("Length"), long(length)) && writer->Write(std::string("Format"), long(format));
}

bool CConfigFlashV2::WriteCRC(FlashSerializer* writer, int32_t crc) { return writer->Write(std::string("CRC"), crc); }

bool CConfigFlashV2::WriteEntry(Serializable* value, FlashSerializer* writer)
{
    if (value == nullptr) {
        FLASHV2_TRACE("Write:: value == NULL");
        return false;
    }
    if (writer == nullptr) {
        FLASHV2_TRACE("Write:: serializer == NULL");
        return false;
    }
    if (auto* configValue = dynamic_cast<ConfigValue*>(value))
        std::printf("WRITE: %s\n", configValue->ToString().c_str());
    else
        std::printf("WRITE: writing non-config element classID = %d\n", int(value->GetClassID()));

    S29GLLock lock("configuration entry");
    if (!lock.Held())
        return false;
    char* const start = writer->GetPos();
    // Adds 8 bytes for the Length and Format words and 4 for the CRC word: a value serialized to
    // 20 bytes gives a length of 32.
    const int32_t length = 8 + FlashSerializerSizer::GetSize(value, writer) + 4;
    // Each step runs only when the one before it programmed; the checks below then see the gap.
    const bool headerWritten = WriteHeader(writer, length, writer->GetFormat());
    const int32_t before = writer->GetSize();
    if (headerWritten)
        writer->Write(std::string("Serializable"), value);
    // `counted` is only what the object added, taken from the writer's size counter.
    const int32_t counted = writer->GetSize() - before;

    // The CRC is not written yet, so its 4 bytes are added. With length 32 and the value written,
    // the position is 28 bytes past `start`, and posOffset is 32.
    const int32_t posOffset = int32_t(writer->GetPos() + 4 - start);
    bool valid = true;
    // A mismatch returns false before any CRC is written, so the entry stays without one and the
    // loader stops before it.
    if (length != posOffset) {
        std::printf("Flash header length (%d) doesn't match _pos offset (%d)\n", int(length), int(posOffset));
        valid = false;
    } else if (length != counted + kFlashRecordOverhead) {
        std::printf("Flash header length (%d) doesn't match reported size (%d)\n", int(length),
                    int(counted + kFlashRecordOverhead));
        valid = false;
    }
    if (!valid) {
        std::printf("Write: invalid entry length after serialization\n");
        return false;
    }

    // The CRC of the bytes as programmed, read back from the flash.
    _crc.Reset();
    unsigned char chunk[256];
    // Covers Length, Format and the object, everything but the CRC word, read back from flash in
    // chunks of at most 256 bytes. A length of 604 gives 600 bytes, read as 256, 256 and 88.
    for (int32_t done = 0; done < length - 4;) {
        const int32_t n = std::min<int32_t>(int32_t(sizeof(chunk)), length - 4 - done);
        for (int32_t i = 0; i < n; ++i)
            chunk[i] = plat::Load8(start + done + i);
        _crc.Update(chunk, n);
        done += n;
    }
    // The CRC of the bytes read back is written last, so the entry counts only once it is
    // complete.
    return WriteCRC(writer, int32_t(CRC16StoredForm(_crc.Update(nullptr, 0))));
}

// ---- ping-pong, header, erase ------------------------------------------------------------------

bool CConfigFlashV2::PingPong()
{
    // A stored configuration's manager would commit its own values as the newest file, hiding the
    // active configuration for good: only the active configuration moves between files.
    if (_active == nullptr || _active->GetConfigID() != 0) {
        std::printf("PingPong refused: configuration %d is not the active configuration\n",
                    _active != nullptr ? _active->GetConfigID() : -1);
        return false;
    }
    S29GLLock lock("configuration ping-pong");
    if (!lock.Held())
        return false;
    const int oldFileID = KX9Flash::GetCurrentFileID();
    // Recorded before the switch: only a ping-pong file with a valid header may become current
    // again after a failure.
    const bool oldComplete = IsPingPongFile(oldFileID) && _flash.HasValidHeader(oldFileID);
    // The stored configurations of the old file, taken before anything is erased.
    std::vector<ConfigValue*> stored = CollectStoredEntries(oldFileID);
    // From here on the new file is current, so WriteToConfigFlash below appends to it.
    const int newFileID = KX9Flash::SwitchFileID();
    std::printf("PingPong. oldFileID = %d\n", oldFileID);
    std::printf("newFileID = %d\n", newFileID);

    // Whatever happens below, no writer is left over the old file (which may be the legacy sector
    // or headerless) or over a new file that never got its header.
    CloseWriter();
    // The erase is retried once; success is judged by the blank check inside EraseConfigFlash.
    bool erased = EraseConfigFlash(newFileID);
    if (!erased)
        erased = EraseConfigFlash(newFileID);
    if (!erased)
        std::printf("Flash Erase failed (twice).\n");

    bool written = false;
    if (erased && OpenWriter(newFileID, nullptr)) {
        if (ConfigData* data = _active->GetConfigData()) {
            for (int index = 0; index <= lastParamIndex; ++index) {
                ConfigValue* value = ConfigData::IsValid(index) ? data->GetConfigValue(index) : nullptr;
                // Marking every stored value modified makes WriteToConfigFlash rewrite the whole
                // configuration, not just the changes.
                if (value != nullptr && IsFlashable(value))
                    value->SetModified(true);
            }
            // The active configuration is written first and stored configurations after it, so
            // only stored values are dropped when space runs out.
            written = WriteToConfigFlash() && WriteStoredEntries(stored);
        }
    }
    // The collected copies are freed on every path, whether the ping-pong succeeds or not.
    for (ConfigValue* value : stored)
        delete value;
    if (written) {
        // The header is written last, so the old file stays the newest on flash until the new one
        // is whole.
        if (WriteFileHeader(newFileID))
            return true;
        std::printf("Failed to write Flash Config File Header.\n");
    } else {
        std::printf("Software error.  WriteToFlash failed after Ping-Pong.\n");
    }
    // A sector without a header must not be appended to, so no writer survives a failure.
    CloseWriter();
    // The old file stays current while it holds a complete copy, so a retry goes toward the
    // failed sector again and never erases the last complete copy.
    if (oldComplete)
        KX9Flash::SetCurrentFileID(oldFileID);
    return false;
}

std::vector<ConfigValue*> CConfigFlashV2::CollectStoredEntries(int fileID)
{
    std::vector<ConfigValue*> newest;
    // Only the first-layout and ping-pong files are read here; any other ID yields an empty list.
    if (fileID != KX9Flash::kFileFirstLayout && !IsPingPongFile(fileID))
        return newest;
    char* data = GetFileAddress(fileID);
    if (data == nullptr)
        return newest;
    // Maps each (configuration ID, parameter ID) pair to its slot in `newest`, so a later entry
    // replaces the earlier one in place. Entries (5,p) old, (7,q), (5,p) new give [(5,p) new,
    // (7,q)].
    std::map<std::pair<int32_t, uint32_t>, size_t> slot;
    FlashDeSerializer reader(kFormatFlash, data, data + kReadableBytes);
    while (!reader.IsEndOfFile() && !reader.IsEndOfData()) {
        Serializable* object = nullptr;
        // Collection stops at the first entry that cannot be read; the entries before it are kept.
        if (!reader.Read(object))
            break;
        auto* value = dynamic_cast<ConfigValue*>(object);
        // PingPong rewrites configuration 0 from memory, so only other configurations are carried
        // across.
        if (value == nullptr || value->GetConfigID() == 0 || !IsFlashable(value)) {
            delete object;
            continue;
        }
        const auto key = std::make_pair(int32_t(value->GetConfigID()), uint32_t(value->GetParamID()));
        const auto found = slot.find(key);
        if (found == slot.end()) {
            slot[key] = newest.size();
            newest.push_back(value);
        } else {
            // The older copy is deleted here; the vector owns the survivors until the caller
            // deletes them.
            delete newest[found->second];
            newest[found->second] = value;
        }
    }
    return newest;
}

bool CConfigFlashV2::WriteStoredEntries(const std::vector<ConfigValue*>& stored)
{
    if (_writer == nullptr)
        return false;
    int dropped = 0;
    for (ConfigValue* value : stored) {
        // A value that does not fit is skipped, not treated as a failure, so the ping-pong can
        // still complete and write its header.
        if (_writer->RecordSize(value) > _writer->GetRemaining()) {
            ++dropped;
            continue;
        }
        if (!WriteEntry(value, _writer)) {
            // Moving the writer to its end closes the file for appending, as Write does.
            _writer->SetPos(_writer->GetFileEnd());
            return false;
        }
    }
    if (dropped > 0)
        std::printf("PingPong: %d stored configuration values did not fit and were dropped\n", dropped);
    return true;
}

bool CConfigFlashV2::WriteFileHeader(int fileID)
{
    if (!IsPingPongFile(fileID))
        return false;
    // The odometer is raised before the header is built, so the new file's header carries a value
    // one above the last: 6 becomes 7.
    SetOdometer(GetOdometer() + 1);
    uint32_t header[KX9Flash::kHeaderWords];
    KX9Flash::BuildSectorHeader(GetOdometer(), header);
    return _flash.WriteSectorHeader(_flash.GetConfigSector(fileID), header);
}

bool CConfigFlashV2::EraseConfigFlash(int fileID)
{
    FLASHV2_TRACE("CCfgMgr_KX9_FlashV2::EraseConfigFlash() - start");
    std::printf("flashFileID = %d\n", fileID);
    if (!IsPingPongFile(fileID)) {
        std::printf("Erase aborted;  not a config file!\n");
        return false;
    }
    S29GLLock lock("configuration erase");
    if (!lock.Held())
        return false;
    const int sector = _flash.GetConfigSector(fileID);
    // The erase call's result is not checked; the blank check below decides success.
    _flash.EraseSectorRange(sector, KX9Flash::kSectorsPerFile);
    const bool blank = _flash.BlankCheck(sector, KX9Flash::kSectorsPerFile);
    if (!blank)
        std::printf("Erase failed\n");
    FLASHV2_TRACE("CCfgMgr_KX9_FlashV2::EraseConfigFlash() - exit");
    return blank;
}
