-- Script-side lifetimes of engine objects: a script releases only what it retained, and an
-- object freed while the script holds it makes every later call a Lua error.
local tests = {}

local OVER_RELEASE = "invalid 'release' in function 'release': the script has no retain left to release"

local function scene_running()
    local scene = engine.Scene:create()
    engine.MainLoop:getInstance():runWithScene(scene)
    run_frames(1)
    return scene
end

-- Objects the script never retained, each added to the running scene first: release is an
-- error that frees nothing, the scene keeps drawing them, and the pool's reference goes.
function tests.release_without_retain_is_an_error_and_the_scene_keeps_the_object()
    write_png(TEST_TMP .. "/badge.png", 8, 8, 0, 200, 0)
    local scene = scene_running()
    local makers = {
        { "engine.Node", function() return engine.Node:create() end },
        { "engine.Sprite", function() return engine.Sprite:create("badge.png") end },
        { "engine.Sprite without a picture", function() return engine.Sprite:create() end },
        { "engine.Widget", function() return engine.Widget:create() end },
        { "engine.Label", function() return engine.Label:create("hi", 12) end },
    }
    local made = {}
    for i, maker in ipairs(makers) do
        local object = maker[2]()
        T.truthy(object, maker[1])
        scene:addChild(object)
        T.raises_exactly(OVER_RELEASE, function() object:release() end)
        T.eq(object:getReferenceCount(), 2, maker[1] .. ": the pool and the scene")
        made[i] = object
    end
    run_frames(2)
    for i, object in ipairs(made) do
        T.eq(object:getReferenceCount(), 1, makers[i][1] .. ": the scene alone")
        T.eq(object:getParent(), scene, makers[i][1] .. ": still in the scene")
    end
    -- A second frame of errors of the same kind: the frame goes on each time.
    T.raises_exactly(OVER_RELEASE, function() made[1]:release() end)
    run_frames(1)
    T.eq(made[1]:getReferenceCount(), 1, "still alive")
end

-- Objects nobody else holds, and the script's own objects, are refused the same way.
function tests.release_beyond_the_scripts_retains_is_an_error()
    local node = engine.Node:create()
    T.raises_exactly(OVER_RELEASE, function() node:release() end)
    node:retain()
    node:retain()
    node:release()
    node:release()
    T.raises_exactly(OVER_RELEASE, function() node:release() end)
    T.eq(node:getReferenceCount(), 1, "the pool's reference is left")
    local scene = scene_running()
    T.raises_exactly(OVER_RELEASE, function() scene:release() end)
    T.eq(scene:getReferenceCount(), 1, "the runner's")
    local action = engine.MoveBy:create(1, 1, 1)
    T.raises_exactly(OVER_RELEASE, function() action:release() end)
    write_png(TEST_TMP .. "/t.png", 2, 2, 1, 2, 3)
    local texture = engine.Texture2D:createWithFile("t.png")
    T.raises_exactly(OVER_RELEASE, function() texture:release() end)
end

-- The retains count per object, whichever userdata the script calls them through.
function tests.retains_count_per_object_not_per_userdata()
    local parent = engine.Node:create()
    local child = engine.Node:create()
    child:setTag(7)
    parent:addChild(child)
    child:retain()
    local same = parent:getChildByTag(7)
    T.truthy(rawequal(same, child), "one userdata for one object")
    same:release()
    T.raises_exactly(OVER_RELEASE, function() child:release() end)
end

-- Balanced retain and release: the object lives exactly as long as the script holds it.
function tests.balanced_retain_and_release_frees_after_the_last_release()
    local node = engine.Node:create()
    node:retain()
    node:retain()
    run_frames(1)
    T.eq(node:getReferenceCount(), 2, "the script's two")
    node:release()
    T.eq(node:getReferenceCount(), 1, "one left")
    node:release()
    T.raises_exactly("invalid 'self' in function 'getTag'", function() node:getTag() end)
    T.raises_exactly("invalid 'self' in function 'release'", function() node:release() end)
    T.raises_exactly("invalid 'self' in function 'retain'", function() node:retain() end)
end

-- A retained object in a scene: releasing it leaves it to the scene, which keeps drawing it.
function tests.release_of_a_retained_object_in_a_scene_keeps_it_for_the_scene()
    write_png(TEST_TMP .. "/kept.png", 4, 4, 200, 0, 0)
    local scene = scene_running()
    local sprite = engine.Sprite:create("kept.png")
    sprite:retain()
    scene:addChild(sprite)
    sprite:release()
    run_frames(3)
    T.eq(sprite:getReferenceCount(), 1, "the scene's")
    T.eq(scene:getChildrenCount(), 1, "still a child")
    sprite:setPosition(2, 2)
    T.eq(select(1, sprite:getPosition()), 2, "still usable")
end

-- Removed from its parent, an object the script did not retain goes with the frame's pool;
-- every later call through the script's userdata is an error naming the method.
function tests.use_after_removal_and_collection_is_an_error()
    local scene = scene_running()
    local sprite = engine.Sprite:create()
    local label = engine.Label:create("bye", 10)
    local child = engine.Node:create()
    scene:addChild(sprite)
    scene:addChild(label)
    sprite:addChild(child)
    run_frames(1)
    sprite:removeFromParent()
    label:removeFromParent()
    run_frames(1)
    local calls = {
        { "getTag", function() return sprite:getTag() end },
        { "setPosition", function() sprite:setPosition(1, 2) end },
        { "getTexture", function() return sprite:getTexture() end },
        { "addChild", function() sprite:addChild(engine.Node:create()) end },
        { "retain", function() sprite:retain() end },
        { "release", function() sprite:release() end },
        { "getReferenceCount", function() return sprite:getReferenceCount() end },
        { "getParent", function() return child:getParent() end },
        { "setString", function() label:setString("x") end },
    }
    for _, call in ipairs(calls) do
        T.raises_exactly("invalid 'self' in function '" .. call[1] .. "'", call[2])
    end
    -- As an argument, a freed object is refused, not used.
    T.raises("invalid 'child' in function 'addChild'", function() scene:addChild(sprite) end)
    T.eq(scene:getChildrenCount(), 0, "nothing added")
end

-- An action freed by the pool is refused where the engine would keep it.
function tests.freed_actions_are_refused_as_arguments()
    local scene = scene_running()
    local move = engine.MoveBy:create(1, 5, 5)
    run_frames(1)
    T.raises_exactly("invalid 'self' in function 'isDone'", function() move:isDone() end)
    T.raises("invalid 'action' in function 'runAction'", function() scene:runAction(move) end)
    T.raises("invalid 'action' #1 in function 'create'",
        function() engine.Sequence:create(move) end)
end

-- Retaining is bounded, so no script can wrap the native count around.
function tests.retains_are_bounded()
    local node = engine.Node:create()
    local ok, err
    local n = 0
    repeat
        ok, err = pcall(node.retain, node)
        n = n + 1
    until not ok or n > 70000
    T.eq(err:match("^.-lifetimes_test%.lua:%d+: (.*)$"),
        "invalid 'retain' in function 'retain': the script holds 65536 retains of this object",
        "the limit's error after the calling line")
    T.eq(node:getReferenceCount(), 65537, "the pool's and the script's")
    for _ = 1, 65536 do node:release() end
    T.eq(node:getReferenceCount(), 1, "all given back")
end

-- tolua++'s own functions cannot free or mistype engine objects: no collector for what Lua
-- never owned, the collector's reference handed to the script instead of lost, and only
-- casts that hold.
function tests.tolua_functions_keep_to_the_same_rules()
    local node = engine.Node:create()
    T.raises_exactly("invalid 'object' in function 'takeownership': engine objects are reference counted: use retain() and release()",
        function() tolua.takeownership(node) end)
    T.raises_exactly("invalid 'object' in function 'takeownership': its class has no collector",
        function() tolua.takeownership(engine.MainLoop:getInstance()) end)
    T.eq(tolua.takeownership(42), false, "a number")
    collectgarbage()
    T.eq(node:getReferenceCount(), 1, "untouched")

    -- Made with new: the collector's reference becomes the script's, for one release().
    local hello = engine.Hello:new()
    T.eq(tolua.releaseownership(hello), true, "released by the collector")
    hello:retain()
    hello:release()
    hello:release()
    T.raises_exactly("invalid 'cobj' in function 'lua_engine_Hello_sayHello'", function() hello:sayHello() end)
    T.eq(tolua.releaseownership(hello), false, "an emptied userdata")
    T.eq(tolua.releaseownership(engine.Hello:new()), true, "given back when the state closes")

    -- Casts: up and to its own type give the value itself, down only when it holds.
    local sprite = engine.Sprite:create()
    T.truthy(rawequal(tolua.cast(sprite, "engine.Node"), sprite), "up")
    local asNode = engine.Node:create()
    T.eq(tolua.cast(asNode, "engine.Sprite"), nil, "a node is no sprite")
    T.eq(tolua.cast(asNode, "engine.MainLoop"), nil, "nor the main loop")
    T.eq(tolua.cast(engine.MainLoop:getInstance(), "engine.Node"), nil, "nor the other way")
    T.eq(tolua.cast(42, "engine.Node"), nil, "a number")
    local parent = engine.Node:create()
    parent:addChild(sprite)
    sprite:setTag(3)
    local child = parent:getChildByTag(3)
    T.truthy(rawequal(tolua.cast(child, "engine.Sprite"), sprite), "down, to what it is")
    run_frames(1)
    T.eq(tolua.cast(sprite, "engine.Node"), nil, "an emptied userdata")
end

-- An object the pool frees while a coroutine runs is emptied the same way.
function tests.objects_freed_inside_a_coroutine_are_emptied_too()
    local node
    local co = coroutine.create(function()
        node = engine.Node:create()
        coroutine.yield()
        run_frames(1)  -- the pool frees it while the main thread waits in resume
        T.raises_exactly("invalid 'self' in function 'getTag'", function() node:getTag() end)
    end)
    T.truthy(coroutine.resume(co), "first part")
    local ok, err = coroutine.resume(co)
    T.truthy(ok, err)
    T.raises_exactly("invalid 'self' in function 'setTag'", function() node:setTag(1) end)
end

return tests
