-- One line per event, tagged, so a person can follow the run.
local M = {}

function M.say(tag, fmt, ...)
    print(string.format("[%s] " .. fmt, tag, ...))
end

return M
