-- Lifetimes of the "ens" objects in scripts: releases beyond the script's retains are errors,
-- freed sprites and actions make later calls errors, and an action driven by hand keeps its
-- target alive.
local tests = {}

local OVER_RELEASE = "invalid 'release' in function 'release': the script has no retain left to release"

local function running_scene()
    local scene = engine.Scene:create()
    local loop = engine.MainLoop:getInstance()
    if loop:getRunningScene() then loop:replaceScene(scene) else loop:runWithScene(scene) end
    run_frames(1)
    return scene
end

local function badge(name)
    write_png(TEST_TMP .. "/" .. name, 20, 20, 0, 200, 0)
    local s = ens.CbreakSprite:create()
    T.eq(s:init(name), true, "init")
    return s
end

-- The fault as a game wrote it: the release is an error, the scene goes on drawing the sprite
-- frame after frame, and the pool's reference is the only one that goes.
function tests.release_of_a_sprite_the_script_never_retained_is_an_error()
    local scene = running_scene()
    local s = badge("badge.png")
    s:setPosition(80, 60)
    scene:addChild(s)
    T.raises_exactly(OVER_RELEASE, function() s:release() end)
    run_frames(3)
    T.eq(s:getReferenceCount(), 1, "the scene's")
    T.eq(s:getParent(), scene, "still in the scene")
    if HAS_GL then
        local r, g, b = pixel_at(80, 60)
        T.eq(r + g + b, 200, "still drawn: green")
    end
    s:doCrack()
    T.eq(s:getState(), 1, "still usable")
end

-- Objects made with new belong to the collector; the script may release only its own retains.
function tests.objects_made_with_new_refuse_a_release_the_script_did_not_retain()
    for _, make in ipairs({ function() return ens.CbreakSprite:new() end,
                            function() return ens.CfallOffAction:new() end }) do
        local object = make()
        T.raises_exactly(OVER_RELEASE, function() object:release() end)
        object:retain()
        T.eq(object:getReferenceCount(), 2, "the collector's and the script's")
        object:release()
        T.eq(object:getReferenceCount(), 1, "the collector's")
    end
    collectgarbage()
    collectgarbage()
end

-- A sprite whose scene ended is gone: every method is an error naming its binding, and the
-- engine's own methods name theirs.
function tests.sprite_after_its_scene_ended_is_invalid()
    local scene = running_scene()
    local s = badge("gone.png")
    scene:addChild(s)
    run_frames(1)
    running_scene()  -- replaces the first: it and its children go
    run_frames(1)
    T.raises_exactly("invalid 'cobj' in function 'lua_opengl_effect_CbreakSprite_doCrack'",
        function() s:doCrack() end)
    T.raises_exactly("invalid 'cobj' in function 'lua_opengl_effect_CbreakSprite_init'",
        function() s:init("gone.png") end)
    T.raises_exactly("invalid 'self' in function 'setPosition'", function() s:setPosition(1, 1) end)
    T.raises_exactly("invalid 'self' in function 'release'", function() s:release() end)
    local a = ens.CfallOffAction:create(1)
    T.raises("invalid arguments in function 'lua_opengl_effect_CfallOffAction_startWithTarget'",
        function() a:startWithTarget(s) end)
end

-- An action started by hand keeps its target: the node outlives the pool while the action
-- drives it, and goes once the action does.
function tests.action_started_by_hand_keeps_its_target_alive()
    local s = badge("held.png")
    s:doCrack()
    local a = ens.CfallOffAction:create(1)
    a:retain()
    a:startWithTarget(s)
    T.eq(s:getState(), 2, "falling")
    run_frames(2)
    T.eq(s:getReferenceCount(), 1, "the action's hold")
    a:update(0.5)
    a:update(1)
    -- Restarted on another node, the first one is let go.
    local other = engine.Node:create()
    a:startWithTarget(other)
    T.raises_exactly("invalid 'cobj' in function 'lua_opengl_effect_CbreakSprite_getState'",
        function() s:getState() end)
    run_frames(1)
    a:update(0.5)
    T.eq(other:getReferenceCount(), 1, "held for the action")
    a:release()
    T.raises_exactly("invalid 'self' in function 'getTag'", function() other:getTag() end)
end

-- An action the action manager runs, started by hand on a node nobody else holds: the manager
-- steps it on a node that stays alive until the action ends.
function tests.running_action_restarted_by_hand_never_reaches_a_freed_node()
    local scene = running_scene()
    local s = badge("run.png")
    scene:addChild(s)
    s:doCrack()
    local a = ens.CfallOffAction:create(1)
    s:runAction(a)
    a:startWithTarget(engine.Node:create())
    run_frames(8)  -- a quarter of a second a frame: the action ends
    T.eq(s:getNumberOfRunningActions(), 0, "the action ended")
    T.raises_exactly("invalid 'cobj' in function 'lua_opengl_effect_CfallOffAction_update'",
        function() a:update(1) end)
end

-- Left retained or kept by an action when the state closes: given back by the test's reset,
-- which the sanitizer checks for leaks and double frees.
function tests.references_left_at_the_end_are_given_back()
    local s = ens.CbreakSprite:new()
    s:retain()
    s:retain()
    local a = ens.CfallOffAction:create(2)
    a:retain()
    a:startWithTarget(ens.CbreakSprite:create())
    running_scene():addChild(s)
end

return tests
