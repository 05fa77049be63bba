-- tolua++'s peer and inheritance functions check what they are given: a wrong or missing
-- argument is a Lua error or nil, never a read of a number as a table.
local tests = {}

-- Each wrong call once crashed the process (lua_setfenv or lua_rawset on a non-table, or an
-- argument read from below the call).
function tests.peer_and_inherit_refuse_wrong_arguments()
    local node = engine.Node:create()
    local setpeer = "invalid arguments in function 'setpeer': a userdata and a table or nil expected"
    local cases = {
        {"a number as peer", function() tolua.setpeer(node, 5) end},
        {"a string as peer", function() tolua.setpeer(node, "x") end},
        {"no peer at all", function() tolua.setpeer(node) end},
        {"nothing", function() tolua.setpeer() end},
        {"a table as object", function() tolua.setpeer({}, {}) end},
    }
    for _, case in ipairs(cases) do
        T.raises_exactly(setpeer, case[2])
    end
    T.raises_exactly("invalid arguments in function 'inherit': a table and an object expected",
        function() tolua.inherit(5, node) end)
    T.raises_exactly("invalid arguments in function 'inherit': a table and an object expected",
        function() tolua.inherit() end)
    T.eq(tolua.getpeer(), nil, "getpeer of nothing")
    T.eq(tolua.getpeer(5), nil, "getpeer of a number")
end

-- Right arguments work as tolua++ has them: a peer set, read back and cleared with nil.
function tests.peer_and_inherit_still_work()
    local node = engine.Node:create()
    local peer = {}
    T.eq(select("#", tolua.setpeer(node, peer)), 0, "setpeer returns nothing")
    T.truthy(rawequal(tolua.getpeer(node), peer), "the peer back")
    tolua.setpeer(node, nil)
    T.eq(tolua.getpeer(node), nil, "cleared")
    local object = {}
    tolua.inherit(object, node)
    T.truthy(rawequal(rawget(object, ".c_instance"), node), "the native object recorded")
end

return tests
