#version 450
// Samples a texture (t0) through the sampler under test (s0) at the
// coordinates of b0 and writes what it saw to u0.
layout(local_size_x = 8) in;
layout(set = 0, binding = 0) uniform Coordinates { vec4 coordinates[8]; };
layout(set = 0, binding = 100) uniform texture2D source;
layout(set = 0, binding = 300) uniform sampler probed;
layout(set = 0, binding = 200) buffer Output { vec4 values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = textureLod(sampler2D(source, probed), coordinates[i].xy, coordinates[i].z);
}
