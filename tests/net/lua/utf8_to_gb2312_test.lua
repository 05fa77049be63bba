-- Utf8ToGb2312: UTF-8 to GBK.
return require("converter_cases").tests({
    class = Utf8ToGb2312,
    name = "Utf8ToGb2312",
    conversions = {
        { "中文", "\214\208\206\196" },
        { "plain", "plain" },
        { "a\255b", "ab" },           -- a byte that is no UTF-8 is dropped
        { "x\240\159\152\128y", "xy" }, -- a character GBK lacks is dropped
        { "", "" },
    },
})
