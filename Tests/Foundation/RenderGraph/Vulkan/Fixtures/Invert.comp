#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Writes one minus each texel of t0 into the storage texture u0, alpha kept at 1.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 100) uniform texture2D source;
layout(set = 0, binding = 200, rgba8) uniform writeonly image2D destination;
void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    vec4 value = texelFetch(source, texel, 0);
    imageStore(destination, texel, vec4(1.0 - value.rgb, 1.0));
}
