/*
 * Keeps the buffer of the last upload and the progress fields of the firmware steps. Allocate and
 * Release change the buffer without taking any lock, so their callers hold the operation lock.
 * Each progress call takes the record lock for a single read or write. UpdateOverallProgress maps
 * the stage percent into the current upgrade state's range from start to end.
 */
#include "steward/portald/upload_record.h"

#include "steward/portald/kx9_upgrader.h"

#include <cstring>
#include <new>

bool UploadRecord::Allocate(size_t size)
{
    Release();
    // A zero size still allocates one byte, so Allocate(0) succeeds with a non-null buffer, and
    // the memset below then clears zero bytes.
    _buffer.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!_buffer)
        return false;
    std::memset(_buffer.get(), 0, size);
    _size = size;
    return true;
}

void UploadRecord::Release()
{
    _buffer.reset();
    _size = 0;
    // Allocate goes through Release first, so a new buffer never carries the validated flag of the
    // one before it.
    _validated = false;
}

UploadProgress UploadRecord::Progress()
{
    std::lock_guard<std::mutex> lock(_recordLock);
    return _progress;
}

void UploadRecord::SetState(int state)
{
    std::lock_guard<std::mutex> lock(_recordLock);
    _progress.state = state;
}

void UploadRecord::SetStagePercent(int percent)
{
    std::lock_guard<std::mutex> lock(_recordLock);
    _progress.stagePercent = percent;
}

void UploadRecord::SetOverallPercent(int percent)
{
    std::lock_guard<std::mutex> lock(_recordLock);
    _progress.overallPercent = percent;
}

int UploadRecord::UpdateOverallProgress()
{
    std::lock_guard<std::mutex> lock(_recordLock);
    const UpgradeState& s = GetUpgradeState(_progress.state);
    // The stage percent is scaled into the state's own range. Example: a range of 40 to 90 with
    // stage 50 gives 40 + 50 * 50 / 100 = 65.
    _progress.overallPercent =
        static_cast<int>(s.startPercent + double(s.endPercent - s.startPercent) * _progress.stagePercent / 100.0);
    return _progress.stagePercent;
}

UploadRecord& TheUploadRecord()
{
    static UploadRecord record;
    return record;
}
