-- CNetEngine driven entirely from Lua against the reference game server on loopback: the
-- handlers get the connection events with their arguments, packets go out stamped and come
-- back deciphered.
local tests = {}

local PING, PONG = 1000, 1001

-- Registers recording handlers for the three connection events; returns the event log.
local function record(e)
    local log = { messages = {} }
    e:registerScriptHandler(function(...)
        log[#log + 1] = { "connect", select("#", ...), ... }
    end, CNetEngine.TYPE_ONCONNECT)
    e:registerScriptHandler(function(...)
        log[#log + 1] = { "close", select("#", ...) }
    end, CNetEngine.TYPE_ONCLOSE)
    e:registerScriptHandler(function(bytes, len, ...)
        log.messages[#log.messages + 1] = { bytes = bytes, len = len, extra = select("#", ...) }
    end, CNetEngine.TYPE_ONMESSAGE)
    return log
end

-- A failed connect within the first whole second: close, then the connect result 0.
local function expect_close_then_zero(e, log)
    T.truthy(wait_frames(function() return #log >= 2 end, 20000), "two events")
    T.eq(log[1][1], "close", "close first")
    T.eq(log[2][1], "connect", "then the result")
    T.eq(log[2][3], 0, "failed")
    T.eq(e:isConnected(), false, "not connected")
end

local function connect(e)
    local host, port = start_server()
    local log = record(e)
    local sock = e:Start(host, port, 5)
    T.truthy(sock > 0, "Start gives the socket")
    T.truthy(wait_frames(function() return #log >= 1 end), "connect event")
    T.eq(log[1][1], "connect", "first event")
    T.eq(log[1][2], 1, "one argument")
    T.eq(log[1][3], 1, "connected")
    T.eq(e:isConnected(), true, "isConnected")
    return log
end

function tests.ping_echo_and_close_reach_the_handlers()
    local e = CNetEngine:create()
    local log = connect(e)
    T.eq(e:Start("127.0.0.1", 1, 5), 0, "Start while connected changes nothing")

    -- The length field says 0; the engine stamps what it sends, not the script's string.
    local ping = net_packet(PING, "ping-1", 42, 0)
    local before = ping .. ""
    T.eq(e:Send(ping, #ping), true, "Send")
    T.eq(ping, before, "the script's string is unchanged")
    local echo = net_packet(77, "a\0b\255c")
    T.eq(e:Send(echo, #echo), true, "Send with zero bytes in the payload")
    T.truthy(wait_frames(function() return #log.messages >= 2 end), "two answers")

    local pong = log.messages[1]
    T.eq(pong.len, 18, "pong length")
    T.eq(#pong.bytes, 18, "the string holds the whole packet")
    T.eq(pong.extra, 0, "two arguments only")
    local kind, length, extra = net_header(pong.bytes)
    T.eq(kind, PONG, "pong type")
    T.eq(length, 18, "pong length field")
    T.eq(extra, 42, "pass-through value")
    T.eq(pong.bytes:sub(13), "ping-1", "payload deciphered")
    T.eq(log.messages[2].bytes, echo, "echo comes back as sent")

    local seen = server_packets()
    T.eq(#seen, 2, "the server got both")
    T.eq(seen[1].length, 18, "length field stamped")
    T.eq(seen[1].payload, "ping-1", "payload as sent")
    T.eq(seen[2].payload, "a\0b\255c", "bytes after a zero byte kept")

    server_close_all()
    T.truthy(wait_frames(function() return #log >= 2 end), "close event")
    T.eq(log[2][1], "close", "close")
    T.eq(log[2][2], 0, "no arguments")
    T.eq(e:isConnected(), false, "not connected")
end

-- Only the first `length` bytes leave; a length beyond the string sends nothing at all.
function tests.send_uses_the_first_length_bytes()
    local e = CNetEngine:create()
    local log = connect(e)
    local long = net_packet(PING, "abcdef") .. "trailing junk"
    T.eq(e:Send(long, #long + 1), false, "longer than the string")
    T.eq(e:Send(long, -5), false, "negative")
    T.eq(e:Send(long, 15), true, "header and three payload bytes")
    T.truthy(wait_frames(function() return #log.messages >= 1 end), "pong")
    local seen = server_packets()
    T.eq(#seen, 1, "only the good send arrived")
    T.eq(seen[1].length, 15, "stamped with the length given")
    T.eq(seen[1].payload, "abc", "the first bytes")
    T.eq(log.messages[1].bytes:sub(13), "abc", "answered")
end

function tests.stop_while_connected_delivers_nothing()
    local e = CNetEngine:create()
    local log = connect(e)
    e:Stop()
    T.eq(e:isConnected(), false, "closed")
    run_frames(5)
    T.eq(#log, 1, "no close event reaches the scripts")
end

-- The resolver answers at once that the name has no record, whatever the machine's DNS.
function tests.an_unresolvable_host_fails_at_once_without_events()
    fail_lookups()
    local e = CNetEngine:create()
    local log = record(e)
    T.eq(e:Start("no-such-host.invalid", 1, 5), -1, "Start fails")
    run_frames(5)
    T.eq(#log, 0, "no event")
end

-- The machine's own resolver fails the name at once, or, when the lookup outlasts Start (slow
-- DNS, an emulated processor), as a failed connect does: close, then the result 0.
function tests.the_system_resolver_fails_a_name_with_no_record()
    local e = CNetEngine:create()
    local log = record(e)
    local sock = e:Start("no-such-host.invalid", 1, 0)
    if sock == -1 then
        run_frames(5)
        T.eq(#log, 0, "no event after failing at once")
        return
    end
    T.truthy(sock > 0, "Start gives the socket")
    expect_close_then_zero(e, log)
end

-- Nothing listens on port 1: the refusal is left to the time limit (0 s: the first whole
-- second), and then close arrives one frame before the connect result 0.
function tests.a_failed_connect_reports_close_then_zero()
    local e = CNetEngine:create()
    local log = record(e)
    T.truthy(e:Start("127.0.0.1", 1, 0) > 0, "Start")
    expect_close_then_zero(e, log)
end

return tests
