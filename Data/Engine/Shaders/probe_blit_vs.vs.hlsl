#include "post/fullscreen.hlsli"

FullscreenVaryings main(uint id : SV_VertexID)
{
    return FullscreenVertex(id);
}
