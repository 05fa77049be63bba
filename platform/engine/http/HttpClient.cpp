// HTTP requests on libcurl's multi interface, driven by one worker thread.
#include "engine/http/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace engine {
namespace {

// Runs HTTP transfers on one worker thread over a curl multi handle and reports through functions
// posted to the main thread. start() records the callbacks, passes a Transfer to the worker under
// the mutex and wakes it. The worker streams the body to memory or a temporary file and posts
// finish(), which renames the file and calls done. The callbacks map says whether a request still
// counts: cancel() erases the entry, and work posted for that id then finds nothing to call.
constexpr double kDefaultTimeoutSec = 60.0;
constexpr long kConnectTimeoutMs = 15000;
constexpr long kMaxRedirects = 5;
constexpr long kReceiveBufferBytes = 256 * 1024;
// Longest wait of the worker when nothing happens; wake() cuts it short.
constexpr int kIdlePollMs = 1000;
// A file body starts going to disk every this many bytes, so the final fsync waits less.
constexpr uint64_t kWritebackBytes = 2u << 20;

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const std::string& text) {
    // The empty case is tested apart because all_of() is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool hasLineBreak(const std::string& text) {
    // The explicit length 3 keeps the NUL in the search set. A CR or LF would let one value add
    // header lines of its own, and a NUL would cut the text short where curl receives it as a C
    // string.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// What failed, as the first word of an error text.
const char* failureKind(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "resolve";
        case CURLE_COULDNT_CONNECT:
            return "connect";
        case CURLE_OPERATION_TIMEDOUT:
            return "timeout";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return "TLS";
        case CURLE_FILESIZE_EXCEEDED:
            return "size";
        case CURLE_TOO_MANY_REDIRECTS:
            return "redirect";
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "url";
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return "receive";
        case CURLE_SEND_ERROR:
            return "send";
        // Codes without a group of their own share this word; the detail text after it tells them
        // apart.
        default:
            return "http";
    }
}

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower() is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    // A character to keep exists here, so last is not before first. For " abc\r\n" first is 1 and
    // last is 3, which gives a length of 3.
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Global set-up has to come before other curl calls and is shared by all clients in the process,
// hence the once_flag.
void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Posted functions hold a shared_ptr to Core, so one that runs after the HttpClient is gone still
// finds a live object, with its callbacks already cleared.
struct HttpClient::Core : std::enable_shared_from_this<HttpClient::Core> {
    // One request in flight. The worker owns it until it posts the end; the main thread reads
    // it only in posted functions, except for the progress atomics.
    struct Transfer : std::enable_shared_from_this<Transfer> {
        // A plain pointer is enough: the curl callbacks that use it run on the worker, which is
        // joined before the client lets go of Core.
        Core* core = nullptr;
        Id id = 0;
        HttpRequest request;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        // Curl writes here through CURLOPT_ERRORBUFFER, so the buffer must live as long as the
        // easy handle.
        char errorText[CURL_ERROR_SIZE] = {};

        FILE* out = nullptr;
        // Empty unless mkstemp() has created the file, because release() unlinks a non-empty name
        // when asked to drop it.
        std::string tempPath;
        bool bodyDecided = false;
        bool bodyToFile = false;
        // onBody() can only abort a transfer, which curl reports as a plain write error. This flag
        // and fileErrno carry the real reason to end().
        bool tooBig = false;
        int fileErrno = 0;
        uint64_t received = 0;
        // File offset up to which writeback has already been requested.
        uint64_t writebackFrom = 0;

        HttpResponse response;
        // Set once the complete body is on disk. From then on finish() renames or removes the
        // temporary file, and the worker leaves it alone.
        bool renameOnMainThread = false;

        std::atomic<uint64_t> progressDone{0};
        std::atomic<uint64_t> progressTotal{0};
        // True while a posted showProgress() has not run yet.
        std::atomic<bool> progressPending{false};
    };

    Post post;
    uint64_t maxBytes;

    // --- main thread only ------------------------------------------------------------
    struct Callbacks {
        Progress progress;
        Done done;
        uint64_t shownDone = 0;
        uint64_t shownTotal = 0;
        // Tells a first report of 0 of 0 apart from no report at all.
        bool shown = false;
    };
    std::map<Id, Callbacks> callbacks;
    // Ids start at 1 because start() returns 0 for a refused request.
    Id nextId = 1;

    // --- shared, under `mutex` -------------------------------------------------------
    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> added;
    std::vector<Id> cancelled;
    std::vector<std::string> discarded;  // files for the worker to remove
    bool stopping = false;
    CURLM* multi = nullptr;  // made before the worker starts, freed after it ends
    std::thread worker;

    // --- worker thread only ----------------------------------------------------------
    std::map<Id, std::shared_ptr<Transfer>> active;

    Core(Post p, uint64_t limit) : post(std::move(p)), maxBytes(limit) {}

    void wake() {
        if (multi != nullptr) {
            // This multi call may come from another thread. If the worker is not polling at that
            // moment, its next poll returns at once, so the wake-up is not lost.
            curl_multi_wakeup(multi);
        }
    }

    // --- main thread -----------------------------------------------------------------

    void startWorker() {
        // The thread is started by the first request and serves the later ones too.
        if (worker.joinable()) {
            return;
        }
        ensureCurlInitialised();
        multi = curl_multi_init();
        worker = std::thread([this] { run(); });
    }

    void stopWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake();
        if (worker.joinable()) {
            // The join comes before the cleanup because run() still uses the multi handle to
            // release its transfers.
            worker.join();
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
            multi = nullptr;
        }
    }

    void showProgress(const std::shared_ptr<Transfer>& t) {
        // The flag is cleared before the counts are read. In the other order, a count stored in
        // between would find the flag still set, post nothing and go unshown.
        t->progressPending.store(false);
        const uint64_t done = t->progressDone.load();
        const uint64_t total = t->progressTotal.load();
        auto found = callbacks.find(t->id);
        if (found == callbacks.end()) {
            return;
        }
        Callbacks& entry = found->second;
        // Repeats are dropped, for example when the final report from finish() equals the last one
        // shown.
        if (entry.shown && entry.shownDone == done && entry.shownTotal == total) {
            return;
        }
        entry.shown = true;
        entry.shownDone = done;
        entry.shownTotal = total;
        Progress progress = entry.progress;  // the call may cancel and erase the entry
        if (progress) {
            progress(done, total);
        }
    }

    // Renames the complete body over its target. Freeing a large file it replaces can take
    // milliseconds, so the old file keeps a second name until the worker removes it.
    bool moveIntoPlace(const Transfer& t) {
        const std::string old = t.tempPath + ".old";
        // link() fails when there is no old file, and then nothing is queued for removal.
        const bool kept = ::link(t.request.file.c_str(), old.c_str()) == 0;
        const bool moved = std::rename(t.tempPath.c_str(), t.request.file.c_str()) == 0;
        // Saved because the calls below may change errno, which finish() reads after a failed
        // rename.
        const int error = errno;
        if (kept) {
            std::lock_guard<std::mutex> lock(mutex);
            // This also happens after a failed rename: the second name goes away and the target
            // keeps the old content.
            discarded.push_back(old);
        }
        wake();
        errno = error;
        return moved;
    }

    void finish(const std::shared_ptr<Transfer>& t) {
        auto found = callbacks.find(t->id);
        if (found == callbacks.end()) {
            if (t->renameOnMainThread) {
                ::unlink(t->tempPath.c_str());  // cancelled after the body was complete
            }
            return;
        }
        HttpResponse& response = t->response;
        if (t->renameOnMainThread && !moveIntoPlace(*t)) {
            const int error = errno;
            ::unlink(t->tempPath.c_str());
            // Starting from an empty response sets the status back to 0, which marks a failure,
            // and drops the headers.
            response = HttpResponse();
            response.body =
                "file: cannot rename to " + t->request.file + ": " + std::strerror(error);
        }
        // An answered request ends with a report of done equal to total, even if the server
        // announced no length. Failures have status 0 and skip it.
        if (response.status != 0) {
            t->progressDone.store(t->received);
            t->progressTotal.store(t->received);
            showProgress(t);
        }
        found = callbacks.find(t->id);  // progress may have cancelled it
        if (found == callbacks.end()) {
            return;
        }
        Done done = std::move(found->second.done);
        // The entry goes before the call, so done may start or cancel requests and runningCount()
        // no longer includes this one.
        callbacks.erase(found);
        if (done) {
            done(response);
        }
    }

    // --- worker thread ---------------------------------------------------------------

    void run() {
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> toAdd;
            std::vector<Id> toCancel;
            std::vector<std::string> toRemove;
            bool quit = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Taken even when stopping, so replaced files queued earlier are still removed
                // before the thread ends.
                toRemove.swap(discarded);
                quit = stopping;
                if (!quit) {
                    toAdd.swap(added);
                    toCancel.swap(cancelled);
                }
            }
            for (const std::string& path : toRemove) {
                ::unlink(path.c_str());
            }
            if (quit) {
                break;
            }
            // Additions come before cancellations, so a request started and cancelled between two
            // rounds is already in active when its cancellation is looked up.
            for (const std::shared_ptr<Transfer>& t : toAdd) {
                begin(t);
            }
            for (Id id : toCancel) {
                auto found = active.find(id);
                // An id not found has already ended on this thread, and finish() deals with any
                // file it left.
                if (found != active.end()) {
                    std::shared_ptr<Transfer> t = found->second;
                    active.erase(found);
                    release(*t, true);
                }
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    // end() removes the easy handle, which invalidates the message, so handle and
                    // result are passed by value.
                    end(message->easy_handle, message->data.result);
                }
            }
            curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
        }
        // Transfers still in flight are dropped without a posted end; the destructor has already
        // cleared their callbacks.
        for (auto& entry : active) {
            release(*entry.second, true);
        }
        active.clear();
    }

    // Frees the transfer's curl handles and, when `dropFile`, its temporary file.
    void release(Transfer& t, bool dropFile) {
        if (t.easy != nullptr) {
            // An easy handle must leave the multi handle before it is cleaned up. The header list
            // is freed after that, because curl refers to it without copying. Each field is reset,
            // so a second call does no harm.
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
        if (t.out != nullptr) {
            std::fclose(t.out);
            t.out = nullptr;
        }
        if (dropFile && !t.tempPath.empty()) {
            ::unlink(t.tempPath.c_str());
        }
    }

    void postEnd(const std::shared_ptr<Transfer>& t) {
        // The captured pointers keep Core and the transfer alive until the main thread runs the
        // function.
        std::shared_ptr<Core> self = shared_from_this();
        post([self, t] { self->finish(t); });
    }

    // At most one progress call waits in the main thread's queue; it shows the latest count.
    void postProgress(Transfer* raw) {
        std::shared_ptr<Core> self = shared_from_this();
        // Curl passes a raw pointer; shared_from_this() works because active still holds the
        // transfer.
        std::shared_ptr<Transfer> t = raw->shared_from_this();
        post([self, t] { self->showProgress(t); });
    }

    void fail(const std::shared_ptr<Transfer>& t, const std::string& text) {
        // The handles and the partial file go first; the caller then sees status 0 with the error
        // text as the body.
        release(*t, true);
        t->response = HttpResponse();
        t->response.body = text;
        postEnd(t);
    }

    void begin(const std::shared_ptr<Transfer>& t) {
        const HttpRequest& r = t->request;
        if (!r.file.empty()) {
            // The file is created beside its target so that the later rename stays within one file
            // system. mkstemp() replaces the X characters in place.
            t->tempPath = r.file + ".part-XXXXXX";
            const int fd = ::mkstemp(t->tempPath.data());
            if (fd < 0) {
                const int error = errno;
                // Cleared so that fail() does not unlink a name that was never created.
                t->tempPath.clear();
                fail(t,
                     "file: cannot create a file beside " + r.file + ": " + std::strerror(error));
                return;
            }
            t->out = ::fdopen(fd, "wb");
        }
        CURL* easy = curl_easy_init();
        t->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "zelgame");
        // Plain HTTP(S) only, also after a redirect: a server must not steer us to file://.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        const double timeoutSec = r.timeoutSec > 0.0 ? r.timeoutSec : kDefaultTimeoutSec;
        // 2.5 seconds become 2500 ms. The floor of 1 matters for tiny values: 0.0004 seconds would
        // round down to 0, which curl takes as no limit.
        const long timeoutMs = std::max(1L, static_cast<long>(timeoutSec * 1000.0));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
        // A request timeout of 5 seconds also limits connecting to 5000 ms, while the default of
        // 60 seconds leaves the 15000 ms cap.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, kConnectTimeoutMs));
        // This turns away a response whose announced length is over the limit; onBody() counts the
        // bytes of those that announce none.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Core::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Core::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());

        std::string method = r.method;
        if (method.empty()) {
            method = r.body.empty() ? "GET" : "POST";
        }
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method != "GET" || !r.body.empty()) {
            if (method != "POST") {
                // Setting the post fields below makes curl send a POST, and this replaces just the
                // method word. A PUT with a body thus travels as a POST named PUT, and a DELETE
                // without one needs only the word.
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            }
            if (method == "POST" || !r.body.empty()) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(r.body.size()));
                // Curl keeps this pointer without copying the data; the body lives in the
                // Transfer, which outlasts the easy handle.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
            }
        }
        // No wait for "100 Continue" before a large body: the server answers or it does not.
        t->headerList = curl_slist_append(t->headerList, "Expect:");
        for (const auto& header : r.headers) {
            const std::string line = header.first + ": " + header.second;
            // Curl copies the string, so the temporary line may go.
            t->headerList = curl_slist_append(t->headerList, line.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);
        curl_multi_add_handle(multi, easy);
        active[t->id] = t;
    }

    void end(CURL* easy, CURLcode result) {
        Transfer* raw = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
        auto found = raw != nullptr ? active.find(raw->id) : active.end();
        if (found == active.end()) {
            return;
        }
        std::shared_ptr<Transfer> t = found->second;
        active.erase(found);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // The transfer's own reasons are checked before the curl result, which for an aborted
        // write would name only a write error.
        if (t->tooBig) {
            fail(t, "size: the response is larger than " + std::to_string(maxBytes) + " bytes");
            return;
        }
        if (t->fileErrno != 0) {
            fail(t, "file: cannot write " + t->tempPath + ": " + std::strerror(t->fileErrno));
            return;
        }
        if (result != CURLE_OK) {
            const std::string detail =
                t->errorText[0] != '\0' ? t->errorText : curl_easy_strerror(result);
            fail(t, std::string(failureKind(result)) + ": " + detail);
            return;
        }
        // A response without a body never reaches onBody(), so the choice is made here. A 2xx
        // answer of zero bytes still yields an empty file.
        decideBody(*t);
        if (t->out != nullptr && t->bodyToFile) {
            // fflush() hands the buffered bytes to the kernel and fsync() waits until they are
            // stored. Both come before the rename, so the target name does not come to stand for a
            // half-written body.
            const bool written = std::fflush(t->out) == 0 && ::fsync(::fileno(t->out)) == 0;
            const int error = errno;
            std::fclose(t->out);
            t->out = nullptr;
            if (!written) {
                fail(t, "file: cannot write " + t->tempPath + ": " + std::strerror(error));
                return;
            }
            // For a body saved to a file, the response carries the target path instead of the
            // bytes.
            t->response.body = t->request.file;
            t->renameOnMainThread = true;
        }
        t->response.status = static_cast<int>(status);
        // Without a pending rename the temporary file is dropped, such as the unused one left by a
        // 404 answer.
        release(*t, !t->renameOnMainThread);
        postEnd(t);
    }

    // A body goes to the file only for a 2xx answer; an error page stays in memory.
    static void decideBody(Transfer& t) {
        if (t.bodyDecided) {
            return;
        }
        t.bodyDecided = true;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        t.bodyToFile = t.out != nullptr && status >= 200 && status < 300;
        curl_off_t length = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Curl gives -1 for an unknown length, and the progress callback then sees a total of 0.
        t.progressTotal.store(length > 0 ? static_cast<uint64_t>(length) : 0);
    }

    // Asks the kernel to begin writing what is complete, without waiting for it.
    static void startWriteback(Transfer& t, uint64_t written) {
        // Fewer than 2097152 new bytes are left for a later call. The flush comes first because
        // the kernel can only write back what has left the stdio buffer; if it fails, the range
        // stays pending.
        if (written - t.writebackFrom < kWritebackBytes || std::fflush(t.out) != 0) {
            return;
        }
        ::sync_file_range(::fileno(t.out), static_cast<off_t>(t.writebackFrom),
                          static_cast<off_t>(written - t.writebackFrom), SYNC_FILE_RANGE_WRITE);
        t.writebackFrom = written;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t length = size * count;
        decideBody(*t);
        // A body of exactly maxBytes still passes; the first byte beyond it aborts.
        if (t->received + length > t->core->maxBytes) {
            t->tooBig = true;
            // Returning a count other than the one given makes curl stop the transfer.
            return 0;
        }
        if (t->bodyToFile) {
            if (std::fwrite(data, 1, length, t->out) != length) {
                // EIO stands in when errno is 0, because end() takes a zero fileErrno as no
                // failure.
                t->fileErrno = errno != 0 ? errno : EIO;
                return 0;
            }
            startWriteback(*t, t->received + length);
        } else {
            t->response.body.append(data, length);
        }
        t->received += length;
        t->progressDone.store(t->received);
        // exchange() returns the old value, so only the call that turns the flag from false to
        // true posts. Later chunks just update the count until showProgress() clears it.
        if (!t->progressPending.exchange(true)) {
            t->core->postProgress(t);
        }
        return length;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t length = size * count;
        const std::string line(data, length);
        if (line.compare(0, 5, "HTTP/") == 0) {
            t->response.headers.clear();  // a new response: a redirect or an interim answer
            return length;
        }
        const size_t colon = line.find(':');
        // The blank line that ends the headers has no colon and is skipped. "Content-Type:
        // text/html" is stored as "content-type" and "text/html", and a repeated header gets an
        // entry of its own.
        if (colon != std::string::npos && colon > 0) {
            t->response.headers.emplace_back(lowerCase(trimmed(line.substr(0, colon))),
                                             trimmed(line.substr(colon + 1)));
        }
        return length;
    }
};

}  // namespace engine

namespace engine {

HttpClient::HttpClient(Post post, uint64_t maxBytes)
    : core(std::make_shared<Core>(std::move(post), maxBytes)) {}

HttpClient::~HttpClient() {
    // Runs before the worker stops, so requests still open end without a call to done, even if
    // their finish() is already posted.
    core->callbacks.clear();
    core->stopWorker();
}

HttpClient::Id HttpClient::start(HttpRequest request, Progress progress, Done done,
                                 std::string* error) {
    std::string problem;
    if (request.url.empty()) {
        problem = "the url is empty";
    } else if (hasLineBreak(request.url)) {
        problem = "the url holds a line break";
    } else if (!request.method.empty() && !isToken(request.method)) {
        problem = "the method '" + request.method + "' is not a token";
    }
    for (const auto& header : request.headers) {
        // The first problem found is the one reported; later headers do not overwrite it.
        if (problem.empty() && !isToken(header.first)) {
            problem = "the header name '" + header.first + "' is not a token";
        } else if (problem.empty() && hasLineBreak(header.second)) {
            problem = "the value of header '" + header.first + "' holds a line break";
        }
    }
    if (!problem.empty()) {
        if (error != nullptr) {
            *error = problem;
        }
        // A refused request uses up no id and its done callback is not called.
        return 0;
    }
    Core& state = *core;
    auto transfer = std::make_shared<Core::Transfer>();
    transfer->core = &state;
    transfer->id = state.nextId++;
    transfer->request = std::move(request);
    // Registered before the worker can see the transfer, so a quick end finds its callbacks.
    state.callbacks[transfer->id] = Core::Callbacks{std::move(progress), std::move(done)};
    state.startWorker();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.added.push_back(transfer);
    }
    state.wake();
    return transfer->id;
}

bool HttpClient::cancel(Id id) {
    Core& state = *core;
    auto found = state.callbacks.find(id);
    if (found == state.callbacks.end()) {
        return false;
    }
    Done done = std::move(found->second.done);
    // Erasing the entry here silences progress and end functions already posted for this id; done
    // then runs once, before cancel() returns.
    state.callbacks.erase(found);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The worker ignores the id if the transfer has ended in the meantime.
        state.cancelled.push_back(id);
    }
    state.wake();
    if (done) {
        HttpResponse response;
        response.body = "cancelled";
        done(response);
    }
    return true;
}

size_t HttpClient::runningCount() const {
    // Counts requests whose done is still due, including those the worker has ended but finish()
    // has not yet handled.
    return core->callbacks.size();
}

}  // namespace engine
