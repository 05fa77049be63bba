/*
 * Passes sign-in, account-switch and quit requests to static Java methods, each through a JavaCall
 * that lives only for that request; no result comes back to the caller.
 */
#include "sdk/Qh360SdkManager.h"

#include "sdk/JavaCall.h"

Qh360SdkManager* Qh360SdkManager::getInstance() {
    static Qh360SdkManager* instance = new Qh360SdkManager();
    return instance;
}

void Qh360SdkManager::doSdkLogin(bool flag) {
    sdk::JavaCall call(kJavaClass, "doSdkLogin", "(Z)V");
    call.callVoid({sdk::JavaCall::boolean(flag)});
}

void Qh360SdkManager::doSdkSwitchAccount(bool flag) {
    sdk::JavaCall call(kJavaClass, "doSdkSwitchAccount", "(Z)V");
    call.callVoid({sdk::JavaCall::boolean(flag)});
}

void Qh360SdkManager::doQuitGame() {
    sdk::JavaCall call(kJavaClass, "doQuitGame", "()V");
    call.callVoid();
}
