-- "pack": string.pack / string.unpack.
local T = require "testlib"
require "pack"

local tests = {}

-- Every number letter in every byte order: width, and the value back unchanged.
local numbers = {
    {"b", 1, {0, 200, 255}},
    {"c", 1, {0, 128, 255}},
    {"h", 2, {-32768, -2, 32767}},
    {"H", 2, {0, 513, 65535}},
    {"i", 4, {-2147483648, -7, 2147483647}},
    {"I", 4, {0, 16909060, 4294967295}},
    {"l", 8, {-2 ^ 53, -3, 2 ^ 53}},
    {"L", 8, {0, 2 ^ 40 + 1, 2 ^ 53}},
    {"f", 4, {1.5, -0.25, 2 ^ 100}},
    {"d", 8, {math.pi, -1e300, 0}},
    {"n", 8, {math.huge, -math.huge, 1 / 3}},
}

function tests.numbers_round_trip_in_every_order()
    for _, case in ipairs(numbers) do
        local letter, width, values = case[1], case[2], case[3]
        for _, order in ipairs({"<", ">", "="}) do
            for _, v in ipairs(values) do
                local what = order .. letter .. " " .. tostring(v)
                local s = string.pack(order .. letter, v)
                T.eq(#s, width, what .. " width")
                local pos, back = string.unpack(s, order .. letter)
                T.eq(pos, width + 1, what .. " position")
                T.eq(back, v, what)
            end
        end
    end
end

-- 'c' is the phone's char, unsigned on ARM: every byte reads as 0..255 on every processor, and
-- a negative number packs as its low byte.
function tests.c_reads_bytes_as_unsigned()
    T.same({string.unpack("\128\255\0\127", "c4")}, {5, 128, 255, 0, 127})
    T.eq(string.pack("c", -1), "\255")
    T.eq(string.pack("c", -128), "\128")
    T.same({string.unpack(string.pack("c", -1), "c")}, {2, 255})
end

function tests.byte_order_decides_the_layout()
    T.eq(string.pack(">I", 0x01020304), "\1\2\3\4")
    T.eq(string.pack("<I", 0x01020304), "\4\3\2\1")
    T.eq(string.pack(">h", -2), "\255\254")
    T.eq(string.pack("<H>H", 1, 1), "\1\0\0\1", "order switch inside a format")
    T.eq(string.pack(">P", "ab"), "\0\2ab", "prefixes follow the order")
    T.eq(string.pack("<P", "ab"), "\2\0ab")
    T.eq(string.pack(">a", "x"), "\0\0\0\0\0\0\0\1x")
    T.eq(string.pack(">d", 1), "\63\240\0\0\0\0\0\0")
    T.eq(select(2, string.unpack("\0\0\0\0\0\0\240\63", "<d")), 1)
end

function tests.numbers_are_cast_without_range_check()
    T.eq(string.pack("<b", 263), "\7")
    T.eq(string.pack("<H", -1), "\255\255")
    T.eq(string.pack("<i", 2 ^ 40 + 5), "\5\0\0\0")
    T.eq(string.pack("<b", 2.9), "\2", "truncated toward zero")
    T.eq(string.pack("<i", 0 / 0), "\0\0\0\0", "NaN")
    T.eq(string.pack("<I", 1e300), "\0\0\0\0", "beyond 64 bits")
end

function tests.strings_round_trip()
    for _, order in ipairs({"<", ">"}) do
        for _, letter in ipairs({"z", "p", "P", "a"}) do
            for _, s in ipairs({"", "hello", string.rep("x", 200)}) do
                local f = order .. letter .. "b"
                local pos, back, after = string.unpack(string.pack(f, s, 9), f)
                T.eq(back, s, f .. " " .. #s)
                T.eq(after, 9, f .. " next value")
                T.truthy(pos > #s, f .. " position")
            end
        end
    end
    T.eq(string.pack("z", "ab"), "ab\0")
    T.eq(string.pack("p", "a\0b"), "\3a\0b", "prefixed strings keep zero bytes")
    T.eq(string.pack("<p", string.rep("y", 255)):sub(1, 2), "\255y", "longest 'p' string")
    T.raises("too long for the 'p' length prefix", string.pack, "<p", string.rep("y", 256))
end

function tests.zero_terminated_reads()
    T.same({string.unpack("ab\0cd", "zA2")}, {6, "ab", "cd"})
    T.same({string.unpack("abc", "z")}, {4, "abc"}, "no zero byte: to the end")
    T.same({string.unpack("\0", "z")}, {2, ""})
    T.same({string.unpack("ab\0", "zz")}, {4, "ab"}, "nothing left for the second")
end

function tests.repeat_counts()
    local s = string.pack("<i3", 1, 2, 3)
    T.eq(#s, 12)
    T.same({string.unpack(s, "<i3")}, {13, 1, 2, 3})
    T.same({string.unpack(s, "<i2")}, {9, 1, 2})
    T.eq(string.pack("<2i", 5), string.pack("<i", 5), "digits after an order switch are ignored")
    T.eq(string.pack("i , i", 1, 2), string.pack("ii", 1, 2), "spaces and commas are ignored")
    T.eq(string.pack("b0"), "", "a zero count takes nothing")
    T.same({string.unpack("\1\2", "b0b")}, {2, 1})
    T.same({string.unpack("\2ab\1c", "p2")}, {6, "ab", "c"})
    T.same({string.unpack("\1\2\3\4", "b10")}, {5, 1, 2, 3, 4}, "stops when out of data")
end

function tests.raw_string_forms()
    T.same({string.unpack("hello world", "A5")}, {6, "hello"})
    T.same({string.unpack("hello", "A0")}, {1, ""})
    T.same({string.unpack("hello", "A")}, {2, "h"})
    T.same({string.unpack("hello", "A2A3")}, {6, "he", "llo"})
    T.eq(string.pack("A3", "a", "bc", "d"), "abcd")
    T.eq(string.pack("A", "xyz"), "xyz")
    T.eq(string.pack("A", 12), "12", "numbers are taken as their text")
end

function tests.short_input_stops_silently()
    T.same({string.unpack("\1\2\3", "i")}, {1})
    T.same({string.unpack("\1\0\0\0\2\0", "<ii")}, {5, 1})
    T.same({string.unpack("\5ab", "p")}, {1}, "declared length beyond the data")
    T.same({string.unpack("\0\9a", ">P")}, {1})
    T.same({string.unpack("abc", "A4")}, {1})
    T.same({string.unpack("", "d")}, {1})
    T.same({string.unpack("\255\255\255\255\255\255\255\255", "a")}, {1}, "huge size_t prefix")
end

function tests.init_position()
    T.same({string.unpack("xx\1\0", "<h", 3)}, {5, 1})
    T.same({string.unpack("ab", "b", 3)}, {3}, "at the end")
    T.same({string.unpack("ab", "b", 10)}, {10}, "past the end")
    T.raises("position out of range", string.unpack, "ab", "b", 0)
end

function tests.bad_codes_raise_on_argument_1()
    local err = T.raises("bad code 'q'", string.pack, "iq", 1)
    T.truthy(err:find("bad argument #1", 1, true), "argument number in " .. err)
    err = T.raises("bad code 'x'", string.unpack, "abc", "bx")
    T.truthy(err:find("bad argument #1", 1, true), "argument number in " .. err)
    T.raises("bad code '5'", string.pack, "5i", 1)
    T.raises("number expected", string.pack, "i", "nope")
    T.raises("bad argument #3", string.pack, "ii", 1)
end

function tests.require_returns_nothing_useful()
    T.eq(type(string.pack), "function")
    T.eq(type(string.unpack), "function")
    T.truthy(require("pack") ~= string, "module value")
end

-- Garbage data with every letter: each call returns a sane position and never fails.
function tests.garbage_input_never_fails()
    local bytes = T.random_bytes(7)
    local letters = {"b", "c", "h", "H", "i", "I", "l", "L", "f", "d", "n", "A", "z", "p", "P", "a"}
    for round = 1, 400 do
        local data = bytes(round % 37)
        local f = (round % 2 == 0 and "<" or ">")
        for k = 1, 1 + round % 4 do
            local letter = letters[(round * 7 + k) % #letters + 1]
            f = f .. letter .. ((round + k) % 3 == 0 and tostring(round % 5) or "")
        end
        local results = {pcall(string.unpack, data, f)}
        T.truthy(results[1], f .. ": " .. tostring(results[2]))
        T.truthy(results[2] >= 1 and results[2] <= #data + 1, f .. " position " .. results[2])
    end
end

return tests
