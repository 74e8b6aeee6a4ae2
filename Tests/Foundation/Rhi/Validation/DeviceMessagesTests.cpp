// The messages of the layer's wrapping and of the device's creates and
// destroys, each caused by one misuse (see MisuseTable.h).
#include "ForeignObjects.h"
#include "MisuseTable.h"

namespace foundation::rhi::validation::testing
{
namespace
{

// A create that reaches the device while its Destroy runs.
Outcome DuringDestroy(Bench& bench, std::function<Outcome(Device&)> create)
{
    // Filled in by the hook while Destroy runs. If the hook never fires, the default-constructed
    // outcome is returned and the row has to fail on what it expects.
    Outcome outcome;
    // The hook works through this local pointer, so it does not depend on the bench's field, which
    // is cleared below.
    Device* device = bench.device;
    // The hook runs the create in the middle of Destroy, the one moment when the device is still
    // there to be called but already counts as destroyed.
    bench.context.script.onDeviceDestroy = [&] { outcome = create(*device); };
    device->Destroy();
    // The device is gone once Destroy returns, so the bench must not keep a pointer to it.
    bench.device = nullptr;
    // The hook captured this function's locals and parameter by reference. Left in place it would
    // refer to a dead stack frame as soon as the function returns.
    bench.context.script.onDeviceDestroy = nullptr;
    return outcome;
}

BindGroupLayout* MakeLayout(Bench& bench, std::vector<BindGroupLayoutEntry> entries)
{
    // Builds a layout for rows that need a real one. The entries come by value and the span only
    // points into that vector, which lives until this function returns and so covers the create
    // call.
    BindGroupLayoutDesc desc;
    desc.entries = Span<BindGroupLayoutEntry const>(entries.data(), entries.size());
    BindGroupLayout* layout = nullptr;
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. On failure the run goes on with whatever the create left in the pointer,
    // null if it wrote nothing.
    EXPECT_EQ(bench.device->CreateBindGroupLayout(desc, layout), ErrorCode::Ok);
    return layout;
}

BindGroupLayoutEntry Entry(BindingType type)
{
    // Only the binding type matters to the rows that use this; the other fields keep their
    // defaults.
    BindGroupLayoutEntry entry;
    entry.type = type;
    return entry;
}


TEST(ValidationMessages, WrappingAndReporting)
{
    // A row gives its name, a step that arranges the bench, the misuse itself, the messages
    // expected from it, the back-end calls expected to get through, and last, where the misuse
    // yields one, the error code.
    RunAll({
        {"a null inner back end",
         {},
         [](Bench&)
         {
             // The bench is not used here: the misuse is the factory call itself, so its null
             // result is checked on the spot and Nothing() is returned as there is no create to
             // judge.
             EXPECT_EQ(CreateValidatedBackend(nullptr, core::DefaultAllocator()), nullptr);
             return Nothing();
         },
         {Error("[Validation] CreateValidatedBackend: inner is null")},
         {}},
        {"a back end that is not initialised",
         [](Bench& b) { b.recording->SetInitialized(false); },
         [](Bench& b)
         {
             // EnumerateAdapters hands back a list and no error code, so the empty list is the
             // sign of refusal and is checked inside the step.
             EXPECT_TRUE(b.backend->EnumerateAdapters().IsEmpty());
             return Nothing();
         },
         {Error("[Validation] enumerateAdapters: backend not initialized")},
         {}},
        {"a surface without a window",
         {},
         [](Bench& b)
         {
             // In this file a create that is expected to be refused starts with a Sentinel
             // pointer, and Made gets both the code and the pointer, so the row can judge what the
             // create did to its output as well as what it returned.
             Surface* out = Sentinel<Surface>();
             return Made(b.backend->CreateSurface(nullptr, nullptr, out, SurfacePlatform::X11), out);
         },
         {Error("[Validation] createSurface: windowHandle is null")},
         {},
         ErrorCode::InvalidArgument},
    });
}

TEST(ValidationMessages, CreatesOnADeviceBeingDestroyed)
{
    using Create = std::function<Outcome(Device&)>;
    // One create with the name the layer reports for it. The loop after the table turns each into
    // a full row.
    struct Named
    {
        // Serves as the row's name and is also pasted into the expected message, so its spelling
        // has to match the layer's text exactly, including the lower-case start of
        // createCommandPool and createFence.
        char const* name;
        Create create;
    };
    // Most of these calls pass default descriptions or null arguments that are misuses of their
    // own on a live device. Since each row expects the destroyed-device message alone, the table
    // also pins that this check comes before the checks of the arguments.
    Named const creates[] = {
        {"CreateBuffer",
         [](Device& d)
         {
             Buffer* out = Sentinel<Buffer>();
             BufferDesc desc;
             // A default BufferDesc has size 0, which is reported separately on a live device; 16
             // leaves the dying device as the only thing wrong.
             desc.size = 16;
             return Made(d.CreateBuffer(desc, out), out);
         }},
        {"CreateTexture",
         [](Device& d)
         {
             Texture* out = Sentinel<Texture>();
             return Made(d.CreateTexture(TextureDesc{}, out), out);
         }},
        {"CreateTextureView",
         [](Device& d)
         {
             // On a live device the same null texture gives "texture is null" and InvalidArgument,
             // as the description checks below show. Here that message must not appear.
             TextureView* out = Sentinel<TextureView>();
             return Made(d.CreateTextureView(nullptr, TextureViewDesc{}, out), out);
         }},
        {"CreateSampler",
         [](Device& d)
         {
             Sampler* out = Sentinel<Sampler>();
             return Made(d.CreateSampler(SamplerDesc{}, out), out);
         }},
        {"CreateShaderModule",
         [](Device& d)
         {
             // An empty description again: on a live device this one is refused with "code is
             // empty".
             ShaderModule* out = Sentinel<ShaderModule>();
             return Made(d.CreateShaderModule(ShaderModuleDesc{}, out), out);
         }},
        {"CreateBindGroupLayout",
         [](Device& d)
         {
             BindGroupLayout* out = Sentinel<BindGroupLayout>();
             return Made(d.CreateBindGroupLayout(BindGroupLayoutDesc{}, out), out);
         }},
        {"CreateBindGroup",
         [](Device& d)
         {
             BindGroup* out = Sentinel<BindGroup>();
             return Made(d.CreateBindGroup(BindGroupDesc{}, out), out);
         }},
        {"CreatePipelineLayout",
         [](Device& d)
         {
             PipelineLayout* out = Sentinel<PipelineLayout>();
             return Made(d.CreatePipelineLayout(PipelineLayoutDesc{}, out), out);
         }},
        {"CreatePipelineCache",
         [](Device& d)
         {
             PipelineCache* out = Sentinel<PipelineCache>();
             return Made(d.CreatePipelineCache(PipelineCacheDesc{}, out), out);
         }},
        {"CreateRenderPipeline",
         [](Device& d)
         {
             RenderPipeline* out = Sentinel<RenderPipeline>();
             return Made(d.CreateRenderPipeline(RenderPipelineDesc{}, out), out);
         }},
        {"CreateComputePipeline",
         [](Device& d)
         {
             ComputePipeline* out = Sentinel<ComputePipeline>();
             return Made(d.CreateComputePipeline(ComputePipelineDesc{}, out), out);
         }},
        {"CreateQuerySet",
         [](Device& d)
         {
             QuerySet* out = Sentinel<QuerySet>();
             return Made(d.CreateQuerySet(QuerySetDesc{}, out), out);
         }},
        {"createCommandPool",
         [](Device& d)
         {
             CommandPool* out = Sentinel<CommandPool>();
             return Made(d.CreateCommandPool(QueueType::Graphics, out), out);
         }},
        {"createFence",
         [](Device& d)
         {
             Fence* out = Sentinel<Fence>();
             return Made(d.CreateFence(0, out), out);
         }},
        {"CreateSwapChain",
         [](Device& d)
         {
             // Null surface and default description together would trip the swap-chain checks on a
             // live device; the destroyed device has to be noticed before either.
             SwapChain* out = Sentinel<SwapChain>();
             return Made(d.CreateSwapChain(nullptr, SwapChainDesc{}, out), out);
         }},
    };
    std::vector<Misuse> misuses;
    for (Named const& named : creates)
    {
        // A local copy that the lambda below can capture by value, so each row owns its function
        // and does not refer to the loop variable.
        Create const create = named.create;
        // For the entry "CreateBuffer" the expected text becomes "[Validation] CreateBuffer:
        // device destroyed". Device::Destroy is the only back-end call allowed, so a create that
        // slipped through would show up as an extra one. The code is Unknown, unlike the
        // InvalidArgument of a bad description.
        misuses.push_back({named.name,
                           {},
                           [create](Bench& b) { return DuringDestroy(b, create); },
                           {Error(std::string("[Validation] ") + named.name + ": device destroyed")},
                           {"Device::Destroy"},
                           ErrorCode::Unknown});
    }
    // Built by hand because Destroy has its own wording and no output pointer. The back end must
    // see Device::Destroy once: the inner call is reported and goes no further, whereas forwarding
    // it would add a second entry.
    misuses.push_back({"a second Destroy from inside the first",
                       {},
                       [](Bench& b)
                       {
                           return DuringDestroy(b,
                                                [](Device& d)
                                                {
                                                    d.Destroy();
                                                    return Nothing();
                                                });
                       },
                       {Error("[Validation] Device::destroy: already destroyed")},
                       {"Device::Destroy"}});
    RunAll(misuses);
}

TEST(ValidationMessages, DescriptionChecksOfTheDevice)
{
    // An empty call list means the layer refused the create without asking the back end. Two rows
    // differ: the view of a swap-chain image and the bind group with missing resources are
    // reported, yet still forwarded and answered with Ok. In those two the output pointer starts
    // as null and not as a Sentinel.
    RunAll({
        {"a buffer of size 0",
         {},
         [](Bench& b)
         {
             // The default description is the misuse: its size is 0.
             Buffer* out = Sentinel<Buffer>();
             return Made(b.device->CreateBuffer(BufferDesc{}, out), out);
         },
         {Error("[Validation] CreateBuffer: size is 0")},
         {},
         ErrorCode::InvalidArgument},
        {"a storage buffer in upload memory",
         {},
         [](Bench& b)
         {
             BufferDesc desc;
             // A size other than 0 keeps the size check quiet, so the clash of usage and memory is
             // the only message.
             desc.size = 64;
             desc.usage = BufferUsage::Storage;
             desc.memory = MemoryLocation::CpuToGpu;
             Buffer* out = Sentinel<Buffer>();
             return Made(b.device->CreateBuffer(desc, out), out);
         },
         {Error("[Validation] CreateBuffer: Storage usage is not compatible with CpuToGpu memory. DX12 UPLOAD heaps "
                "cannot have ALLOW_UNORDERED_ACCESS. Use StorageRead for read-only structured buffers, or GpuOnly "
                "memory with a staging copy pattern.")},
         {},
         ErrorCode::InvalidArgument},
        {"a storage buffer in read-back memory",
         {},
         [](Bench& b)
         {
             BufferDesc desc;
             desc.size = 64;
             // Storage is joined with CopyDst, so the check has to find the Storage bit among
             // others; a comparison of the whole usage value with Storage would miss this buffer.
             desc.usage = BufferUsage::Storage | BufferUsage::CopyDst;
             desc.memory = MemoryLocation::GpuToCpu;
             Buffer* out = Sentinel<Buffer>();
             return Made(b.device->CreateBuffer(desc, out), out);
         },
         {Error("[Validation] CreateBuffer: Storage usage is not compatible with GpuToCpu memory. DX12 READBACK "
                "heaps cannot have ALLOW_UNORDERED_ACCESS.")},
         {},
         ErrorCode::InvalidArgument},
        {"a texture of height 0",
         {},
         [](Bench& b)
         {
             TextureDesc desc;
             desc.format = TextureFormat::RGBA8Unorm;
             // Only the height is set to 0. The message names both sides, so the text does not
             // tell which one was at fault.
             desc.height = 0;
             Texture* out = Sentinel<Texture>();
             return Made(b.device->CreateTexture(desc, out), out);
         },
         {Error("[Validation] CreateTexture: width or height is 0")},
         {},
         ErrorCode::InvalidArgument},
        {"an alternate view format that is no twin",
         {},
         [](Bench& b)
         {
             TextureDesc desc;
             desc.format = TextureFormat::RGBA8Unorm;
             // BGRA8Unorm has another channel order, so it is not the sRGB counterpart of
             // RGBA8Unorm. The counterpart is RGBA8UnormSrgb, which the row on views in the twin
             // format asks for.
             desc.alternateViewFormat = TextureFormat::BGRA8Unorm;
             Texture* out = Sentinel<Texture>();
             return Made(b.device->CreateTexture(desc, out), out);
         },
         {Error("[Validation] CreateTexture: alternateViewFormat must be the format's sRGB or UNORM twin")},
         {},
         ErrorCode::InvalidArgument},
        {"a view of no texture",
         {},
         [](Bench& b)
         {
             TextureView* out = Sentinel<TextureView>();
             return Made(b.device->CreateTextureView(nullptr, TextureViewDesc{}, out), out);
         },
         {Error("[Validation] CreateTextureView: texture is null")},
         {},
         ErrorCode::InvalidArgument},
        {"a view of a destroyed texture",
         [](Bench& b)
         {
             // The texture is made and destroyed while arranging, so neither call counts towards
             // the misuse. Its address is kept in held before the destroy, for the second step to
             // hand in.
             Texture* texture = b.MakeTexture();
             b.held = texture;
             b.device->DestroyTexture(texture);
         },
         [](Bench& b)
         {
             TextureView* out = Sentinel<TextureView>();
             // The cast has to name the type that the arranging step stored in held; the same
             // holds for each row that passes an object on this way.
             return Made(b.device->CreateTextureView(static_cast<Texture*>(b.held), TextureViewDesc{}, out), out);
         },
         {Error("[Validation] CreateTextureView: texture has been destroyed or was not created by this device")},
         {},
         ErrorCode::InvalidArgument},
        {"a view of the current swap-chain image",
         [](Bench& b) { b.held = b.MakeSwapChain(); },
         [](Bench& b)
         {
             // Null and not a Sentinel, because this create is expected to succeed and deliver a
             // view.
             TextureView* out = nullptr;
             // The image comes from the swap chain and not from CreateTexture. The row pins that
             // it draws the same message as a destroyed texture, but that the call is passed on
             // all the same and returns Ok.
             Texture* image = static_cast<SwapChain*>(b.held)->CurrentTexture();
             return Made(b.device->CreateTextureView(image, TextureViewDesc{}, out), out);
         },
         {Error("[Validation] CreateTextureView: texture has been destroyed or was not created by this device")},
         {"Device::CreateTextureView"},
         ErrorCode::Ok},
        {"a view in the twin format without an alternate view format",
         [](Bench& b) { b.held = b.MakeTexture({}, TextureFormat::RGBA8Unorm); },
         [](Bench& b)
         {
             // The texture was made as RGBA8Unorm with no alternate view format. Asking for
             // RGBA8UnormSrgb is the permitted kind of change, only not announced when the texture
             // was created.
             TextureViewDesc desc;
             desc.format = TextureFormat::RGBA8UnormSrgb;
             TextureView* out = Sentinel<TextureView>();
             return Made(b.device->CreateTextureView(static_cast<Texture*>(b.held), desc, out), out);
         },
         {Error("[Validation] CreateTextureView: a view in the texture's sRGB or UNORM twin needs "
                "TextureDesc::alternateViewFormat")},
         {},
         ErrorCode::InvalidArgument},
        {"a shader module without code",
         {},
         [](Bench& b)
         {
             // The default description carries no code, and that alone is the misuse.
             ShaderModule* out = Sentinel<ShaderModule>();
             return Made(b.device->CreateShaderModule(ShaderModuleDesc{}, out), out);
         },
         {Error("[Validation] CreateShaderModule: code is empty")},
         {},
         ErrorCode::InvalidArgument},
        {"a bind group without a layout",
         {},
         [](Bench& b)
         {
             // With no layout there is nothing to compare the entries with, so the create has to
             // stop at this check.
             BindGroup* out = Sentinel<BindGroup>();
             return Made(b.device->CreateBindGroup(BindGroupDesc{}, out), out);
         },
         {Error("[Validation] CreateBindGroup: layout is null")},
         {},
         ErrorCode::InvalidArgument},
        {"a bind group with an entry for the bindless slot",
         [](Bench& b)
         {
             // Three slots, of which the middle one is bindless and takes no entry in the bind
             // group. That leaves two to be filled: the uniform buffer and the sampler.
             b.held = MakeLayout(b, {Entry(BindingType::UniformBuffer), Entry(BindingType::BindlessTextures),
                                     Entry(BindingType::Sampler)});
         },
         [](Bench& b)
         {
             // Three entries for two fillable slots give the counts 3 and 2 in the message. The
             // entries name no resources either, but the row expects no message about that, so a
             // wrong count must end the create before the entries are looked at.
             BindGroupEntry const entries[3] = {};
             BindGroupDesc desc;
             desc.layout = static_cast<BindGroupLayout*>(b.held);
             desc.entries = Span<BindGroupEntry const>(entries, 3);
             BindGroup* out = Sentinel<BindGroup>();
             return Made(b.device->CreateBindGroup(desc, out), out);
         },
         {Error("[Validation] CreateBindGroup: entry count (3) does not match non-bindless layout entry count (2)")},
         {},
         ErrorCode::InvalidArgument},
        {"a bind group missing one resource of each kind",
         [](Bench& b)
         {
             // Five slots with a bindless one at index 1, which leaves four that need an entry: a
             // texture view, a sampler, an acceleration structure and a buffer.
             b.held = MakeLayout(b, {Entry(BindingType::SampledTexture), Entry(BindingType::BindlessSamplers),
                                     Entry(BindingType::ComparisonSampler), Entry(BindingType::AccelStruct),
                                     Entry(BindingType::StorageBuffer)});
         },
         [](Bench& b)
         {
             // Four entries match the four fillable slots, so the count check passes and each
             // empty entry is reported. The indices in the messages count entries, not slots:
             // entry [1] belongs to the comparison sampler at slot 2, entry [3] to the storage
             // buffer at slot 4.
             BindGroupEntry const entries[4] = {};
             BindGroupDesc desc;
             desc.layout = static_cast<BindGroupLayout*>(b.held);
             desc.entries = Span<BindGroupEntry const>(entries, 4);
             // The label appears only in the message about the texture view; the other three are
             // expected without it.
             desc.label = u8"probe";
             // Missing resources are reported but do not stop the create: it reaches the back end
             // and returns Ok, so the pointer starts as null.
             BindGroup* out = nullptr;
             return Made(b.device->CreateBindGroup(desc, out), out);
         },
         {Error("[Validation] CreateBindGroup('probe'): entry [0] expects a texture view but TextureView is null"),
          Error("[Validation] CreateBindGroup: entry [1] expects a sampler but Sampler is null"),
          Error("[Validation] CreateBindGroup: entry [2] expects an acceleration structure but AccelStruct is null"),
          Error("[Validation] CreateBindGroup: entry [3] expects a buffer but Buffer is null")},
         {"Device::CreateBindGroup"},
         ErrorCode::Ok},
        {"a render pipeline without a layout",
         [](Bench& b) { b.Module(); },
         [](Bench& b)
         {
             // The arranging step already asked for the module, so that making it is not counted
             // as a back-end call of the misuse, whose call list must stay empty.
             RenderPipelineDesc desc;
             desc.vertexModule = b.Module();
             RenderPipeline* out = Sentinel<RenderPipeline>();
             return Made(b.device->CreateRenderPipeline(desc, out), out);
         },
         {Error("[Validation] CreateRenderPipeline: layout is null")},
         {},
         ErrorCode::InvalidArgument},
        {"a render pipeline without a vertex module",
         [](Bench& b) { b.Pipeline(); },
         [](Bench& b)
         {
             RenderPipelineDesc desc;
             // The bench's finished pipeline lends its layout, which gets the create past the
             // layout check and leaves the vertex module as the only thing missing. The pipeline
             // itself is made while arranging, for the same reason as the module above.
             desc.layout = b.Pipeline()->Layout();
             RenderPipeline* out = Sentinel<RenderPipeline>();
             return Made(b.device->CreateRenderPipeline(desc, out), out);
         },
         {Error("[Validation] CreateRenderPipeline: vertex shader module is null")},
         {},
         ErrorCode::InvalidArgument},
        {"a fragment stage without any entry point",
         [](Bench& b)
         {
             // Made ahead so that the misuse can borrow its layout without causing a back-end call
             // of its own.
             b.Pipeline();
             b.held = b.MakeModule(u8"");
         },
         [](Bench& b)
         {
             RenderPipelineDesc desc;
             desc.layout = b.Pipeline()->Layout();
             // The vertex stage uses the bench's ordinary module, so the single message expected
             // comes from the fragment stage. The text says only "a stage" and does not name
             // which.
             desc.vertexModule = b.Module();
             FragmentState fragment;
             fragment.fragmentModule = static_cast<ShaderModule*>(b.held);
             desc.fragment = fragment;
             RenderPipeline* out = Sentinel<RenderPipeline>();
             return Made(b.device->CreateRenderPipeline(desc, out), out);
         },
         {Error("[Validation] CreateRenderPipeline: a stage names no entry point and its module declares none")},
         {},
         ErrorCode::InvalidArgument},
        {"a compute pipeline without a layout",
         [](Bench& b) { b.Module(); },
         [](Bench& b)
         {
             // The counterpart of the render pipeline row: a valid module, no layout, and the
             // module made beforehand.
             ComputePipelineDesc desc;
             desc.module = b.Module();
             ComputePipeline* out = Sentinel<ComputePipeline>();
             return Made(b.device->CreateComputePipeline(desc, out), out);
         },
         {Error("[Validation] CreateComputePipeline: layout is null")},
         {},
         ErrorCode::InvalidArgument},
        {"a compute pipeline without a module",
         [](Bench& b) { b.Compute(); },
         [](Bench& b)
         {
             // The layout is borrowed from the bench's compute pipeline, so only the module is
             // missing.
             ComputePipelineDesc desc;
             desc.layout = b.Compute()->Layout();
             ComputePipeline* out = Sentinel<ComputePipeline>();
             return Made(b.device->CreateComputePipeline(desc, out), out);
         },
         {Error("[Validation] CreateComputePipeline: compute shader module is null")},
         {},
         ErrorCode::InvalidArgument},
        {"a compute stage without any entry point",
         [](Bench& b)
         {
             b.Compute();
             b.held = b.MakeModule(u8"");
         },
         [](Bench& b)
         {
             // Layout and module are both present, so the create passes the two null checks and
             // fails only when the entry point is looked up. A compute pipeline has one stage,
             // hence "the stage" in the message.
             ComputePipelineDesc desc;
             desc.layout = b.Compute()->Layout();
             desc.module = static_cast<ShaderModule*>(b.held);
             ComputePipeline* out = Sentinel<ComputePipeline>();
             return Made(b.device->CreateComputePipeline(desc, out), out);
         },
         {Error("[Validation] CreateComputePipeline: the stage names no entry point and its module declares none")},
         {},
         ErrorCode::InvalidArgument},
        {"a query set of no queries",
         {},
         [](Bench& b)
         {
             // The default description asks for 0 queries.
             QuerySet* out = Sentinel<QuerySet>();
             return Made(b.device->CreateQuerySet(QuerySetDesc{}, out), out);
         },
         {Error("[Validation] CreateQuerySet: count is 0")},
         {},
         ErrorCode::InvalidArgument},
        {"a swap chain without a surface",
         {},
         [](Bench& b)
         {
             SwapChainDesc desc;
             // Both sides are valid, so that the null surface is the only fault.
             desc.width = 8;
             desc.height = 8;
             SwapChain* out = Sentinel<SwapChain>();
             return Made(b.device->CreateSwapChain(nullptr, desc, out), out);
         },
         {Error("[Validation] CreateSwapChain: surface is null")},
         {},
         ErrorCode::InvalidArgument},
        {"a swap chain of width 0",
         [](Bench& b) { EXPECT_EQ(b.backend->CreateSurface(reinterpret_cast<void*>(1), b.surface), ErrorCode::Ok); },
         [](Bench& b)
         {
             // The surface was made from the window handle 1, which merely has to differ from
             // null, since a null handle is refused by CreateSurface. Width stays at its default
             // of 0 while the height is valid.
             SwapChainDesc desc;
             desc.height = 8;
             SwapChain* out = Sentinel<SwapChain>();
             return Made(b.device->CreateSwapChain(b.surface, desc, out), out);
         },
         {Error("[Validation] CreateSwapChain: width or height is 0")},
         {},
         ErrorCode::InvalidArgument},
        {"the objects alive when the device goes",
         [](Bench& b)
         {
             // Made without a label, so the report has to fall back to "(unlabelled)".
             b.MakeBuffer();
             // The view needs a live texture, so this line leaves two objects behind. With the
             // buffer that makes three, each of another type.
             b.MakeView(b.MakeTexture(u8"albedo"));
         },
         [](Bench& b)
         {
             // For each type the report gives a line with the count and then a line for the
             // object, in the order buffer, texture, view. These are warnings and do not hold up
             // the destroy. Device::Destroy is the only back-end call expected, so the layer does
             // not destroy the leftovers one by one.
             b.device->Destroy();
             // The bench must not go on using the destroyed device.
             b.device = nullptr;
             return Nothing();
         },
         {Warning("[Validation] Device destroyed with 1 live Buffer(s)"),
          Warning("[Validation]   live Buffer: (unlabelled)"),
          Warning("[Validation] Device destroyed with 1 live Texture(s)"),
          Warning("[Validation]   live Texture: albedo"),
          Warning("[Validation] Device destroyed with 1 live TextureView(s)"),
          Warning("[Validation]   live TextureView: albedo/view")},
         {"Device::Destroy"}},
    });
}

// Each destroy of an object the device does not hold: destroyed before, or
// never made by it. None reaches the back end.
TEST(ValidationMessages, DestroysOfObjectsTheLayerDoesNotHold)
{
    // One way to destroy an object the layer no longer holds, or never held. Arranging and
    // destroying are kept apart so that only the second, unwanted destroy is measured.
    struct Stale
    {
        // The row's name and at the same time the start of the expected warning, so it must be
        // spelled as the layer spells it.
        char const* operation;
        // Leaves a destroyed object's address in held. It is empty for the two rows that use a
        // foreign object, which need no preparation.
        std::function<void(Bench&)> arrange;
        // The destroy that has to be warned about; it reads held or takes the foreign object.
        std::function<void(Bench&)> destroy;
    };
    // Builds the arranging step from a way to make an object and the proper way to destroy it.
    // Both are generic, so the object's type follows from what make returns and no row has to
    // repeat it.
    auto destroyed = [](auto make, auto destroy)
    {
        // Captured by value, because the returned step is stored in the table and runs long after
        // this call has ended.
        return [make, destroy](Bench& b)
        {
            auto* object = make(b);
            // The address is kept before the first destroy, so the second one is given exactly the
            // same pointer.
            b.held = object;
            destroy(b, object);
        };
    };
    Stale const stales[] = {
        {"DestroyBuffer",
         destroyed([](Bench& b) { return b.MakeBuffer(); }, [](Bench& b, Buffer* o) { b.device->DestroyBuffer(o); }),
         [](Bench& b)
         {
             // The pointer is stale by now and serves only to be recognised, or not, by its
             // address. Here too the cast must name the type that the arranging step made.
             auto* o = static_cast<Buffer*>(b.held);
             b.device->DestroyBuffer(o);
         }},
        {"DestroyTexture",
         destroyed([](Bench& b) { return b.MakeTexture(); }, [](Bench& b, Texture* o) { b.device->DestroyTexture(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<Texture*>(b.held);
             b.device->DestroyTexture(o);
         }},
        {"DestroyTextureView",
         destroyed([](Bench& b) { return b.MakeView(b.MakeTexture()); },
                   [](Bench& b, TextureView* o) { b.device->DestroyTextureView(o); }),
         [](Bench& b)
         {
             // Only the view was destroyed; the texture under it is still alive and plays no part
             // in the warning.
             auto* o = static_cast<TextureView*>(b.held);
             b.device->DestroyTextureView(o);
         }},
        {"DestroySampler",
         destroyed(
             [](Bench& b)
             {
                 // A default sampler description is accepted, so it is created directly. If that
                 // failed, the EXPECT would report it and the step would carry on.
                 Sampler* o = nullptr;
                 EXPECT_EQ(b.device->CreateSampler(SamplerDesc{}, o), ErrorCode::Ok);
                 return o;
             },
             [](Bench& b, Sampler* o) { b.device->DestroySampler(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<Sampler*>(b.held);
             b.device->DestroySampler(o);
         }},
        {"DestroyShaderModule",
         destroyed([](Bench& b) { return b.MakeModule(u8"main"); },
                   [](Bench& b, ShaderModule* o) { b.device->DestroyShaderModule(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<ShaderModule*>(b.held);
             b.device->DestroyShaderModule(o);
         }},
        {"DestroyBindGroupLayout",
         destroyed([](Bench& b) { return MakeLayout(b, {}); },
                   [](Bench& b, BindGroupLayout* o) { b.device->DestroyBindGroupLayout(o); }),
         [](Bench& b)
         {
             // The layout was made with no entries at all. That is enough, since only its being
             // tracked matters here.
             auto* o = static_cast<BindGroupLayout*>(b.held);
             b.device->DestroyBindGroupLayout(o);
         }},
        {"DestroyBindGroup",
         destroyed([](Bench& b) { return b.Group(); },
                   [](Bench& b, BindGroup* o)
                   {
                       b.device->DestroyBindGroup(o);
                       // The bench keeps the group it made in this field. It has to be cleared, or
                       // the bench would go on holding a destroyed group.
                       b.group = nullptr;
                   }),
         [](Bench& b)
         {
             auto* o = static_cast<BindGroup*>(b.held);
             b.device->DestroyBindGroup(o);
         }},
        {"DestroyPipelineLayout",
         destroyed(
             [](Bench& b)
             {
                 // An empty pipeline layout is valid, so no bind group layouts have to be made
                 // first.
                 PipelineLayout* o = nullptr;
                 EXPECT_EQ(b.device->CreatePipelineLayout(PipelineLayoutDesc{}, o), ErrorCode::Ok);
                 return o;
             },
             [](Bench& b, PipelineLayout* o) { b.device->DestroyPipelineLayout(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<PipelineLayout*>(b.held);
             b.device->DestroyPipelineLayout(o);
         }},
        {"DestroyPipelineCache",
         destroyed(
             [](Bench& b)
             {
                 PipelineCache* o = nullptr;
                 EXPECT_EQ(b.device->CreatePipelineCache(PipelineCacheDesc{}, o), ErrorCode::Ok);
                 return o;
             },
             [](Bench& b, PipelineCache* o) { b.device->DestroyPipelineCache(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<PipelineCache*>(b.held);
             b.device->DestroyPipelineCache(o);
         }},
        {"DestroyRenderPipeline",
         destroyed([](Bench& b) { return b.Pipeline(); },
                   [](Bench& b, RenderPipeline* o)
                   {
                       b.device->DestroyRenderPipeline(o);
                       // Cleared for the same reason as the group. Other rows take the layout from
                       // Pipeline(), which must not give out a destroyed object.
                       b.pipeline = nullptr;
                   }),
         [](Bench& b)
         {
             auto* o = static_cast<RenderPipeline*>(b.held);
             b.device->DestroyRenderPipeline(o);
         }},
        {"DestroyComputePipeline",
         destroyed([](Bench& b) { return b.Compute(); },
                   [](Bench& b, ComputePipeline* o)
                   {
                       b.device->DestroyComputePipeline(o);
                       // The compute pipeline is kept by the bench as well, so its field is reset
                       // along with the destroy.
                       b.compute = nullptr;
                   }),
         [](Bench& b)
         {
             auto* o = static_cast<ComputePipeline*>(b.held);
             b.device->DestroyComputePipeline(o);
         }},
        {"DestroyQuerySet",
         destroyed([](Bench& b) { return b.MakeQuerySet(QueryType::Timestamp); },
                   [](Bench& b, QuerySet* o) { b.device->DestroyQuerySet(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<QuerySet*>(b.held);
             b.device->DestroyQuerySet(o);
         }},
        {"DestroyMeshPipeline",
         destroyed(
             [](Bench& b)
             {
                 // In contrast to render and compute pipelines without a layout, a mesh pipeline
                 // with a default description is expected to be created with Ok.
                 MeshPipeline* o = nullptr;
                 EXPECT_EQ(b.device->CreateMeshPipeline(MeshPipelineDesc{}, o), ErrorCode::Ok);
                 return o;
             },
             [](Bench& b, MeshPipeline* o) { b.device->DestroyMeshPipeline(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<MeshPipeline*>(b.held);
             b.device->DestroyMeshPipeline(o);
         }},
        {"DestroyAccelStruct",
         {},
         [](Bench& b)
         {
             // The other kind of untracked object: one that no device made. It is a global, so a
             // back end that received it might try to free memory it never allocated; the empty
             // call list demands that it stops at the layer.
             AccelStruct* o = &g_accelStruct;
             b.device->DestroyAccelStruct(o);
         }},
        {"DestroyRayTracingPipeline",
         {},
         [](Bench& b)
         {
             // Again a global that no device made. It is passed through a pointer to the base
             // type, as the interface expects.
             RayTracingPipeline* o = &g_rayTracingPipeline;
             b.device->DestroyRayTracingPipeline(o);
         }},
        {"DestroyCommandPool",
         destroyed([](Bench& b) { return b.Pool(); },
                   [](Bench& b, CommandPool* o)
                   {
                       b.device->DestroyCommandPool(o);
                       // The bench reaches its pool through Pool(), so the field must not keep the
                       // destroyed one.
                       b.pool = nullptr;
                   }),
         [](Bench& b)
         {
             auto* o = static_cast<CommandPool*>(b.held);
             b.device->DestroyCommandPool(o);
         }},
        {"DestroyFence",
         destroyed([](Bench& b) { return b.MakeFence(); }, [](Bench& b, Fence* o) { b.device->DestroyFence(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<Fence*>(b.held);
             b.device->DestroyFence(o);
         }},
        {"DestroySwapChain",
         destroyed([](Bench& b) { return b.MakeSwapChain(); },
                   [](Bench& b, SwapChain* o) { b.device->DestroySwapChain(o); }),
         [](Bench& b)
         {
             auto* o = static_cast<SwapChain*>(b.held);
             b.device->DestroySwapChain(o);
         }},
        {"CommandPool::DestroyEncoder",
         destroyed([](Bench& b) { return b.Encoder(); },
                   [](Bench& b, CommandEncoder* o)
                   {
                       // Encoders are destroyed by their pool and not by the device, which is why
                       // the operation's name starts with CommandPool.
                       b.Pool()->DestroyEncoder(o);
                       b.encoder = nullptr;
                   }),
         [](Bench& b)
         {
             auto* o = static_cast<CommandEncoder*>(b.held);
             // The pool is still alive, so the stale encoder goes back to the place that destroyed
             // it the first time.
             b.Pool()->DestroyEncoder(o);
         }},
        {"Queue::DestroyTransferBatch",
         destroyed([](Bench& b) { return b.MakeBatch(); },
                   [](Bench& b, TransferBatch* o) { b.queue->DestroyTransferBatch(o); }),
         [](Bench& b)
         {
             // A transfer batch belongs to the queue, so both destroys go through the queue, which
             // stays alive.
             auto* o = static_cast<TransferBatch*>(b.held);
             b.queue->DestroyTransferBatch(o);
         }},
    };
    std::vector<Misuse> misuses;
    for (Stale const& stale : stales)
    {
        // A copy for the lambda to capture by value, as in the table of creates.
        auto const destroy = stale.destroy;
        // For "DestroyFence" the text becomes "[Validation] DestroyFence: resource was not tracked
        // (double-destroy or wrong device?)". It is one wording for both causes, because the layer
        // cannot tell them apart. It is a warning and not an error, and the row has no error code
        // to check.
        misuses.push_back({stale.operation,
                           stale.arrange,
                           [destroy](Bench& b)
                           {
                               destroy(b);
                               return Nothing();
                           },
                           {Warning(std::string("[Validation] ") + stale.operation +
                                    ": resource was not tracked (double-destroy or wrong device?)")},
                           {}});
    }
    RunAll(misuses);
}

} // namespace
} // namespace foundation::rhi::validation::testing
