#version 450
// One point per 32-bit word of vertex buffer slot 0, at pixel (index, 0) of a
// 1024 x 1 target, carrying the word: vertex data is read the way draws read it.
layout(location = 0) in uint word;
layout(location = 0) flat out uint value;
void main()
{
    float x = (float(gl_VertexIndex) + 0.5) / 1024.0 * 2.0 - 1.0;
    gl_Position = vec4(x, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
    value = word;
}
