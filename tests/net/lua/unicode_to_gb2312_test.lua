-- UnicodeToGb2312: UTF-8 to GBK, with four times the room.
return require("converter_cases").tests({
    class = UnicodeToGb2312,
    name = "UnicodeToGb2312",
    conversions = {
        { "中文", "\214\208\206\196" },
        { string.rep("中", 300), string.rep("\214\208", 300) },  -- beyond the object's buffer
        { "a\255b", "ab" },
        { "", "" },
    },
})
