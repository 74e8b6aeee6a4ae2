#version 450
// Green over the left half of a 64-pixel-wide target; the rest keeps its clear colour.
layout(location = 0) out vec4 result;
void main()
{
    if (gl_FragCoord.x >= 32.0)
        discard;
    result = vec4(0.0, 1.0, 0.0, 1.0);
}
