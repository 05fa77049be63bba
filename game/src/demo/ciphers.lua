-- The script-side ciphers: DES to hexadecimal, MD5 of a file, an entry of the sealed archive.
local log = require "demo.log"

local M = {}

function M.show()
    local text, key = "zel demo", "zelgame!"
    log.say("crypto", "DES of '%s' under '%s': %s", text, key, Crypto:encryptDes(text, key))

    local files = engine.FileSearch:getInstance()
    local config = files:fullPathForFilename("config.json")
    log.say("crypto", "MD5 of config.json: %s", Crypto:MD5BigFile(config))

    -- lib/launcher.lib is signed and its entries encrypted: only the engine's key opens it.
    local archive = files:fullPathForFilename("lib/launcher.lib")
    local entry = HelperFunc:getFileDataFromZip(archive, "demo/log.lua", true)
    log.say("crypto", "demo/log.lua read back from the sealed archive: %d bytes, MD5 %s",
            entry and #entry or -1, entry and Crypto:MD5(entry) or "none")
end

return M
