float f()
{
    Float2 a(1, 2); Float2 b = a + a; b += a; Float2 n = -a; b *= 2.0f;
    Float3 v(1, 2, 3); Float3 w = Float3::Cross(v, v) + v * 0.5f;
    Color c(1, 0, 0, 1); c.g = 0.5f;
    Quaternion q = Quaternion::FromAxisAngle(Float3(0, 1, 0), 0.5f);
    return Float3::Length(w) + n.x + c.r + q.w;
}
