// portald's use of the networking feature: linked with portald's own choices and nothing of
// frontd's features, the host name reads as the parameter model's default reads it.
#include "child/kx9/features/networking/feature_kx9_networking.h"
#include "platform/netcfg.h"
#include "qrb6projects/classes/serial_number.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

namespace {

TEST(NetworkingInPortald, HostNameIsTheParameterModelsHostName)
{
    kx9test::TempRoot root;
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), "Hostname Error");
    EXPECT_EQ(CFeature_KX9_Networking::GetIPAddress(), 0u);
    EXPECT_EQ(CFeature_KX9_Networking::GetNetmask(), 0u);

    ASSERT_NE(kx9test::RunTool(KX9SIM_PATH, "create").find("unit created"), std::string::npos);
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), "kx9");
    ASSERT_TRUE(plat::SetHostName("edit-bay-2"));
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), "edit-bay-2");
    EXPECT_EQ(CFeature_KX9_Networking::GetSysName(), GetBoardHostName());
}

}  // namespace
