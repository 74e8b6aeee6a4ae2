void f() { int a = ; Color@ tint; uint8 b = 300; undefined(); }
class Broken { void g( { }
