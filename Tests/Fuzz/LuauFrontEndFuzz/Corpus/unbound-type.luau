-- Check reports every global use of a type the manager does not bind.
local made = Gadget.new()
local function again()
  return Gadget
end
local Gadget = 1
print(Gadget)
