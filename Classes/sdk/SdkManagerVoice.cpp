// The voice multiplexer of the dispatcher: call ids 1401 to 1419 onto AgoraManager.
#include <lua.hpp>

#include <cmath>
#include <limits>

#include "sdk/LuaArgs.h"
#include "sdk/SdkManager.h"
#include "sdk/agorasdk/AgoraManager.h"

namespace zelframe {

namespace {

// Uids are unsigned 32-bit: 0 to 4294967295 as they are, negatives wrapped the way a 32-bit
// int converts (-1 is 4294967295), larger values saturated.
unsigned int uidArg(lua_State* L, int index) {
    // The uid is read as a double because a double holds each unsigned 32-bit value exactly, while
    // a signed int ends at 2147483647.
    const double value = sdk::LuaArgs::number(L, index);
    // NaN fails each comparison, so without this test it would fall through to the branch for
    // negatives; it becomes uid 0 instead.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 0.0) {
        // The bound is checked before the cast because casting a double outside the target's range
        // is undefined. 12.9 gives 12, and 5000000000 gives 4294967295.
        constexpr double kMax = static_cast<double>(std::numeric_limits<unsigned int>::max());
        return value >= kMax ? std::numeric_limits<unsigned int>::max()
                             : static_cast<unsigned int>(value);
    }
    return static_cast<unsigned int>(sdk::LuaArgs::integer(L, index));
}

}  // namespace

// Each case leaves its outcome in `status`, and the end of the method turns that into a script
// answer: 0 pushes true, a positive status pushes false, a negative one pushes nothing. Cases with
// no status to report return 0 directly.
int SdkManager::callAgoraApiFunc(lua_State* L) {
    using sdk::LuaArgs;
    AgoraManager* voice = AgoraManager::getInstance();
    int status = 0;
    switch (LuaArgs::integer(L, 2)) {
        // isEnabled() answers 0 when there is an engine, so the shared test at the end gives the
        // script true for "enabled".
        case 1401:
            status = voice->isEnabled();
            break;
        case 1402:
            status = voice->joinChannel(LuaArgs::text(L, 3), LuaArgs::text(L, 4), uidArg(L, 5));
            break;
        case 1403:
            status = voice->leaveChannel();
            break;
        case 1404:
            status = voice->setAudioEnable(LuaArgs::boolean(L, 3));
            break;
        case 1405:
            status = voice->setAudioSendEnable(LuaArgs::boolean(L, 3));
            break;
        case 1406:
            status = voice->setAudioRecvEnable(LuaArgs::boolean(L, 3));
            break;
        case 1407:
            status = voice->enableAudioVolumeIndication(
                LuaArgs::integer(L, 3), LuaArgs::integer(L, 4), LuaArgs::boolean(L, 5));
            break;
        case 1408:
            status = voice->renewToken(LuaArgs::text(L, 3));
            break;
        case 1409:
            status = voice->adjustRecordingSignalVolume(LuaArgs::integer(L, 3));
            break;
        case 1410:
            status = voice->adjustPlaybackSignalVolume(LuaArgs::integer(L, 3));
            break;
        case 1411:
            voice->poll();
            return 0;
        // This call creates the engine, so it has to come before the operations that need one;
        // until then they return 1 and the script sees false. Its own result is always true and is
        // not pushed, so a script learns the outcome by asking 1401 afterwards.
        case 1412:
            voice->setAppId(LuaArgs::text(L, 3));
            return 0;
        case 1413:
            status = voice->startAudioMixing(LuaArgs::text(L, 3), LuaArgs::boolean(L, 4),
                                             LuaArgs::boolean(L, 5), LuaArgs::integer(L, 6));
            break;
        case 1414:
            status = voice->stopAudioMixing();
            break;
        case 1415:
            status = voice->pauseAudioMixing();
            break;
        case 1416:
            status = voice->resumeAudioMixing();
            break;
        case 1417:
            status = voice->playEffect(LuaArgs::integer(L, 3), LuaArgs::text(L, 4),
                                       LuaArgs::integer(L, 5), LuaArgs::number(L, 6),
                                       LuaArgs::number(L, 7), LuaArgs::integer(L, 8),
                                       LuaArgs::boolean(L, 9));
            break;
        case 1418:
            status = voice->stopEffect(LuaArgs::integer(L, 3));
            break;
        // The uid goes through the same conversion as in 1402, so a script that joined as -1 and
        // one that mutes -1 mean the same user, 4294967295.
        case 1419:
            status = voice->muteRemoteAudioStream(uidArg(L, 3), LuaArgs::boolean(L, 4));
            break;
        default:
            return 0;
    }
    if (status < 0) {
        return 0;  // the engine is not ready: no answer rather than a wrong one
    }
    // The script gets only a boolean: status 0 pushes true, while 1 or 5 both push false and the
    // exact code is dropped.
    lua_pushboolean(L, status == 0);
    return 1;
}

}  // namespace zelframe
