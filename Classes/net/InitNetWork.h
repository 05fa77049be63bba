#pragma once

namespace zelframe {

/// Makes writes to a connection the peer dropped fail with an error instead of ending the
/// process: ignores SIGPIPE when constructed. One static instance lives in the engine.
class InitNetWork {
public:
    /// Ignores SIGPIPE; logs an error line when that fails.
    InitNetWork();
    /// Whether SIGPIPE was set to be ignored.
    bool ok() const { return ignoring; }

private:
    bool ignoring = false;
};

}  // namespace zelframe
