-- The demo game: shows what the launch gave the scripts, then plays each capability in turn.
local log = require "demo.log"

log.say("launch", "_DEBUG_MODE = %s", tostring(_DEBUG_MODE))

local files = engine.FileSearch:getInstance()
for i, path in ipairs(files:getSearchPaths()) do
    log.say("launch", "search path %d: %s", i, path)
end
log.say("launch", "writable path: %s", files:getWritablePath())

local loop = engine.MainLoop:getInstance()
local fw, fh = loop:getFrameSize()
local ww, wh = loop:getWinSize()
log.say("launch", "view '%s', frame %dx%d px, window %dx%d", loop:getViewName(), fw, fh, ww, wh)
log.say("launch", "frame interval %.4f s", loop:getAnimationInterval())
log.say("launch", "Native notch: %s", tostring(Native:hasNotchInScreen()))

for _, name in ipairs({"APP_RESIGN_ACTIVE_EVENT", "APP_BECOME_ACTIVE_EVENT",
                       "APP_ENTER_BACKGROUND_EVENT", "APP_ENTER_FOREGROUND_EVENT"}) do
    engine.CustomEvents:addListener(name, function(event)
        log.say("lifecycle", "%s at frame %d", event, loop:getFrameCount())
    end)
end

require("demo.scene").start()
require("demo.hud").start()
require("demo.video").start()
require("demo.liquid").start()
require("demo.shatter").start()
require("demo.ciphers").show()
require("demo.progress").record()
require("demo.services").start()
require("demo.voice").start()
require("demo.compat").show()
local update = require("demo.update")
update.start()

-- The server exchange first, then the single-player turns; both share the one network engine.
local exchanged = false
local single = require("demo.single")
require("demo.network").start(function() single.start(function() exchanged = true end) end)

-- End the run on our own after a few seconds of game time, once the exchanges are over (or
-- ten seconds of wall time have gone: a fixed frame step makes game time run ahead) and the
-- update has ended, which it always does by itself: each of its requests has a time limit.
local played = 0
local startedMs = Tools:getCurrTimeMs()
engine.Scheduler:schedule(function(dt)
    played = played + dt
    local waited = (Tools:getCurrTimeMs() - startedMs) % 4294967296
    if played >= 4 and (exchanged or waited > 10000) and update.finished() then
        log.say("demo", "done after %d frames", loop:getFrameCount())
        engine.quit(0)
    end
end, 0)
