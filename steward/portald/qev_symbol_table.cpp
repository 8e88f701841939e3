/*
 * Resolves the firmware pages' template names against the shared upload record. Other names go to
 * HttpdFSTemplateShell, and other conditions are reported as not this table's. The version and
 * lifeboat symbols parse the buffered image with KX9Upgrader under the record's operation lock, so
 * they wait while an upload or burn holding that lock changes the buffer.
 */
#include "steward/portald/qev_symbol_table.h"

#include "steward/portald/kx9_upgrader.h"
#include "steward/portald/upload_record.h"

#include <cstring>
#include <mutex>

int QEV_SymbolTable::Evaluate(const char* name, HttpdRequest& request)
{
    UploadRecord& record = TheUploadRecord();
    const bool version = std::strcmp(name, "uploaded_firmware_version") == 0;
    if (version || std::strcmp(name, "uploaded_firmware_lifeboat") == 0) {
        std::lock_guard<std::mutex> operation(record.OperationLock());
        bool known = false, lifeboat = false;
        std::string text;
        if (record.Buffer()) {
            try {
                // An image that KX9Upgrader throws on gives the fallback version text and no
                // lifeboat warning.
                KX9Upgrader upgrader(record.Buffer(), record.Size(), nullptr);
                text = upgrader.GetVersionString();
                lifeboat = upgrader.IsLifeboatImage();
                known = true;
            } catch (const UpgraderException&) {
            }
        }
        if (version)
            request.Write(known ? text : std::string("Unable to read firmware version"));
        else
            request.Write(lifeboat ? "<span style='color: red;'>Warning! Lifeboat image</span>"
                                   : "<!-- not lifeboat -->");
        return kHttpdSymbolOk;
    }
    if (std::strcmp(name, "uploaded_firmware_results") == 0) {
        request.Write(GetUpgradeState(record.Progress().state).message);
        return kHttpdSymbolOk;
    }
    if (std::strcmp(name, "free_big_buf") == 0) {
        // The buffer is released under the operation lock, so this waits for any upload or burn in
        // progress.
        std::lock_guard<std::mutex> operation(record.OperationLock());
        record.Release();
        request.Write("<!-- big buf freed -->");
        return kHttpdSymbolOk;
    }
    return HttpdFSTemplateShell::Evaluate(name, request);
}

int QEV_SymbolTable::Condition(const char* name, HttpdRequest& request, bool* value)
{
    (void)request;
    if (std::strcmp(name, "uploaded_firmware_successful") == 0) {
        *value = TheUploadRecord().Progress().state == 19;
        return kHttpdSymbolOk;
    }
    return kHttpdSymbolNotMine;
}
