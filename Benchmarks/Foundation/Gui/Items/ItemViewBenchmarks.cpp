// A list view of 100,000 strings, 600 points tall, scrolled 37 points per
// frame, realised and drawn into a vector batch in Roboto at 14 pixels,
// beside Dear ImGui showing the same strings in a window of the same size
// through ImGuiListClipper, built through Render each frame. Also a table
// view of 10,000 rows by 8 columns under its header, 600 points tall and
// scrolled the same way, beside ImGui's BeginTable with a scrolling body and
// the clipper over the same cells.

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/GuiFrameBench.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Vg/Context.h"
#include "PeerRatio.h"

#include <imgui.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
namespace gui_frames = quoravel::bench::gui_frames;
using namespace foundation::gui;

// Both sides show this many strings. At 24 points a row the content is 2,400,000 points tall,
// still below 2^24, so a float scroll offset moving in whole points stays exact.
constexpr int kListItems = 100000;
// One step is about one and a half rows, so the set of rows in view changes on each frame. At
// offset 37 the 600-point window spans 37 to 637, which touches rows 1 to 26.
constexpr float kListStep = 37.0f;
constexpr float kListHeight = 600.0f;

// A view of `View` over `Model`, kListHeight points tall, scrolled by
// kListStep points a frame through `rows` rows of 24 and drawn into a batch.
template <class View, class Model>
struct ViewBenchScene
{
    // Members are built in this order: the root takes the context and the drawing context takes
    // the address of the fonts, so each must follow what it refers to.
    fonts::TrueTypeFontService fonts{core::DefaultAllocator(), nullptr};
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<View> view = core::MakeRef<View>(core::DefaultAllocator());
    Model model;
    vg::VGContext vg{&fonts};
    float y = 0.0f;
    float scrollEnd = 0.0f;
    // Stays false until the derived constructor has filled the model and stored what Show
    // returned.
    bool ready = false;

    // The model is declared after the view and so is destroyed before it. Detaching it here keeps
    // the view from holding a pointer to a dead model.
    ~ViewBenchScene() { view->SetModel(nullptr); }

    // After the model is filled; false when Roboto is not installed or no row shows.
    bool Show(float width, int rows)
    {
        // The font has to be loaded before GetFont is asked for the 14-pixel size below. On
        // failure nothing has been attached yet and scrollEnd is still 0.
        if (!gui_frames::LoadRobotoRoot(fonts, *context, *root))
            return false;
        // The largest offset is the content height less the window. For the list that is 24 *
        // 100000 - 600 = 2399400, for the table 24 * 10000 - 600 = 239400.
        scrollEnd = 24.0f * static_cast<float>(rows) - kListHeight;
        // Both styles are read, changed and written back, so fields not named here keep the view's
        // own values.
        LayoutStyle viewStyle = view->GetLayoutStyle();
        viewStyle.width = LayoutLength::Points(width);
        viewStyle.height = LayoutLength::Points(kListHeight);
        view->SetLayoutStyle(viewStyle);
        UINode::TextStyle text = view->GetTextStyle();
        text.Font = fonts.GetFont(14.0f);
        view->ChangeTextStyle(text);
        root->AddChild(view.Get());
        // The view gets only the address, so the model must already be filled and must stay where
        // it is while the view uses it.
        view->SetModel(&model);
        root->UpdateLayout();
        vg.SetAnalyticBoxes(true);
        // Read after the layout pass, once the fixed size has been applied. A view without rows
        // would otherwise be timed as a very fast one.
        return view->VisibleRowCount() > 0;
    }

    void Frame()
    {
        // Steps first and then wraps, so the first frame is drawn at 37. For the list, frame 64848
        // is at 2399376; the next would be 2399413, past the end, and starts again from 0.
        y += kListStep;
        if (y > scrollEnd)
            y = 0.0f;
        view->SetScrollOffset(core::Float2(0.0f, y));
        root->UpdateLayout();
        // The same drawing context serves all frames. Without clearing, each frame's geometry
        // would be added to that of the frames before it.
        vg.Clear();
        DrawContext dc(vg, 1.0f);
        root->DrawFrame(dc);
    }
};

// ImGui's side: three unmeasured frames, then one per iteration.
template <class Gui>
void MeasureImGuiFrames(benchmark::State& state, Gui& gui)
{
    // ImGui learns window, table and content sizes from the frames before, so its first frames do
    // not yet stand for steady scrolling.
    for (int i = 0; i < 3; ++i)
        gui.Frame();
    for (auto _ : state)
    {
        gui.Frame();
        // The draw data belongs to ImGui's current context and is valid after Render until the
        // next NewFrame, so it is read here, straight after the frame.
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}

struct ListBenchScene : ViewBenchScene<ListView, StringListModel>
{
    // The base members exist before this body runs, so the model can be filled directly. Show
    // comes last because it attaches the model and counts the rows it yields.
    ListBenchScene()
    {
        core::Array<core::String> items;
        items.Reserve(kListItems);
        for (int i = 0; i < kListItems; ++i)
            items.PushBack(core::Format(u8"Item {}", i));
        model.SetItems(std::move(items));
        ready = Show(300.0f, kListItems);
    }
};

void ListScroll_Quoravel(benchmark::State& state)
{
    // Built ahead of the measuring call, so formatting the 100,000 strings is set-up and not frame
    // time.
    ListBenchScene scene;
    gui_frames::MeasureFrames(state, scene, "Roboto is not installed or no row was realised");
}
BENCHMARK(ListScroll_Quoravel)->Name("ListScroll/Quoravel")->Unit(benchmark::kMicrosecond);

// Owns an ImGui context of its own, so window state and scroll position are not shared with the
// table case.
struct ListBenchImGui
{
    ImGuiContext* context = ImGui::CreateContext();
    std::vector<std::string> items;
    float y = 0.0f;

    ListBenchImGui()
    {
        // CreateContext leaves an already current context in place, so the new one is selected
        // explicitly before GetIO is used.
        ImGui::SetCurrentContext(context);
        gui_frames::SetUpImGui(ImGui::GetIO());
        items.reserve(kListItems);
        for (int i = 0; i < kListItems; ++i)
            items.push_back("Item " + std::to_string(i));
    }
    ~ListBenchImGui() { ImGui::DestroyContext(context); }

    void Frame()
    {
        // The current context is global to ImGui, so each frame selects its own before any other
        // call.
        ImGui::SetCurrentContext(context);
        ImGui::NewFrame();
        // Position and size apply to the next window begun, so they must come before Begin.
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(300.0f, kListHeight));
        // NoDecoration takes away title bar and scrollbar, leaving the area to the rows, and
        // SetScrollY still works. NoSavedSettings keeps a stored layout from changing the window.
        ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        y += kListStep;
        // The scroll range comes from content already laid out and is 0 at first. Without the
        // second test, y would be put back to 0 on each frame until a range is known.
        if (y > ImGui::GetScrollMaxY() && ImGui::GetScrollMaxY() > 0.0f)
            y = 0.0f;
        ImGui::SetScrollY(y);
        // With no row height given, the clipper first hands out row 0 to measure it, then the
        // range in view. Step must be called until it returns false, which is why the drawing loop
        // sits inside it.
        ImGuiListClipper clipper;
        clipper.Begin(kListItems);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                ImGui::TextUnformatted(items[static_cast<size_t>(i)].c_str());
        clipper.End();
        ImGui::End();
        ImGui::Render();
    }
};

void ListScroll_ImGui(benchmark::State& state)
{
    ListBenchImGui gui;
    MeasureImGuiFrames(state, gui);
}
BENCHMARK(ListScroll_ImGui)->Name("ListScroll/ImGui")->Unit(benchmark::kMicrosecond);

constexpr int kTableRows = 10000;
constexpr int kTableColumns = 8;

// Row r, column c reads "r.c": numbers stay text so both sides show alike.
std::string TableBenchCell(int row, int column)
{
    // The longest cell is "9999.7", six characters. Both table cases fill their cells from here,
    // so neither gets shorter text to draw.
    return std::to_string(row) + "." + std::to_string(column);
}

struct TableBenchScene : ViewBenchScene<TableView, TableModel>
{
    // Titles go in first, then one row of eight cells at a time in column order. Show runs only
    // once all the rows are there.
    TableBenchScene()
    {
        core::Array<core::String> columns;
        for (int c = 0; c < kTableColumns; ++c)
            columns.PushBack(core::Format(u8"Column {}", c));
        model.SetColumns(std::move(columns));
        for (int r = 0; r < kTableRows; ++r)
        {
            core::Array<Variant> cells;
            // The temporary std::string lives to the end of the full expression, so the view over
            // it is still valid while the core::String is built.
            for (int c = 0; c < kTableColumns; ++c)
                cells.PushBack(Variant(core::String(gui_frames::View(TableBenchCell(r, c)))));
            model.AddRow(std::move(cells));
        }
        // The header is asked about only if Show succeeded, since && stops at the first false. A
        // table whose header lacks a column counts as not ready.
        ready = Show(800.0f, kTableRows) && view->HeaderCellCount() == kTableColumns;
    }
};

void TableScroll_Quoravel(benchmark::State& state)
{
    TableBenchScene scene;
    gui_frames::MeasureFrames(state, scene, "Roboto is not installed or the table showed nothing");
}
BENCHMARK(TableScroll_Quoravel)->Name("TableScroll/Quoravel")->Unit(benchmark::kMicrosecond);

struct TableBenchImGui
{
    ImGuiContext* context = ImGui::CreateContext();
    // All cells in one array, row after row: row 3, column 2 is at 3 * 8 + 2 = 26.
    std::vector<std::string> cells;
    std::vector<std::string> titles;
    float y = 0.0f;

    TableBenchImGui()
    {
        ImGui::SetCurrentContext(context);
        gui_frames::SetUpImGui(ImGui::GetIO());
        cells.reserve(static_cast<size_t>(kTableRows) * kTableColumns);
        for (int r = 0; r < kTableRows; ++r)
            for (int c = 0; c < kTableColumns; ++c)
                cells.push_back(TableBenchCell(r, c));
        for (int c = 0; c < kTableColumns; ++c)
            titles.push_back(gui_frames::Label("Column", c));
    }
    ~TableBenchImGui() { ImGui::DestroyContext(context); }

    void Frame()
    {
        ImGui::SetCurrentContext(context);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(800.0f, kListHeight));
        ImGui::Begin("table", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // ScrollY puts the table body in a child window of its own, which needs the explicit
        // height passed to BeginTable.
        ImGuiTableFlags const flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable | ImGuiTableFlags_Sortable |
                                      ImGuiTableFlags_RowBg | ImGuiTableFlags_NoSavedSettings;
        // EndTable may be called only when BeginTable returned true, so everything up to it stays
        // inside this branch, including the step of y.
        if (ImGui::BeginTable("cells", kTableColumns, flags, ImVec2(0.0f, kListHeight)))
        {
            // Freezes no columns and one row, which keeps the header in place while the body
            // scrolls. This and the column set-up must come before the first row is submitted.
            ImGui::TableSetupScrollFreeze(0, 1);
            for (int c = 0; c < kTableColumns; ++c)
                ImGui::TableSetupColumn(titles[static_cast<size_t>(c)].c_str());
            ImGui::TableHeadersRow();
            y += kListStep;
            // Between BeginTable and EndTable the scroll calls act on the table's child window,
            // not on the outer one, so the range read here is that of the rows.
            if (y > ImGui::GetScrollMaxY() && ImGui::GetScrollMaxY() > 0.0f)
                y = 0.0f;
            ImGui::SetScrollY(y);
            ImGuiListClipper clipper;
            clipper.Begin(kTableRows);
            while (clipper.Step())
                for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r)
                {
                    // Each row is opened before its cells are placed. The clipper counts these
                    // table rows, so one index must submit exactly one row.
                    ImGui::TableNextRow();
                    for (int c = 0; c < kTableColumns; ++c)
                    {
                        ImGui::TableSetColumnIndex(c);
                        ImGui::TextUnformatted(cells[static_cast<size_t>(r) * kTableColumns + c].c_str());
                    }
                }
            clipper.End();
            ImGui::EndTable();
        }
        ImGui::End();
        ImGui::Render();
    }
};

void TableScroll_ImGui(benchmark::State& state)
{
    TableBenchImGui gui;
    MeasureImGuiFrames(state, gui);
}
BENCHMARK(TableScroll_ImGui)->Name("TableScroll/ImGui")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
