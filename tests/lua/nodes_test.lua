-- Nodes, scenes and sprites: the tree, properties, types, lifetime and drawing.
local tests = {}

function tests.node_tree()
    local parent, a, b = engine.Node:create(), engine.Node:create(), engine.Node:create()
    parent:addChild(a)
    parent:addChild(b, 5, 42)
    T.eq(parent:getChildrenCount(), 2, "children")
    T.truthy(rawequal(a:getParent(), parent), "parent")
    T.truthy(rawequal(parent:getChildByTag(42), b), "found by tag")
    T.eq(b:getLocalZOrder(), 5, "z order from addChild")
    T.eq(b:getTag(), 42, "tag from addChild")
    parent:addChild(a)  -- already a child: refused
    T.eq(parent:getChildrenCount(), 2, "no second parent")
    a:removeFromParent()
    T.eq(parent:getChildrenCount(), 1, "after removeFromParent")
    T.eq(a:getParent(), nil, "no parent after removal")
    T.raises("error in function 'addChild'.", parent.addChild, parent, "child")
    T.raises("error in function 'addChild'.", parent.addChild, parent, a, "z")
    T.raises("error in function 'addChild'.", parent.addChild, parent, a, 1, 2, 3)
end

function tests.node_properties()
    local n = engine.Node:create()
    n:setPosition(10.5, -4)
    local x, y = n:getPosition()
    T.eq(x, 10.5, "x")
    T.eq(y, -4, "y")
    n:setScale(2)
    local sx, sy = n:getScale()
    T.eq(sx, 2, "scale x")
    T.eq(sy, 2, "scale y")
    n:setScale(3, 4)
    sx, sy = n:getScale()
    T.eq(sy, 4, "separate scale y")
    n:setRotation(90)
    T.eq(n:getRotation(), 90, "rotation")
    n:setVisible(false)
    T.eq(n:isVisible(), false, "visible")
    n:setOpacity(128)
    T.eq(n:getOpacity(), 128, "opacity")
    n:setOpacity(300)
    T.eq(n:getOpacity(), 255, "opacity clamped")
    n:setContentSize(30, 20)
    local w, h = n:getContentSize()
    T.eq(w, 30, "width")
    T.eq(h, 20, "height")
    n:setAnchorPoint(0.5, 1)
    local ax, ay = n:getAnchorPoint()
    T.eq(ax, 0.5, "anchor x")
    T.eq(ay, 1, "anchor y")
    n:setTag(-7.9)
    T.eq(n:getTag(), -7, "tag truncated toward zero")
    local cases = {
        { "setPosition", function() n:setPosition(1) end },
        { "setPosition", function() n:setPosition(1, "a") end },
        { "setVisible", function() n:setVisible(1) end },
        { "setContentSize", function() n:setContentSize(1, 2, 3) end },
        { "getTag", function() n:getTag(1) end },
        { "setTag", function() engine.Node.setTag(5, 1) end },
        { "create", function() engine.Node.create() end },
        { "create", function() engine.Node:create(1) end },
    }
    for _, case in ipairs(cases) do
        T.raises("error in function '" .. case[1] .. "'.", case[2])
    end
end

-- nil is neither a text nor a flag: required string and boolean arguments refuse it.
function tests.nil_is_refused_for_required_texts_and_flags()
    local n = engine.Node:create()
    T.raises("argument #1 is 'nil'; 'boolean' expected", function() n:setVisible(nil) end)
    T.raises("argument #1 is 'nil'; 'string' expected",
        function() engine.Texture2D:createWithFile(nil) end)
    T.raises("argument #1 is 'nil'; 'string' expected",
        function() engine.CustomEvents:dispatch(nil) end)
end

-- pushObject answers the most specific type: a sprite found through a node is a sprite.
function tests.objects_have_their_most_specific_type()
    local scene = engine.Scene:create()
    local sprite = engine.Sprite:create()
    scene:addChild(sprite, 0, 1)
    scene:addChild(engine.Widget:create(), 0, 2)
    T.eq(tolua.type(scene), "engine.Scene", "scene")
    T.eq(tolua.type(scene:getChildByTag(1)), "engine.Sprite", "sprite through getChildByTag")
    T.eq(tolua.type(scene:getChildByTag(2)), "engine.Widget", "widget")
    T.eq(tolua.type(sprite:getParent()), "engine.Scene", "parent")
    T.eq(scene:getChildByTag(3), nil, "no such child")
end

-- Unretained objects go with the frame's pool; retained ones stay until released.
function tests.lifetime_follows_reference_counts()
    local kept, dropped = engine.Node:create(), engine.Node:create()
    kept:retain()
    T.eq(kept:getReferenceCount(), 2, "retained")
    run_frames(1)
    T.eq(kept:getReferenceCount(), 1, "pool let go")
    T.raises_exactly("invalid 'self' in function 'getTag'", function() dropped:getTag() end)
    T.raises_exactly("invalid 'self' in function 'getReferenceCount'",
        function() dropped:getReferenceCount() end)
    kept:release()
    T.raises_exactly("invalid 'self' in function 'setPosition'",
        function() kept:setPosition(1, 1) end)
    -- Releasing what only the pool holds would free it twice.
    local pooled = engine.Node:create()
    T.raises("the script has no retain left to release", function() pooled:release() end)
    T.eq(pooled:getReferenceCount(), 1, "still alive")
end

function tests.sprite_from_png_written_by_the_test()
    write_png(TEST_TMP .. "/red.png", 20, 10, 255, 0, 0)
    local sprite = engine.Sprite:create("red.png")
    T.eq(tolua.type(sprite), "engine.Sprite", "type")
    local w, h = sprite:getContentSize()
    T.eq(w, 20, "width from the picture")
    T.eq(h, 10, "height from the picture")
    local texture = sprite:getTexture()
    T.eq(tolua.type(texture), "engine.Texture2D", "texture type")
    T.eq(texture:getWidth(), 20, "texture width")
    T.eq(engine.Sprite:create("missing.png"), nil, "missing file")
    T.eq(engine.Texture2D:createWithFile("missing.png"), nil, "missing texture")
    local again = engine.Sprite:createWithTexture(engine.Texture2D:createWithFile("red.png"))
    T.eq(again:getTexture():getHeight(), 10, "sprite from a texture")
    T.raises("error in function 'create'.", function() engine.Sprite:create({}) end)
end

-- A scene built from Lua is drawn into the view: check the pixels.
function tests.scene_draws_into_the_view()
    write_png(TEST_TMP .. "/green.png", 20, 20, 0, 255, 0)
    local scene = engine.Scene:create()
    local sprite = engine.Sprite:create("green.png")
    sprite:setPosition(40, 60)
    sprite:setScale(2)  -- covers x 20..60, y 40..80
    scene:addChild(sprite)
    local hidden = engine.Sprite:create("green.png")
    hidden:setPosition(120, 60)
    hidden:setVisible(false)
    scene:addChild(hidden)
    engine.MainLoop:getInstance():runWithScene(scene)
    run_frames(1)
    local r, g, b, a = pixel_at(40, 60)
    T.eq(r, 0, "red inside")
    T.eq(g, 255, "green inside")
    T.eq(a, 255, "alpha inside")
    r, g, b = pixel_at(70, 60)
    T.eq(g, 0, "outside the sprite")
    r, g, b = pixel_at(120, 60)
    T.eq(g, 0, "hidden sprite")
end

return tests
