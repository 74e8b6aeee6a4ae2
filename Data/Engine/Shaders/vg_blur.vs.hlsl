// One triangle over the viewport, without a vertex buffer.
#include "post/fullscreen.hlsli"

FullscreenVaryings main(uint id : SV_VertexID)
{
    return FullscreenVertex(id);
}
