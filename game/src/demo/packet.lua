-- Packets of the wire format: a 12-byte little-endian header (type, whole length, a
-- pass-through value) and the payload.
local M = {}

M.HEADER = 12

function M.le32(n)
    n = n % 4294967296
    return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256,
                       math.floor(n / 16777216) % 256)
end

-- The little-endian 32-bit value at byte `at` (1-based) of `bytes`.
function M.read32(bytes, at)
    local a, b, c, d = bytes:byte(at, at + 3)
    local v = a + b * 256 + c * 65536 + d * 16777216
    return v >= 2147483648 and v - 4294967296 or v
end

function M.make(kind, payload, extra)
    payload = payload or ""
    return M.le32(kind) .. M.le32(M.HEADER + #payload) .. M.le32(extra or 0) .. payload
end

-- type, length field, pass-through value.
function M.header(bytes)
    return M.read32(bytes, 1), M.read32(bytes, 5), M.read32(bytes, 9)
end

function M.hex(bytes)
    return (bytes:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

return M
