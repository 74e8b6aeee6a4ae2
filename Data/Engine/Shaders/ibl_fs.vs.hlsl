// The full-screen triangle of every image-based-lighting render pass.
#include "post/fullscreen.hlsli"

FullscreenVaryings main(uint id : SV_VertexID)
{
    return FullscreenVertex(id);
}
