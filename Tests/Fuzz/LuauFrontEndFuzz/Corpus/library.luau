local v = vector.create(1, 2, 3)
local t = table.freeze({1, 2, 3})
for k, x in t do v += vector.create(x, x, x) end
local s = ("a,b"):split(",")
return bit32.bnot(0), utf8.len("h\u{E9}llo"), math.noise(0.5), tostring(v), #s, 0b101 + 0x_FF + 1_000
