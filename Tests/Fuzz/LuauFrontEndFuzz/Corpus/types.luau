type Point<T> = {x: T, y: T, read z: T?}
export type F = (number, ...string) -> (boolean, ...any)
local function id<T>(x: T): T return x :: T end
local p: Point<number> = {x = 1, y = 2}
return if p.x > 0 then id(p.y) elseif p.y then false else nil
