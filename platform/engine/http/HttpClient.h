#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

/// Header lines as (name, value) pairs, in order.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// What one request asks for.
struct HttpRequest {
    /// An http:// or https:// URL; other schemes end with a "url: ..." error.
    std::string url;
    /// Request method token; empty means GET, or POST when `body` is not empty.
    std::string method;
    /// Extra request headers; names and values must not hold CR or LF.
    HttpHeaders headers;
    /// Request body, sent as it is.
    std::string body;
    /// Limit for the whole request in seconds (redirects included); 0 or less means 60.
    double timeoutSec = 0.0;
    /// When set, a 2xx body goes to this file: written under a temporary name beside it
    /// and renamed only once complete, so a failed download leaves nothing behind.
    std::string file;
};

/// How a request ended.
struct HttpResponse {
    /// The final HTTP status; 0 when the request failed.
    int status = 0;
    /// The body; the file's path for a 2xx response streamed to a file; on failure the
    /// error text "<what>: <detail>", <what> one of resolve, connect, timeout, TLS, size,
    /// cancelled, redirect, receive, send, file, url, http.
    std::string body;
    /// Headers of the final response, names in lower case, in arrival order.
    HttpHeaders headers;
};

/// HTTP requests on libcurl, run on one worker thread the client owns. Everything but the
/// worker is called on one thread, the main thread; callbacks reach it through `post`,
/// which runs them later on the main thread (the engine's main-thread queue).
class HttpClient {
public:
    /// Hands a function to the main thread; called from the worker.
    using Post = std::function<void(std::function<void()>)>;
    /// Bytes of the body received so far and the expected total (0 while unknown).
    using Progress = std::function<void(uint64_t done, uint64_t total)>;
    /// The end of a request; called once.
    using Done = std::function<void(const HttpResponse&)>;
    /// Identifies a request; 0 is never issued.
    using Id = uint64_t;

    /// A client whose responses may hold at most `maxBytes` body bytes ("size: ..." error
    /// beyond that). The worker starts with the first request.
    explicit HttpClient(Post post, uint64_t maxBytes);
    /// Ends every request without calling anything and joins the worker.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a request. At most one progress call waits in the main thread's queue at a
    /// time and it shows the latest count; a complete response ends with a progress call of
    /// done == total, then `done`. Returns 0 and fills
    /// `error` for a request that cannot be sent as it stands (empty URL, a method that
    /// is not a token, CR or LF in a header); nothing is called then.
    Id start(HttpRequest request, Progress progress, Done done, std::string* error);
    /// Stops a running request: calls its `done` with status 0 and "cancelled" before
    /// returning, and nothing of it afterwards; its file is not written. False (and
    /// nothing called) when the request already ended or never existed.
    bool cancel(Id id);
    /// Requests whose `done` has not been called yet.
    size_t runningCount() const;

private:
    struct Core;  // shared with the worker and the functions it posts
    std::shared_ptr<Core> core;
};

}  // namespace engine
