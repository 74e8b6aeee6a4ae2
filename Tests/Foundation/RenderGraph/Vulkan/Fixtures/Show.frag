#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Each pixel of the target shows the texel of t0 under it.
layout(set = 0, binding = 100) uniform texture2D shown;
layout(location = 0) out vec4 result;
void main()
{
    result = texelFetch(shown, ivec2(gl_FragCoord.xy), 0);
}
