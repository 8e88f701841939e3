// The power-cut matrix: a scripted life of the unit (boot from the legacy sector, change values,
// save, fill the log until it ping-pongs, save again) with the power cut at every single program
// and erase operation of the flash, one after the other.
//
// The test process runs the script once without faults (the reference run). Before each step's
// flash work it keeps the image of the configuration sectors and has one child forked per operation
// of that step (by a forker made for the step, see tests/support/cut_forker.h): the child arms the
// simulated chip to lose power at its operation and does the step's work; the chip leaves a
// half-programmed word or a half-erased sector and ends the child. The test process then boots
// afresh on what the child left and checks:
//   - every stored value is its value before or after the interrupted step;
//   - once a complete ping-pong copy exists, the load comes from a ping-pong file, never from the
//     legacy sector or factory values;
//   - sector 510 is unchanged;
//   - a further save succeeds (appending over whatever the cut left at the end of the log, or
//     falling back to a ping-pong) and a fresh boot reads back exactly what was saved.
// Then it puts the kept image back for the next operation. Copying the image instead of re-running
// the script up to the cut keeps the matrix linear in the number of operations.
//
// The operations are split over shards (every kShards-th operation), each a test case of its own,
// so ctest -j runs them side by side.
#include "tests/cfgsectors/cfg_unit.h"

#include "platform/sim/flash_model.h"
#include "tests/support/cut_forker.h"
#include "tests/support/quiet_output.h"

#include <cstdio>
#include <functional>
#include <vector>

// The matrix forks one child per flash operation. Under AddressSanitizer a small heap (no
// quarantine of freed blocks, short allocation stacks) keeps each fork and each child cheap; the
// same code runs with the full settings in the other configuration-sector tests.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:malloc_context_size=2";
}

using namespace cfgfix;
using namespace cfgtest;

namespace {

constexpr int kShards = 48;
constexpr size_t kMaxFailures = 10;

// The values the script gives; none equals a factory or a legacy value.
int32_t StepInt(int step, int which) { return 1000 * (which + 1) + step; }
std::string LongText(int step)
{
    return "step-" + std::to_string(step) + "-" + std::string(1000, char('a' + step % 26));
}

// Parameters and values of the legacy block the unit starts with.
const std::vector<LegacyEntry> kLegacy = {{kIntensity, 2, 3}, {kOutputFormat1, 5, 2}, {kRemote, 1, 2}};

// Keeps the configuration sectors as they stand and puts them back.
struct SectorKeeper {
    Bytes a, b;
    void Keep()
    {
        a = ReadSector(kSectorA);
        b = ReadSector(kSectorB);
    }
    void Restore() const
    {
        WriteSector(kSectorA, a);
        WriteSector(kSectorB, b);
    }
};

uint64_t Operations()
{
    plat::sim::FlashStats s;
    plat::sim::FlashGetStats(&s);
    return s.programs + s.erases + s.chipErases;
}

struct MatrixResult {
    uint64_t cutPoints = 0;
    uint64_t expectedCutPoints = 0;  // the operations of the script that fall to this shard
    uint64_t operations = 0;
    uint64_t appendsOnTornBitForBit = 0;
    uint64_t appendsOnTornFellBack = 0;
    int steps = 0;
    std::vector<std::string> failures;
};

class PowerCutMatrix {
public:
    PowerCutMatrix(int shard, MatrixResult& result) : _shard(shard), _r(result) {}

    void Run()
    {
        // The unit's starting image: a legacy block in 510 and stale copies whose headers never
        // got whole in both ping-pong sectors (so both erases meet real data).
        LegacyBlockSpec spec;
        spec.params = kLegacy;
        WriteSector(kSectorLegacy, LegacyBlock(spec));
        _legacy = ReadSector(kSectorLegacy);
        for (int sector : {kSectorA, kSectorB}) {
            SectorImage stale;
            stale.Header(40, HeaderFlaw::Torn);
            for (int i = 0; i < 50; ++i)
                stale.AddInt(kIntensity, 3, 7 + i);
            WriteSector(sector, stale.bytes());
        }

        // Boot from the legacy sector: the ping-pong away from it, then the first changes.
        Reboot();
        Step([] {}, [this] { return _store->SettleAfterLoad(); }, false);
        Step(
            [this] {
                _config->SetConfigValue(kIntensityIndex, StepInt(1, 0));
                _config->SetConfigValue(kVideoInputIndex, StepInt(1, 1));
                _config->SetConfigParam(kSysNameIndex, "unit-1");
            },
            [this] { return _store->SaveWithFallback(); }, true);

        // A long life of saves, written by the fixture writer: file 2's log up to 2.5 KiB before
        // its end (a long text, then the text the unit holds now).
        PrefillFileTwo();

        // Boot, change values, save, fill the log until a save ping-pongs, save again.
        Reboot();
        Step(
            [this] {
                _config->SetConfigValue(kIntensityIndex, StepInt(2, 0));
                _config->SetConfigValue(kOutputFormat1Index, StepInt(2, 3));
                _config->SetConfigParam(kSysNameIndex, "unit-2");
            },
            [this] { return _store->SaveWithFallback(); }, true);
        for (int step = 3; KX9Flash::GetCurrentFileID() == KX9Flash::kFilePingPongA && step < 20; ++step) {
            Step(
                [this, step] {
                    _config->SetConfigValue(ParamIDToConfigIndex(kRemote), StepInt(step, 2));
                    _config->SetConfigParam(kGroupsIndex, LongText(step));
                },
                [this] { return _store->SaveWithFallback(); }, true);
        }
        if (KX9Flash::GetCurrentFileID() != KX9Flash::kFilePingPongB)
            Fail("the fill never ping-ponged");
        const int last = _r.steps;
        Step(
            [this, last] {
                _config->SetConfigValue(kOutputFormat1Index, StepInt(last, 3));
                _config->SetConfigValue(kIntensityIndex, StepInt(last, 0));
                _config->SetConfigParam(kSysNameIndex, "unit-last");
            },
            [this] { return _store->SaveWithFallback(); }, true);
        if (KX9Flash::GetCurrentFileID() != KX9Flash::kFilePingPongB)
            Fail("the script's last save did not land in file 3");
    }

private:
    // A fresh start of the program on the flash as it stands.
    void Reboot()
    {
        _store.reset();
        _config.reset();
        KX9Flash::SetCurrentFileID(0);
        CConfigFlashV2::SetOdometer(0);
        _config = std::make_unique<CConfig_KX9V2>(new ConfigData(0));
        _store = std::make_unique<CConfigFlashV2>(_config.get());
        _store->LoadAtStart();
    }

    void PrefillFileTwo()
    {
        const FlashSerializer* writer = _store->GetWriter();
        KX9Flash flash;
        const char* sector = reinterpret_cast<const char*>(flash.GetSectorAddress(kSectorA));
        if (writer == nullptr || _store->GetWriterFileID() != KX9Flash::kFilePingPongA) {
            Fail("no writer over file 2 before the prefill");
            return;
        }
        const size_t at = size_t(writer->GetPos() - sector);
        const std::string now = TextAt(*_config, kGroupsIndex);
        const Bytes last = StringRecord(kGroups, 11, now);
        const size_t end = 32 + 131024;
        const size_t longRecord = end - 2560 - last.size() - at;  // 28 + text + zero (+ pad)
        Bytes fill = StringRecord(kGroups, 11, std::string(longRecord - 29 - (longRecord % 2 ? 0 : 1), 'p'));
        fill.insert(fill.end(), last.begin(), last.end());
        WriteSector(kSectorA, fill, at);
    }

    void Fail(const std::string& what)
    {
        if (_r.failures.size() < kMaxFailures)
            _r.failures.push_back(what);
    }

    // One step of the script: in-memory changes, then the flash work that every operation of
    // which gets its power cut.
    void Step(const std::function<void()>& change, const std::function<bool()>& work, bool completeCopyExists)
    {
        const int step = _r.steps++;
        const auto before = Snapshot(*_config);
        change();
        const auto after = Snapshot(*_config);
        SectorKeeper kept;
        kept.Keep();

        kx9test::CutForker forker([&work](uint64_t j) {
            plat::sim::FlashFaults f;
            f.powerCutAt = uint32_t(j);
            plat::sim::FlashSetFaults(f);
            return work() ? 0 : 3;
        });
        for (uint64_t j = 1;; ++j) {
            if ((_r.operations + j) % kShards != uint64_t(_shard))
                continue;
            if (_r.failures.size() >= kMaxFailures)
                break;
            const int code = forker.Run(j);
            plat::sim::FlashSetFaults(plat::sim::FlashFaults{});
            if (code == 0)
                break;  // the work was done before the j-th operation: this step is through
            if (code != plat::sim::kFlashPowerCutExit) {
                Fail("step " + std::to_string(step) + " op " + std::to_string(j) + ": child ended with " +
                     std::to_string(code));
                break;
            }
            ++_r.cutPoints;
            Verify(step, j, before, after, completeCopyExists);
            kept.Restore();
        }

        // The reference run goes on.
        const uint64_t first = Operations();
        if (!work())
            Fail("step " + std::to_string(step) + ": the uninterrupted flash work failed");
        const uint64_t ops = Operations() - first;
        for (uint64_t j = 1; j <= ops; ++j)
            if ((_r.operations + j) % kShards == uint64_t(_shard))
                ++_r.expectedCutPoints;
        _r.operations += ops;
    }

    void Verify(int step, uint64_t op, const std::map<int, std::string>& before,
                const std::map<int, std::string>& after, bool completeCopyExists)
    {
        const std::string where = "step " + std::to_string(step) + " op " + std::to_string(op) + ": ";
        const int savedFile = KX9Flash::GetCurrentFileID();
        const uint32_t savedOdometer = CConfigFlashV2::GetOdometer();
        {
            Booted v = Boot(false);
            if (!v.loaded)
                Fail(where + "nothing loaded");
            if (completeCopyExists && v.file != KX9Flash::kFilePingPongA && v.file != KX9Flash::kFilePingPongB)
                Fail(where + "loaded file " + std::to_string(v.file) + " while a complete copy existed");
            const auto got = Snapshot(*v.config);
            for (const auto& [index, value] : got) {
                const auto b = before.find(index);
                const auto a = after.find(index);
                if ((b == before.end() || b->second != value) && (a == after.end() || a->second != value)) {
                    Fail(where + "index " + std::to_string(index) + " = " + value.substr(0, 40) + ", neither " +
                         (b != before.end() ? b->second.substr(0, 40) : "?") + " nor " +
                         (a != after.end() ? a->second.substr(0, 40) : "?"));
                    break;
                }
            }
            if (!v.store->SettleAfterLoad())
                Fail(where + "the ping-pong after the load failed");

            // A further save: the first parameter of every step's save again (its entry starts
            // like the torn one), and a text.
            const bool tornTail = TornTail(v);
            const int fileBefore = KX9Flash::GetCurrentFileID();
            v.config->SetConfigValue(kIntensityIndex, 5000 + int(op % 1000));
            v.config->SetConfigValue(ParamIDToConfigIndex(kRemote), 6000 + int(op % 1000));
            v.config->SetConfigParam(kSysNameIndex, "verify-" + std::to_string(op));
            if (!v.store->SaveWithFallback())
                Fail(where + "the further save failed");
            if (tornTail)
                ++(KX9Flash::GetCurrentFileID() == fileBefore ? _r.appendsOnTornBitForBit : _r.appendsOnTornFellBack);
            Booted w = Boot(false);
            if (!w.loaded || (w.file != KX9Flash::kFilePingPongA && w.file != KX9Flash::kFilePingPongB))
                Fail(where + "the further save did not read back from a ping-pong file");
            if (Snapshot(*w.config) != Snapshot(*v.config))
                Fail(where + "the further save did not read back as saved");
        }
        if (ReadSector(kSectorLegacy) != _legacy)
            Fail(where + "sector 510 changed");
        KX9Flash::SetCurrentFileID(savedFile);
        CConfigFlashV2::SetOdometer(savedOdometer);
    }

    // True when the log of the loaded file ends in programmed bytes (a torn entry) rather than
    // erased flash.
    static bool TornTail(const Booted& v)
    {
        const FlashSerializer* writer = v.store->GetWriter();
        if (writer == nullptr || writer->GetRemaining() < 4)
            return false;
        const int sector = v.store->GetWriterFileID() == KX9Flash::kFilePingPongA ? kSectorA : kSectorB;
        const Bytes image = ReadSector(sector);
        KX9Flash flash;
        const size_t at = size_t(writer->GetPos() - reinterpret_cast<const char*>(flash.GetSectorAddress(sector)));
        return image[at] != 0xFF || image[at + 1] != 0xFF || image[at + 2] != 0xFF || image[at + 3] != 0xFF;
    }

    int _shard;
    MatrixResult& _r;
    Bytes _legacy;
    std::unique_ptr<CConfig_KX9V2> _config;
    std::unique_ptr<CConfigFlashV2> _store;
};

class PowerCut : public CfgUnit, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(PowerCut, EveryOperationOfTheScriptLosesNothing)
{
    MatrixResult result;
    {
        kx9test::QuietOutput quiet;
        PowerCutMatrix(GetParam(), result).Run();
    }
    for (const std::string& f : result.failures)
        ADD_FAILURE() << f;
    std::printf(
        "shard %d of %d: %llu cut points over %d steps and %llu flash operations; appends over a torn entry: "
        "%llu bit for bit, %llu fell back to a ping-pong\n",
        GetParam(), kShards, static_cast<unsigned long long>(result.cutPoints), result.steps,
        static_cast<unsigned long long>(result.operations),
        static_cast<unsigned long long>(result.appendsOnTornBitForBit),
        static_cast<unsigned long long>(result.appendsOnTornFellBack));
    // Every operation of the script that falls to this shard had its power cut.
    EXPECT_EQ(result.cutPoints, result.expectedCutPoints);
    RecordProperty("cut_points", std::to_string(result.cutPoints));
}

INSTANTIATE_TEST_SUITE_P(Shards, PowerCut, ::testing::Range(0, kShards));
