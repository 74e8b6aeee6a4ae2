@native local function f(...)
  local goto = select("#", ...)
  return [==[long]==] .. "\z
   \x41\65" .. goto
end
local co = coroutine.create(f)
return coroutine.resume(co, 1, 2), loadstring("return 1")()
