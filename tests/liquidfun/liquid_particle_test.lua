-- LiquidParticle through the binding: two values from create, faucets by index, argument rules.
local tests = {}

local function pouring_node()
    local scene = engine.Scene:create()
    local node = LiquidParticle:create()
    node:createFaucet(20, 60, 0, 100, 240)
    scene:addChild(node)
    engine.MainLoop:getInstance():runWithScene(scene)
    return node
end

function tests.create_returns_the_same_node_twice()
    local function counted(...) return select("#", ...), ... end
    local count, first = counted(LiquidParticle:create())
    T.eq(count, 2, "two values")
    first:release()
    local asNode, asLiquid = LiquidParticle:create()
    T.truthy(rawequal(asNode, asLiquid), "one userdata for both")
    T.eq(tolua.type(asLiquid), "LiquidParticle", "type")
    -- An engine node to scripts: node methods and node arguments take it.
    asNode:setPosition(3, 4)
    T.eq(asLiquid:getPosition(), 3, "x through the engine's node methods")
    local parent = engine.Node:create()
    parent:addChild(asLiquid)
    T.eq(parent:getChildrenCount(), 1, "added as a child")
    -- One reference beyond the pool's: it outlives the frame until released.
    T.eq(asNode:getReferenceCount(), 3, "pool, extra and parent")
    parent:removeFromParent()
    run_frames(1)
    T.eq(asNode:getReferenceCount(), 1, "the extra reference alone keeps it")
    asNode:release()
end

function tests.faucets_pour_into_their_drains_once_unlocked()
    local node = pouring_node()
    run_frames(4)
    T.eq(node:getParticleCntsByIndex(1), 0, "locked: nothing reaches the drain")
    node:setStepLockForIndex(1.9, true)  -- truncated to 1
    run_frames(90)  -- one 1/60 s step a frame: water needs about a second to fall
    local drained = node:getParticleCntsByIndex(1)
    T.truthy(drained > 0, "water reached drain 1: " .. drained)
    T.eq(drained % 2, 0, "two per particle")
    for _, index in ipairs({ 0, -1, 2, 100 }) do
        T.eq(node:getParticleCntsByIndex(index), 0, "index " .. index)
    end
    node:setStepLockForIndex(1, false)
    T.eq(select("#", node:setStepLockForIndex(1, true)), 0, "setStepLockForIndex returns nothing")
    T.eq(select("#", node:createFaucet(20, 60, 50, 100, 0)), 0, "createFaucet returns nothing")
    node:release()  -- the scene keeps it until the test ends
end

function tests.the_outline_is_off_until_asked_for()
    local node = pouring_node()
    T.eq(node:isOutlineVisible(), false, "off at creation")
    T.eq(select("#", node:setOutlineVisible(true)), 0, "setOutlineVisible returns nothing")
    T.eq(node:isOutlineVisible(), true, "on")
    run_frames(2)  -- drawn with the outline
    node:setOutlineVisible(false)
    T.eq(node:isOutlineVisible(), false, "off again")
    node:release()
end

function tests.wrong_arguments_raise_the_binding_errors()
    local node = LiquidParticle:create()
    local cases = {
        { "create", function() LiquidParticle:create(1) end, "argument #1" },
        { "create", function() LiquidParticle.create() end, "argument #1" },
        { "createFaucet", function() node:createFaucet(1, 2, 3, 4) end, "argument #5" },
        { "createFaucet", function() node:createFaucet(1, 2, 3, 4, 5, 6) end, "argument #6" },
        { "createFaucet", function() node:createFaucet(1, 2, "x", 4, 5) end, "argument #3" },
        { "createFaucet", function() LiquidParticle.createFaucet(engine.Node:create(), 1, 2, 3, 4, 5) end,
          "argument #1" },
        { "setStepLockForIndex", function() node:setStepLockForIndex(1) end, "argument #2" },
        { "setStepLockForIndex", function() node:setStepLockForIndex(1, 1) end, "argument #2" },
        { "setStepLockForIndex", function() node:setStepLockForIndex(true, true) end,
          "argument #1" },
        { "getParticleCntsByIndex", function() node:getParticleCntsByIndex() end, "argument #1" },
        { "getParticleCntsByIndex", function() node:getParticleCntsByIndex(1, 2) end,
          "argument #2" },
        { "setOutlineVisible", function() node:setOutlineVisible() end, "argument #1" },
        { "setOutlineVisible", function() node:setOutlineVisible(1) end, "argument #1" },
        { "setOutlineVisible", function() node:setOutlineVisible(true, 1) end, "argument #2" },
        { "isOutlineVisible", function() node:isOutlineVisible(true) end, "argument #1" },
        { "isOutlineVisible", function() LiquidParticle.isOutlineVisible(engine.Node:create()) end,
          "argument #1" },
    }
    for _, case in ipairs(cases) do
        local err = T.raises("error in function '" .. case[1] .. "'.", case[2])
        T.truthy(err:find(case[3], 1, true), case[1] .. ": " .. err)
    end
    node:release()
end

-- The error text of fn without the position a non-tail call puts in front of it.
local function error_text(fn)
    local ok, err = pcall(fn)
    T.truthy(not ok, "raises")
    return (tostring(err):gsub("^[^\n]-:%d+: ", "", 1))
end

function tests.a_destroyed_node_is_invalid_self()
    local node = LiquidParticle:create()
    node:release()  -- the extra reference; the pool holds the last one
    run_frames(1)
    local calls = {
        getParticleCntsByIndex = { 1 },
        setStepLockForIndex = { 1, true },
        createFaucet = { 20, 60, 0, 100, 240 },
        setOutlineVisible = { true },
        isOutlineVisible = {},
    }
    for name, args in pairs(calls) do
        T.eq(error_text(function() node[name](node, unpack(args)) end),
             "invalid 'self' in function '" .. name .. "'", name)
    end
end

-- create() hands the script one reference of its own: one release is the script's, a second
-- is an error that leaves the node to its scene, which goes on stepping and drawing it.
function tests.released_twice_is_an_error_and_the_scene_keeps_the_node()
    local node = pouring_node()
    node:setStepLockForIndex(0, true)
    node:release()
    T.raises_exactly("invalid 'release' in function 'release': the script has no retain left to release",
        function() node:release() end)
    run_frames(3)
    T.eq(node:getReferenceCount(), 1, "the scene's")
    T.eq(node:getParticleCntsByIndex(0), 0, "still answering")
    node:retain()
    node:release()
end

-- Removed from its scene after the script's release, the node goes with the frame's pool.
function tests.removed_after_release_goes_and_its_calls_are_errors()
    local node = pouring_node()
    run_frames(1)
    node:release()
    node:removeFromParent()
    run_frames(1)
    T.eq(error_text(function() node:getParticleCntsByIndex(0) end),
         "invalid 'self' in function 'getParticleCntsByIndex'", "the binding's method")
    T.eq(error_text(function() node:setPosition(0, 0) end),
         "invalid 'self' in function 'setPosition'", "the engine's method")
end

-- Never released by the script, the node's extra reference is given back when the state
-- closes (the sanitizer's leak check sees to it).
function tests.unreleased_node_is_given_back_with_the_state()
    local node = pouring_node()
    node:retain()
    run_frames(1)
end

return tests
