-- Gb2312ToUtf8: GBK to UTF-8.
return require("converter_cases").tests({
    class = Gb2312ToUtf8,
    name = "Gb2312ToUtf8",
    conversions = {
        { "\214\208\206\196", "中文" },
        { "plain", "plain" },
        { "a\255b", "ab" },  -- 0xFF starts no GBK character
        { "", "" },
    },
})
