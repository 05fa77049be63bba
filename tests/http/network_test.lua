-- engine.Network from a script: status and reachability.
local tests = {}


-- Without a Java activity to ask, the status is "none".
function tests.status_without_a_host()
    T.eq(engine.Network:getStatus(), "none", "status")
    T.raises("error in function 'getStatus'.", function() engine.Network.getStatus() end)
end

-- The callback form answers in a later frame: a listening port is reachable, a closed one
-- and an unknown name are not.
function tests.reachable_by_callback()
    local cases = {
        {"127.0.0.1:" .. SERVER_PORT, true},
        {"localhost", true},
        {"127.0.0.1:1", false},
        {"no-such-host.invalid", false},
        {"127.0.0.1:99999", false},
    }
    for _, c in ipairs(cases) do
        local answer
        engine.Network:isReachable(c[1], function(ok) answer = ok end)
        T.eq(answer, nil, c[1] .. " answered inside the call")
        T.truthy(wait_for(function() return answer ~= nil end, 15), c[1] .. " answered")
        T.eq(answer, c[2], c[1])
    end
end

-- The plain form never waits: nil before the first answer, then the last answer.
function tests.reachable_without_callback()
    local target = "127.0.0.1:" .. SERVER_PORT
    T.eq(engine.Network:isReachable("[::1]:1"), nil, "first ask")
    local got
    T.truthy(wait_for(function() got = engine.Network:isReachable(target); return got ~= nil end), "answered")
    T.eq(got, true, "answer")
    T.raises("error in function 'isReachable'.", function() engine.Network:isReachable() end)
    T.raises("error in function 'isReachable'.", function() engine.Network:isReachable("x", 1) end)
end

return tests
