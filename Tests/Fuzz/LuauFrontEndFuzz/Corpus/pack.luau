local packed = string.pack("<!4 b i4 x h Xi8 z s2 c3 >d", -1, 70000, 3, "zero", "two", "abc", 0.5)
local size = string.packsize("i4 i8 !8 b d")
local a, b2, c, d, e, f, g, next = string.unpack("<!4 b i4 x h Xi8 z s2 c3 >d", packed)
return #packed, size, a, b2, c, d, e, f, g, next, string.format("%s|%5s|%.2s", nil, true, setmetatable({}, {__tostring = function() return "abc" end})), math.lerp(1, 3, 0.5), math.map(2, 0, 4, 10, 20)
