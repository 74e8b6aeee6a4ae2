#pragma once
// The state every GUI root of one host shares (actions, mutations, effects,
// handles, data, keymap, services and preferences) with its per-frame
// update, and the root of one GUI surface: its dispatcher, viewport and
// scale, time, and its frames with damage and statistics.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Core/Time/Time.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Nodes/Commands.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/FrameStats.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Style/MediaQuery.h"

namespace foundation::i18n
{
class Localization;
}

namespace foundation::fonts
{
class CachedFont;
}

namespace foundation::gui
{

class IPictureBaker;
class SceneRoot;

class GUIContext : public core::RefCounted
{
public:
    struct ServiceEntry
    {
        String name;
        void* service = nullptr;
    };

    GUIContext();
    ~GUIContext() override;
    GUIContext(GUIContext const&) = delete;
    GUIContext& operator=(GUIContext const&) = delete;

    ActionManager& GetActionManager() { return m_actions; }
    MutationQueue& GetMutationQueue() { return m_mutations; }
    EffectScheduler& GetEffectScheduler() { return m_effects; }
    DataModel* GetData() const { return m_data.Get(); }
    core::RefPtr<DataModel> const& GetDataRef() const { return m_data; }
    Keymap& GetKeymap() { return m_keymap; }
    CommandSet& GetCommandSet() { return m_commands; }
    CommandSet const& GetCommandSet() const { return m_commands; }
    // The existing command of that id, else a new one made with the
    // context's allocator.
    Command* DefineCommand(StringView id);
    ElementTable* GetElementTable() const { return m_elementTable.Get(); }
    ElementSet const& GetElementSet() const { return m_elementSet; }
    ElementSet& GetElementSet() { return m_elementSet; }
    void SetElementSet(ElementSet set) { m_elementSet = std::move(set); }
    IRootPlaces* GetRootPlaces() const { return m_rootPlaces; }
    void SetRootPlaces(IRootPlaces* places) { m_rootPlaces = places; }

    // Plain setters: the host restyles with a fresh media context each frame.
    void SetFontService(fonts::IFontService* service) { m_fontService = service; }
    fonts::IFontService* GetFontService() const { return m_fontService; }
    void SetResourceProvider(IResourceProvider* provider) { m_resourceProvider = provider; }
    IResourceProvider* GetResourceProvider() const { return m_resourceProvider; }
    void SetPictureBaker(IPictureBaker* baker) { m_pictureBaker = baker; }
    IPictureBaker* GetPictureBaker() const { return m_pictureBaker; }
    void SetColorScheme(bool dark) { m_darkScheme = dark; }
    bool IsDarkScheme() const { return m_darkScheme; }
    void SetContrastPreference(ContrastPreference contrast) { m_contrast = contrast; }
    ContrastPreference GetContrastPreference() const { return m_contrast; }
    void SetReducedMotion(bool reduced) { m_reducedMotion = reduced; }
    bool IsReducedMotion() const { return m_reducedMotion; }
    // The longest step actions advance by in one frame; 0 (also for a
    // negative or NaN value) leaves them unclamped.
    void SetMaxClockStep(float seconds) { m_maxClockStep = seconds > 0.0f ? seconds : 0.0f; }
    float GetMaxClockStep() const { return m_maxClockStep; }

    // Every root's direction is re-evaluated, now and on each change of it.
    void SetLocalization(i18n::Localization* localization);
    i18n::Localization* GetLocalization() const { return m_localization; }
    // Bindings that read translated text re-run when the language changes.
    void TrackLanguage() const { m_languageChanged.Track(); }

    // A null service removes the entry; readers are invalidated either way.
    void SetService(StringView name, void* service);
    void* GetService(StringView name) const;

    usize RootCount() const { return m_roots.Size(); }
    SceneRoot* GetRootAt(usize i) const { return i < m_roots.Size() ? m_roots[i] : nullptr; }
    // The one set, else the first root.
    SceneRoot* GetActiveRoot() const;
    void SetActiveRoot(SceneRoot* root);
    void TrackActiveRoot() const { m_activeRootChanged.Track(); }
    void AddRoot(SceneRoot& root) { m_roots.PushBack(&root); }
    void RemoveRoot(SceneRoot& root);

    // The keystrokes of a chord typed so far and the seconds since the last.
    Array<Keystroke>& GetChord() { return m_chord; }
    float GetChordTime() const { return m_chordTime; }
    void SetChordTime(float seconds) { m_chordTime = seconds; }

    // A tween of the data model's field towards the number; not started.
    core::RefPtr<Tween> CreateDataTween(StringView key, f64 value, float duration, StringView easing);
    core::RefPtr<Tween> AnimateData(StringView key, f64 value, float duration, StringView easing);

    // ---- Accessibility ----
    // Not owned; the next flush sends whole trees.
    void SetAccessibilityBridge(IAccessibilityBridge* bridge)
    {
        m_accessBridge = bridge;
        m_accessPrimed = false;
    }
    IAccessibilityBridge* GetAccessibilityBridge() const { return m_accessBridge; }
    void Announce(StringView text, AnnouncePriority priority);
    // Any thread: runs at the start of the next Update.
    void RequestAccessAction(AccessActionRequest const& request);
    Node* ResolveAccessId(u64 id) const;
    AccessTreeUpdate BuildAccessTree(SceneRoot& root);
    // False when the node is not exposed.
    bool DescribeAccess(Node& node, AccessNode& out);
    void FlushAccessibility();
    void RunAccessRequests();
    bool RunAccessAction(AccessActionRequest const& request);
    // 0 for a node that is no item view.
    u32 AccessViewKey(Node& node);

    // Accessibility requests, actions, each root's dispatcher and update
    // hook, effects, mutations, every root's layout, then accessibility.
    void Update(core::Duration frame);
    u32 LastBindingCount() const { return m_lastEffectRuns; }

private:
    // An action on an item of the item view `node`.
    bool RunAccessItemAction(Node& node, AccessActionRequest const& request);
    ActionManager m_actions;
    MutationQueue m_mutations;
    EffectScheduler m_effects;
    core::RefPtr<ElementTable> m_elementTable;
    ElementSet m_elementSet = ElementSet::All();
    core::RefPtr<DataModel> m_data;
    Keymap m_keymap;
    CommandSet m_commands;
    fonts::IFontService* m_fontService = nullptr;
    bool m_darkScheme = true;
    ContrastPreference m_contrast = ContrastPreference::NoPreference;
    bool m_reducedMotion = false;
    IResourceProvider* m_resourceProvider = nullptr;
    IPictureBaker* m_pictureBaker = nullptr;
    i18n::Localization* m_localization = nullptr;
    u32 m_localizationSubscription = 0;
    Observable m_languageChanged;
    Array<ServiceEntry> m_services;
    Observable m_servicesChanged;
    Array<Keystroke> m_chord;
    float m_chordTime = 0.0f;
    float m_maxClockStep = 0.0f;
    // In creation order; each root adds itself and removes itself.
    Array<SceneRoot*> m_roots;
    SceneRoot* m_activeRoot = nullptr;
    Observable m_activeRootChanged;
    u32 m_lastEffectRuns = 0;
    IRootPlaces* m_rootPlaces = nullptr;
    IAccessibilityBridge* m_accessBridge = nullptr;
    bool m_accessPrimed = false;
    core::Mutex m_accessMutex;
    Array<AccessActionRequest> m_accessRequests;
    core::HashMap<u32, Node::ElementRef> m_viewKeys;
    u32 m_nextViewKey = 1;
};

class SceneRoot : public Node
{
public:
    explicit SceneRoot(core::RefPtr<GUIContext> context);
    ~SceneRoot() override;

    // "SceneRoot" in "rtti::gui".
    static core::TypeInfo const& StaticType();

    // ---- Overrides, in Node's slot order ----
    core::TypeInfo const& GetType() const override { return StaticType(); }
    u32 GetLastDrawnFrame() const override { return static_cast<u32>(m_frame); }
    GUIContext* GetGUIContext() override { return m_context.Get(); }
    EffectScheduler* GetEffectScheduler() override { return &m_context->GetEffectScheduler(); }
    ActionManager* GetActionManager() override { return &m_context->GetActionManager(); }
    MutationQueue* GetMutationQueue() override { return &m_context->GetMutationQueue(); }
    ElementSet* GetElementSet() const override { return &m_context->GetElementSet(); }
    ElementTable* GetElementTable() override { return m_context->GetElementTable(); }
    EventDispatcher* GetEventDispatcher() override { return &m_dispatcher; }
    FrameStats* GetFrameStats() override { return &m_frameStats; }
    fonts::IFontService* GetFontService() override { return m_context->GetFontService(); }
    IResourceProvider* GetResourceProvider() override { return m_context->GetResourceProvider(); }
    // Focus asked for during the style pass is granted after it.
    void OnStylePassEnded() override { m_dispatcher.GrantPendingFocus(); }
    void AddDamage(Rect const& rect) override { m_damage.PushBack(rect); }
    f32 TopPixelScale() const override { return m_displayScale; }
    core::String ContextLanguage() const override;
    bool ContextRightToLeft() const override;
    void OnDrawAbove(DrawContext& ctx) override;
    // Once per frame from GUIContext::Update, for derived roots.
    virtual void OnUpdate(core::Duration) {}

    GUIContext* GetContext() const { return m_context.Get(); }
    core::RefPtr<GUIContext> const& GetContextRef() const { return m_context; }

    // ---- Viewport and scale ----
    // Below 0.01, and NaN, store 0.01; the root is scaled by what is stored.
    void SetDisplayScale(float scale);
    float GetDisplayScale() const { return m_displayScale; }
    void SetViewportSize(core::Float2 pixels);
    core::Float2 GetViewportSize() const { return m_viewportSize; }
    // A viewport with a positive side sizes the root in layout units.
    void ApplyViewport();
    MediaContext GetMediaContext() const;

    // ---- Time ----
    // Negative and NaN store 0.
    void SetTimeScale(float scale) { m_timeScale = scale > 0.0f ? scale : 0.0f; }
    float GetTimeScale() const { return m_timeScale; }
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }
    float EffectiveTimeScale() const { return m_paused ? 0.0f : m_timeScale; }

    // ---- Frames ----
    // Lays out what is dirty under "GUI.Layout" and counts it.
    void UpdateLayout();
    u32 LastLayoutCount() const { return m_lastLayoutCount; }
    // Gathers why a frame is wanted, publishes the statistics and answers
    // whether any reason holds.
    bool NeedsFrame();
    void PublishFrame();
    // Under "GUI.Draw", clipped to the root, recording the damage found.
    void DrawFrame(DrawContext& ctx);
    Array<Rect> const& GetLastDamage() const { return m_lastDamage; }
    Rect GetLastDamageBounds() const { return m_lastDamageBounds; }
    FrameStats const& GetLastFrameStats() const { return m_lastFrameStats; }

    // ---- Commands ----
    // The focus when it lies in this tree, else the root; the focus scope
    // root when input does not reach it.
    Node* CommandStart();
    // Capture handlers from the outside in, then bubble handlers outwards.
    bool RunCommand(StringView name);
    // Tracked: re-runs when focus, commands or handlers change.
    bool IsCommandAvailable(StringView name);
    // The key-context layers from `node` out to its route stop, outermost
    // first, each holding what the nodes outside it declared.
    static Array<KeyContextLayer> KeyContextsAt(Node* node);
    // Chords through the context's keymap; true consumes the key.
    bool RouteKeystroke(Keystroke const& keystroke);
    // Runs the pending chord when it is a whole binding, then empties it.
    void FinishChord();

    // ---- Focus helpers ----
    // The dispatcher's focus when it lies in this tree, else the root.
    Node* FocusInThisTree();
    // The first visible, enabled node below (depth first) that takes keyboard entry.
    static bool EnterFromKeyboardIn(Node& node);
    Rect InRootSpace(Node const& node) const;

    // ---- Debug overlays ----
    struct RedrawFlash
    {
        Rect bounds;
        core::Stopwatch age;
    };
    // Invalidates only when a flag changes.
    void SetDebugOverlay(DebugOverlay const& overlay);
    DebugOverlay const& GetDebugOverlay() const { return m_debugOverlay; }
    // Not owned; without one the overlays draw no labels.
    void SetDebugFont(fonts::CachedFont* font) { m_debugFont = font; }
    fonts::CachedFont* GetDebugFont() const { return m_debugFont; }
    usize RedrawFlashCount() const { return m_redrawFlashes.Size(); }

    // ---- Accessibility bookkeeping ----
    bool IsAccessTreeSent() const { return m_accessSent; }
    void SetAccessTreeSent(bool sent) { m_accessSent = sent; }
    u64 GetAccessFocus() const { return m_accessFocus; }
    void SetAccessFocus(u64 id) { m_accessFocus = id; }
    // Records of the last whole tree, to size the next one's array.
    usize GetAccessRecordCount() const { return m_accessRecords; }
    void SetAccessRecordCount(usize count) { m_accessRecords = count; }

    // Tab order, last navigation, focus chain and hovered node, in that order.
    void DrawInputOverlay(DrawContext& ctx) const;

private:
    void DrawRedrawFlashes(DrawContext& ctx);
    // The enclosing rectangle of a device-space rectangle in root space.
    Rect FromDeviceSpace(Rect const& rect) const;

    DebugOverlay m_debugOverlay;
    bool m_accessSent = false;
    u64 m_accessFocus = 0;
    usize m_accessRecords = 0;
    // Device pixels repainted by the last draw, kept while flashes are on.
    Array<Rect> m_redrawRects;
    Array<RedrawFlash> m_redrawFlashes;
    fonts::CachedFont* m_debugFont = nullptr;
    core::RefPtr<GUIContext> m_context;
    EventDispatcher m_dispatcher;
    float m_displayScale = 1.0f;
    Array<Rect> m_damage;
    Array<Rect> m_lastDamage;
    Rect m_lastDamageBounds;
    FrameStats m_frameStats;
    FrameStats m_lastFrameStats;
    u64 m_frame = 0;
    // The last frame's output, made on the first draw.
    DrawReplay* m_drawReplay = nullptr;
    core::IAllocator* m_drawReplayAllocator = nullptr;
    u64 m_bakerGeneration = 0;
    bool m_published = false;
    float m_timeScale = 1.0f;
    bool m_paused = false;
    u32 m_lastLayoutCount = 0;
    core::Float2 m_viewportSize{0.0f, 0.0f};
};

// The script side's way to its GUI root, registered as a service by the
// game GUI: the source, when set, answers instead of the stored root.
struct GuiScriptBinding
{
    SceneRoot* root = nullptr;
    core::Function<SceneRoot*()> rootSource;

    SceneRoot* Root() const { return rootSource ? rootSource() : root; }
};

} // namespace foundation::gui
