// The upload record: the last file uploaded through "/bitfile" and the progress of the firmware
// steps, one for the whole program. Two locks guard it:
//   - the operation lock, held by an upload, validation or burn for its whole step, and by the
//     template symbols that read or release the buffer, so such work runs one after another;
//   - the record lock, held only while fields are read or written, so status polls go on while an
//     operation runs.
// A thread that needs both takes the operation lock first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

struct UploadProgress {
    int stagePercent = 0;
    int state = 0;
    int overallPercent = 0;
};

class UploadRecord {
public:
    std::mutex& OperationLock() { return _operationLock; }

    // ---- the buffer: only with the operation lock held
    const uint8_t* Buffer() const { return _buffer.get(); }
    size_t Size() const { return _size; }
    bool Validated() const { return _validated; }
    void SetValidated(bool validated) { _validated = validated; }
    uint32_t SectorsRequired() const { return _sectorsRequired; }
    void SetSectorsRequired(uint32_t sectors) { _sectorsRequired = sectors; }
    // A zeroed buffer of size bytes in place of the last one; false when it cannot be had.
    bool Allocate(size_t size);
    void Release();
    uint8_t* MutableBuffer() { return _buffer.get(); }

    // ---- progress: each call takes the record lock
    UploadProgress Progress();
    void SetState(int state);
    void SetStagePercent(int percent);
    void SetOverallPercent(int percent);
    // Overall percent from the current state's range and the stage percent; returns the stage
    // percent.
    int UpdateOverallProgress();

private:
    std::mutex _operationLock;
    std::mutex _recordLock;
    std::unique_ptr<uint8_t[]> _buffer;
    size_t _size = 0;
    bool _validated = false;
    uint32_t _sectorsRequired = 0;
    UploadProgress _progress;
};

// The program's one record.
UploadRecord& TheUploadRecord();
