// The debug screens' frames at real sizes: the database browser's grid of
// 1,000, 10,000 and 100,000 installation rows from a real user database file
// (the row count is the argument), and the widget log list with 1,000
// entries. A frame is the layout and the draw lists of the whole window,
// main thread, without a display (BM_*Frame); BM_TableFrameWithDisplay adds
// what the off-screen front end does on top (ImGui's GL submission and the
// pixel read-back) and needs one: run it under `xvfb-run -a`.
//
// Goals: a frame of the 100,000-row grid within 4 ms and within 1.5x the
// 1,000-row frame; the first rows of an opened table drawn within 300 ms of
// its read finishing (BM_TableOpen: the frame that evaluates the screen, makes
// the grid and draws its first rows); the screen's memory linear in the rows
// (the bytes_per_row counters).
//
//   xvfb-run -a build/release/bench/debug_frame_bench --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line).

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "ImGuiFrontEnd/Renderer.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "Runtime/MainQueue.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UIWindow.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/database/AnyRows.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/debug/PowerSyncDataDetailView.hpp"
#include "VeloraCloud/debug/WidgetDebugViewModel.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloudCommon/InMemoryDTODataSourceLogger.hpp"
#include "SeededInstallations.hpp"
#include "support/ManualMainQueue.hpp"

namespace {

using VelUserCore::Installation;
namespace detail = imguifrontend::detail;

constexpr float kWidth = 390;
constexpr float kHeight = 844;
constexpr float kScale = 2;

std::size_t heapBytes() { return mallinfo2().uordblks; }

// The main queue pumped by the benchmark's thread, as the front end's loop would.
void pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        runtime::MainQueue::shared().drainForTesting();
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the screen never got there");
        }
        std::this_thread::yield();
    }
}

const vcbench::SeededInstallations& seeded(int rows) {
    static const bool quietLogger = [] {
        InjectedValues::logger().set(std::make_shared<vccommon::VeloraLogger>("VeloraCloud", [](const auto&) {}));
        return true;
    }();
    (void)quietLogger;
    return vcbench::seededInstallations(rows);
}

// Puts the current ImGui context's longest scroll view at `fraction` of its
// extent from the next frame on.
void scrollCurrentTo(float fraction) {
    ImGuiWindow* longest = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (longest == nullptr || w->ScrollMax.y > longest->ScrollMax.y) {
            longest = w;
        }
    }
    if (longest != nullptr) {
        ImGui::SetScrollY(longest, fraction * longest->ScrollMax.y);
    }
}

// Dear ImGui without a display: the front end's layout and draw lists of a
// window's root controller, as one frame of the front end makes them.
class HeadlessFrames {
public:
    HeadlessFrames() : context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {kWidth, kHeight};
        io.DisplayFramebufferScale = {kScale, kScale};
        fonts_.load(kScale);
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessFrames() { ImGui::DestroyContext(context_); }
    HeadlessFrames(const HeadlessFrames&) = delete;
    HeadlessFrames& operator=(const HeadlessFrames&) = delete;

    // One frame; the number of vertices it drew.
    int frame(uikit::UIWindow& window) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = {kWidth / 2, kHeight / 2};
        ImGui::NewFrame();
        window.setFrame({0, 0, kWidth, kHeight});
        window.layoutIfNeeded();
        actions_.clear();
        regions_.clear();
        borders_.clear();
        detail::FrameContext context{fonts_, actions_, pan_, regions_, borders_, *memory_, kWidth, kHeight};
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({kWidth, kHeight});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin("##root", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleVar(2);
        if (auto root = window.rootViewController()) {
            detail::drawController(context, root, {0, 0, kWidth, kHeight});
        }
        ImGui::End();
        ImGui::Render();
        detail::endFrame(*memory_);
        return ImGui::GetDrawData()->TotalVtxCount;
    }

    void scrollTo(float fraction) {
        ImGui::SetCurrentContext(context_);
        scrollCurrentTo(fraction);
    }

    std::size_t bordersDrawn() const { return borders_.size(); }

private:
    ImGuiContext* context_;
    detail::Fonts fonts_;
    std::vector<std::function<void()>> actions_;
    detail::PanState pan_;
    std::vector<detail::HitRegion> regions_;
    std::vector<detail::Rect> borders_;
    std::shared_ptr<detail::LayoutMemory> memory_ = detail::makeLayoutMemory();
};

// The browser's detail screen of the installation table in a navigation
// controller, as the database browser pushes it.
struct OpenTable {
    std::shared_ptr<uikit::UIWindow> window = std::make_shared<uikit::UIWindow>();
    vc::PowerSyncDataDetailView view{vc::StorableTypeWrapper(vc::storableTypeDescriptor<Installation>())};

    OpenTable() {
        window->setRootViewController(
            uikit::UINavigationController::withRoot(std::make_shared<swiftui::UIHostingController>(view)));
    }
    ~OpenTable() {
        window->setRootViewController(nullptr);
        runtime::MainQueue::shared().drainForTesting();
    }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

    // Draws frames until the read has arrived.
    void load(HeadlessFrames& frames, std::size_t rows) {
        frames.frame(*window);
        pumpUntil([&] { return view.viewModel()->data().size() == rows; });
    }
};


void BM_TableFrame(benchmark::State& state) {
    vctest::ManualMainQueue main;
    const auto& database = seeded(static_cast<int>(state.range(0)));
    HeadlessFrames frames;
    OpenTable table;
    table.load(frames, database.rows());
    for (int i = 0; i < 3; ++i) {
        frames.frame(*table.window);
    }
    if (frames.bordersDrawn() == 0) {
        state.SkipWithError("no cells drawn");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames.frame(*table.window));
    }
    state.counters["cells_drawn"] = static_cast<double>(frames.bordersDrawn());
}
BENCHMARK(BM_TableFrame)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A jump from the top to `fraction` of the grid: the frame that builds,
// measures and draws the rows found there.
void jumpTo(benchmark::State& state, float fraction) {
    vctest::ManualMainQueue main;
    const auto& database = seeded(static_cast<int>(state.range(0)));
    HeadlessFrames frames;
    OpenTable table;
    table.load(frames, database.rows());
    frames.frame(*table.window);
    frames.frame(*table.window);
    for (auto _ : state) {
        state.PauseTiming();
        frames.scrollTo(0);
        frames.frame(*table.window);
        frames.frame(*table.window);
        state.ResumeTiming();
        frames.scrollTo(fraction);
        benchmark::DoNotOptimize(frames.frame(*table.window));
    }
}
void BM_TableJumpToMiddle(benchmark::State& state) { jumpTo(state, 0.5f); }
void BM_TableJumpToEnd(benchmark::State& state) { jumpTo(state, 1.0f); }
BENCHMARK(BM_TableJumpToMiddle)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableJumpToEnd)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// From the read's rows on the main queue to the first rows drawn: the frame
// that evaluates the screen again, makes its grid and draws the first rows.
// The counters give the heap the rows take in the model (data) and what the
// screen adds for them (screen), per row.
void BM_TableOpen(benchmark::State& state) {
    vctest::ManualMainQueue main;
    const auto& database = seeded(static_cast<int>(state.range(0)));
    HeadlessFrames frames;
    double dataBytes = 0;
    double screenBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = heapBytes();
        {
            OpenTable table;
            table.load(frames, database.rows());
            const std::size_t loaded = heapBytes();
            state.ResumeTiming();
            frames.frame(*table.window);
            state.PauseTiming();
            if (frames.bordersDrawn() == 0) {
                state.SkipWithError("the first frame drew no rows");
            }
            frames.frame(*table.window);
            const std::size_t drawn = heapBytes();
            dataBytes = static_cast<double>(loaded - before) / static_cast<double>(database.rows());
            screenBytes = (static_cast<double>(drawn) - static_cast<double>(loaded)) / static_cast<double>(database.rows());
        }
        frames.frame(*std::make_shared<uikit::UIWindow>());
        state.ResumeTiming();
    }
    state.counters["data_bytes_per_row"] = dataBytes;
    state.counters["screen_bytes_per_row"] = screenBytes;
}
BENCHMARK(BM_TableOpen)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same frame through the off-screen front end, GL and read-back included.
void BM_TableFrameWithDisplay(benchmark::State& state) {
    vctest::ManualMainQueue main;
    const auto& database = seeded(static_cast<int>(state.range(0)));
    std::unique_ptr<imguifrontend::FrontEnd> frontEnd;
    try {
        frontEnd = std::make_unique<imguifrontend::FrontEnd>(
            imguifrontend::FrontEndOptions{static_cast<int>(kWidth), static_cast<int>(kHeight), kScale, "bench", true});
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    OpenTable table;
    frontEnd->renderFrame(*table.window);
    pumpUntil([&] { return table.view.viewModel()->data().size() == database.rows(); });
    for (int i = 0; i < 3; ++i) {
        frontEnd->renderFrame(*table.window);
    }
    for (auto _ : state) {
        frontEnd->renderFrame(*table.window);
    }
    if (state.range(0) == 10'000) {
        // The grid halfway down, for a person to look at.
        // The front end's context is the current one after its frame.
        scrollCurrentTo(0.5f);
        for (int i = 0; i < 3; ++i) {
            frontEnd->renderFrame(*table.window);
        }
        frontEnd->writePNG("debug_frame_bench_10k_middle.png");
    }
}
BENCHMARK(BM_TableFrameWithDisplay)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The widget log list with 1,000 entries of the four kinds.
void BM_WidgetLogFrame(benchmark::State& state) {
    vctest::ManualMainQueue main;
    auto logger = std::make_shared<vccommon::InMemoryDTODataSourceLogger>();
    InjectedValues::dtoDataSourceLogger().set(logger);
    const vccommon::DTODataSourceLogLocation location{"WidgetDataSource.swift", 118, "load(widget:)"};
    for (int i = 0; i < 250; ++i) {
        const std::string n = std::to_string(i);
        logger->logError(std::make_exception_ptr(std::runtime_error("The network connection was lost. " + n)), location);
        logger->logWarning("Stale cache " + n, "The cached widget is 3 days old; refreshing.", location);
        logger->logInfo("Widget changed " + n,
                        vccommon::DTODataSourceLogChange{R"({"title":"Sales","items":[1,2]})",
                                                         R"({"title":"Sales Q3","items":[2,1,3]})"},
                        location);
        logger->logAPIResponse("0E7A3C52-1D5B-4F7B-9C39-4C2A8E3B6A10", "widgets/w-" + n, R"({"id":"w-1"})", "Widget",
                               "/widgets/w-" + n, {}, location);
    }
    HeadlessFrames frames;
    {
        auto window = std::make_shared<uikit::UIWindow>();
        auto host = std::make_shared<swiftui::UIHostingController>(vc::WidgetDebugView{});
        window->setRootViewController(uikit::UINavigationController::withRoot(host));
        const vc::WidgetDebugView* screen = host->rootView().as<vc::WidgetDebugView>();
        frames.frame(*window);
        pumpUntil([&] {
            frames.frame(*window);
            return screen->viewModel()->logs().size() == 1'000;
        });
        frames.frame(*window);
        for (auto _ : state) {
            benchmark::DoNotOptimize(frames.frame(*window));
        }
        window->setRootViewController(nullptr);
    }
    runtime::MainQueue::shared().drainForTesting();
    InjectedValues::dtoDataSourceLogger().resetForTesting();
}
BENCHMARK(BM_WidgetLogFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
