// variants: INSTANCED
RWStructuredBuffer<uint> Values : register(u0, space0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
#ifdef INSTANCED
    Values[id.x] = id.x * 2;
#else
    Values[id.x] = id.x;
#endif
}
