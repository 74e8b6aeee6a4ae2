#version 450
// Reads a uniform (b2), a texture (t3) through a sampler (s1) and writes a
// storage buffer (u0): each lands on its shifted Vulkan binding.
layout(local_size_x = 4) in;
layout(set = 0, binding = 2) uniform Constants { uint addend; };
layout(set = 0, binding = 103) uniform texture2D source;
layout(set = 0, binding = 301) uniform sampler pointSampler;
layout(set = 0, binding = 200) buffer Output { uint values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    vec4 texel = texelFetch(sampler2D(source, pointSampler), ivec2(i, 0), 0);
    values[i] = packUnorm4x8(texel) + addend;
}
