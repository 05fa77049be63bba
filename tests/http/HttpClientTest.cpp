// HttpClient against the update server on loopback: answers, errors, files, progress, cancel.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "http/HttpFixture.h"
#include "http/ServerProcess.h"
#include "support/TempDir.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

constexpr uint64_t kLimit = 1u << 20;

std::string pattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

std::string header(const HttpResponse& r, const std::string& name) {
    for (const auto& h : r.headers) {
        if (h.first == name) {
            return h.second;
        }
    }
    return "<none>";
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names in a directory (to see that no temporary file is left behind).
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A port nothing listens on: bound, then closed.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the update server did not start"; }

    std::string url(const std::string& path) const { return server.baseUrl() + path; }

    // Runs one request to its end; the response, and every call seen on this thread.
    HttpResponse fetch(HttpRequest request) {
        std::optional<HttpResponse> got;
        std::string error;
        const HttpClient::Id id = client.start(
            std::move(request),
            [this](uint64_t done, uint64_t total) {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                progress.emplace_back(done, total);
            },
            [&](const HttpResponse& r) {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                EXPECT_FALSE(got.has_value()) << "done twice";
                got = r;
            },
            &error);
        EXPECT_NE(id, 0u) << error;
        // Bounded only so that a hang fails before CTest's limit: no answer is that slow.
        EXPECT_TRUE(queue.pumpUntil([&] { return got.has_value(); }, 50.0)) << "no answer";
        return got.value_or(HttpResponse());
    }

    // Every request started before this one has ended and everything its worker posted for
    // them has run: the worker handles requests and cancels in order and posts in order.
    void drain() {
        HttpRequest request;
        request.url = url("/bytes?n=1");
        EXPECT_EQ(fetch(request).status, 200);
    }

    // The servers go last: the client's idle connections close first, so they stop at once.
    zeltest::ServerProcess server;
    zeltest::ServerProcess tlsServer{true};
    zeltest::MainQueue queue;
    HttpClient client{queue.poster(), kLimit};
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    zeltest::TempDir tmp;
};

// Answers come back with the final status, body and response headers, whatever the method.
TEST_F(HttpClientTest, AnswersWithStatusBodyAndHeaders) {
    HttpRequest get;
    get.url = url("/bytes?n=1000");
    HttpResponse r = fetch(get);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, pattern(1000));
    EXPECT_EQ(header(r, "content-length"), "1000");

    HttpRequest post;
    post.url = url("/echo");
    post.body = "a=1&b=\xe4\xb8\xad";
    post.headers = {{"X-Demo", "sent"}, {"Content-Type", "text/plain"}};
    r = fetch(post);
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("\"method\":\"POST\""), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("\"body\":\"a=1&b=\xe4\xb8\xad\""), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("\"x-demo\":\"sent\""), std::string::npos) << r.body;
    EXPECT_EQ(header(r, "x-echo-method"), "POST");

    HttpRequest put;
    put.url = url("/echo");
    put.method = "PUT";
    put.body = "{}";
    EXPECT_EQ(header(fetch(put), "x-echo-method"), "PUT");

    HttpRequest redirected;
    redirected.url = url("/redirect/3");
    r = fetch(redirected);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "landed");

    HttpRequest failing;
    failing.url = url("/status?code=500");
    r = fetch(failing);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "status 500");
}

// Failures reach done with status 0 and a text that starts with what failed.
TEST_F(HttpClientTest, FailuresSayWhatFailed) {
    struct Case {
        const char* what;
        std::string url;
        double timeoutSec;
        const char* prefix;
    };
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort());
    // Only the held answer may end by the time limit; the others keep the default limit, so
    // a busy machine cannot turn their failure into a timeout.
    const Case cases[] = {
        {"refused", closed + "/", 0.0, "connect: "},
        {"unknown host", "http://no-such-host.invalid/", 0.0, "resolve: "},
        {"answer held until the client gives up", url("/hold"), 0.3, "timeout: "},
        {"too many redirects", url("/redirect/9"), 0.0, "redirect: "},
        {"larger than the limit", url("/bytes?n=2000000"), 0.0, "size: "},
        {"larger, no length given", url("/bytes?chunked=1&n=2000000"), 0.0, "size: "},
        {"dropped mid-body", url("/drop?n=200000"), 0.0, "receive: "},
        {"TLS to a plain server", "https://127.0.0.1:" + std::to_string(server.port()) + "/", 0.0,
         "TLS: "},
        {"self-signed certificate", tlsServer.baseUrl() + "/echo", 0.0, "TLS: "},
        {"other scheme", "ftp://127.0.0.1/", 0.0, "url: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest request;
        request.url = c.url;
        request.timeoutSec = c.timeoutSec;
        const HttpResponse r = fetch(request);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.body.rfind(c.prefix, 0), 0u) << r.body;
    }
}

// Requests that cannot be sent as they stand are refused at once and call nothing.
TEST_F(HttpClientTest, RefusesMalformedRequests) {
    struct Case {
        const char* what;
        HttpRequest request;
        const char* error;
    };
    const Case cases[] = {
        {"no url", {"", "", {}, "", 0.0, ""}, "the url is empty"},
        {"method with a space",
         {url("/echo"), "GET /x", {}, "", 0.0, ""},
         "the method 'GET /x' is not a token"},
        {"header value with CRLF",
         {url("/echo"), "", {{"X-A", "1\r\nX-B: 2"}}, "", 0.0, ""},
         "the value of header 'X-A' holds a line break"},
        {"header name with a colon",
         {url("/echo"), "", {{"X:A", "1"}}, "", 0.0, ""},
         "the header name 'X:A' is not a token"},
    };
    bool called = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(client.start(
                      c.request, [&](uint64_t, uint64_t) { called = true; },
                      [&](const HttpResponse&) { called = true; }, &error),
                  0u);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(client.runningCount(), 0u);
    }
    drain();
    EXPECT_FALSE(called);
}

// A 2xx body streamed to a file appears only complete; failures and error pages leave no
// file and no temporary file beside it.
TEST_F(HttpClientTest, FileAppearsOnlyWhenComplete) {
    const std::string target = tmp.dir() + "download.bin";
    HttpRequest request;
    request.file = target;

    request.url = url("/drop?n=300000");
    HttpResponse r = fetch(request);
    EXPECT_EQ(r.body.rfind("receive: ", 0), 0u) << r.body;
    EXPECT_TRUE(namesIn(tmp.str()).empty());

    request.url = url("/status?code=500");
    r = fetch(request);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "status 500");
    EXPECT_TRUE(namesIn(tmp.str()).empty());

    request.url = url("/bytes?n=300000");
    r = fetch(request);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, target);
    EXPECT_EQ(fileText(target), pattern(300000));
    EXPECT_EQ(namesIn(tmp.str()), std::vector<std::string>{"download.bin"});

    // A complete body replaces the file; the old one goes soon after, from the worker.
    request.url = url("/bytes?n=1000");
    EXPECT_EQ(fetch(request).status, 200);
    EXPECT_EQ(fileText(target), pattern(1000));
    EXPECT_TRUE(queue.pumpUntil(
        [&] { return namesIn(tmp.str()) == std::vector<std::string>{"download.bin"}; }));

    request.file = tmp.dir() + "no-such-dir/x.bin";
    r = fetch(request);
    EXPECT_EQ(r.body.rfind("file: ", 0), 0u) << r.body;
}

// Progress only grows, ends at 100 % of a known length and also of a chunked body.
TEST_F(HttpClientTest, ProgressReachesTheWhole) {
    for (const char* path : {"/bytes?n=900000", "/bytes?chunked=1&n=900000"}) {
        SCOPED_TRACE(path);
        progress.clear();
        HttpRequest request;
        request.url = url(path);
        EXPECT_EQ(fetch(request).status, 200);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), std::make_pair(uint64_t{900000}, uint64_t{900000}));
        for (size_t i = 1; i < progress.size(); ++i) {
            EXPECT_GE(progress[i].first, progress[i - 1].first);
        }
    }
}

// cancel() calls done once with "cancelled", then nothing of that request is ever called,
// and its file is not written; a second cancel() does nothing.
TEST_F(HttpClientTest, NothingAfterCancel) {
    const std::string target = tmp.dir() + "cancelled.bin";
    int doneCalls = 0;
    int laterCalls = 0;
    bool cancelled = false;
    std::string text;
    HttpRequest request;
    request.url = url("/bytes?n=1000000");
    request.file = target;
    HttpClient::Id id = 0;
    id = client.start(
        request,
        [&](uint64_t, uint64_t) {
            if (cancelled) {
                ++laterCalls;
                return;
            }
            cancelled = true;
            EXPECT_TRUE(client.cancel(id));  // from inside its own progress call
        },
        [&](const HttpResponse& r) {
            if (cancelled && doneCalls > 0) {
                ++laterCalls;
            }
            ++doneCalls;
            text = r.body;
        },
        nullptr);
    ASSERT_TRUE(queue.pumpUntil([&] { return cancelled; }));
    drain();
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(text, "cancelled");
    EXPECT_EQ(laterCalls, 0);
    EXPECT_FALSE(client.cancel(id));
    EXPECT_TRUE(namesIn(tmp.str()).empty());

    // Cancelled while the server holds the rest of the answer back, and after the body was
    // complete but before the main thread saw the end. The worker's news is queued, not run.
    struct Case {
        const char* path;
        size_t queuedBeforeCancel;
    };
    const Case cases[] = {
        {"/hold?n=2000", 1},  // a progress call for the first half
        {"/bytes?n=10", 2},   // a progress call and the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int calls = 0;
        request.url = url(c.path);
        id = client.start(
            request, [&](uint64_t, uint64_t) { ++calls; }, [&](const HttpResponse&) { ++calls; },
            nullptr);
        ASSERT_TRUE(queue.waitForPending(c.queuedBeforeCancel));
        EXPECT_TRUE(client.cancel(id));
        EXPECT_EQ(calls, 1);
        drain();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(namesIn(tmp.str()).empty());
    }
    EXPECT_EQ(client.runningCount(), 0u);
}

// A client that goes away with requests running calls nothing and leaves no temporary file.
TEST_F(HttpClientTest, DestroyedWithRequestsRunning) {
    int calls = 0;
    {
        HttpClient shortLived(queue.poster(), kLimit);
        // One answer the server never finishes, one that may be complete but not yet seen.
        for (const char* name : {"held", "whole"}) {
            HttpRequest request;
            request.url = url(name[0] == 'h' ? "/hold?n=100000" : "/bytes?n=100000");
            request.file = tmp.dir() + name;
            shortLived.start(
                request, [&](uint64_t, uint64_t) { ++calls; },
                [&](const HttpResponse&) { ++calls; }, nullptr);
        }
        // Both under way on the worker: each has its temporary file.
        EXPECT_TRUE(queue.waitUntil([&] { return namesIn(tmp.str()).size() == 2; }));
        EXPECT_EQ(calls, 0);
    }
    queue.pump();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(namesIn(tmp.str()).empty());
}

}  // namespace
