-- engine.engine.Http:request from a script: answers, errors, files, progress, cancel, handlers.
local tests = {}


-- Starts a request and waits for its end; the onDone arguments and the progress calls.
local function fetch(args)
    local result, progress = nil, {}
    args.onDone = function(status, body, headers) result = {status = status, body = body, headers = headers} end
    args.onProgress = function(done, total) progress[#progress + 1] = {done, total} end
    engine.Http:request(args)
    T.truthy(wait_for(function() return result ~= nil end, 20), "an answer for " .. args.url)
    return result, progress
end

-- A GET answers with status, body and lower-case response headers; onDone waits for a later
-- frame even when the answer is already there.
function tests.get_answers_in_a_later_frame()
    local done = false
    engine.Http:request{url = SERVER_URL .. "/bytes?n=300", onDone = function() done = true end}
    sleep_ms(100)
    T.eq(done, false, "called inside request")
    local r = fetch{url = SERVER_URL .. "/bytes?n=300"}
    T.eq(r.status, 200, "status")
    T.eq(#r.body, 300, "body length")
    T.eq(r.body:byte(252), 0, "byte 251 of the pattern")
    T.eq(r.headers["content-length"], "300", "content-length header")
end

-- Method, body and headers reach the server, and its headers come back.
function tests.post_with_body_and_headers_both_ways()
    local r = fetch{url = SERVER_URL .. "/echo", method = "post", body = "name=demo&n=1",
                    headers = {["X-Game"] = "zel", ["X-Turn"] = 3}}
    T.eq(r.status, 200, "status")
    local echo = require("cjson").decode(r.body)
    T.eq(echo.method, "POST", "method")
    T.eq(echo.body, "name=demo&n=1", "body")
    T.eq(echo.headers["x-game"], "zel", "header sent")
    T.eq(echo.headers["x-turn"], "3", "number header sent")
    T.eq(r.headers["x-echo-method"], "POST", "header received")
end

-- Redirects are followed up to a small limit; an HTTP error status is an answer.
function tests.redirects_and_error_status()
    local r = fetch{url = SERVER_URL .. "/redirect/2"}
    T.eq(r.status, 200, "status after redirects")
    T.eq(r.body, "landed", "body after redirects")
    r = fetch{url = SERVER_URL .. "/redirect/12"}
    T.eq(r.status, 0, "status after too many")
    T.truthy(r.body:find("^redirect: "), r.body)
    r = fetch{url = SERVER_URL .. "/status?code=500"}
    T.eq(r.status, 500, "error status")
    T.eq(r.body, "status 500", "error page")
end

-- Failures give status 0 and a text naming what failed; the size limit is the build's.
function tests.failures_name_what_failed()
    local cases = {
        {"timeout", {url = SERVER_URL .. "/slow?ms=3000", timeout = 0.3}, "^timeout: "},
        {"refused", {url = "http://127.0.0.1:1/"}, "^connect: "},
        {"dropped", {url = SERVER_URL .. "/drop?n=100000"}, "^receive: "},
        {"over 64 MiB", {url = SERVER_URL .. "/bytes?chunked=1&n=67108865"}, "^size: "},
        {"announced over 64 MiB", {url = SERVER_URL .. "/bytes?n=67108865"}, "^size: "},
    }
    for _, c in ipairs(cases) do
        local r = fetch(c[2])
        T.eq(r.status, 0, c[1] .. ": status")
        T.truthy(r.body:find(c[3]), c[1] .. ": " .. r.body)
    end
end

-- file= puts a complete body under the writable path; a failed one leaves nothing there.
function tests.file_is_written_whole_or_not_at_all()
    local r, progress = fetch{url = SERVER_URL .. "/bytes?n=500000", file = "whole.bin"}
    T.eq(r.status, 200, "status")
    T.eq(r.body, TEST_TMP .. "/whole.bin", "path")
    local f = assert(io.open(r.body, "rb"))
    T.eq(#f:read("*a"), 500000, "file size")
    f:close()
    T.eq(progress[#progress][1], 500000, "progress done")
    T.eq(progress[#progress][2], 500000, "progress total")
    r = fetch{url = SERVER_URL .. "/drop?n=500000", file = "broken.bin"}
    T.eq(r.status, 0, "dropped")
    local names = {}
    for name in require("lfs").dir(TEST_TMP) do
        if name ~= "." and name ~= ".." then names[#names + 1] = name end
    end
    T.same(names, {"whole.bin"}, "files left")
end

-- cancel() ends the request with onDone(0, "cancelled") before it returns; nothing follows.
function tests.nothing_after_cancel()
    local calls, handle, cancelled = {}, nil, nil
    handle = engine.Http:request{
        url = SERVER_URL .. "/bytes?n=2000000", file = "cancelled.bin",
        onProgress = function()
            calls[#calls + 1] = "progress"
            if cancelled == nil then
                cancelled = handle:cancel()  -- from inside its own callback
                calls[#calls + 1] = "cancel returned"
            end
        end,
        onDone = function(status, body) calls[#calls + 1] = status .. " " .. body end,
    }
    T.truthy(wait_for(function() return cancelled ~= nil end), "a progress call")
    T.eq(cancelled, true, "cancel of a running request")
    for _ = 1, 20 do run_frames(1) sleep_ms(5) end
    T.same(calls, {"progress", "0 cancelled", "cancel returned"}, "calls")
    T.eq(handle:cancel(), false, "second cancel")
    T.eq(io.open(TEST_TMP .. "/cancelled.bin", "rb"), nil, "file")
end

-- The functions of a finished or cancelled request are let go.
function tests.handlers_are_released()
    local weak = setmetatable({}, {__mode = "v"})
    local finished = false
    do
        local onDone = function() finished = true end
        local onProgress = function() end
        weak[1], weak[2] = onDone, onProgress
        engine.Http:request{url = SERVER_URL .. "/bytes?n=10", onDone = onDone, onProgress = onProgress}
        local slow = function() end
        weak[3] = slow
        engine.Http:request{url = SERVER_URL .. "/slow?ms=2000", onDone = slow}:cancel()
    end
    T.truthy(wait_for(function() return finished end), "finished")
    run_frames(1)
    collectgarbage()
    collectgarbage()
    T.eq(weak[1], nil, "onDone of the finished request")
    T.eq(weak[2], nil, "onProgress of the finished request")
    T.eq(weak[3], nil, "onDone of the cancelled request")
end

-- Wrong arguments raise at once.
function tests.wrong_arguments_raise()
    local url = SERVER_URL .. "/echo"
    T.raises("error in function 'request'.", function() engine.Http:request(url) end)
    T.raises("error in function 'request'.", function() engine.Http.request({url = url}) end)
    T.raises("invalid 'url' in function 'request'", function() engine.Http:request{} end)
    T.raises("invalid 'timeout' in function 'request'", function() engine.Http:request{url = url, timeout = 0} end)
    T.raises("invalid 'headers' in function 'request'", function() engine.Http:request{url = url, headers = {1, 2}} end)
    T.raises("invalid 'onDone' in function 'request'", function() engine.Http:request{url = url, onDone = 1} end)
    T.raises("invalid request in function 'request': the value of header 'X' holds a line break",
             function() engine.Http:request{url = url, headers = {X = "a\r\nB: c"}} end)
    T.raises("error in function 'cancel'.", function() engine.Http:request{url = url}.cancel() end)
end

-- A finished request's handle stays valid while the script holds it: cancel() answers false
-- and calls nothing more.
function tests.cancel_after_the_end_is_false()
    local calls = 0
    local handle = engine.Http:request{url = SERVER_URL .. "/bytes?n=10",
                                       onDone = function() calls = calls + 1 end}
    T.truthy(wait_for(function() return calls == 1 end), "finished")
    T.eq(handle:cancel(), false, "cancel after the end")
    T.eq(handle:cancel(), false, "and again")
    run_frames(2)
    T.eq(calls, 1, "onDone once")
end

return tests
