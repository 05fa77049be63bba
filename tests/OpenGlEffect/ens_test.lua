-- The "ens" module: its classes and functions, the engine-style error texts, and a whole
-- shatter driven from a script.
local tests = {}

local SPRITE_FUNCTIONS = { "new", "reSet", "setIsDrawDebug", "draw", "setGridSideLenMin",
    "hideMeshWire", "getGridSideLenMin", "doCrack", "onDraw", "init", "initWithTexture",
    "getState", "setGridSideLenMax", "generateDelayTimes", "onDrawDebug", "getGridSideLenMax",
    "getIsDrawDebug", "create" }
local ACTION_FUNCTIONS = { "new", "create", "initWithDuration", "startWithTarget", "update" }

local IDENTITY = { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1 }

local function picture(name, w, h)
    write_png(TEST_TMP .. "/" .. name, w, h, 200, 120, 40)
    local s = ens.CbreakSprite:create()
    T.eq(s:init(name), true, "init")
    return s
end

function tests.classes_functions_and_types()
    for _, name in ipairs(SPRITE_FUNCTIONS) do
        T.eq(type(rawget(ens.CbreakSprite, name)), "function", "ens.CbreakSprite." .. name)
    end
    for _, name in ipairs(ACTION_FUNCTIONS) do
        T.eq(type(rawget(ens.CfallOffAction, name)), "function", "ens.CfallOffAction." .. name)
    end
    local s = ens.CbreakSprite:create()
    T.eq(tolua.type(s), "ens.CbreakSprite", "create's type")
    T.eq(tolua.type(ens.CbreakSprite:new()), "ens.CbreakSprite", "new's type")
    local a = ens.CfallOffAction:create(1)
    T.eq(tolua.type(a), "ens.breakEffectCfallOffAction", "the action's type")
    T.eq(tolua.type(ens.CfallOffAction:new()), "ens.breakEffectCfallOffAction", "new's type")
    -- The bases' methods work on them.
    s:setPosition(3, 4)
    T.eq(select(1, s:getPosition()), 3, "a sprite's position")
    T.eq(s:getReferenceCount(), 1, "autoreleased once")
end

function tests.getters_and_setters()
    local s = ens.CbreakSprite:create()
    T.eq(s:getState(), 0, "state")
    T.eq(s:getGridSideLenMax(), 10, "max side")
    T.eq(s:getGridSideLenMin(), 10, "min side")
    T.eq(s:getIsDrawDebug(), false, "debug")
    s:setGridSideLenMax(16)
    s:setGridSideLenMin(2.5)
    s:setIsDrawDebug(true)
    T.eq(s:getGridSideLenMax(), 16, "max side")
    T.eq(s:getGridSideLenMin(), 2.5, "min side")
    T.eq(s:getIsDrawDebug(), true, "debug")
    T.eq(select("#", s:doCrack()), 0, "doCrack before init returns nothing")
    T.eq(s:getState(), 0, "doCrack before init is ignored")
end

function tests.wrong_argument_counts()
    local s = ens.CbreakSprite:create()
    local a = ens.CfallOffAction:create(1)
    local cases = {
        { "ens.CbreakSprite:create has wrong number of arguments: 1, was expecting 0\n ",
            function() return ens.CbreakSprite:create(1) end },
        { "ens.CbreakSprite:new has wrong number of arguments: 1, was expecting 0 \n",
            function() return ens.CbreakSprite:new(1) end },
        { "ens.CbreakSprite:doCrack has wrong number of arguments: 1, was expecting 0 \n",
            function() s:doCrack(1) end },
        { "ens.CbreakSprite:setGridSideLenMax has wrong number of arguments: 0, was expecting 1 \n",
            function() s:setGridSideLenMax() end },
        { "ens.CbreakSprite:draw has wrong number of arguments: 2, was expecting 3 \n",
            function() s:draw(IDENTITY, 0) end },
        { "ens.CbreakSprite:onDraw has wrong number of arguments: 1, was expecting 2 \n",
            function() s:onDraw(IDENTITY) end },
        { "ens.breakEffectCfallOffAction:create has wrong number of arguments: 0, was expecting 1\n ",
            function() return ens.CfallOffAction:create() end },
        { "ens.breakEffectCfallOffAction:create has wrong number of arguments: 3, was expecting 1\n ",
            function() return ens.CfallOffAction:create(1, 2, 3) end },
        { "ens.breakEffectCfallOffAction:initWithDuration has wrong number of arguments: 0, was expecting 1 \n",
            function() a:initWithDuration() end },
        { "ens.breakEffectCfallOffAction:update has wrong number of arguments: 2, was expecting 1 \n",
            function() a:update(1, 2) end },
    }
    for _, case in ipairs(cases) do
        T.raises_exactly(case[1], case[2])
    end
end

function tests.wrong_self_and_arguments()
    local s = ens.CbreakSprite:create()
    local a = ens.CfallOffAction:create(1)
    local selfCases = {
        { "lua_opengl_effect_CbreakSprite_doCrack", function() ens.CbreakSprite.doCrack(5) end },
        { "lua_opengl_effect_CbreakSprite_getState",
            function() ens.CbreakSprite.getState(engine.Sprite:create()) end },
        { "lua_opengl_effect_CbreakSprite_create", function() ens.CbreakSprite.create() end },
        { "lua_opengl_effect_CbreakSprite_new", function() ens.CbreakSprite.new(s) end },
        { "lua_opengl_effect_CfallOffAction_update", function() ens.CfallOffAction.update(s, 1) end },
        { "lua_opengl_effect_CfallOffAction_create",
            function() ens.CfallOffAction.create(engine.Node, 1) end },
    }
    for _, case in ipairs(selfCases) do
        T.raises("error in function '" .. case[1] .. "'.", case[2])
    end
    local argumentCases = {
        { "CbreakSprite_setGridSideLenMax", function() s:setGridSideLenMax("wide") end },
        { "CbreakSprite_setIsDrawDebug", function() s:setIsDrawDebug(1) end },
        { "CbreakSprite_init", function() s:init({}) end },
        { "CbreakSprite_initWithTexture", function() s:initWithTexture(nil) end },
        { "CbreakSprite_initWithTexture", function() s:initWithTexture(engine.Node:create()) end },
        { "CbreakSprite_generateDelayTimes", function() s:generateDelayTimes(true) end },
        { "CbreakSprite_onDraw", function() s:onDraw({ 1, 2 }, 0) end },
        { "CbreakSprite_onDrawDebug", function() s:onDrawDebug(IDENTITY, -1) end },
        { "CbreakSprite_draw", function() s:draw(engine.Node:create(), IDENTITY, 0) end },
        { "CfallOffAction_create", function() return ens.CfallOffAction:create("long") end },
        { "CfallOffAction_create", function() return ens.CfallOffAction:create(1, "down") end },
        { "CfallOffAction_startWithTarget", function() a:startWithTarget(5) end },
        { "CfallOffAction_update", function() a:update(nil) end },
    }
    for _, case in ipairs(argumentCases) do
        T.raises_exactly("invalid arguments in function 'lua_opengl_effect_" .. case[1] .. "'", case[2])
    end
end

-- Once the autorelease pool freed an object, its methods raise invalid 'cobj'.
function tests.destroyed_object_is_invalid_cobj()
    local s = ens.CbreakSprite:create()
    local a = ens.CfallOffAction:create(1)
    run_frames(1)
    T.raises_exactly("invalid 'cobj' in function 'lua_opengl_effect_CbreakSprite_getState'",
        function() s:getState() end)
    T.raises_exactly("invalid 'cobj' in function 'lua_opengl_effect_CfallOffAction_update'",
        function() a:update(0.5) end)
end

-- A whole shatter from a script: crack, fall, an empty place, and the picture back.
function tests.shatter_fall_and_restore()
    if not HAS_GL then return end
    local scene = engine.Scene:create()
    engine.MainLoop:getInstance():runWithScene(scene)
    local s = picture("glass.png", 40, 40)
    s:setPosition(80, 60)
    scene:addChild(s)
    run_frames(1)
    local r, g, b = pixel_at(80, 60)
    T.eq(r, 200, "whole: red") T.eq(g, 120, "whole: green") T.eq(b, 40, "whole: blue")

    s:setGridSideLenMax(16)
    s:setGridSideLenMin(2)
    s:doCrack()
    T.eq(s:getState(), 1, "cracked")
    s:hideMeshWire()
    s:onDraw(IDENTITY, 0)
    s:onDrawDebug(IDENTITY, 0)
    s:generateDelayTimes(0.5)
    s:runAction(ens.CfallOffAction:create(1))
    run_frames(1)
    T.eq(s:getState(), 2, "falling")
    run_frames(8)  -- a quarter of a second per frame here: the action is over
    T.eq(s:getNumberOfRunningActions(), 0, "the action ended")
    for _, p in ipairs({ { 70, 50 }, { 80, 60 }, { 90, 70 } }) do
        local pr, pg, pb = pixel_at(p[1], p[2])
        T.eq(pr + pg + pb, 0, "empty at " .. p[1] .. ", " .. p[2])
    end

    s:reSet()
    T.eq(s:getState(), 0, "whole again")
    run_frames(1)
    r, g, b = pixel_at(80, 60)
    T.eq(r, 200, "restored: red") T.eq(g, 120, "restored: green") T.eq(b, 40, "restored: blue")
end

return tests
