#version 450
// Adds a dynamically offset uniform (b0) to a read-only storage buffer (t1)
// and stores the sums into a storage texture (u1).
layout(local_size_x = 4, local_size_y = 2) in;
layout(set = 0, binding = 0) uniform Constants { uint addend; };
layout(set = 0, binding = 101) readonly buffer Input { uint inputs[]; };
layout(set = 0, binding = 201, r32ui) uniform writeonly uimage2D destination;
void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    imageStore(destination, texel, uvec4(inputs[texel.y * 4 + texel.x] + addend));
}
