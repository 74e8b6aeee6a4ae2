local s = 0
for i = 1, 10 do
  if i % 2 == 0 then continue end
  s += i // 2
end
local i = 0
repeat
  local done = i > 3
  i += 1
  if i == 2 then continue end
until done
return `{s} and {i}`
