#pragma once

// The single-player bridge: the local game server in the Java host (class
// com/tw/zel/single/SingleGame), reached through static methods looked up on every call. A
// failed lookup calls nothing and gives false. Main thread only.

#include "net/SingleGameLink.h"

namespace zelframe {

/// "SingleGameInit" ()Z.
bool SingleGameInit();
/// "SingleGameDestory" ()Z.
bool SingleGameDestory();
/// "SingleGameReboot" ()Z.
bool SingleGameReboot();
/// "SingleGameRunOnce" ()Z.
bool SingleGameRunOnce();
/// "SingleGameStop" ()Z.
bool SingleGameStop();
/// "SingleGameSendToSrv" ([BI)Z with a new array of the len bytes and len; false also when
/// the array cannot be made.
bool SingleGameSendToSrv(const void* data, unsigned len);
/// "SingleGameReq" ([BI)Z, as SingleGameSendToSrv.
bool SingleGameReq(const void* data, unsigned len);
/// No Java counterpart: false.
bool SingleGameSaveGame();
/// No Java counterpart: false.
bool SingleGameLoadGame();
/// Hands len bytes from the local server to the scripts' message handler at once (creating the
/// network engine if needed); true, also when there is no handler.
bool SingleGameSendToClt(const void* data, unsigned len);

/// The engine's way to the Java host's local server, through the functions above.
class JavaSingleGame : public SingleGameLink {
public:
    /// The process's link; it keeps no state.
    static JavaSingleGame& getInstance();

    bool sendToSrv(const void* data, unsigned len) override;
    bool req(const void* data, unsigned len) override;
    bool runOnce() override;
    bool stop() override;
};

}  // namespace zelframe
