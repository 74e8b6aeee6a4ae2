// The game GUI's construction, life cycle, fonts and sheets, documents and
// overlays, screen tiers and the per-frame work before drawing.
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiDomain.h"
#include "Engine/Gui/GuiResourceProvider.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Gui/GuiTheme.h"
#include "Engine/Gui/GuiTouchGuide.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Fonts/Resource/ResourceFontService.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Markup/GuiScript.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Gui/Shell/InputBridge.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Run/RunManager.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Vfs/IFileSystem.h"
#include "Foundation/Vg/Resource/VGResource.h"

#include <cmath>

namespace engine::gui
{

namespace fonts = foundation::fonts;

namespace
{

// The array type matters: OnInit takes the view's length from sizeof less the terminator, which a
// plain pointer would not give.
constexpr char8_t kBuiltinFontPath[] = u8"Engine/Fonts/roboto/Roboto-Regular.ttf";

// GuiDomain wraps this table with a written count of 3, so an entry added here is not seen until
// that count is raised as well.
foundation::resource::ResourceModule const* const kGuiResourceModules[] = {
    &fgui::kGuiResourceModule, &foundation::vg::kVGResourceModule, &fonts::kFontsResourceModule};

// Reads the whole layout style, changes one field and writes it back, so the node's other layout
// settings survive. The write scope stays open until the function returns and so covers the
// SetLayoutStyle call.
void SetStackDisplay(fgui::Node& node)
{
    fgui::Node::StyleWriteScope const scope(node);
    fgui::LayoutStyle style = node.GetLayoutStyle();
    style.display = fgui::Display::Stack;
    node.SetLayoutStyle(style);
}

} // namespace

// Hands out one shared description, built on the first call and alive until the program ends, so
// callers may keep the reference. The lengths are written by hand: the 3 after the name counts its
// letters, and the 3 on the span counts the table's entries.
engine::DomainModule const& GuiDomain()
{
    static engine::DomainModule const domain{
        .name = core::BasicStringView<char8_t>(u8"gui", 3),
        .dependsOn = {},
        .addSceneManagers = &AddGuiSceneManagers,
        .registerComponentReflection = &RegisterGuiComponentReflection,
        .registerScriptFacades = &RegisterGuiScriptFacades,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(kGuiResourceModules, 3),
    };
    return domain;
}

// Declaring the move operations suppresses the implicit copies, so a tier is handed on by moving
// and its root, screens and bridge stay together.
GuiSubsystem::ScreenTier::ScreenTier() = default;
GuiSubsystem::ScreenTier::~ScreenTier() = default;
GuiSubsystem::ScreenTier::ScreenTier(ScreenTier&&) noexcept = default;
GuiSubsystem::ScreenTier& GuiSubsystem::ScreenTier::operator=(ScreenTier&&) noexcept = default;

// Both the context and the style engine get a raw pointer to the provider owned here, which is why
// the destructor sets both back to null before it frees the provider. Roots, fonts and sheets come
// later, in OnInit.
GuiSubsystem::GuiSubsystem(core::IAllocator& allocator, foundation::vfs::IFileSystem& dataFiles)
    : m_allocator(allocator, core::RegisterMemoryTag("GUI")), m_dataFiles(dataFiles), m_retiredFonts(m_allocator),
      m_fallbacks(m_allocator), m_sheetIds(m_allocator), m_runTiers(m_allocator)
{
    m_context = core::MakeRef<fgui::GUIContext>(m_allocator);
    m_resources = core::MakeUnique<GuiResourceProvider>(m_allocator, m_allocator);
    m_context->SetResourceProvider(m_resources.Get());
    m_styles.SetResourceProvider(m_resources.Get());
}

// Tears down from users to owners: render state, roots and bridges go first, then the font
// services they draw on, then the resource provider. OnShutdown has already emptied many of these
// members if it ran; resetting an empty one does nothing, so both paths end here.
GuiSubsystem::~GuiSubsystem()
{
    ReleaseTextureTargets();
    m_render.Reset();
    m_textureRoots.Clear();
    m_sceneTiers.Clear();
    m_scriptBinding.rootSource = core::Function<fgui::SceneRoot*()>();
    m_touchGuide.Reset();
    m_overlays.Reset();
    m_runTiers.Clear();
    m_defaultTier.bridge.Reset();
    m_defaultTier.screens.Reset();
    m_defaultTier.root.Reset();
    m_sheetIds.Clear();
    m_fallbacks.Clear();
    m_defaultFont = nullptr;
    // The context and the styles hold plain pointers to a font service. They must let go before
    // the retired, project and built-in services are freed below, or they would be left pointing
    // at dead objects.
    m_context->SetFontService(nullptr);
    m_styles.SetFontService(nullptr);
    m_retiredFonts.Clear();
    m_projectFonts.Reset();
    m_builtinFonts.Reset();
    m_context->SetResourceProvider(nullptr);
    m_styles.SetResourceProvider(nullptr);
    m_resources.Reset();
}

void GuiSubsystem::OnRegister(foundation::runtime::SubsystemManager* manager)
{
    Subsystem::OnRegister(manager);
    if (manager != nullptr)
        manager->RegisterService<fgui::GuiScriptBinding>(m_scriptBinding);
}

void GuiSubsystem::OnUnregister()
{
    // The binding is withdrawn while Manager() can still be asked, before the base class handles
    // its own unregistering.
    if (Manager() != nullptr)
        Manager()->UnregisterService<fgui::GuiScriptBinding>();
    Subsystem::OnUnregister();
}

// Succeeds only when the complete file was read: an unopened, empty or short file gives false.
// After a short read the array has already been resized, so callers must not use its contents
// unless the result is true.
bool GuiSubsystem::ReadDataFile(core::StringView path, core::Array<core::u8>& out) const
{
    core::UniquePtr<core::IStream> stream = m_dataFiles.Open(path, core::sys::FileMode::Read);
    if (!stream || !stream->IsValid())
        return false;
    core::i64 const size = stream->Size();
    if (size <= 0)
        return false;
    out.Resize(static_cast<core::usize>(size));
    return stream->Read(out.Data(), out.Size()) == out.Size();
}

// Builds what works without other subsystems: element types, text shaping, the built-in font, the
// sheets and the default screen tier. The order counts, since the theme text names the current
// font service's default family and the tier's nodes need the element and style set-up done before
// them. Lookups of other subsystems wait for OnReady.
void GuiSubsystem::OnInit()
{
    foundation::gui::RegisterGuiElements();
    foundation::gui::RegisterGamekitElements();
    fonts::HarfBuzzShaping::Install();
    fonts::BidiAlgorithm::Install();

    m_builtinFonts = core::MakeUnique<fonts::TrueTypeFontService>(m_allocator, m_allocator, nullptr);
    core::Array<core::u8> bytes(m_allocator);
    // The view is 1 shorter than the array, so the terminating zero is not part of the path.
    core::BasicStringView<char8_t> const path(kBuiltinFontPath, sizeof kBuiltinFontPath - 1);
    // The family is made the default only if both the read and the load succeed; a failure of
    // either leads to the branch below and start-up continues.
    if (ReadDataFile(path, bytes) &&
        m_builtinFonts->LoadFontFromMemory(u8"Roboto", {bytes.Data(), bytes.Size()},
                                           fonts::FontLoadOptions::ExtendedLatin()) == core::ErrorCode::Ok)
        m_builtinFonts->SetDefaultFamily(u8"Roboto");
    else
    {
        // No family until the project's fonts arrive, so the theme names none.
        m_builtinFonts->SetDefaultFamily(core::BasicStringView<char8_t>());
        core::Logf(core::LogLevel::Info, u8"GUI",
                   u8"built-in font '{}' not in the data root: GUI text needs the project's fonts", path);
    }

    m_context->SetFontService(Fonts());
    m_styles.SetFontService(Fonts());
    ApplyUserAgentSheet();
    ApplySheets();

    MakeScreenTier(m_defaultTier);
    // The overlay layer is added after the screen stack and the touch guide is put in at index 0,
    // so the default root's children run: touch guide, screens, overlays. Run tiers get neither of
    // the two extra layers, so overlays belong to the default root alone.
    m_overlays = core::MakeRef<fgui::UIWidget>(m_allocator);
    m_overlays->SetTag(u8"overlays");
    m_overlays->SetHitTestVisible(false);
    SetStackDisplay(*m_overlays);
    m_defaultTier.root->AddChild(m_overlays.Get());
    m_touchGuide = core::MakeRef<GuiTouchGuide>(m_allocator);
    m_defaultTier.root->AddChildAt(m_touchGuide.Get(), 0);

    // The root is looked up anew at each call, so a script gets the screens of the run it is
    // executing in, and that tier is made if it does not exist yet. With no current binding the
    // run is null and the default root is returned. The function captures this, so OnShutdown and
    // the destructor replace it with an empty one.
    m_scriptBinding.rootSource = [this]() -> fgui::SceneRoot*
    {
        foundation::script::ScriptRuntimeBinding* const binding = foundation::script::CurrentRuntimeBinding();
        return ScreenRootFor(binding != nullptr ? binding->run : nullptr);
    };
}

// Connects to the other subsystems, each of which may be absent: a null pointer simply leaves that
// link out. What is connected here is undone in OnShutdown.
void GuiSubsystem::OnReady()
{
    foundation::runtime::SubsystemManager* const manager = Manager();
    if (manager == nullptr)
        return;
    m_input = manager->GetSubsystem<engine::input::InputSubsystem>();
    // The default tier's bridge was made in OnInit, when m_input was not yet looked up, so it is
    // given the tracker now.
    PointBridgesAtInputKinds();
    m_runManager = manager->RunManager();
    if (m_runManager != nullptr)
        m_runManager->Subscribe(*this);
    m_prompts.Install(*m_context);
    SyncPrompts();
    m_scenes = manager->GetSubsystem<engine::scene::SceneSubsystem>();
    if (m_scenes != nullptr)
    {
        // One observer is registered for two life cycle stages, so scene callbacks arrive at both.
        m_scenes->RegisterObserver(this, foundation::scene::SceneLifecycleStage{1});
        m_scenes->RegisterObserver(this, foundation::scene::SceneLifecycleStage{2});
    }
    if (auto* render = manager->GetSubsystem<engine::render::RenderSubsystem>())
    {
        // The same object registers twice, once through each overlay interface; the casts choose
        // the matching base. Both pointers are kept so that OnShutdown can unregister without
        // looking the render subsystem up again.
        m_sceneOverlays = render;
        m_screenOverlays = render;
        m_sceneOverlays->RegisterOverlay(static_cast<frender::ISceneOverlay*>(this));
        m_screenOverlays->RegisterOverlay(static_cast<frender::IScreenOverlay*>(this));
    }
}

// Leaves the other subsystems first, so no run, overlay or scene callback reaches tiers that are
// being taken apart, and then releases the GUI's own trees. The font services, sheets and resource
// provider stay until the destructor.
void GuiSubsystem::OnShutdown()
{
    if (m_runManager != nullptr)
        m_runManager->Unsubscribe(*this);
    m_runManager = nullptr;
    if (m_sceneOverlays != nullptr)
        m_sceneOverlays->UnregisterOverlay(static_cast<frender::ISceneOverlay*>(this));
    if (m_screenOverlays != nullptr)
        m_screenOverlays->UnregisterOverlay(static_cast<frender::IScreenOverlay*>(this));
    m_sceneOverlays = nullptr;
    m_screenOverlays = nullptr;
    if (m_scenes != nullptr)
        m_scenes->UnregisterObserver(this);
    m_scenes = nullptr;

    // These point into tiers that are destroyed further down, so they are dropped before that.
    m_inputRoot = nullptr;
    m_pressRoot = nullptr;
    fgui::InputPrompts::Uninstall(*m_context);
    m_prompts.SetRuntime(nullptr);
    m_syncedRuntime = nullptr;
    m_syncedVersion = 0;
    m_input = nullptr;
    // With m_input now null, InputKinds() returns null as well, and this call takes the tracker
    // away from each remaining bridge before the input subsystem can go.
    PointBridgesAtInputKinds();

    // Screens are cleared while their root and bridge still exist; destroying the tiers comes
    // after.
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->screens)
            tier->screens->Clear();
    m_runTiers.Clear();
    if (m_defaultTier.screens)
        m_defaultTier.screens->Clear();
    ReleaseTextureTargets();
    m_textureRoots.Clear();
    m_sceneTiers.Clear();

    m_overlays.Reset();
    m_scriptBinding.rootSource = core::Function<fgui::SceneRoot*()>();
    m_defaultTier.bridge.Reset();
    m_defaultTier.screens.Reset();
    m_defaultTier.root.Reset();

    // The sink and the picture baker are detached from the provider and the context, which outlive
    // this call, before the render state is released.
    m_resources->SetTextureSink(GuiResourceProvider::TextureSink());
    m_context->SetPictureBaker(nullptr);
    m_render.Reset();
}

// ---- Fonts, sheets, resources ----

fonts::IFontService* GuiSubsystem::Fonts() const
{
    if (m_projectFonts)
        return m_projectFonts.Get();
    return m_builtinFonts.Get();
}

// Replaces the project's font service, unless the same fonts are already in use. A null default
// font removes the project service and Fonts() goes back to the built-in one; the fallbacks are
// still remembered for comparison, but serve no text until a default arrives.
void GuiSubsystem::SetFonts(fonts::Font const* defaultFont, core::Span<fonts::Font const* const> fallbacks)
{
    // Compares the new list with the stored one while skipping nulls, because nulls are never
    // stored. With A and B stored, the list A, null, B matches 2 of 2 and returns early. The list
    // A alone matches 1 of 2 and goes on to rebuild, which is why the count is checked after the
    // loop.
    if (defaultFont == m_defaultFont && m_projectFonts)
    {
        core::usize matched = 0;
        bool same = true;
        for (fonts::Font const* font : fallbacks)
        {
            if (font == nullptr)
                continue;
            if (matched >= m_fallbacks.Size() || m_fallbacks[matched] != font)
            {
                same = false;
                break;
            }
            ++matched;
        }
        if (same && matched == m_fallbacks.Size())
            return;
    }
    m_defaultFont = defaultFont;
    m_fallbacks.Clear();
    for (fonts::Font const* font : fallbacks)
        if (font != nullptr)
            m_fallbacks.PushBack(font);
    // The old service is set aside, not destroyed, so pointers to it that are still held elsewhere
    // stay valid. Each change of fonts adds one entry, and the list is emptied in the destructor.
    // The move also leaves m_projectFonts empty, which makes Fonts() fall back when no new service
    // is made.
    if (m_projectFonts)
        m_retiredFonts.PushBack(std::move(m_projectFonts));
    if (defaultFont != nullptr)
    {
        m_projectFonts = core::MakeUnique<fonts::ResourceFontService>(m_allocator, m_allocator);
        m_projectFonts->AddFont(defaultFont);
        m_projectFonts->SetDefaultFamily(defaultFont->Family());
        for (fonts::Font const* font : m_fallbacks)
            m_projectFonts->AddFont(font);
    }
    else if (!m_fallbacks.IsEmpty())
    {
        core::Logf(core::LogLevel::Warning, u8"GUI", u8"{} GUI font(s) wait for a default font", m_fallbacks.Size());
    }
    // Everything that keeps a font service pointer is moved to the new one. The theme is rebuilt
    // because its root rule names the default family, and layout is requested because text
    // measured with the old fonts may now have another size.
    m_context->SetFontService(Fonts());
    m_styles.SetFontService(Fonts());
    ApplyUserAgentSheet();
    if (fgui::GuiPassRenderer* renderer = PassRenderer())
        renderer->SetFontService(Fonts());
    RequestLayoutEverywhere();
}

// Appends the font rule after the theme, so that it comes later in the cascade than the theme's
// own :root block. For the family Roboto the added rule is :root { font-family: "Roboto";
// font-size: var(--font-body); }. An empty family leaves out the complete rule, the font size
// included.
core::String UserAgentSheetText(core::BasicStringView<char8_t> family)
{
    core::String text(ThemeStyleSheet());
    if (!family.IsEmpty())
    {
        text.Append(u8"\n:root { font-family: \"");
        text.Append(family);
        text.Append(u8"\"; font-size: var(--font-body); }\n");
    }
    return text;
}

// Turns the ids into one @import line each, in the order given; that order matters because later
// CSS rules win over earlier ones of equal weight. An empty span gives an empty text, which clears
// the game's rules when applied.
core::String GameSheetText(core::Span<core::Guid const> ids)
{
    core::String text;
    char8_t guid[core::Guid::kTextLength + 1];
    for (core::Guid const& id : ids)
    {
        id.ToChars(guid);
        text.Append(u8"@import \"{");
        // The buffer has one place more than the text length, and the view is cut to the text
        // itself.
        text.Append(core::StringView(guid, core::Guid::kTextLength));
        text.Append(u8"}\";\n");
    }
    return text;
}

// Must run again after each change of Fonts(), since the family name is written into the sheet's
// text and does not follow the service.
void GuiSubsystem::ApplyUserAgentSheet()
{
    fonts::IFontService* const service = Fonts();
    core::String const text =
        UserAgentSheetText(service != nullptr ? service->DefaultFontFamily() : core::BasicStringView<char8_t>());
    m_styles.SetUserAgentSheet(fgui::CSSParser::Parse(text.View(), u8"theme", nullptr));
}

// Parses the list of imports afresh and replaces the former game sheet as a whole. The generation
// number goes up on each call, even if the text is unchanged, because the imported content may be
// what changed.
void GuiSubsystem::ApplySheets()
{
    core::String const text = GameSheetText(StyleSheets());
    m_styles.SetStyleSheet(fgui::CSSParser::Parse(text.View(), u8"game", nullptr));
    ++m_sheetGeneration;
}

// Nil ids are dropped here, so no import line is written for an unset sheet slot. The new list
// replaces the old one and does not add to it.
void GuiSubsystem::SetStyleSheets(core::Span<core::Guid const> ids)
{
    m_sheetIds.Clear();
    for (core::Guid const& id : ids)
        if (!id.IsNil())
            m_sheetIds.PushBack(id);
    ApplySheets();
}

// The sheets are applied again because their imports name resources by id, and those are to be
// looked up through the new manager.
void GuiSubsystem::SetResourceManager(foundation::resource::ResourceManager* manager)
{
    m_resources->SetResourceManager(manager);
    ApplySheets();
}

fgui::IResourceProvider& GuiSubsystem::Resources() const
{
    return *m_resources;
}

// An explicitly set prompt runtime goes before the input subsystem's own; null means there is
// neither.
foundation::input::ActionRuntime const* GuiSubsystem::PromptRuntime() const
{
    if (m_promptRuntime != nullptr)
        return m_promptRuntime;
    return m_input != nullptr ? &m_input->Runtime() : nullptr;
}

foundation::input::InputKindTracker const* GuiSubsystem::InputKinds() const
{
    return m_input != nullptr ? &m_input->InputKinds() : nullptr;
}

// Called each frame and cheap when nothing changed. It compares the runtime pointer first and the
// bindings version second: a new runtime is handed over whole, while the same runtime going from
// version 3 to 4 causes just one change notice. Losing the runtime resets the prompts once, and
// later calls return at once.
void GuiSubsystem::SyncPrompts()
{
    foundation::input::ActionRuntime const* const runtime = PromptRuntime();
    if (runtime == nullptr)
    {
        if (m_syncedRuntime != nullptr)
        {
            m_syncedRuntime = nullptr;
            m_syncedVersion = 0;
            m_prompts.SetRuntime(nullptr);
        }
        return;
    }
    if (runtime != m_syncedRuntime)
    {
        m_syncedRuntime = runtime;
        m_syncedVersion = runtime->BindingsVersion();
        m_prompts.SetRuntime(runtime);
    }
    else if (runtime->BindingsVersion() != m_syncedVersion)
    {
        m_syncedVersion = runtime->BindingsVersion();
        m_prompts.NotifyBindingsChanged();
    }
}

// Reaches the bridges of all four kinds of root. It must run whenever m_input changes, as the
// bridges keep the raw tracker pointer; a null tracker is passed on as it is.
void GuiSubsystem::PointBridgesAtInputKinds()
{
    foundation::input::InputKindTracker const* const kinds = InputKinds();
    if (m_defaultTier.bridge)
        m_defaultTier.bridge->SetInputKindTracker(kinds);
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->bridge)
            tier->bridge->SetInputKindTracker(kinds);
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
        if (tier->bridge)
            tier->bridge->SetInputKindTracker(kinds);
    for (core::UniquePtr<TextureRoot>& texture : m_textureRoots)
        if (texture->bridge)
            texture->bridge->SetInputKindTracker(kinds);
}

void GuiSubsystem::SetTextInputTarget(foundation::shell::IWindow* window)
{
    m_textInputTarget = window;
    if (m_defaultTier.bridge)
        m_defaultTier.bridge->SetTextInputTarget(window);
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->bridge)
            tier->bridge->SetTextInputTarget(window);
    // Texture roots keep the window current when they were made.
    for (core::UniquePtr<SceneTier>& tier : m_sceneTiers)
        if (tier->bridge)
            tier->bridge->SetTextInputTarget(window);
}

// ---- Documents and overlays ----

fgui::MarkupLoader GuiSubsystem::MakeMarkupLoader()
{
    fgui::LengthContext lengths;
    lengths.rootFontSize = 16.0f;
    lengths.fontSize = 16.0f;
    fgui::MarkupLoader loader(m_context->GetElementSet(), m_allocator, m_resources.Get(), Fonts(), lengths);
    loader.SetDataModel(m_context->GetDataRef());
    return loader;
}

// Returns null for an empty document without logging, as having no markup is not an error, and
// null with a warning when the markup fails to load. The id serves the log message alone and may
// be nil.
core::RefPtr<fgui::Node> GuiSubsystem::BuildDocument(fgui::GuiDocument const& document, core::Guid const& id)
{
    if (document.markup.IsEmpty())
        return core::RefPtr<fgui::Node>();
    fgui::MarkupLoader loader = MakeMarkupLoader();
    core::RefPtr<fgui::Node> built = loader.LoadFromString(core::StringView(document.markup.View()));
    if (!built)
    {
        core::Logf(core::LogLevel::Warning, u8"GUI", u8"a component's document did not build");
        // The message alone does not say which asset to open.
        if (!id.IsNil())
            core::Logf(core::LogLevel::Warning, u8"GUI", u8"GUI document {}: the warning above is about it",
                       m_resources->NameOf(core::Format(u8"{}", id).View()));
    }
    return built;
}

// Builds and attaches in one step. The caller gets the node back and needs it later for
// RemoveOverlay; null means that nothing was built.
core::RefPtr<fgui::Node> GuiSubsystem::PushOverlay(fgui::GuiDocument const& document, core::Guid const& id)
{
    core::RefPtr<fgui::Node> node = BuildDocument(document, id);
    if (node)
        PushOverlay(*node);
    return node;
}

// A node that already has a parent is left where it is, so pushing the same overlay twice adds it
// once. Before OnInit and after OnShutdown there is no layer and the call does nothing.
void GuiSubsystem::PushOverlay(fgui::Node& node)
{
    if (!m_overlays || node.GetParent() != nullptr)
        return;
    m_overlays->AddChild(&node);
}

// The parent check makes this harmless for a node that was never pushed or was already removed,
// and keeps it from pulling a node out of some other tree.
void GuiSubsystem::RemoveOverlay(fgui::Node& node)
{
    if (!m_overlays || node.GetParent() != m_overlays.Get())
        return;
    m_overlays->RemoveChild(&node);
}

core::usize GuiSubsystem::OverlayCount() const
{
    return m_overlays ? static_cast<core::usize>(m_overlays->ChildCount()) : 0;
}

// ---- Screen tiers ----

void GuiSubsystem::MakeScreenTier(ScreenTier& tier)
{
    tier.root = core::MakeRef<fgui::SceneRoot>(m_allocator, m_context);
    SetStackDisplay(*tier.root);
    tier.screens = core::MakeRef<fgui::ScreenStack>(m_allocator);
    tier.screens->SetId(u8"screens");
    tier.root->AddChild(tier.screens.Get());
    tier.bridge = MakeBridge(*tier.root);
    // The root starts at the last-used input kind: pointer without a tracker,
    // as a tracker starts (the input pump follows it from then on).
    foundation::input::InputKindTracker const* const kinds = InputKinds();
    foundation::input::InputKind const kind = kinds != nullptr ? kinds->Kind() : foundation::input::InputKind::Pointer;
    // Keyboard and gamepad are mapped by name; whatever other kind the tracker reports becomes
    // Pointer.
    tier.root->GetEventDispatcher()->SetInputKind(kind == foundation::input::InputKind::Keyboard ? fgui::InputKind::Keyboard
                                                  : kind == foundation::input::InputKind::Gamepad ? fgui::InputKind::Pad
                                                                                                  : fgui::InputKind::Pointer);
}

// Finds the root for a run and makes its tier on first use. A null run, or per-run screens being
// switched off, gives the default root. Without a default root the answer is null, which also
// stops tiers from being made before OnInit or after OnShutdown.
fgui::SceneRoot* GuiSubsystem::ScreenRootFor(foundation::run::IRun* run)
{
    if (!m_defaultTier.root)
        return nullptr;
    if (run == nullptr || !m_runScreens)
        return m_defaultTier.root.Get();
    if (ScreenTier* tier = FindRunTier(run))
        return tier->root.Get();
    core::UniquePtr<ScreenTier> tier = core::MakeUnique<ScreenTier>(m_allocator);
    tier->runId = run->Id();
    MakeScreenTier(*tier);
    // The root pointer is taken before the tier is moved into the array, as the local pointer is
    // empty afterwards. It stays valid when the array grows, because the array holds pointers to
    // tiers and not the tiers themselves.
    fgui::SceneRoot* const root = tier->root.Get();
    m_runTiers.PushBack(std::move(tier));
    return root;
}

// Goes through ScreenRootFor so that the same rules apply and the tier is made if needed, then
// finds the tier that owns the returned root.
fgui::ScreenStack* GuiSubsystem::ScreensFor(foundation::run::IRun* run)
{
    fgui::SceneRoot* const root = ScreenRootFor(run);
    if (root == nullptr)
        return nullptr;
    if (root == m_defaultTier.root.Get())
        return m_defaultTier.screens.Get();
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->root.Get() == root)
            return tier->screens.Get();
    return nullptr;
}

// Id 0 stands for no run, the same meaning it has in m_renderRun, so it never matches a tier.
GuiSubsystem::ScreenTier* GuiSubsystem::FindRunTier(core::u64 id)
{
    if (id == 0)
        return nullptr;
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->runId == id)
            return tier.Get();
    return nullptr;
}

GuiSubsystem::ScreenTier* GuiSubsystem::FindRunTier(foundation::run::IRun const* run)
{
    return run != nullptr ? FindRunTier(run->Id()) : nullptr;
}

void GuiSubsystem::ApplyResolution(ScreenTier& tier, core::u32 width, core::u32 height, core::FitMode fit)
{
    // If either side is 0, both become 0, so a half-given size is never stored: 1920 by 0 gives
    // (0, 0), while 1920 by 1080 is kept.
    tier.resolution = core::Float2(height != 0 ? float(width) : 0.0f, width != 0 ? float(height) : 0.0f);
    tier.fitMode = fit;
}

void GuiSubsystem::SetScreenResolution(core::u32 width, core::u32 height, core::FitMode fit)
{
    ApplyResolution(m_defaultTier, width, height, fit);
}

// May create the run's tier, so a resolution can be set before the run shows its first screen.
// When runs share the default tier, the change applies to that shared tier.
void GuiSubsystem::SetScreenResolution(foundation::run::IRun* run, core::u32 width, core::u32 height,
                                       core::FitMode fit)
{
    fgui::SceneRoot* const root = ScreenRootFor(run);
    if (root == nullptr)
        return;
    if (root == m_defaultTier.root.Get())
        return ApplyResolution(m_defaultTier, width, height, fit);
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->root.Get() == root)
            ApplyResolution(*tier, width, height, fit);
}

// Resolves the tier as the resolution setter does, including making it on first use.
void GuiSubsystem::SetScreenOrientation(foundation::run::IRun* run, core::ScreenOrientation orientation)
{
    fgui::SceneRoot* const root = ScreenRootFor(run);
    if (root == nullptr)
        return;
    if (root == m_defaultTier.root.Get())
    {
        m_defaultTier.orientation = orientation;
        return;
    }
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->root.Get() == root)
            tier->orientation = orientation;
}

void GuiSubsystem::SetRenderRun(foundation::run::IRun* run)
{
    // Keeps the id and not the pointer, so a run that is destroyed later leaves nothing dangling
    // here; null is stored as 0.
    m_renderRun = run != nullptr ? run->Id() : 0;
}

// Removes a run's tier and each reference to it. Calling it again for the same run finds no tier
// and changes nothing.
void GuiSubsystem::EndRunScreens(core::u64 id)
{
    for (core::usize i = 0; i < m_runTiers.Size(); ++i)
    {
        ScreenTier& tier = *m_runTiers[i];
        if (tier.runId != id)
            continue;
        // The input and press roots are raw pointers into this tier, so they are cleared before
        // RemoveAt destroys it.
        if (m_inputRoot == tier.root.Get())
            m_inputRoot = nullptr;
        if (m_pressRoot == tier.root.Get())
            m_pressRoot = nullptr;
        if (tier.screens)
            tier.screens->Clear();
        m_runTiers.RemoveAt(i);
        // The loop has to end here: the tier reference is dead after the removal and the later
        // entries have moved down by one.
        break;
    }
    // Stands outside the loop because the rendered run may have had no tier of its own.
    if (m_renderRun == id)
        m_renderRun = 0;
}

void GuiSubsystem::OnRunStopping(foundation::run::IRun& run)
{
    EndRunScreens(run.Id());
}

// Repeats the clean-up done on stopping, since a call to ScreenRootFor between the two events
// would have made the tier again.
void GuiSubsystem::OnRunDestroyed(foundation::run::IRun& run)
{
    EndRunScreens(run.Id());
}

// ---- Frame ----

void GuiSubsystem::RequestLayoutEverywhere()
{
    if (m_defaultTier.root)
        m_defaultTier.root->RequestLayoutTree();
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->root)
            tier->root->RequestLayoutTree();
}

// The steps build on each other: the viewport size comes first because media queries can depend on
// it, the media context must be set before the rules are matched, and layout needs the resulting
// styles. The context is set per root, as the style engine is shared by all of them.
void GuiSubsystem::StyleAndLayOut(fgui::SceneRoot& root, core::Float2 size)
{
    core::Float2 const current = root.GetViewportSize();
    // A NaN compares unequal and is written again.
    if (!(current.x == size.x) || !(current.y == size.y))
        root.SetViewportSize(size);
    m_styles.SetMediaContext(root.GetMediaContext());
    m_styles.ApplyTree(root);
    root.UpdateLayout();
}

// Runs the frame's work in dependency order. Arrived sheets and images, prompts, scene GUI and
// input come first, so that the changes they cause are styled and laid out in this same frame and
// not one later.
void GuiSubsystem::BeginFrame(float dt)
{
    foundation::profiler::ScopedProfile const scope("GUI.BeginFrame");
    ++m_frameCounter;
    if (fgui::GuiPassRenderer* renderer = PassRenderer())
        renderer->BeginFrame();
    // A true result means resource content changed, so the game sheet is parsed again.
    if (m_resources->Poll())
        ApplySheets();
    // An image's size can affect the nodes around it, so its arrival asks for new layout and not
    // just a redraw.
    if (m_resources->TakeImagesArrived())
        RequestLayoutEverywhere();
    SyncPrompts();
    SyncSceneGui();
    PumpInput();
    // Converts seconds to whole nanoseconds: 0.25 becomes 250000000. The product is formed in
    // double, since a float has too few digits for such values.
    m_context->Update(core::Duration(static_cast<core::i64>(static_cast<double>(dt) * 1e9)));
    if (m_defaultTier.root)
        StyleAndLayOut(*m_defaultTier.root, m_defaultTier.root->GetViewportSize());
    for (core::UniquePtr<ScreenTier>& tier : m_runTiers)
        if (tier->root)
            StyleAndLayOut(*tier->root, tier->root->GetViewportSize());
    LayOutTextureRoots();
}

// Gives each action runtime a fresh, default-made mask, so that input claimed during this frame
// does not stay claimed in the next. Without an input subsystem there is nothing to reset.
void GuiSubsystem::EndFrame()
{
    if (m_input == nullptr)
        return;
    m_input->ForEachActionRuntime([](foundation::input::ActionRuntime& runtime)
                                  { runtime.SetConsumptionMask(foundation::input::ConsumptionMask{}); });
}

} // namespace engine::gui
