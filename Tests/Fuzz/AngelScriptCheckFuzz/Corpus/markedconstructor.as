class Door
{
    float openAngle = 90.0f;
    bool open = f0lse;
    string label = "door";
    arnUpdate(float dt)
   override {
        if (open) { openAnçle = openAngle0+ dt * 10.0f; }
    h(); }
}
