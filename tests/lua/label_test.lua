-- engine.Label: text nodes with their size, colour, text and pixels.
local tests = {}

function tests.label_is_a_sprite_with_text()
    local label = engine.Label:create("Score 0", 24)
    T.eq(tolua.type(label), "engine.Label", "type")
    T.eq(label:getString(), "Score 0", "text")
    local w, h = label:getContentSize()
    T.truthy(w > 40 and h > 20 and h < 40, "size from the text: " .. w .. "x" .. h)
    label:setString("Score 1000")
    local w2, h2 = label:getContentSize()
    T.truthy(w2 > w, "wider text")
    T.eq(h2, h, "same height")
    label:setString("")
    w2, h2 = label:getContentSize()
    T.eq(w2, 0, "empty text has no width")
    T.eq(label:getString(), "", "empty text")
    local r, g, b = label:getColor()
    T.eq(r + g + b, 765, "white by default")
    label:setColor(300, -5, 12.7)
    r, g, b = label:getColor()
    T.eq(r, 255, "red clamped")
    T.eq(g, 0, "green clamped")
    T.eq(b, 12, "blue truncated")
    local node = engine.Node:create()
    node:addChild(label)
    T.eq(node:getChildrenCount(), 1, "node operations")
end

-- A label draws its text's pixels in its colour where it stands, nothing beside it.
function tests.label_draws_where_it_stands()
    local scene = engine.Scene:create()
    local label = engine.Label:create("\u{2588}", 30)  -- a full block: solid pixels
    label:setPosition(40, 60)
    label:setColor(0, 0, 255)
    scene:addChild(label)
    engine.MainLoop:getInstance():runWithScene(scene)
    run_frames(1)
    local r, g, b = pixel_at(40, 60)
    T.eq(r, 0, "red at the centre")
    T.eq(b, 255, "blue at the centre")
    r, g, b = pixel_at(120, 60)
    T.eq(b, 0, "nothing beside it")
end

function tests.bad_arguments_raise()
    T.raises("error in function 'create'.", function() engine.Label:create("text") end)
    T.raises("error in function 'create'.", function() engine.Label:create(nil, 12) end)
    local label = engine.Label:create("x", 12)
    T.raises("error in function 'setString'.", function() label:setString() end)
    T.raises("error in function 'setColor'.", function() label:setColor(1, 2) end)
end

return tests
