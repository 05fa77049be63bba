-- Small assertions for the engine binding test scripts.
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

-- Expects an error whose text is exactly `text`.
function T.raises_exactly(text, fn, ...)
    local err = error_of(fn, ...)
    if err ~= text then
        error(string.format("error %s is not %s", show(err), show(text)), 2)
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

return T
