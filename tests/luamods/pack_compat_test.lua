-- Scripts written for lpack, from its documented API: string.pack(F, ...) gives a string,
-- string.unpack(s, F [, init]) gives the next position, then the values.
local T = require "testlib"
require "pack"

local tests = {}

function tests.a_packet_header_round_trips()
    -- A typical header: big-endian type, length, then a byte-prefixed name and a body.
    local body = "payload\0with zero"
    local packet = string.pack(">HIpA", 7, #body, "hero", body)
    T.eq(#packet, 2 + 4 + 1 + 4 + #body)
    local next_pos, kind, length, name = string.unpack(packet, ">HIp")
    T.eq(kind, 7)
    T.eq(length, #body)
    T.eq(name, "hero")
    local _, rest = string.unpack(packet, "A" .. length, next_pos)
    T.eq(rest, body)
end

function tests.counts_orders_and_numbers()
    T.eq(string.pack("<h3", 1, 2, 3), "\1\0\2\0\3\0", "repeat count")
    T.eq(string.pack(">i", -2), "\255\255\255\254", "big-endian negative")
    T.same({string.unpack("\1\0\2\0", "<H2")}, {5, 1, 2})
    local _, f, d = string.unpack(string.pack("<fd", 0.5, -1.25), "<fd")
    T.eq(f, 0.5)
    T.eq(d, -1.25)
    local _, z, after = string.unpack(string.pack("zb", "name", 9), "zb")
    T.eq(z, "name")
    T.eq(after, 9)
end

-- A string longer than its length prefix can say is refused, not written with a cut length
-- that would misalign everything after it.
function tests.prefixed_strings_must_fit_their_prefix()
    local cases = {
        {"p", 255, true}, {"p", 256, false}, {"P", 65535, true}, {"P", 65536, false},
        {">P", 65536, false}, {"a", 70000, true},
    }
    for _, case in ipairs(cases) do
        local format, length, fits = case[1], case[2], case[3]
        local s = string.rep("x", length)
        if fits then
            local _, back = string.unpack(string.pack(format, s), format)
            T.eq(back, s, format .. " " .. length)
        else
            T.raises("too long for the '" .. format:sub(-1) .. "' length prefix", string.pack, format, s)
        end
    end
end

return tests
