bool ready() { return true; }
void walk()
{
    wait(0.5f);
    Coroutine::waitUntil(ready);
}
void main() { startCoroutine(walk); }
