// The voice multiplexer of the dispatcher. The voice bridge is not linked in yet, so its
// call ids answer with no values; its own source replaces this file.
#include "sdk/SdkManager.h"

int SdkManager::callAgoraApiFunc(lua_State* /*L*/) {
    return 0;
}
