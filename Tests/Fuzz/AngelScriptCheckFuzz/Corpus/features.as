interface IShape { float area() const; }
class Circle : IShape
{
    float r = 1;
    Circle() {}
    Circle(float r) { this.r = r; }
    float area() const override { return 3.14f * r * r; }
    Circle@ opAdd(const Circle &in o) const { return Circle(r + o.r); }
    bool opEquals(const Circle &in o) const { return r == o.r; }
    int opCmp(const Circle &in o) const { return r < o.r ? -1 : (r > o.r ? 1 : 0); }
    float get_radius() const property { return r; }
    void set_radius(float v) property { r = v; }
    float opIndex(int i) const { return r * i; }
    ~Circle() {}
}
funcdef int Op(int, int);
int add(int a, int b = 2) { return a + b; }
namespace geo { enum Kind { A, B = 4, C } const int k = 3; }
mixin class Named { string name; }
class Thing : Named { int x; }
shared class S { int v; }
abstract class Base { void f() {} }
final class Leaf : Base { void f() override { Base::f(); } }
void out(int &out v, const string &in s, int &inout w) { v = s.length(); w++; }
int main()
{
    Circle c(2);
    IShape@ s = c;
    Circle@ h = cast<Circle>(s);
    array<int> a = {1, 2, 3};
    a.insertLast(4);
    array<array<float>> m(2, array<float>(3, 0.5f));
    dictionary d;
    Op@ op = function(a, b) { return a * b; };
    auto x = op(3, 4) + add(1);
    int v; int w = 0;
    out(v, "abc", w);
    string t = "n=" + x + formatInt(5, "0", 3);
    uint8 b = 0xFF; int64 big = 1 << 40; double dd = 1e3; bool z = !true && (x > 3 || x <= 2);
    x += 1; x -= 1; x *= 2; x /= 2; x %= 7; x **= 2; x &= 3; x |= 4; x ^= 1; x <<= 1; x >>= 1; x >>>= 1;
    switch (x) { case 1: x++; break; case 2: default: x--; }
    for (uint i = 0; i < a.length(); ++i) { if (a[i] == 2) continue; else break; }
    while (x > 0) { x--; }
    do { x++; } while (x < 3);
    try { a[10] = 1; } catch { x = -1; }
    h.radius = h.radius + 1;
    geo::Kind k = geo::B;
    const int q = x is null ? 1 : 2;
    return x + int(k) + v + w + q + (h !is null ? 1 : 0) + int(c[2]);
}
