// The frontd stand-in ticking in process and portald's configurator on its queues (300 ms reply
// waits), installed as the process's configurator for the handlers under test.
#pragma once

#include "steward/portald/kx9_configurator.h"
#include "tests/portald_values/peer_fixture.h"

#include <memory>

class HandlerTest : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        configurator = std::make_unique<KX9_Configurator>("/usr/local/bin/", 300);
        SetTheConfigurator(configurator.get());
        peer->Start(kFastTickNs);
    }
    void TearDown() override
    {
        SetTheConfigurator(nullptr);
        configurator.reset();
        PeerTest::TearDown();
    }

    std::unique_ptr<KX9_Configurator> configurator;
};
