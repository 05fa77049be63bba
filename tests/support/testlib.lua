-- Small assertions for the Lua test scripts (engine bindings, NetEngine binding, modules).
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

function T.near(actual, expected, what, eps)
    if type(actual) ~= "number" or math.abs(actual - expected) > (eps or 1e-4) then
        error(string.format("%s: expected about %s, got %s", what or "value", show(expected), show(actual)), 2)
    end
end

function T.truthy(v, what)
    if not v then error((what or "condition") .. " is not true", 2) end
end

-- Calls fn(...) and returns its error text; fails when it does not raise.
local function error_of(fn, ...)
    local ok, err = pcall(fn, ...)
    if ok then error("expected an error", 3) end
    return tostring(err)
end

-- Expects an error whose text contains the plain text `part`.
function T.raises(part, fn, ...)
    local err = error_of(fn, ...)
    if not string.find(err, part, 1, true) then
        error(string.format("error %s does not contain %s", show(err), show(part)), 2)
    end
    return err
end

-- Expects a binding's error: the calling script's position ("file:line: ") and then exactly
-- `text`.
function T.raises_exactly(text, fn, ...)
    local err = error_of(fn, ...)
    local rest = err:match("^[^\n]-%.lua:%d+: (.*)$")
    if rest ~= text then
        error(string.format("error %s is not a position and %s", show(err), show(text)), 2)
    end
end

-- Deep equality of tables: every key of each is in the other with the same value.
function T.same(a, b, what)
    what = what or "value"
    if type(a) ~= "table" or type(b) ~= "table" then return T.eq(a, b, what) end
    for k, v in pairs(b) do T.same(a[k], v, what .. "." .. tostring(k)) end
    for k in pairs(a) do
        if b[k] == nil then error(what .. "." .. tostring(k) .. " is unexpected", 2) end
    end
end

-- Whether `fn` (held only by the engine after this call) is collected once `release` ran.
function T.collected_after(make, release)
    local weak = setmetatable({}, { __mode = "k" })
    local handle = make(function(fn) weak[fn] = true return fn end)
    collectgarbage()
    collectgarbage()
    if next(weak) == nil then error("the function was collected while still in use", 2) end
    release(handle)
    collectgarbage()
    collectgarbage()
    return next(weak) == nil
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
