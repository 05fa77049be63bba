#pragma once

namespace zelframe {

/// The local single-player game server as the network engine reaches it. The engine stays free
/// of the Java side: whoever hosts the server installs one of these. Main thread only.
class SingleGameLink {
public:
    virtual ~SingleGameLink() = default;

    /// Queues a whole packet for the server; the server's answer (false when unreachable).
    virtual bool sendToSrv(const void* data, unsigned len) = 0;
    /// Hands a whole packet to the server for an answer at once; the server's answer.
    virtual bool req(const void* data, unsigned len) = 0;
    /// Steps the server once; its answer.
    virtual bool runOnce() = 0;
    /// Stops the server's game; its answer.
    virtual bool stop() = 0;
};

}  // namespace zelframe
