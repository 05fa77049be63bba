-- A video view over the scene: plays a source, adds scrolling comments, pauses, seeks to the
-- end, then asks for a file the game does not ship, and prints every video and chat event the
-- Java side's player sends back (the last one its error).
local log = require "demo.log"

local M = {}

local names = { [0] = "playing", [1] = "paused", [2] = "stopped", [3] = "completed", [4] = "error" }

function M.start()
    local loop = engine.MainLoop:getInstance()
    local w, h = loop:getWinSize()
    local video = engine.ui.VideoView:create()
    video:setContentSize(w / 2, h / 2)
    video:setPosition(w / 4, h / 4)
    video:setKeepAspectRatioEnabled(true)
    loop:getRunningScene():addChild(video, 10)

    local commented = false
    video:addVideoEventListener(function(sender, event, position)
        log.say("video", "view %d %s at %d ms", sender:getTag(), names[event] or tostring(event), position)
        if event == 0 and not commented then
            commented = true
            sender:addDanmaku("first!")
            sender:addDanmaku("好看", 30)
            sender:addDanmaku("what a goal", 26, 0xffcc00)
        end
    end)
    video:addChatEventListener(function(sender, first, second)
        log.say("video", "view %d chat %s: %s", sender:getTag(), first, second)
    end)
    video:play("demo://intro.mp4")
    log.say("video", "view %d plays %s (%d ms)", video:getTag(), video:getPlaySource(), video:getDuration())

    -- Game-time steps: pause, resume and seek close to the end, stop once it completed, then
    -- a source that does not open.
    local steps = {
        { 0.5, function() video:pause() end },
        { 1.0, function() video:resume() video:seekTo(video:getDuration() - 500) end },
        { 2.0, function() video:stop() end },
        { 2.5, function() video:play("video/missing.mp4") end },
    }
    local played, id = 0, nil
    id = engine.Scheduler:schedule(function(dt)
        played = played + dt
        while steps[1] and played >= steps[1][1] do
            table.remove(steps, 1)[2]()
        end
        if not steps[1] then
            engine.Scheduler:unschedule(id)
        end
    end, 0)
end

return M
