// The records the mesh renderer writes, as its shaders read them. Matrices
// arrive row-major for row vectors and are read column-major, so
// mul(matrix, vector) transforms a point. Registers count per class and group:
// group 0 view (space0), 1 object or instances (space1), 2 material (space2),
// 3 light clusters (space3).

struct MeshObject
{
    float4x4 world;
    float4x4 previousWorld;
    float4 tint;
    uint boneBase;
    uint previousBoneBase;
    uint pickLow;
    uint pickHigh;
    float fade;
    float objectPad0;
    float objectPad1;
    float objectPad2;
};

struct MeshInstance
{
    float4x4 world;
    float4x4 previousWorld;
    float4 tint;
};

struct MeshInstanceSet
{
    float2 fadeRange;
    uint instanceCount;
    uint setPad0;
    uint pickLow;
    uint pickHigh;
    uint setPad1;
    uint setPad2;
};

struct MeshVertexInput
{
    [[vk::location(0)]] float3 position : POSITION;
    [[vk::location(1)]] float3 normal : NORMAL;
    [[vk::location(2)]] float2 uv : TEXCOORD0;
    [[vk::location(3)]] float4 color : COLOR0;
    [[vk::location(4)]] float4 tangent : TANGENT;
#ifdef INSTANCED
    [[vk::location(5)]] uint4 offsets : TEXCOORD5;
#endif
#ifdef SKINNED
    [[vk::location(6)]] uint2 joints : BLENDINDICES;
    [[vk::location(7)]] float4 weights : BLENDWEIGHT;
#endif
};

#ifdef INSTANCED
StructuredBuffer<MeshInstance> Instances : register(t0, space1);
ConstantBuffer<MeshInstanceSet> InstanceSet : register(b1, space1);
#else
ConstantBuffer<MeshObject> Object : register(b0, space1);
#endif

// The bone palettes of every skinned draw this frame; indices past the
// buffer read its last matrix.
StructuredBuffer<float4x4> Bones : register(t4, space0);

float4x4 BoneAt(uint index)
{
    uint count;
    uint stride;
    Bones.GetDimensions(count, stride);
    return Bones[min(index, count - 1)];
}

// What a draw knows of its instance: the matrices, tint, bone bases, fade and pick id.
struct MeshDrawInstance
{
    float4x4 world;
    float4x4 previousWorld;
    float4 tint;
    uint boneBase;
    uint previousBoneBase;
    float fade;
    uint2 pickId;
};

MeshDrawInstance LoadDrawInstance(MeshVertexInput input, bool pick)
{
    MeshDrawInstance result;
#ifdef INSTANCED
    MeshInstance instance = Instances[input.offsets.x];
    result.world = instance.world;
    result.previousWorld = instance.previousWorld;
    result.tint = instance.tint;
    result.boneBase = input.offsets.y;
    result.previousBoneBase = pick ? input.offsets.y : input.offsets.z;
    result.fade = pick ? 0.0 : asfloat(input.offsets.w);
    // Ring instances carry their id; set instances (offsets.w 0) take the set's.
    result.pickId = input.offsets.w != 0 ? uint2(input.offsets.w, input.offsets.z)
                                         : uint2(InstanceSet.pickLow, InstanceSet.pickHigh);
#else
    result.world = Object.world;
    result.previousWorld = Object.previousWorld;
    result.tint = Object.tint;
    result.boneBase = Object.boneBase;
    result.previousBoneBase = Object.previousBoneBase;
    result.fade = Object.fade;
    result.pickId = uint2(Object.pickLow, Object.pickHigh);
#endif
    return result;
}

// The vertex in object space after skinning (unchanged without SKINNED).
struct SkinnedVertex
{
    float3 position;
    float3 previousPosition;
    float3 normal;
    float3 tangent;
};

SkinnedVertex SkinVertex(MeshVertexInput input, MeshDrawInstance instance)
{
    SkinnedVertex result;
    result.position = input.position;
    result.previousPosition = input.position;
    result.normal = input.normal;
    result.tangent = input.tangent.xyz;
#ifdef SKINNED
    uint joints[4] = {input.joints.x & 0xFFFF, input.joints.x >> 16, input.joints.y & 0xFFFF, input.joints.y >> 16};
    float weights[4] = {input.weights.x, input.weights.y, input.weights.z, input.weights.w};
    float4 position = float4(0, 0, 0, 0);
    float4 previous = float4(0, 0, 0, 0);
    float3 normal = float3(0, 0, 0);
    float3 tangent = float3(0, 0, 0);
    for (uint i = 0; i < 4; ++i)
    {
        if (weights[i] <= 0.0)
            continue;
        float4x4 bone = BoneAt(instance.boneBase + joints[i]);
        float4x4 previousBone = BoneAt(instance.previousBoneBase + joints[i]);
        position += weights[i] * mul(bone, float4(input.position, 1.0));
        previous += weights[i] * mul(previousBone, float4(input.position, 1.0));
        normal += weights[i] * mul((float3x3)bone, input.normal);
        tangent += weights[i] * mul((float3x3)bone, input.tangent.xyz);
    }
    result.position = position.xyz;
    result.previousPosition = previous.xyz;
    result.normal = normal;
    result.tangent = tangent;
#endif
    return result;
}

// 4 x 4 ordered dither: a pixel is dropped once the fade passes its threshold.
bool DitherDiscards(float2 pixel, float fade)
{
    const float thresholds[16] = {0.0 / 16.0, 8.0 / 16.0, 2.0 / 16.0, 10.0 / 16.0, 12.0 / 16.0, 4.0 / 16.0,
                                  14.0 / 16.0, 6.0 / 16.0, 3.0 / 16.0, 11.0 / 16.0, 1.0 / 16.0, 9.0 / 16.0,
                                  15.0 / 16.0, 7.0 / 16.0, 13.0 / 16.0, 5.0 / 16.0};
    uint2 cell = uint2(pixel) & 3;
    return fade > thresholds[cell.y * 4 + cell.x];
}
