-- The shatter effect: a picture cracks like glass, its pieces fall away, and it comes back.
local log = require "demo.log"

local M = {}

-- Game time (seconds) of each step after the start.
local CRACK_AT, FALL_AT, RESTORE_AT = 0.5, 1.2, 3.4

function M.start()
    local loop = engine.MainLoop:getInstance()
    local scene = loop:getRunningScene()
    local w, h = loop:getWinSize()
    local glass = ens.CbreakSprite:create()
    if not (scene and glass) then
        log.say("shatter", "no scene to show the picture in")
        return
    end
    if not glass:init("glass.png") then
        log.say("shatter", "glass.png did not load: nothing to shatter")
        return
    end
    glass:setPosition(w - 150, h - 150)
    scene:addChild(glass, 10)

    local steps = {
        { CRACK_AT, function()
            glass:setGridSideLenMax(16)
            glass:setGridSideLenMin(2)
            glass:doCrack()
            log.say("shatter", "cracked into pieces with their crack lines (state %d)",
                glass:getState())
        end },
        { FALL_AT, function()
            glass:hideMeshWire()
            glass:generateDelayTimes(1.0)
            glass:runAction(ens.CfallOffAction:create(2.0))
            log.say("shatter", "pieces falling, the small ones first")
        end },
        { RESTORE_AT, function()
            log.say("shatter", "state %d after the fall", glass:getState())
            glass:reSet()
            log.say("shatter", "restored whole (state %d)", glass:getState())
        end },
    }
    local played, next = 0, 1
    local id
    id = engine.Scheduler:schedule(function(dt)
        played = played + dt
        while steps[next] and played >= steps[next][1] do
            steps[next][2]()
            next = next + 1
        end
        if not steps[next] then
            engine.Scheduler:unschedule(id)
        end
    end, 0)
end

return M
