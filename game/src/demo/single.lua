-- A few single-player turns against the Java host's local server, through the same
-- CNetEngine interface: one request answered at once (Send_sg), two moves answered one per
-- frame as the engine steps the server (Send in single-player mode).
local log = require "demo.log"
local packet = require "demo.packet"

local M = {}

local HELLO, MOVE = 2001, 2002

-- Calls whenDone once the local server has answered all three.
function M.start(whenDone)
    local net = CNetEngine:create()
    local answers = 0
    net:registerScriptHandler(function(bytes, len)
        local kind = packet.header(bytes)
        answers = answers + 1
        log.say("single", "turn %d: answer of type %d, %d bytes, '%s'", packet.read32(bytes, 13),
                kind, len, bytes:sub(17, len))
        if answers == 3 then
            log.say("single", "game stopped: %s", tostring(net:StopSingleGame()))
            net:SetSingleModeRun(false)
            net:unregisterScriptHandler(CNetEngine.TYPE_ONMESSAGE)
            whenDone()
        end
    end, CNetEngine.TYPE_ONMESSAGE)

    net:SetSingleModeRun(true)
    -- In single-player mode Start connects nothing; it lets the engine step the server again.
    log.say("single", "single-player mode: %s, Start gives %d", tostring(net:IsSingleModeRun()),
            net:Start("", 0, 0))
    local hello = packet.make(HELLO, "hello")
    log.say("single", "hello sent: %s, answers so far: %d", tostring(net:Send_sg(hello, #hello)),
            answers)
    for _, move in ipairs({ "e2e4", "g1f3" }) do
        local bytes = packet.make(MOVE, move)
        log.say("single", "move %s queued: %s", move, tostring(net:Send(bytes, #bytes)))
    end
end

return M
