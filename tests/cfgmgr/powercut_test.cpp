// The power-cut matrix of the configuration manager's save paths: Init's move away from the legacy
// sector, a deferred save, a leave-item save, the write-back of a stored configuration, a
// ping-pong that carries stored configurations, a deferred save whose append meets a program
// failure, and one with sector 509 unerasable.
//
// Before each step's flash work the test counts the step's flash operations in a child, then has
// one child forked per sampled operation (by a forker made for the step, see
// tests/support/cut_forker.h): it arms the chip to lose power there and does the work. The
// test process then loads what the child left (a fresh configuration over the persistence) and
// checks: every value is its value before or after the step; once a complete copy exists the load
// comes from a ping-pong file, never legacy or factory values; stored configuration 5 is its value
// before or after; sector 510 is unchanged; with 509 dead, 511 is never erased and every cut loads
// from it. Each step's first and last 48 operations are all cut, the ones between every 24th. The
// cut points are split over shards, each a test case of its own.
#include "tests/cfgmgr/mgr_fixture.h"
#include "tests/cfgsectors/cfg_unit.h"
#include "tests/support/cut_forker.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <vector>

extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:malloc_context_size=2";
}

using namespace cfgfix;
using namespace mgrtest;

namespace {

constexpr int kShards = 8;
constexpr uint64_t kEdge = 48;
constexpr uint64_t kEvery = 24;
constexpr size_t kMaxFailures = 10;

uint64_t Operations()
{
    plat::sim::FlashStats s;
    plat::sim::FlashGetStats(&s);
    return s.programs + s.erases + s.chipErases;
}

bool Sampled(uint64_t op, uint64_t total) { return op <= kEdge || op + kEdge > total || op % kEvery == 0; }

struct Result {
    uint64_t cutPoints = 0;
    uint64_t sampled = 0;  // cut points of every shard so far
    uint64_t operations = 0;
    std::vector<std::string> failures;
};

class ManagerMatrix : public MgrUnit {
protected:
    void Fail(const std::string& what)
    {
        if (r.failures.size() < kMaxFailures)
            r.failures.push_back(what);
    }

    // The value of configuration 5's intensity in what a fresh load finds (-1: none).
    static int StoredFive(CConfigFlashV2& store)
    {
        CConfig_KX9V2 five(new ConfigData(5));
        return store.ReadConfig(&five) ? five.GetParam(kIntensity) : -1;
    }

    void Verify(const std::string& where, const std::map<int, std::string>& before,
                const std::map<int, std::string>& after, int fiveBefore, int fiveAfter, bool complete, bool dead509,
                uint64_t erases511)
    {
        const int file = KX9Flash::GetCurrentFileID();
        const uint32_t odometer = CConfigFlashV2::GetOdometer();
        {
            cfgtest::Booted v = cfgtest::Boot(false);
            if (!v.loaded && complete)
                Fail(where + "nothing loaded");
            if (complete && v.file != KX9Flash::kFilePingPongA && v.file != KX9Flash::kFilePingPongB)
                Fail(where + "loaded file " + std::to_string(v.file) + " while a complete copy existed");
            if (dead509 && v.file != KX9Flash::kFilePingPongA)
                Fail(where + "with 509 dead the load came from file " + std::to_string(v.file));
            for (const auto& [index, value] :
                 before.empty() ? std::map<int, std::string>{} : cfgtest::Snapshot(*v.config)) {
                const auto b = before.find(index);
                const auto a = after.find(index);
                if ((b == before.end() || b->second != value) && (a == after.end() || a->second != value)) {
                    Fail(where + "index " + std::to_string(index) + " = " + value.substr(0, 30));
                    break;
                }
            }
            if (complete) {
                const int five = StoredFive(*v.store);
                if (five != fiveBefore && five != fiveAfter)
                    Fail(where + "stored configuration 5 holds " + std::to_string(five));
            }
        }
        if (ReadSector(kSectorLegacy) != legacy)
            Fail(where + "sector 510 changed");
        if (dead509 && Erases(kSectorA) != erases511)
            Fail(where + "sector 511 was erased");
        KX9Flash::SetCurrentFileID(file);
        CConfigFlashV2::SetOdometer(odometer);
    }

    // One step: in-memory changes, then the flash work, cut at every sampled operation.
    void Step(const char* name, const std::function<void()>& change, const std::function<void()>& faults,
              const std::function<void()>& work, bool complete, bool dead509 = false)
    {
        const std::map<int, std::string> before = manager ? cfgtest::Snapshot(Active()) : std::map<int, std::string>{};
        const int fiveBefore = fiveValue;
        change();
        const std::map<int, std::string> after = manager ? cfgtest::Snapshot(Active()) : before;
        const int fiveAfter = fiveValue;
        const Bytes keptA = ReadSector(kSectorA), keptB = ReadSector(kSectorB);

        // The step's operations, counted in a child.
        int fds[2];
        if (pipe(fds) != 0) {
            Fail("pipe");
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            faults();
            const uint64_t first = Operations();
            work();
            const uint64_t n = Operations() - first;
            (void)!write(fds[1], &n, sizeof n);
            _exit(0);
        }
        close(fds[1]);
        uint64_t total = 0;
        (void)!read(fds[0], &total, sizeof total);
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        WriteSector(kSectorA, keptA);
        WriteSector(kSectorB, keptB);
        plat::sim::FlashSetFaults(plat::sim::FlashFaults{});

        kx9test::CutForker forker([&faults, &work](uint64_t j) {
            faults();
            plat::sim::FlashFaults f;
            plat::sim::FlashGetFaults(&f);
            f.powerCutAt = uint32_t(j);
            plat::sim::FlashSetFaults(f);
            work();
            return 0;
        });
        for (uint64_t j = 1; j <= total; ++j) {
            if (!Sampled(j, total) || r.sampled++ % kShards != uint64_t(shard) || r.failures.size() >= kMaxFailures)
                continue;
            const uint64_t erases511 = Erases(kSectorA);
            const int code = forker.Run(j);
            plat::sim::FlashSetFaults(plat::sim::FlashFaults{});
            const std::string where =
                std::string(name) + " op " + std::to_string(j) + "/" + std::to_string(total) + ": ";
            if (code != plat::sim::kFlashPowerCutExit) {
                Fail(where + "child ended with " + std::to_string(code));
                continue;
            }
            ++r.cutPoints;
            Verify(where, before, after, fiveBefore, fiveAfter, complete, dead509, erases511);
            WriteSector(kSectorA, keptA);
            WriteSector(kSectorB, keptB);
        }

        // The reference run goes on.
        faults();
        work();
        plat::sim::FlashSetFaults(plat::sim::FlashFaults{});
        r.operations += total;
    }

    void Run()
    {
        kx9test::QuietOutput quiet;
        // Legacy values in 510; stale copies whose headers never got whole in 511 and 509.
        LegacyBlockSpec spec;
        spec.params = {{kIntensity, 2, 3}, {kVideoInput, 1, 2}};
        WriteSector(kSectorLegacy, LegacyBlock(spec));
        legacy = ReadSector(kSectorLegacy);
        for (int sector : {kSectorA, kSectorB}) {
            SectorImage stale;
            stale.Header(40, HeaderFlaw::Torn);
            for (int i = 0; i < 20; ++i)
                stale.AddInt(kIntensity, 3, 7);
            WriteSector(sector, stale.bytes());
        }
        auto none = [] {};
        auto change = [this](int intensity, int input) {
            return [this, intensity, input] {
                Active().SetParam(kIntensity, intensity);
                Active().SetParam(kVideoInput, input);
                manager->MarkDirty();
            };
        };
        auto frames = [this] {
            clock.Advance(3000000000ull);
            manager->PeriodicUpdate(0, 1, 0, 0, 0, 0);
        };

        Step(
            "Init from legacy", none, none,
            [this] {
                manager = std::make_unique<CCfgMgr_KX9_FlashV2>(0, 0);
                manager->Init();
            },
            false);
        Step("deferred save", change(3, 1), none, frames, true);
        Step(
            "leave-item save", change(4, 3), none, [this] { manager->WriteToConfigFlash(); }, true);
        manager->ClearDirty();
        // A stored configuration: 5 read (none in flash yet: factory values), changed, written back
        // when 7 is asked for.
        CConfig_KX9V2* five = manager->GetConfig(5);
        Step(
            "write-back of a stored configuration",
            [this, five] {
                five->SetParam(kIntensity, 1);
                fiveValue = 1;
            },
            none, [this] { manager->GetConfig(7); }, true);
        Step(
            "ping-pong carrying stored configurations", change(5, 2), none, [this] { manager->PingPong(); }, true);
        manager->ClearDirty();
        Step(
            "deferred save after a program failure", change(2, 4),
            [] {
                plat::sim::FlashFaults f;
                f.programFailAt = 1;
                f.programFailTimes = S29GL::kMaxAttempts;  // every retry of the first word fails
                plat::sim::FlashSetFaults(f);
            },
            frames, true);
        if (KX9Flash::GetCurrentFileID() != KX9Flash::kFilePingPongA)
            Fail("the failed append did not ping-pong into file 2");
        Step(
            "deferred save with 509 unerasable", change(7, 0),
            [] {
                plat::sim::FlashFaults f;
                f.programFailAt = 1;
                f.programFailTimes = S29GL::kMaxAttempts;
                f.eraseFailAt = 1;
                f.eraseFailTimes = 100000;
                plat::sim::FlashSetFaults(f);
            },
            frames, true, true);
    }

    int shard = 0;
    int fiveValue = 6;
    Result r;
    Bytes legacy;
};

class CfgMgrPowerCut : public ManagerMatrix, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(CfgMgrPowerCut, EverySampledOperationOfTheSavePathsLosesNothing)
{
    shard = GetParam();
    Run();
    for (const std::string& f : r.failures)
        ADD_FAILURE() << f;
    std::printf("manager power-cut shard %d of %d: %llu of %llu sampled cut points over %llu flash operations\n", shard,
                kShards, static_cast<unsigned long long>(r.cutPoints), static_cast<unsigned long long>(r.sampled),
                static_cast<unsigned long long>(r.operations));
    EXPECT_GT(r.cutPoints, 0u);
    RecordProperty("cut_points", std::to_string(r.cutPoints));
}

INSTANTIATE_TEST_SUITE_P(Shards, CfgMgrPowerCut, ::testing::Range(0, kShards));
