#version 450
// Compares the reference depths of b0 with a depth texture (t0) through a
// comparison sampler (s0) and writes the results to u0.
layout(local_size_x = 8) in;
layout(set = 0, binding = 0) uniform Coordinates { vec4 coordinates[8]; };
layout(set = 0, binding = 100) uniform texture2D depth;
layout(set = 0, binding = 300) uniform samplerShadow comparison;
layout(set = 0, binding = 200) buffer Output { float values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = textureLod(sampler2DShadow(depth, comparison), coordinates[i].xyw, 0.0);
}
