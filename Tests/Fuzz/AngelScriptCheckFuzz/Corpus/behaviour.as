class Door
{
    float openAngle = 90.0f;
    bool open = false;
    string label = "door";
    array<Float3> points;

    void onStart() { points.insertLast(Float3(1, 2, 3)); }
    void onUpdate(float dt)
    {
        if (open) { openAngle = openAngle + dt * 10.0f; }
        label += formatFloat(openAngle, "", 0, 2);
    }
    int count() const { return points.length(); }
}
