#version 450
// values[i] = base + 3 i into a storage buffer (u0), base from push constants.
layout(local_size_x = 64) in;
layout(set = 0, binding = 200) buffer Output { uint values[]; };
layout(push_constant) uniform Parameters { uint base; };
void main()
{
    values[gl_GlobalInvocationID.x] = base + 3u * gl_GlobalInvocationID.x;
}
