#version 450
// Drawn once per index with firstIndex = firstInstance = i: the point lands at
// pixel (i, 0) and carries the index the index buffer holds there.
layout(location = 0) flat out uint value;
void main()
{
    float x = (float(gl_InstanceIndex) + 0.5) / 1024.0 * 2.0 - 1.0;
    gl_Position = vec4(x, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
    value = uint(gl_VertexIndex);
}
