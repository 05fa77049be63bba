#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {

/// Whether a host can be reached, found out on a worker thread so the caller never waits on
/// name resolution. Everything but the worker is called on the main thread; answers reach it
/// through `post` (the engine's main-thread queue).
class Reachability {
public:
    /// Hands a function to the main thread; called from the worker.
    using Post = std::function<void(std::function<void()>)>;

    explicit Reachability(Post post);
    /// Drops the answers not yet delivered and joins the worker (after at most one check).
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    /// Checks `target` ("host", "host:port" or "[v6-address]:port") and calls `answer` later
    /// on the main thread; the answer is also kept for lastAnswer(). Without `answer` nothing
    /// is queued while a check of the same target is still on its way.
    void check(const std::string& target, std::function<void(bool reachable)> answer);
    /// The last answer delivered for `target`; nothing before the first.
    std::optional<bool> lastAnswer(const std::string& target) const;

    /// The check itself, blocking: the host resolves and, when a port is given, accepts a TCP
    /// connection within `connectTimeoutMs`. False for an empty host or a bad port.
    static bool isReachableNow(const std::string& target, int connectTimeoutMs);

private:
    struct Core;  // shared with the worker and the functions it posts
    std::shared_ptr<Core> core;
};

}  // namespace engine
