// The class-wide state of the feature classes: built by the first instance, counted, deleted by
// the last, built again by the next first instance.
#include "child/kx9/features/feature_shared.h"

#include <gtest/gtest.h>

namespace {

int g_builds = 0;
int g_deletes = 0;

struct Objects {
    Objects() { ++g_builds; }
    ~Objects() { ++g_deletes; }
    int value = 7;
};

class CExampleFeature {
public:
    CExampleFeature() { ++_shared->value; }
    virtual ~CExampleFeature() = default;

private:
    CFeatureShared<Objects> _shared;
};

}  // namespace

TEST(FeatureShared, FirstBuildsLastDeletesNextRebuilds)
{
    using Shared = CFeatureShared<Objects>;
    EXPECT_FALSE(Shared::IsBuilt());
    auto* a = new CExampleFeature;
    auto* b = new CExampleFeature;
    EXPECT_EQ(g_builds, 1);
    EXPECT_EQ(Shared::Count(), 2);
    EXPECT_EQ(Shared::Objects()->value, 9);  // both instances act on one object
    delete a;
    EXPECT_TRUE(Shared::IsBuilt());
    EXPECT_EQ(g_deletes, 0);
    delete b;
    EXPECT_FALSE(Shared::IsBuilt());
    EXPECT_EQ(Shared::Objects(), nullptr);
    EXPECT_EQ(g_deletes, 1);
    CExampleFeature c;
    EXPECT_EQ(g_builds, 2);
    EXPECT_EQ(Shared::Objects()->value, 8);  // a fresh object
}
