// Turns SIGPIPE off, so a write to a dropped connection fails instead of ending the process.
#include "net/InitNetWork.h"

#include <csignal>

#include "net/NetLog.h"

namespace zelframe {

InitNetWork::InitNetWork() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ignoring = sigaction(SIGPIPE, &sa, nullptr) == 0;
    if (!ignoring) {
        NetLog::error("failed to ignore SIGPIPE; sigaction");
    }
}

}  // namespace zelframe
