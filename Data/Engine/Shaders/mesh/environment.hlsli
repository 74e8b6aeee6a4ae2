// Light from the surroundings for the forward shaders: diffuse from the
// irradiance SH, specular from the prefiltered environment (mip = roughness
// x last mip) or, inside their boxes, from up to two reflection probes,
// weighted by the split-sum BRDF lookup.

static const float kEnvPi = 3.14159265;

bool HasEnvironment()
{
    return View.iblMaxLod >= 0.0;
}

// Irradiance over pi at normal n, so albedo times it is the Lambert
// radiance: each band's coefficients scaled by the cosine lobe's factor
// (pi, 2 pi / 3, pi / 4).
float3 ShIrradiance(float3 n)
{
    float3 e = kEnvPi * 0.282095 * IrradianceSh[0].rgb;
    e += (2.0 * kEnvPi / 3.0) * 0.488603 * (IrradianceSh[1].rgb * n.y + IrradianceSh[2].rgb * n.z +
                                            IrradianceSh[3].rgb * n.x);
    e += (kEnvPi / 4.0) * (1.092548 * (IrradianceSh[4].rgb * (n.x * n.y) + IrradianceSh[5].rgb * (n.y * n.z) +
                                       IrradianceSh[7].rgb * (n.x * n.z)) +
                           0.315392 * IrradianceSh[6].rgb * (3.0 * n.z * n.z - 1.0) +
                           0.546274 * IrradianceSh[8].rgb * (n.x * n.x - n.y * n.y));
    return max(e, 0.0) / kEnvPi;
}

// Schlick's Fresnel for light from all around: rough surfaces reflect less
// at grazing angles.
float3 EnvironmentFresnel(float3 f0, float nv, float roughness)
{
    float3 grazing = max(float3(1.0 - roughness, 1.0 - roughness, 1.0 - roughness), f0);
    return f0 + (grazing - f0) * pow(1.0 - nv, 5.0);
}

// The split sum's scale and bias of f0: the lookup texture when the view has
// one, else a fitted curve of the same integral.
float2 SpecularScaleBias(float nv, float roughness)
{
    if (HasEnvironment())
        return BrdfLookup.SampleLevel(EnvironmentSampler, float2(nv, roughness), 0.0);
    float4 r = roughness * float4(-1.0, -0.0275, -0.572, 0.022) + float4(1.0, 0.0425, 1.04, -0.04);
    float a = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
    return float2(-1.04, 1.04) * a + r.zw;
}

// 0 outside the probe's box, rising to 1 over the blend distance inside it.
float ProbeWeight(MeshProbe probe, float3 p)
{
    float3 inside = min(p - probe.boxMin, probe.boxMax - p);
    float d = min(inside.x, min(inside.y, inside.z));
    if (d < 0.0)
        return 0.0;
    return probe.blendDistance > 0.0 ? saturate(d / probe.blendDistance) : 1.0;
}

// The probe's prefiltered radiance along r; with parallax correction the
// direction is from the probe's centre to where the ray leaves the box.
float3 ProbeRadiance(MeshProbe probe, float3 p, float3 r, float roughness)
{
    float3 dir = r;
    if (probe.parallax > 0.5)
    {
        float3 safe = float3(abs(r.x) > 1e-5 ? r.x : 1e-5, abs(r.y) > 1e-5 ? r.y : 1e-5, abs(r.z) > 1e-5 ? r.z : 1e-5);
        float3 exits = max((probe.boxMax - p) / safe, (probe.boxMin - p) / safe);
        float t = min(exits.x, min(exits.y, exits.z));
        dir = p + r * max(t, 0.0) - probe.position;
    }
    float lod = roughness * max(probe.mipCount - 1.0, 0.0);
    return ProbeCubes.SampleLevel(EnvironmentSampler, float4(dir, probe.slot), lod).rgb * probe.intensity;
}

// Probe a ranks before b: higher priority, then the smaller box.
bool ProbeBefore(MeshProbe a, MeshProbe b)
{
    if (a.priority != b.priority)
        return a.priority > b.priority;
    float3 sa = a.boxMax - a.boxMin;
    float3 sb = b.boxMax - b.boxMin;
    return sa.x * sa.y * sa.z < sb.x * sb.y * sb.z;
}

// The specular radiance arriving along r: the environment's, replaced by the
// best two probes whose boxes hold the point (the best blended over the
// second, the second over the environment).
float3 SpecularRadiance(float3 p, float3 r, float roughness, out bool found)
{
    found = HasEnvironment();
    float3 radiance = float3(0.0, 0.0, 0.0);
    if (found)
        radiance = PrefilteredEnvironment.SampleLevel(EnvironmentSampler, r, roughness * View.iblMaxLod).rgb *
                   View.iblAndTimes.y;
    uint records;
    uint stride;
    Probes.GetDimensions(records, stride);
    uint end = min(View.firstProbe + View.probeCount, records);
    int best = -1;
    int second = -1;
    for (uint i = View.firstProbe; i < end; ++i)
    {
        if (ProbeWeight(Probes[i], p) <= 0.0)
            continue;
        if (best < 0 || ProbeBefore(Probes[i], Probes[best]))
        {
            second = best;
            best = int(i);
        }
        else if (second < 0 || ProbeBefore(Probes[i], Probes[second]))
        {
            second = int(i);
        }
    }
    if (second >= 0)
        radiance = lerp(radiance, ProbeRadiance(Probes[second], p, r, roughness), ProbeWeight(Probes[second], p));
    if (best >= 0)
    {
        radiance = lerp(radiance, ProbeRadiance(Probes[best], p, r, roughness), ProbeWeight(Probes[best], p));
        found = true;
    }
    return radiance;
}

// Diffuse and specular light from the surroundings at the point (0 without
// an environment or probes); the view's ambient is added by the caller.
// `specularLight` is the specular part alone.
float3 EnvironmentLight(float3 p, float3 n, float3 v, float3 albedo, float metallic, float roughness,
                        out float3 specularLight)
{
    specularLight = float3(0.0, 0.0, 0.0);
    float nv = saturate(dot(n, v));
    float3 f0 = lerp(float3(0.04, 0.04, 0.04), albedo, metallic);
    float3 fresnel = EnvironmentFresnel(f0, nv, roughness);
    float3 light = float3(0.0, 0.0, 0.0);
    if (HasEnvironment())
        light += (1.0 - fresnel) * (1.0 - metallic) * albedo * ShIrradiance(n) * View.iblAndTimes.x;
    bool specular;
    float3 radiance = SpecularRadiance(p, reflect(-v, n), roughness, specular);
    if (specular)
    {
        float2 scaleBias = SpecularScaleBias(max(nv, 1e-4), roughness);
        specularLight = radiance * (f0 * scaleBias.x + scaleBias.y);
        light += specularLight;
    }
    return light;
}
