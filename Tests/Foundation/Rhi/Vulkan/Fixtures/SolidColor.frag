#version 450
// One colour for every fragment, from the fragment stage's push constants.
layout(push_constant) uniform Colour { vec4 value; } colour;
layout(location = 0) out vec4 result;
void main()
{
    result = colour.value;
}
