-- A visible scene: badges that move, turn and fade with interval actions.
local log = require "demo.log"

local M = {}

function M.start()
    local loop = engine.MainLoop:getInstance()
    local w, h = loop:getWinSize()
    local scene = engine.Scene:create()
    local layer = engine.Node:create()
    scene:addChild(layer)

    local count = 0
    for i = 1, 5 do
        local badge = engine.Sprite:create("badge.png")
        if badge then
            badge:setPosition(w * i / 6, h / 2)
            badge:setScale(1 + i * 0.25)
            badge:runAction(engine.Sequence:create(
                engine.MoveBy:create(1.5, 0, h / 4 * ((i % 2 == 0) and 1 or -1)),
                engine.RotateBy:create(1, 180),
                engine.CallFunc:create(function() count = count + 1 end),
                engine.FadeTo:create(1, 96)))
            layer:addChild(badge, i, 100 + i)
        end
    end
    loop:runWithScene(scene)
    log.say("scene", "running a scene of %d badges on a %dx%d window", 5, w, h)
end

return M
