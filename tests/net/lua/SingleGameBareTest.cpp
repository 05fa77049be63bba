// The single-player bridge against a SingleGame class without its methods: every native
// function gives false, Send and Send_sg stay true, and no Java exception is left behind.
#include <lua.hpp>

#include "NetBindFixture.h"
#include "net/single/SingleGame.h"
#include "support/Jvm.h"

namespace zeltest {
namespace {

class SingleGameBare : public NetBindTest {
protected:
    void SetUp() override {
        ASSERT_NE(startJvm(bareDoublesJar()), nullptr);
        NetBindTest::SetUp();
    }
};

TEST_F(SingleGameBare, MissingMethodsGiveTheDefaults) {
    run(R"(
        local e = CNetEngine:create()
        e:SetSingleModeRun(true)
        local p = net_packet(9, 'hey', 5, 0)
        T.eq(e:Send(p, #p), true, "Send")
        T.eq(e:Send_sg(p, #p), true, "Send_sg")
        T.eq(e:StopSingleGame(), false, "StopSingleGame")
        run_frames(2)
    )");
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_FALSE(zelframe::SingleGameInit());
    EXPECT_FALSE(zelframe::SingleGameDestory());
    EXPECT_FALSE(zelframe::SingleGameReboot());
    EXPECT_FALSE(zelframe::SingleGameRunOnce());
    EXPECT_FALSE(zelframe::SingleGameStop());
    EXPECT_FALSE(zelframe::SingleGameSendToSrv(bytes, 3));
    EXPECT_FALSE(zelframe::SingleGameReq(bytes, 3));
    EXPECT_FALSE(env()->ExceptionCheck());
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace zeltest
