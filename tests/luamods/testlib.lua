-- Small assertions for the module test scripts.
local T = {}

local function show(v)
    if type(v) == "string" then return string.format("%q", v) end
    return tostring(v)
end

function T.eq(actual, expected, what)
    if actual ~= expected then
        error(string.format("%s: expected %s, got %s", what or "value", show(expected), show(actual)), 2)
    end
end

function T.truthy(v, what)
    if not v then error((what or "condition") .. " is not true", 2) end
end

-- Calls fn(...) and expects an error whose text contains the plain text `part`.
function T.raises(part, fn, ...)
    local ok, err = pcall(fn, ...)
    if ok then error("expected an error containing " .. show(part), 2) end
    if not string.find(tostring(err), part, 1, true) then
        error(string.format("error %s does not contain %s", show(tostring(err)), show(part)), 2)
    end
    return err
end

function T.same(a, b, what)
    what = what or "value"
    if type(a) ~= "table" or type(b) ~= "table" then return T.eq(a, b, what) end
    for k, v in pairs(b) do T.same(a[k], v, what .. "." .. tostring(k)) end
    for k in pairs(a) do
        if b[k] == nil then error(what .. "." .. tostring(k) .. " is unexpected", 2) end
    end
end

-- A fixed-seed byte generator, so fuzz-style cases repeat exactly.
function T.random_bytes(seed)
    local state = seed
    return function(n)
        local out = {}
        for i = 1, n do
            state = (state * 1103515245 + 12345) % 2147483648
            out[i] = string.char(math.floor(state / 65536) % 256)
        end
        return table.concat(out)
    end
end

return T
