// The partner platform's account bridge to its Java helper.
#include "sdk/Qh360SdkManager.h"

#include "sdk/JavaCall.h"

namespace zelframe {

Qh360SdkManager* Qh360SdkManager::getInstance() {
    static Qh360SdkManager* instance = new Qh360SdkManager();
    return instance;
}

bool Qh360SdkManager::doSdkLogin(bool flag) {
    sdk::JavaCall call(kJavaClass, "doSdkLogin", "(Z)V");
    return call.callVoid({sdk::JavaCall::boolean(flag)});
}

bool Qh360SdkManager::doSdkSwitchAccount(bool flag) {
    sdk::JavaCall call(kJavaClass, "doSdkSwitchAccount", "(Z)V");
    return call.callVoid({sdk::JavaCall::boolean(flag)});
}

bool Qh360SdkManager::doQuitGame() {
    sdk::JavaCall call(kJavaClass, "doQuitGame", "()V");
    return call.callVoid();
}

}  // namespace zelframe
