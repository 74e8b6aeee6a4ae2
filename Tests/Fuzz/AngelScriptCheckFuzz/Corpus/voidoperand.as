void f() {}
class C { void m() {} }
funcdef void F();
void main()
{
    int x = 1;
    f() | f();
    x <<= f();
    C c;
    x = 2 ^ c.m();
    F@ g = null;
    g() >> 1;
    array<int> a;
    a.insertLast(1) & 3;
}
