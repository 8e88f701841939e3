// A private unit for the configuration-sector tests, and a "boot": a fresh configuration loaded
// from the flash the way the configuration manager does it at start.
#pragma once

#include "child/kx9/config/cfgmgr_kx9_flashv2.h"
#include "child/kx9/config/config_data.h"
#include "child/kx9/config/config_kx9v2.h"
#include "params/config_index.h"
#include "tests/cfgsectors/fixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace cfgtest {

// Parameters used by the tests (flashable unless noted).
constexpr uint32_t kIntensity = 0x46020000;  // kind 3, index 53, factory 6
constexpr int kIntensityIndex = 53;
constexpr uint32_t kVideoInput = 0x02010000;  // kind 2, index 6, factory 0
constexpr int kVideoInputIndex = 6;
constexpr uint32_t kOutputFormat1 = 0x01010100;  // kind 2, index 3
constexpr int kOutputFormat1Index = 3;
constexpr uint32_t kRemote = 0x23010000;   // kind 2, index 69
constexpr uint32_t kSysName = 0x32050000;  // kind 11, index 85
constexpr int kSysNameIndex = 85;
constexpr uint32_t kGroups = 0x50030000;  // kind 11, index 323, factory "KX9"
constexpr int kGroupsIndex = 323;
constexpr uint32_t kFreeze = 0x28010000;  // kind 2, index 65, never stored
constexpr int kFreezeIndex = 65;

struct Booted {
    std::unique_ptr<CConfig_KX9V2> config;
    std::unique_ptr<CConfigFlashV2> store;
    int file = -1;
    bool loaded = false;
    bool settled = false;
};

// A new configuration 0 at factory values, a new persistence over it, the start-up load (and
// the ping-pong away from a zero odometer when settle is set).
inline Booted Boot(bool settle = true)
{
    Booted b;
    KX9Flash::SetCurrentFileID(0);
    CConfigFlashV2::SetOdometer(0);
    b.config = std::make_unique<CConfig_KX9V2>(new ConfigData(0));
    b.store = std::make_unique<CConfigFlashV2>(b.config.get());
    b.loaded = b.store->LoadAtStart(&b.file);
    b.settled = settle ? b.store->SettleAfterLoad() : false;
    return b;
}

inline ConfigValue* ValueAt(CConfig_KX9V2& c, int index) { return c.GetConfigData()->GetConfigValue(index); }

inline std::string TextAt(CConfig_KX9V2& c, int index)
{
    std::string s;
    c.GetConfigParam(index, s);
    return s;
}

// Every flashable value of a configuration, as text, by index.
inline std::map<int, std::string> Snapshot(CConfig_KX9V2& c)
{
    std::map<int, std::string> m;
    for (int i = 1; i <= lastParamIndex; ++i) {
        ConfigValue* v = ValueAt(c, i);
        if (v && CConfigFlashV2::IsFlashable(v)) {
            if (auto* iv = dynamic_cast<IntegerValue*>(v)) {
                int32_t x = 0;
                iv->GetValue(x);
                m[i] = std::to_string(x);
            } else if (auto* sv = dynamic_cast<StringValue*>(v)) {
                std::string s;
                sv->GetValue(s);
                m[i] = "'" + s + "'";
            }
        }
    }
    return m;
}

class CfgUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(cfgfix::CreateUnit(&error)) << error;
        KX9Flash::SetCurrentFileID(0);
        CConfigFlashV2::SetOdometer(0);
    }

    kx9test::TempRoot _root;
};

}  // namespace cfgtest
