-- Water pouring from two faucets over the badges, switched on and off by script, with the
-- outline of pipes, drains and kill field shown from 3 s on; prints what each drain has
-- caught once a second.
local log = require "demo.log"

local M = {}

-- When each faucet (1-based) opens or closes, in seconds of game time.
local SWITCHES = {
    { at = 0.0, faucet = 1, on = true },
    { at = 0.8, faucet = 2, on = true },
    { at = 2.5, faucet = 1, on = false },
}
-- When the outline of what is invisible (pipes, drains, kill field) comes on.
local OUTLINE_AT = 3.0

function M.start()
    local loop = engine.MainLoop:getInstance()
    local scene = loop:getRunningScene()
    local node, liquid = LiquidParticle:create()
    if not scene or not liquid then
        log.say("liquid", "no liquid node")
        return
    end
    local w, h = loop:getWinSize()
    -- Ten node units per metre: pipes at 1 m, drains at -1.6 m under them.
    liquid:setScale(11)
    liquid:setPosition(w / 2, h * 0.36)
    liquid:createFaucet(20, 60, -150, 100, 900)
    liquid:createFaucet(20, 60, 150, 100, 500)
    scene:addChild(node, 10)
    node:release()  -- create's extra reference: the scene keeps the node from here on

    local played, nextSwitch, lastReport, outlined = 0, 1, 0, false
    local function report()
        log.say("liquid", "drains after %.1f s: faucet 1 caught %d, faucet 2 caught %d", played,
                liquid:getParticleCntsByIndex(1), liquid:getParticleCntsByIndex(2))
    end
    engine.Scheduler:schedule(function(dt)
        played = played + dt
        local switch = SWITCHES[nextSwitch]
        while switch and played >= switch.at do
            liquid:setStepLockForIndex(switch.faucet, switch.on)
            log.say("liquid", "faucet %d %s", switch.faucet, switch.on and "opens" or "closes")
            nextSwitch = nextSwitch + 1
            switch = SWITCHES[nextSwitch]
        end
        if not outlined and played >= OUTLINE_AT then
            outlined = true
            liquid:setOutlineVisible(true)
            log.say("liquid", "outline on: pipes, drains and the kill field")
        end
        if played - lastReport >= 1 then
            lastReport = played
            report()
        end
    end, 0)
    log.say("liquid", "two faucets over the badges")
end

return M
