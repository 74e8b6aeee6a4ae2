string f(int n)
{
    string s = "x";
    for (int i = 0; i < n; ++i) s += s.substr(0, 1) + i;
    uint count = 0;
    int64 parsed = parseInt("42abc", 10, count);
    s.insert(0, formatInt(parsed, "0", 8));
    s.erase(1, 2);
    return s + s.findFirst("4") + (s == "y") + s[0];
}
namespace Outer { namespace Inner { enum Kind { A = -1, B } funcdef void Handler(Kind); } }
