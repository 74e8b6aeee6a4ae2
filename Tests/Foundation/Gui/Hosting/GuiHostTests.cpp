// The window host over a scripted shell: its settings, windows and panes,
// the window opener, placement of roots by screen point, listeners, the
// routing of pointer, keys and drops to windows and panes, hosted contents,
// and windows drawn into textures of the test (batch reuse, resizing).
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Gui/Hosting/HostedContent.h"
#include "Foundation/Gui/Shell/InputBridge.h"
#include "Foundation/Shell/Surface.h"
#include "Foundation/Vg/Renderer/PassTargets.h"
#include "HostTestSupport.h"

#include <mutex>

namespace foundation::gui::testing
{
namespace
{

using graphics::RenderWindow;

// Drives a window host from a scripted shell whose input, events, drops and window states the
// tests set by hand, then checks what the host did with them. The fixture owns shell, host and
// windows: Window attaches a root, Frame runs a host update and steps the shell, and Draw has the
// host render into a texture whose pixels At reads. A change to the scene goes through Frame
// before Draw shows it. HostLogLines, PointerLog and TestContent note the host's log lines,
// pointer offers and content calls, so that tests can compare exact counts and order.
class HostLogLines final : public core::ILogSink
{
public:
    // The logger is given this object's address, so the destructor has to take it out again before
    // the memory goes.
    HostLogLines() { core::GlobalLogger().AddSink(this); }
    ~HostLogLines() override { core::GlobalLogger().RemoveSink(this); }
    void Write(core::LogLevel, core::BasicStringView<char8_t> category, core::BasicStringView<char8_t> message) override
    {
        // Other categories are dropped, which lets a test count the GUI lines exactly.
        if (category != core::BasicStringView<char8_t>(u8"GUI"))
            return;
        // Keeps the list whole when messages arrive from several threads at once.
        std::lock_guard<std::mutex> const lock(m_mutex);
        lines.emplace_back(reinterpret_cast<char const*>(message.Data()), message.Size());
    }
    std::vector<std::string> lines;

private:
    std::mutex m_mutex;
};

class GuiHostTest : public HostGpuTest
{
public:
    void SetUp() override
    {
        HostGpuTest::SetUp();
        // A skip or fatal failure in the base SetUp merely returns from that function, so it has
        // to be asked for here before the graphics object is used. The host then stays null.
        if (IsSkipped() || HasFatalFailure())
            return;
        host = std::make_unique<GuiHost>(core::DefaultAllocator(), *graphics, shell, nullptr, Shaders());
    }

    // The host goes first because it refers to the attached windows, then the windows, then the
    // GPU objects. The target is null when a test never drew; view and readback buffer are made
    // along with it, so one check covers the three.
    void ReleaseGpu() override
    {
        host.reset();
        windows.clear();
        if (m_target != nullptr)
        {
            Device().DestroyBuffer(m_readback);
            Device().DestroyTextureView(m_view);
            Device().DestroyTexture(m_target);
        }
    }

    // Made in the host's own context, which is what lets roots of different windows find each
    // other. The default ground reads back as 51, 102, 204, since 0.2 * 255 = 51 and so on.
    core::RefPtr<SceneRoot> Root(core::Color ground = {0.2f, 0.4f, 0.8f, 1.0f})
    {
        core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), host->ContextRef());
        NodeBox box;
        box.background = ground;
        root->SetBox(box, false);
        return root;
    }

    // A shell window and its render window (no swap chain), attached with a root.
    RenderWindow& Window(u32 width, u32 height, core::RefPtr<SceneRoot> root)
    {
        HostTestWindow& os = shell.Add(width, height);
        windows.push_back(Bare(os));
        host->AttachWindow(*windows.back(), std::move(root));
        // The list holds owning pointers, so this reference stays valid when later windows make
        // the list grow.
        return *windows.back();
    }

    // The cast holds because the tests make their render windows over windows handed out by the
    // scripted shell.
    HostTestWindow& Os(RenderWindow& window) { return static_cast<HostTestWindow&>(window.Window()); }

    // The host updates first, so it sees the input scripted for this frame before the shell steps
    // on to the next one.
    void Frame(float seconds = 0.016f)
    {
        host->Update(seconds);
        shell.NextFrame();
    }

    // The window drawn by the host into a texture of the test at width x
    // height; the pixels land in `pixels` (RGBA).
    void Draw(RenderWindow& window, u32 width, u32 height, u32 slot)
    {
        // The target is kept while the size stays the same and rebuilt when either side changes.
        if (m_target == nullptr || m_target->Desc().width != width || m_target->Desc().height != height)
        {
            if (m_target != nullptr)
            {
                // The GPU may still be using the old target, so it has to finish before the
                // objects are destroyed.
                Device().WaitIdle();
                Device().DestroyBuffer(m_readback);
                Device().DestroyTextureView(m_view);
                Device().DestroyTexture(m_target);
            }
            rhi::TextureDesc desc =
                rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8UnormSrgb, width, height, 1, u8"host test frame");
            // CopySrc is needed for the copy into the readback buffer at the end of the frame.
            desc.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;
            ASSERT_EQ(Device().CreateTexture(desc, m_target), core::ErrorCode::Ok);
            ASSERT_EQ(Device().CreateTextureView(m_target, rhi::TextureViewDesc{}, m_view), core::ErrorCode::Ok);
            rhi::BufferDesc readback;
            // Rows are packed without padding: 64 x 48 needs 64 * 48 * 4 = 12288 bytes. Widening
            // the first factor keeps the whole product in 64 bits.
            readback.size = u64(width) * height * 4;
            readback.usage = rhi::BufferUsage::CopyDst;
            readback.memory = rhi::MemoryLocation::GpuToCpu;
            readback.label = u8"host test readback";
            ASSERT_EQ(Device().CreateBuffer(readback, m_readback), core::ErrorCode::Ok);
        }
        Submit(
            [&](rhi::CommandEncoder& encoder)
            {
                // Undefined as the old state discards the contents, so the same call serves a new
                // texture and one left in CopySrc by the previous Draw. It also means that nothing
                // painted earlier can make a later check pass.
                encoder.TransitionTexture(m_target, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
                graphics::FrameContext frame;
                frame.valid = true;
                frame.window = &window;
                // The frame-in-flight slot. Tests that draw repeatedly alternate 0 and 1, as two
                // frames in flight would.
                frame.frameIndex = slot;
                frame.width = frame.drawWidth = width;
                frame.height = frame.drawHeight = height;
                frame.encoder = &encoder;
                frame.backbuffer = m_target;
                frame.backbufferView = m_view;
                host->RenderWindow(frame);
                encoder.TransitionTexture(m_target, rhi::ResourceState::RenderTarget, rhi::ResourceState::CopySrc);
                rhi::BufferTextureCopyRegion region;
                // Must agree with the buffer size above and the stride in At. The widths used
                // here, 64 and 128, give 256 and 512 bytes, both multiples of the 256 that some
                // graphics APIs require.
                region.bytesPerRow = width * 4;
                region.rowsPerImage = height;
                region.extent = {width, height, 1};
                encoder.CopyTextureToBuffer(m_target, m_readback, region);
            });
        // Relies on Submit having waited for the copy; mapped earlier, the buffer could still hold
        // old pixels.
        auto const* bytes = static_cast<core::u8 const*>(m_readback->Map());
        pixels.assign(bytes, bytes + u64(width) * height * 4);
        m_readback->Unmap();
        m_width = width;
    }

    // Reads the pixels of the last Draw, whose width is the row stride: At(8, 40) at width 64
    // starts at byte (40 * 64 + 8) * 4 = 10272. The coordinates are not checked against the size,
    // and alpha is left out.
    std::array<int, 3> At(u32 x, u32 y) const
    {
        core::u8 const* p = pixels.data() + (usize(y) * m_width + x) * 4;
        return {p[0], p[1], p[2]};
    }

    // Declared before the host, which keeps using it, so that it is destroyed later.
    HostTestShell shell;
    std::unique_ptr<GuiHost> host;
    std::vector<core::UniquePtr<RenderWindow>> windows;
    std::vector<core::u8> pixels;

private:
    rhi::Texture* m_target = nullptr;
    rhi::TextureView* m_view = nullptr;
    rhi::Buffer* m_readback = nullptr;
    u32 m_width = 0;
};

TEST_F(GuiHostTest, TheUiScaleIsKeptWithinHalfAndThreeTimes)
{
    struct Row
    {
        float asked;
        float stored;
    };
    // NaN compares false with everything, so a clamp written with plain comparisons can let it
    // through; the last row pins it to the lower bound.
    Row const rows[] = {{10.0f, 3.0f}, {0.1f, 0.5f}, {1.25f, 1.25f}, {3.0f, 3.0f}, {std::nanf(""), 0.5f}};
    for (Row const& row : rows)
    {
        host->SetUiScale(row.asked);
        EXPECT_EQ(host->GetUiScale(), row.stored) << row.asked;
    }
    // Panes take it in the next update, times the window's content scale.
    core::RefPtr<SceneRoot> root = Root();
    RenderWindow& window = Window(64, 48, root);
    Os(window).contentScale = 2.0f;
    host->SetUiScale(1.5f);
    Frame();
    // The UI scale 1.5 times the window's content scale 2. The limit of three applies to the UI
    // scale, not to this product.
    EXPECT_EQ(root->GetDisplayScale(), 3.0f);
    EXPECT_EQ(host->GetClearColor().r, 0.07f);
    EXPECT_EQ(host->GetBlendSpace(), vg::renderer::VGBlendSpace::Encoded);
}

TEST_F(GuiHostTest, AttachingAgainReplacesTheWindowsDataAndPanes)
{
    core::RefPtr<SceneRoot> first = Root();
    core::RefPtr<SceneRoot> pane = Root();
    RenderWindow& window = Window(64, 48, first);
    ASSERT_EQ(host->WindowCount(), 1u);
    GuiWindowData* const old = host->Find(&window);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->hasTargets);
    EXPECT_EQ(old->format, rhi::TextureFormat::RGBA8UnormSrgb);
    EXPECT_FALSE(old->alternateView);
    host->AddPane(window, pane, core::Rectangle(8, 8, 16, 16), nullptr);
    // The window's own root counts as a pane, so one added pane makes two.
    EXPECT_EQ(old->panes.Size(), 2u);
    EXPECT_EQ(pane->GetViewportSize().x, 16.0f);
    // One target for the window, however many panes it has.
    EXPECT_EQ(host->Baker()->TargetCount(), 1u);

    core::RefPtr<SceneRoot> second = Root();
    host->AttachWindow(window, second);
    // Looked up again because attaching replaces the window's data; the earlier pointer is not
    // read after this.
    GuiWindowData* const now = host->Find(&window);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(host->WindowCount(), 1u);
    ASSERT_EQ(now->panes.Size(), 1u);
    EXPECT_EQ(now->Root(), second.Get());
    EXPECT_EQ(host->WindowFor(first.Get()), nullptr);
    EXPECT_EQ(host->WindowFor(pane.Get()), nullptr);
    EXPECT_EQ(host->WindowFor(second.Get()), &window);
    EXPECT_EQ(window.Data(), now);
    EXPECT_EQ(host->Baker()->TargetCount(), 1u);
    EXPECT_EQ(second->GetViewportSize().x, 64.0f);
    EXPECT_EQ(second->GetEventDispatcher()->GetClipboard() != nullptr, true);

    // A null root attaches nothing; detaching forgets the window.
    host->AttachWindow(window, nullptr);
    EXPECT_EQ(host->Find(&window), now);
    host->DetachWindow(window);
    EXPECT_EQ(host->WindowCount(), 0u);
    EXPECT_EQ(host->Find(&window), nullptr);
    EXPECT_EQ(host->Baker()->TargetCount(), 0u);
}

TEST_F(GuiHostTest, PanesComeAndGoButTheWindowsOwnRootStays)
{
    core::RefPtr<SceneRoot> own = Root();
    core::RefPtr<SceneRoot> side = Root();
    RenderWindow& window = Window(64, 48, own);
    host->AddPane(window, side, core::Rectangle(32, 0, 32, 48), nullptr);
    GuiWindowData& data = *host->Find(&window);
    EXPECT_EQ(host->PaneArea(*side).x, 32.0f);
    EXPECT_EQ(host->PaneArea(*own).width, 64.0f);
    // Cleared by hand so that the checks below show which calls mark the window for redrawing.
    data.dirty = false;
    // A window's own root cannot be removed as a pane: the call changes nothing and asks for no
    // redraw.
    host->RemovePane(*own);
    EXPECT_EQ(data.panes.Size(), 2u);
    EXPECT_FALSE(data.dirty);
    // The same region as before, so there is nothing to redraw.
    host->SetPaneRegion(*side, core::Rectangle(32, 0, 32, 48));
    EXPECT_FALSE(data.dirty);
    host->SetPaneRegion(*side, core::Rectangle(40, 0, 24, std::nanf("")));
    EXPECT_TRUE(data.dirty);
    // Given twice because NaN is unequal even to itself, so the region does not compare as
    // unchanged. The NaN is in the height, yet the width reads 64 rather than 24: one bad side
    // discards the whole rectangle.
    host->SetPaneRegion(*side, core::Rectangle(40, 0, 24, std::nanf("")));
    EXPECT_EQ(host->PaneArea(*side).width, 64.0f) << "a NaN side means the whole window";
    host->RemovePane(*side);
    EXPECT_EQ(data.panes.Size(), 1u);
    EXPECT_EQ(host->FindPane(*side), nullptr);
    EXPECT_NE(host->FindPane(*own), nullptr);
}

TEST_F(GuiHostTest, WindowsOpenOnlyWhereTheShellCanOpenThem)
{
    int opened = 0;
    int closed = 0;
    GuiHost::WindowOpener opener;
    // The list keeps ownership and the host gets a plain pointer. Counting the calls shows when
    // the host turned a request down before reaching the opener.
    opener.open = [&](shell::WindowSettings const& settings) -> RenderWindow*
    {
        ++opened;
        windows.push_back(Bare(shell.Add(settings.width, settings.height)));
        return windows.back().Get();
    };
    // Merely counts; the render window itself lives on in the list until ReleaseGpu.
    opener.close = [&](RenderWindow*) { ++closed; };
    host->SetWindowOpener(std::move(opener));
    shell::WindowSettings settings;
    settings.width = 64;
    settings.height = 32;

    shell.capabilities.multipleWindows = false;
    EXPECT_FALSE(host->CanOpenWindows());
    EXPECT_EQ(host->OpenWindow(Root(), settings), nullptr);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(closed, 0);

    shell.capabilities.multipleWindows = true;
    EXPECT_TRUE(host->CanOpenWindows());
    EXPECT_EQ(host->Capabilities(), GuiHost::kCanOpenWindows | GuiHost::kPlacesWindows);
    core::RefPtr<SceneRoot> root = Root();
    RenderWindow* window = host->OpenWindow(root, settings);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(host->WindowFor(root.Get()), window);
    // A null root is refused before the opener runs, so the count stays at 1 and no empty window
    // is left behind.
    EXPECT_EQ(host->OpenWindow(nullptr, settings), nullptr);
    EXPECT_EQ(opened, 1);
    // The window is found through its root, then detached and passed to the opener's close once.
    host->CloseWindow(*root);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(host->WindowCount(), 0u);
}

TEST_F(GuiHostTest, RootsArePlacedByScreenPointTopmostPaneFirst)
{
    core::RefPtr<SceneRoot> own = Root();
    core::RefPtr<SceneRoot> lower = Root();
    core::RefPtr<SceneRoot> upper = Root();
    RenderWindow& window = Window(64, 48, own);
    // Gives the window an origin away from zero, so that mixing up screen and window coordinates
    // shows in the results.
    Os(window).SetPosition(100, 200);
    host->AddPane(window, lower, core::Rectangle(0, 0, 40, 40), nullptr);
    host->AddPane(window, upper, core::Rectangle(20, 20, 40, 20), nullptr);
    struct Row
    {
        core::Float2 screen;
        SceneRoot* root;
        core::Float2 local;
    };
    // Screen 125, 225 is 25, 25 in the window, which lies in both panes; less the upper pane's
    // corner 20, 20 that leaves 5, 5. 162, 245 becomes 62, 45, outside both panes, so the own root
    // has it. 164 is column 64, the first one beyond a 64 wide window, and 99 is column -1.
    Row const rows[] = {
        {{125, 225}, upper.Get(), {5, 5}},  // both panes: the later one
        {{105, 205}, lower.Get(), {5, 5}},
        {{162, 245}, own.Get(), {62, 45}},
        {{164, 205}, nullptr, {}},          // past the right edge
        {{99, 205}, nullptr, {}},
    };
    for (Row const& row : rows)
    {
        core::Float2 local{-1, -1};
        EXPECT_EQ(host->RootAt(row.screen, &local), row.root) << row.screen.x << "," << row.screen.y;
        if (row.root == nullptr)
            continue;
        EXPECT_EQ(local.x, row.local.x);
        EXPECT_EQ(local.y, row.local.y);
        core::Float2 back;
        // The way back must land on the starting point exactly, which whole-number coordinates
        // allow in floats.
        ASSERT_TRUE(host->ToScreen(*row.root, local, back));
        EXPECT_EQ(back.x, row.screen.x);
        EXPECT_EQ(back.y, row.screen.y);
    }
    // The context's roots find each other through the host.
    core::Float2 local;
    EXPECT_EQ(own->GetEventDispatcher()->GetRootPlaces()->DispatcherAt({125, 225}, local),
              upper->GetEventDispatcher());
    Os(window).minimized = true;
    EXPECT_EQ(host->RootAt({125, 225}, &local), nullptr);
    // Restored first, so that the next check fails to find a root for its own reason: a shell that
    // does not report window positions.
    Os(window).minimized = false;
    shell.capabilities.windowPositions = false;
    EXPECT_EQ(host->RootAt({125, 225}, &local), nullptr);
    EXPECT_FALSE(host->ToScreen(*upper, local, local));
}

TEST_F(GuiHostTest, AListenerRemovingItselfDoesNotSkipTheNext)
{
    core::RefPtr<SceneRoot> root = Root();
    RenderWindow& window = Window(64, 48, root);
    std::vector<std::string> calls;
    // Captured by reference and filled in when the call returns. The callback runs later, during
    // Frame, and by then the id is set.
    u32 first = 0;
    first = host->AddWindowEventListener(
        [&](SceneRoot& to, shell::WindowEvent const&)
        {
            EXPECT_EQ(&to, root.Get());
            calls.push_back("first");
            host->RemoveWindowEventListener(first);
        });
    host->AddWindowEventListener([&](SceneRoot&, shell::WindowEvent const&) { calls.push_back("second"); });
    host->AddWindowEventListener([&](SceneRoot&, shell::WindowEvent const&) { calls.push_back("third"); });
    shell::WindowEvent event;
    event.kind = shell::WindowEventKind::FocusGained;
    event.window = window.Window().Id();
    // The middle event carries window id 0, which no attached window has, so it reaches no
    // listener. The first event gives three calls and the last gives two, as "first" is gone by
    // then.
    shell.events = {event, shell::WindowEvent{shell::WindowEventKind::Moved, 0}, event};
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third", "second", "third"}));

    // Listeners added from inside a callback (enough to grow the list) leave
    // the running one intact and hear the events that follow.
    calls.clear();
    bool added = false;
    host->AddWindowEventListener(
        [&](SceneRoot&, shell::WindowEvent const&)
        {
            calls.push_back("adder");
            if (std::exchange(added, true))
                return;
            // Growing the list can move its elements. Were the running callback moved or
            // destroyed, its captures would be gone when the line after the loop uses them.
            for (int i = 0; i < 20; ++i)
                host->AddWindowEventListener([&](SceneRoot&, shell::WindowEvent const&) { calls.push_back("late"); });
            calls.push_back("adder still runs");
        });
    shell.events = {event};
    Frame();
    shell.events = {event};
    Frame();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "adder still runs"), 1);
    // Twenty listeners times two events: those added while an event is being delivered are called
    // for that same event too.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "late"), 40);
}

// Pointer routing as the filter sees it: the panes of the pointer window are
// offered in order.
class PointerLog
{
public:
    // The filter captures this object, so the log has to live as long as the host is updated.
    // Returning false lets the walk go on to the next pane.
    explicit PointerLog(GuiHost& host)
    {
        host.SetPointerFilter(
            [this](SceneRoot& root, shell::InputSurface&)
            {
                offered.push_back(&root);
                return false;
            });
    }
    // Empties the list, so each check covers the frames since the previous one.
    std::vector<SceneRoot*> Take() { return std::exchange(offered, {}); }
    std::vector<SceneRoot*> offered;
};

TEST_F(GuiHostTest, ThePointerGoesToTheWindowItIsOverAndStaysWhileAButtonIsDown)
{
    core::RefPtr<SceneRoot> a = Root();
    RenderWindow& windowA = Window(64, 48, a);
    PointerLog log(*host);
    // One window always gets the pointer, hovered or not.
    shell.input.hoverWindow = 0;
    shell.input.focusedWindow = 0;
    Frame();
    EXPECT_EQ(log.Take(), std::vector<SceneRoot*>{a.Get()});

    core::RefPtr<SceneRoot> b = Root();
    RenderWindow& windowB = Window(64, 48, b);
    Frame();
    EXPECT_TRUE(log.Take().empty()) << "two windows and no hover: nowhere";
    shell.input.hoverWindow = windowB.Window().Id();
    Frame();
    EXPECT_EQ(log.Take(), std::vector<SceneRoot*>{b.Get()});

    // Pressed in A, dragged over B: A keeps it until every button is up.
    shell.input.hoverWindow = windowA.Window().Id();
    shell.input.mouse.Press(shell::MouseButton::Left);
    Frame();
    EXPECT_EQ(log.Take(), std::vector<SceneRoot*>{a.Get()});
    EXPECT_TRUE(shell.input.mouse.globalCapture);
    shell.input.hoverWindow = windowB.Window().Id();
    // The buttons overlap across these frames: left and middle, then middle, then right. The first
    // button is released early, so a capture tied to it alone would let B have the pointer too
    // soon.
    shell.input.mouse.Press(shell::MouseButton::Middle);
    Frame();
    shell.input.mouse.Release(shell::MouseButton::Left);
    Frame();
    shell.input.mouse.Press(shell::MouseButton::Right);
    shell.input.mouse.Release(shell::MouseButton::Middle);
    Frame();
    EXPECT_EQ(log.Take(), (std::vector<SceneRoot*>{a.Get(), a.Get(), a.Get()}));
    shell.input.mouse.Release(shell::MouseButton::Right);
    Frame();
    EXPECT_FALSE(shell.input.mouse.globalCapture);
    Frame();
    // The frame that releases the last button still goes to A, so A sees the release; the
    // following one goes by hover to B.
    EXPECT_EQ(log.Take(), (std::vector<SceneRoot*>{a.Get(), b.Get()}));
    // Detaching the capturing window frees the pointer.
    shell.input.mouse.Press(shell::MouseButton::Left);
    Frame();
    // B holds the capture here with the left button still down. Without being freed, the pointer
    // would stay with a window the host no longer has.
    host->DetachWindow(windowB);
    shell.input.hoverWindow = windowA.Window().Id();
    Frame();
    EXPECT_EQ(log.Take(), (std::vector<SceneRoot*>{b.Get(), a.Get()}));
}

TEST_F(GuiHostTest, KeysGoToTheFocusedWindowsFocusedPaneElseTheFirstWindowsOwnRoot)
{
    core::RefPtr<SceneRoot> a = Root();
    core::RefPtr<SceneRoot> b = Root();
    Window(64, 48, a);
    RenderWindow& windowB = Window(64, 48, b);
    int aKeys = 0;
    int bKeys = 0;
    a->GetEventDispatcher()->SetOnInput([&] { ++aKeys; });
    b->GetEventDispatcher()->SetOnInput([&] { ++bKeys; });
    shell::InputEvent key;
    key.kind = shell::InputEventKind::KeyDown;
    key.key = shell::KeyCode::A;
    shell::InputEvent move;
    move.kind = shell::InputEventKind::MouseMove;

    shell.input.hoverWindow = 0;
    shell.input.focusedWindow = 0;
    // Neither window has focus, so the key falls to the first window's root. Its count rises by
    // one, not two: the mouse move in the same list is not delivered as a key.
    shell.input.events = {key, move};
    host->Update(0.016f);
    EXPECT_EQ(aKeys, 1);
    EXPECT_EQ(bKeys, 0);
    // Steps the shell by hand, since the test calls Update directly, and does so before the next
    // events are scripted.
    shell.NextFrame();
    shell.input.focusedWindow = windowB.Window().Id();
    shell.input.events = {key};
    host->Update(0.016f);
    EXPECT_EQ(aKeys, 1);
    EXPECT_EQ(bKeys, 1);
}

TEST_F(GuiHostTest, DropsReachTheObserverAndEveryWindow)
{
    core::RefPtr<SceneRoot> a = Root();
    RenderWindow& window = Window(64, 48, a);
    std::vector<std::string> seen;
    host->SetDropObserver([&](shell::DroppedFile const& drop)
                          { seen.emplace_back(reinterpret_cast<char const*>(drop.path.Data()), drop.path.Size()); });
    shell::DroppedFile drop;
    drop.window = window.Window().Id();
    drop.path = core::BasicString<char8_t>(u8"/tmp/picture.png");
    shell.drops.push_back(drop);
    Frame();
    EXPECT_EQ(seen, std::vector<std::string>{"/tmp/picture.png"});
    // A second frame without a new drop shows that the first one is not reported again.
    Frame();
    EXPECT_EQ(seen.size(), 1u);
}

// The mend: a pane removed while input is routed (here by the filter, as a
// GUI handler pumped by the walk would) goes once the walk is over.
TEST_F(GuiHostTest, APaneRemovedWhileInputIsRoutedGoesAfterTheWalk)
{
    core::RefPtr<SceneRoot> own = Root();
    core::RefPtr<SceneRoot> side = Root();
    core::RefPtr<SceneRoot> extra = Root();
    RenderWindow& window = Window(64, 48, own);
    host->AddPane(window, side, core::Rectangle(0, 0, 32, 48), nullptr);
    std::vector<SceneRoot*> offered;
    // Three changes to the list being walked, made from inside the walk: a removal, an addition
    // and a fresh attach. Carried out at once, they would alter the panes under the loop.
    host->SetPointerFilter(
        [&](SceneRoot& root, shell::InputSurface&)
        {
            offered.push_back(&root);
            if (&root == side.Get())
            {
                host->RemovePane(*side);
                host->AddPane(window, extra, core::Rectangle(32, 0, 32, 48), nullptr);
                host->AttachWindow(window, own);
            }
            return false;
        });
    host->Update(0.016f);
    // The pane added during the walk is not offered the pointer in it, and the own root is not
    // offered twice.
    EXPECT_EQ(offered, (std::vector<SceneRoot*>{own.Get(), side.Get()}));
    GuiWindowData* data = host->Find(&window);
    ASSERT_NE(data, nullptr);
    // Attaching again replaced the panes after the removal and the addition ran.
    ASSERT_EQ(data->panes.Size(), 1u);
    EXPECT_EQ(data->Root(), own.Get());
    EXPECT_EQ(host->FindPane(*side), nullptr);
}

// Hosted content that notes what the host asks of it: which window and renderer it is bound to,
// how often it is placed and recorded, and the last pixel rectangle. It keeps a plain pointer to
// the anchor node, so the anchor has to outlive it.
class TestContent final : public IHostedContent
{
public:
    explicit TestContent(Node& anchor) : surface(nullptr, 0, core::ContentFit{}), m_anchor(&anchor) {}
    Node* Anchor() override { return m_anchor; }
    void Attach(rhi::Device*, vg::renderer::VGRenderer* renderer, shell::IInputManager*, u32 windowId) override
    {
        boundTo = windowId;
        boundRenderer = renderer;
    }
    void Place(core::Rectangle pixels, core::Rectangle, core::Float2) override
    {
        ++placed;
        lastPixels = pixels;
    }
    void Record(rhi::CommandEncoder&, u32) override { ++recorded; }
    shell::InputSurface* Surface() override { return &surface; }

    u32 boundTo = 0;
    vg::renderer::VGRenderer* boundRenderer = nullptr;
    int placed = 0;
    int recorded = 0;
    core::Rectangle lastPixels;
    shell::InputSurface surface;

private:
    Node* m_anchor;
};

TEST_F(GuiHostTest, AHiddenHostedContentIsNeitherPlacedRecordedNorRouted)
{
    core::RefPtr<SceneRoot> own = Root();
    core::RefPtr<SceneRoot> side = Root();
    RenderWindow& window = Window(64, 48, own);
    host->AddPane(window, side, core::Rectangle(16, 8, 48, 40), nullptr);
    auto anchor = core::MakeRef<Node>(core::DefaultAllocator());
    anchor->SetPosition({4, 6});
    anchor->SetSize({10, 12});
    side->AddChild(anchor.Get());
    TestContent content(*anchor);
    host->AddContent(content);
    // Adding the same content again must not list it twice; the single placement and recording
    // checked below would otherwise be two.
    host->AddContent(content);

    Frame();
    EXPECT_EQ(content.boundTo, window.Window().Id());
    EXPECT_EQ(content.boundRenderer, host->RendererFor(&window));
    EXPECT_TRUE(host->Routes(content));
    EXPECT_EQ(content.placed, 1);
    // The pane's corner plus the anchor's place within it: 16 + 4 = 20 across and 8 + 6 = 14 down.
    EXPECT_EQ(content.lastPixels.x, 20.0f);
    EXPECT_EQ(content.lastPixels.y, 14.0f);
    Draw(window, 64, 48, 0);
    EXPECT_EQ(content.recorded, 1);

    // Hiding the anchor is enough to stop the content, and both counts stay at 1 through a whole
    // update and draw. Showing it again resumes them without adding it anew.
    anchor->SetVisible(false);
    Frame();
    Draw(window, 64, 48, 1);
    EXPECT_FALSE(host->Routes(content));
    EXPECT_EQ(content.placed, 1);
    EXPECT_EQ(content.recorded, 1);

    anchor->SetVisible(true);
    Frame();
    Draw(window, 64, 48, 0);
    EXPECT_TRUE(host->Routes(content));
    EXPECT_EQ(content.placed, 2);
    EXPECT_EQ(content.recorded, 2);

    // Its pane going unbinds it.
    host->RemovePane(*side);
    // The unbinding is checked after the next update, where the content is attached to window 0
    // with no renderer.
    Frame();
    EXPECT_EQ(content.boundTo, 0u);
    EXPECT_EQ(content.boundRenderer, nullptr);
    EXPECT_FALSE(host->Routes(content));
    // The content is a local, while the host lives on in the fixture, so it has to be taken out
    // before the test returns.
    host->RemoveContent(content);
}

TEST_F(GuiHostTest, AnUnchangedWindowReusesItsBatchAndAResizeRetiresTheTargets)
{
    HostLogLines log;
    core::RefPtr<SceneRoot> root = Root({0.2f, 0.4f, 0.8f, 1.0f});
    core::RefPtr<SceneRoot> side = Root({1.0f, 0.0f, 0.0f, 1.0f});
    RenderWindow& window = Window(64, 48, root);
    host->AddPane(window, side, core::Rectangle(48, 0, 16, 16), nullptr);
    Frame();
    Draw(window, 64, 48, 0);
    EXPECT_EQ(host->FramesDrawn(), 1u);
    EXPECT_EQ(At(8, 40), (std::array<int, 3>{51, 102, 204}));
    // The side pane covers x 48 to 64 and y 0 to 16, so this is its centre; the sample before it
    // lies on the own root.
    EXPECT_EQ(At(56, 8), (std::array<int, 3>{255, 0, 0}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "window 1: 64x48 units, 64x48 pixels, content scale 1; frame 64x48; swapchain 0x0; "
                            "root viewport 64x48, size 64x48, display scale 1");
    vg::renderer::VGPassTargets const* targets = host->PassTargetsFor(&window);
    ASSERT_NE(targets, nullptr);
    EXPECT_TRUE(targets->Matches(64, 48));

    // Slots 1, 0 and 1 follow the first draw in slot 0, so reuse is tried in both slots. Nothing
    // changes in between, hence one frame drawn and three reused.
    for (u32 slot = 1; slot < 4; ++slot)
    {
        Frame();
        Draw(window, 64, 48, slot % 2);
    }
    EXPECT_EQ(host->FramesDrawn(), 1u);
    EXPECT_EQ(host->FramesReused(), 3u);
    // The texture's contents are discarded at the start of a Draw, so this colour shows that a
    // reused batch is really painted again.
    EXPECT_EQ(At(8, 40), (std::array<int, 3>{51, 102, 204}));
    EXPECT_EQ(log.lines.size(), 1u);

    Os(window).SetSize(128, 40);
    Frame();
    Draw(window, 128, 40, 0);
    EXPECT_EQ(host->FramesDrawn(), 2u);
    // Column 120 is beyond the old width of 64, so the root must have been laid out for the new
    // size.
    EXPECT_EQ(At(120, 32), (std::array<int, 3>{51, 102, 204}));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("frame 128x40"), std::string::npos) << log.lines[1];
    EXPECT_EQ(host->RetiredTargetsFor(&window), 1u);
    EXPECT_TRUE(host->PassTargetsFor(&window)->Matches(128, 40));
    // Kept for the two frames in flight, then destroyed.
    Frame();
    Draw(window, 128, 40, 1);
    // The resize was drawn in slot 0, and slot 1 may still be using the old targets. When slot 0
    // comes round again both slots have moved on, and the count drops to 0.
    EXPECT_EQ(host->RetiredTargetsFor(&window), 1u);
    Frame();
    Draw(window, 128, 40, 0);
    EXPECT_EQ(host->RetiredTargetsFor(&window), 0u);
    EXPECT_EQ(log.lines.size(), 2u);
    // The three reuses from before the resize plus the two draws after it.
    EXPECT_EQ(host->FramesReused(), 5u);

    // A frame without an encoder, or of a window not attached, is ignored.
    graphics::FrameContext empty;
    empty.valid = true;
    empty.window = &window;
    host->RenderWindow(empty);
    EXPECT_EQ(host->FramesReused(), 5u);
}

// Targets cannot be made while the window has no pixels: the renderer is
// made for single-sampled drawing straight into the back buffer.
TEST_F(GuiHostTest, AWindowWithoutTargetsDrawsSingleSampledIntoTheBackBuffer)
{
    HostTestWindow& os = shell.Add(64, 48);
    // Set before attaching, which is why the Window helper is not used: it attaches a window that
    // already has pixels.
    os.pixelWidth = os.pixelHeight = 0;
    windows.push_back(Bare(os));
    RenderWindow& window = *windows.back();
    host->AttachWindow(window, Root({0.0f, 1.0f, 0.0f, 1.0f}));
    GuiWindowData* data = host->Find(&window);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->hasTargets);
    EXPECT_EQ(host->PassTargetsFor(&window), nullptr);
    EXPECT_FALSE(host->RendererFor(&window)->StencilFillsSupported());
    // Pixels arriving later do not bring targets: the choice made when attaching stands, and the
    // draw still fills the back buffer.
    os.pixelWidth = 64;
    os.pixelHeight = 48;
    Frame();
    Draw(window, 64, 48, 0);
    EXPECT_EQ(At(32, 24), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(host->PassTargetsFor(&window), nullptr);
}

TEST_F(GuiHostTest, TheClearColourIsLinearUnlessDrawnThroughTheAlternateView)
{
    // An sRGB view encodes what is written to it, so the clear colour is decoded first: ((0.07 +
    // 0.055) / 1.055) ^ 2.4 is about 0.0060, and 0.09 gives about 0.0085. Left as stored, the
    // background would come out too light.
    core::Color const linear = host->ClearFor(false);
    EXPECT_NEAR(linear.r, 0.0060f, 5e-5f);
    EXPECT_NEAR(linear.g, 0.0060f, 5e-5f);
    EXPECT_NEAR(linear.b, 0.0085f, 5e-5f);
    EXPECT_EQ(linear.a, 1.0f);
    // Through the alternate view the stored values are passed on unchanged.
    core::Color const same = host->ClearFor(true);
    EXPECT_EQ(same.r, 0.07f);
    EXPECT_EQ(same.b, 0.09f);
}

} // namespace
} // namespace foundation::gui::testing
