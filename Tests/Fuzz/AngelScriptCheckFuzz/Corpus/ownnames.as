string reverse(const string &in s) { string r; for (int i = int(s.length()) - 1; i >= 0; --i) r += s.substr(i, 1); return r; }
class Shape { string name = "shape"; int area() const { return 0; } string sortAsc() const { return name + " area=" + area(); } }
class Rect : Shape { int area() const override { return 6; } string sortAsc() const override { return "[" + Shape::sortAsc() + "]"; } }
class Bag { int insertLast(int v) { return v + 1; } int resize { get { return 4; } } }
void main() { Rect r; Bag b; string s = reverse("ab") + r.sortAsc() + (b.insertLast(1) | b.resize); }
