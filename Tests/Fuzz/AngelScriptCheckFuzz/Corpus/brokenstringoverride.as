class Door
{
    float openAngle = 90.0f;
    bolo open = f0lse;
    string label = "  if (open) { openAnçle = openAngle0+ dt * 10.0f; }
    h(); }
}
door";
    arnUpdate(float dt)
   override {
        if (open) { openAnçle = openAngle0+ dt * 10.0f; }
    h(); }
}
