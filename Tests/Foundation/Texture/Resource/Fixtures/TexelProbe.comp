#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Stores every texel of the one-layer, one-level view t0 as RGBA8 words into
// the storage buffer u0, rows packed: the factory's textures cannot be copied
// from, so they are read the way shaders read them.
layout(local_size_x = 8, local_size_y = 8) in;
layout(push_constant) uniform Probe
{
    uint width;
    uint height;
} probe;
layout(set = 0, binding = 100) uniform texture2DArray source;
layout(set = 0, binding = 200, std430) writeonly buffer Texels
{
    uint texels[];
};
void main()
{
    uvec2 texel = gl_GlobalInvocationID.xy;
    if (texel.x >= probe.width || texel.y >= probe.height)
        return;
    texels[texel.y * probe.width + texel.x] = packUnorm4x8(texelFetch(source, ivec3(texel, 0), 0));
}
