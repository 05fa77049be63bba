-- Tools: the clock and the string cipher through the binding, with its argument rules.
local tests = {}

function tests.clock_reads_the_wall_clock()
    T.truthy(math.abs(Tools:getCurrTimeSec() - os.time()) <= 1, "seconds match os.time")
    local a = Tools:getCurrTimeMs()
    local b = Tools:getCurrTimeMs()
    T.eq(math.floor(a), a, "whole milliseconds")
    T.truthy((b - a) % 4294967296 < 1000, "two readings close together")
end

function tests.encrypt_and_decrypt_round_trip()
    local cases = {
        { "", 16 }, { "a", 16 }, { "fifteen bytes!!", 16 }, { "sixteen bytes!!!", 32 },
        { "中文 text", 16 }, { 12345, 16 },
    }
    for _, case in ipairs(cases) do
        local text, size = tostring(case[1]), case[2]
        local sealed = Tools:encrypt(case[1])
        T.eq(#sealed, size, "size for " .. text)
        T.eq(Tools:encrypt(text), sealed, "same text, same bytes: " .. text)
        if not sealed:find("\0", 1, true) then
            local pad = size - #text
            T.eq(Tools:decrypt(sealed), text .. string.rep(string.char(pad), pad),
                 "decrypt keeps the padding: " .. text)
        end
    end
end

function tests.texts_end_at_their_first_zero_byte()
    T.eq(Tools:encrypt("ab\0cd"), Tools:encrypt("ab"), "encrypt")
    local sealed = Tools:encrypt("abc")
    T.eq(Tools:decrypt(sealed .. "\0tail"), Tools:decrypt(sealed), "decrypt")
end

function tests.each_call_returns_one_value()
    T.eq(select("#", Tools:encrypt("x")), 1, "encrypt")
    T.eq(select("#", Tools:decrypt("x")), 1, "decrypt")
    T.eq(select("#", Tools:getCurrTimeMs()), 1, "getCurrTimeMs")
end

-- Called inside a coroutine the result still comes back to the caller, and the main stack
-- stays intact.
function tests.works_inside_a_coroutine()
    local co = coroutine.wrap(function() return Tools:encrypt("abc") end)
    T.eq(co(), Tools:encrypt("abc"), "same bytes")
end

function tests.wrong_arguments_raise_the_fixed_texts()
    local cases = {
        { "encrypt", function() return Tools:encrypt() end,
          "error in function 'encrypt'.\n     argument #1 is '[no object]'; 'string' expected." },
        { "encrypt", function() return Tools:encrypt(nil) end,
          "error in function 'encrypt'.\n     argument #1 is 'nil'; 'string' expected." },
        { "encrypt", function() return Tools:encrypt({}) end, "error in function 'encrypt'." },
        { "encrypt", function() return Tools:encrypt("a", "b") end,
          "error in function 'encrypt'.\n     argument #2 is 'string'; '[no object]' expected." },
        { "encrypt", function() return Tools.encrypt("a") end, "error in function 'encrypt'." },
        { "decrypt", function() return Tools:decrypt() end, "error in function 'decrypt'." },
        { "decrypt", function() return Tools:decrypt(true) end, "error in function 'decrypt'." },
        { "getCurrTimeMs", function() return Tools:getCurrTimeMs(1) end,
          "error in function 'getCurrTimeMs'." },
        { "getCurrTimeSec", function() return Tools.getCurrTimeSec() end,
          "error in function 'getCurrTimeSec'." },
        { "getCurrTimeSec", function() return Tools.getCurrTimeSec(CNetEngine) end,
          "error in function 'getCurrTimeSec'." },
    }
    for _, case in ipairs(cases) do
        raises_in(case[1], case[3], case[2])
    end
end

-- A call with '.' leaves the class table out: the error suggests the colon.
function tests.a_dot_call_suggests_the_colon()
    raises_in("encrypt", "argument #1 is 'string'; 'Tools' expected. (did you mean ':'?)",
        function() return Tools.encrypt("a") end)
end

return tests
