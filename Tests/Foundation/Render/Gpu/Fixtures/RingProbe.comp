#version 450
// Copies the 256-byte uniform block at the bound dynamic offset (b0) into the
// storage buffer (u0) from word `base` on: ring slots are read the way
// shaders read them.
layout(local_size_x = 64) in;
layout(push_constant) uniform Probe
{
    uint base;
} probe;
layout(set = 0, binding = 0) uniform Block
{
    uvec4 words[16];
} block;
layout(set = 0, binding = 200, std430) writeonly buffer Words
{
    uint values[];
};
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[probe.base + i] = block.words[i / 4u][i % 4u];
}
