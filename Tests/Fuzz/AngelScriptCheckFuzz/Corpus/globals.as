int g = 3 * 4;
string gs = "global";
array<string> names = {"a", "b"};
const float pi = 3.14159f;
int counter { get { return g; } set { g = value; } }
void tick(float dt) { g += int(dt * 10); names.resize(g % 5); }
bool check() { return names.length() > 0 and g != 0 or not false; }
float mix(float a, float b, float t) { return a + (b - a) * t; }
int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
void main() { tick(0.5f); counter = fib(10); int x = counter; x = x ^^ 1 == 0 ? 1 : 0; }
