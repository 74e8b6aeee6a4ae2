local t = {0}
local function f() return 1 end
t[f()] += 1
return t[1]
