/*
 * Turns a UIKit window tree into ImGui layers, draws them with OpenGL and feeds mouse and Escape
 * input back into the controllers. Impl::frame is the centre: it takes input, lays the tree out,
 * draws it layer by layer, reads the pixels back and only then runs the actions that drawing
 * collected. The send* calls merely store input for the next frame, while locate, drawnBorders,
 * colorAt and writePNG answer from what the last frame left behind. So a frame must be rendered
 * between sending input and looking at its effect. runWindowLoop repeats frames on the main queue
 * until the window closes, and renderWindowToPNG draws two off-screen and saves the second.
 */
#include "ImGuiFrontEnd/FrontEnd.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImGuiFrontEnd/Renderer.hpp"
#include "Runtime/MainQueue.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "UIKit/TextMeasuring.hpp"
#include "UIKit/UIAlertController.hpp"
#include "UIKit/UINavigationController.hpp"

namespace imguifrontend {

// window and imgui are plain handles that ~FrontEnd releases, not this struct. The installed text
// measure keeps a raw pointer to this object, so its address must not change while the front end
// lives.
struct FrontEnd::Impl {
    FrontEndOptions options;
    GLFWwindow* window = nullptr;
    ImGuiContext* imgui = nullptr;
    detail::Fonts fonts;
    detail::PanState pan;

    // The off-screen target.
    GLuint framebuffer = 0;
    // framebuffer and colorBuffer stay 0 for a visible window; frame() and the destructor test
    // framebuffer against 0 to tell the two modes apart.
    GLuint colorBuffer = 0;
    // Framebuffer calls are looked up at run time by load(), once a context is current.
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    // Input sent through the send* calls, applied over GLFW's each frame.
    bool synthetic = false;
    // -FLT_MAX is ImGui's mark for "no mouse", so nothing is hovered until a position is sent.
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};
    bool mouseDown = false;
    // Adds up between frames and is cleared once used: two sendScroll(1) calls before a frame
    // scroll by 2 in that frame.
    float wheel = 0;
    bool escape = false;
    // The key's state in the previous frame, so that holding Escape down counts as one press.
    bool escapeWasDown = false;

    // regions and borders are emptied and refilled by each frame, in drawing order; locate()
    // relies on that order to find the topmost match.
    std::vector<detail::HitRegion> regions;
    std::vector<detail::Rect> borders;
    std::shared_ptr<detail::LayoutMemory> memory = detail::makeLayoutMemory();
    // RGBA bytes of the last frame, bottom row first as OpenGL delivers them, with lastWidth and
    // lastHeight in pixels. Empty until a frame has been drawn, which writePNG and colorAt check.
    std::vector<unsigned char> lastFrame;
    int lastWidth = 0;
    int lastHeight = 0;

    // Rounds to the nearest pixel: 375 points at scale 1.25 are 468.75, so 469 pixels. The window,
    // the colour buffer, the viewport and the read-back all use these two methods and therefore
    // agree on size.
    int pixelWidth() const { return static_cast<int>(std::lround(static_cast<float>(options.width) * options.scale)); }
    int pixelHeight() const { return static_cast<int>(std::lround(static_cast<float>(options.height) * options.scale)); }

    void frame(uikit::UIWindow& uiWindow);
    void handleEscape(uikit::UIWindow& uiWindow);
};

namespace {

// Needs a current OpenGL context, because GLFW resolves names against it. Throwing here keeps a
// null pointer from being called later.
template <typename F>
void load(F& function, const char* name) {
    function = reinterpret_cast<F>(glfwGetProcAddress(name));
    if (function == nullptr) {
        throw std::runtime_error(std::string("OpenGL function missing: ") + name);
    }
}

// GLFW starts once and stays up for the process: terminating it would unload
// the GL driver under whatever the driver still holds, and a later front end
// would pay for loading it again.
bool startGlfw() {
    // The static keeps the first result for the whole process, so a failed start is not tried
    // again.
    static const bool started = glfwInit() == GLFW_TRUE;
    return started;
}

// NoBackground leaves each layer transparent, so the layers beneath show wherever it draws
// nothing.
constexpr ImGuiWindowFlags kLayerFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;

// Every layer is its own ImGui window so that a higher layer takes the
// clicks over what it covers; they are put in screen order each frame.
bool beginLayer(const std::string& name, const detail::Rect& r, bool inputs, std::vector<ImGuiWindow*>& order) {
    ImGui::SetNextWindowPos({r.x, r.y});
    // ImGui takes a size of 0 as a request to fit the contents, so an empty rectangle is held at 1
    // point.
    ImGui::SetNextWindowSize({std::max(1.0f, r.w), std::max(1.0f, r.h)});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const bool open = ImGui::Begin(name.c_str(), nullptr, kLayerFlags | (inputs ? 0 : ImGuiWindowFlags_NoInputs));
    // Begin has already taken the padding and border for this window; popping them now keeps them
    // from reaching windows opened inside it.
    ImGui::PopStyleVar(2);
    order.push_back(ImGui::GetCurrentWindow());
    return open;
}

// Looks through navigation controllers, nested ones too, to the screen they show. Gives null for a
// null controller or a top screen that is not hosted SwiftUI.
std::shared_ptr<swiftui::UIHostingController> visibleHost(const std::shared_ptr<uikit::UIViewController>& controller) {
    if (auto navigation = std::dynamic_pointer_cast<uikit::UINavigationController>(controller)) {
        return visibleHost(navigation->topViewController());
    }
    return std::dynamic_pointer_cast<swiftui::UIHostingController>(controller);
}

}  // namespace

FrontEnd::FrontEnd(FrontEndOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    if (!startGlfw()) {
        throw std::runtime_error("GLFW cannot start: no display");
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // GLFW hints persist from one window to the next, so visibility is set both ways rather than
    // only when hiding.
    glfwWindowHint(GLFW_VISIBLE, options.offscreen ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    impl_->window = glfwCreateWindow(impl_->pixelWidth(), impl_->pixelHeight(), options.title.c_str(), nullptr, nullptr);
    if (impl_->window == nullptr) {
        throw std::runtime_error("no OpenGL 3.3 context");
    }
    glfwMakeContextCurrent(impl_->window);
    // An interval of 1 makes glfwSwapBuffers wait for the display, which is what paces
    // runWindowLoop.
    glfwSwapInterval(options.offscreen ? 0 : 1);

    try {
        Impl& d = *impl_;
        load(d.genFramebuffers, "glGenFramebuffers");
        load(d.bindFramebuffer, "glBindFramebuffer");
        load(d.deleteFramebuffers, "glDeleteFramebuffers");
        load(d.genRenderbuffers, "glGenRenderbuffers");
        load(d.bindRenderbuffer, "glBindRenderbuffer");
        load(d.deleteRenderbuffers, "glDeleteRenderbuffers");
        load(d.renderbufferStorage, "glRenderbufferStorage");
        load(d.framebufferRenderbuffer, "glFramebufferRenderbuffer");
        load(d.checkFramebufferStatus, "glCheckFramebufferStatus");
        if (options.offscreen) {
            d.genFramebuffers(1, &d.framebuffer);
            d.bindFramebuffer(GL_FRAMEBUFFER, d.framebuffer);
            d.genRenderbuffers(1, &d.colorBuffer);
            d.bindRenderbuffer(GL_RENDERBUFFER, d.colorBuffer);
            d.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, d.pixelWidth(), d.pixelHeight());
            d.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.colorBuffer);
            if (d.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                throw std::runtime_error("off-screen framebuffer incomplete");
            }
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the window is destroyed
        // here; its context takes any buffers made so far with it.
        glfwDestroyWindow(impl_->window);
        throw;
    }

    IMGUI_CHECKVERSION();
    impl_->imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing its settings and log files in the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui::GetStyle().ScrollbarSize = 6;
    ImGui::GetStyle().ScrollbarRounding = 3;
    ImGui::GetStyle().Colors[ImGuiCol_ScrollbarBg] = {0, 0, 0, 0};
    impl_->fonts.load(options.scale);
    // The second argument installs GLFW's input callbacks. Off-screen it is false, so real mouse
    // and key events never reach ImGui.
    ImGui_ImplGlfw_InitForOpenGL(impl_->window, !options.offscreen);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    Impl* d = impl_.get();
    // Measures with the same fonts that drawing uses; the painter gets no draw list because it
    // only measures. An infinite maxWidth is passed on as 0.
    uikit::setTextMeasure([d](std::string_view text, const uikit::UIFont& font, uikit::CGFloat maxWidth) {
        const detail::Painter p(d->fonts, nullptr);
        const ImVec2 size = p.measure(text, font, std::isinf(maxWidth) ? 0.0f : static_cast<float>(maxWidth));
        return uikit::CGSize{size.x, size.y};
    });
}

FrontEnd::~FrontEnd() {
    // Comes first because the measure points into impl_, which is about to go.
    uikit::setTextMeasure({});
    ImGui::SetCurrentContext(impl_->imgui);
    // The backends and the delete calls below act on the current contexts, so this front end's own
    // are selected first. The backends shut down before the ImGui context they are attached to,
    // and the window goes last because it owns the OpenGL context.
    glfwMakeContextCurrent(impl_->window);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(impl_->imgui);
    if (impl_->framebuffer != 0) {
        impl_->deleteRenderbuffers(1, &impl_->colorBuffer);
        impl_->deleteFramebuffers(1, &impl_->framebuffer);
    }
    glfwDestroyWindow(impl_->window);
}

bool FrontEnd::shouldClose() const { return glfwWindowShouldClose(impl_->window) != 0; }

void FrontEnd::sendMouseMove(uikit::CGPoint point) {
    // Once set, this stays set: from then on the stored mouse replaces the real one, even in a
    // visible window.
    impl_->synthetic = true;
    impl_->mouse = {static_cast<float>(point.x), static_cast<float>(point.y)};
}

void FrontEnd::sendMouseButton(bool down) {
    impl_->synthetic = true;
    impl_->mouseDown = down;
}

void FrontEnd::sendScroll(float lines) {
    impl_->synthetic = true;
    impl_->wheel += lines;
}

void FrontEnd::sendEscape() { impl_->escape = true; }

// ImGui samples the button once per frame, so a press and release without a frame between them
// would go unseen. The move gets its own frame so that the pointer is in place before the press.
void FrontEnd::click(uikit::UIWindow& window, uikit::CGPoint point) {
    sendMouseMove(point);
    renderFrame(window);
    sendMouseButton(true);
    renderFrame(window);
    sendMouseButton(false);
    renderFrame(window);
}

void FrontEnd::drag(uikit::UIWindow& window, uikit::CGPoint from, uikit::CGPoint to, int steps) {
    sendMouseMove(from);
    renderFrame(window);
    sendMouseButton(true);
    renderFrame(window);
    // With 0 steps the loop would not run and the button would be released at the starting point.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // Starts at 1 and ends at exactly 1.0: from x 0 to 100 in 4 steps gives 25, 50, 75 and
        // 100, so the release happens on the target.
        const double t = static_cast<double>(i) / steps;
        sendMouseMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        renderFrame(window);
    }
    sendMouseButton(false);
    renderFrame(window);
}

void FrontEnd::renderFrame(uikit::UIWindow& window) { impl_->frame(window); }

// Tries the cases in order and stops at the first that applies, so one Escape undoes one thing.
void FrontEnd::Impl::handleEscape(uikit::UIWindow& uiWindow) {
    // Escape backs out of the top-most thing: an alert by its cancel action,
    // a pushed screen by popping, a presented one by dismissing.
    auto top = uiWindow.topmostPresentedViewController();
    if (!top) {
        return;
    }
    if (auto alert = std::dynamic_pointer_cast<uikit::UIAlertController>(top)) {
        for (std::size_t i = 0; i < alert->actions().size(); ++i) {
            if (alert->actions()[i].style == uikit::UIAlertAction::Style::cancel) {
                alert->sendAction(i);
                return;
            }
        }
        // An alert without a cancel action swallows Escape, rather than letting it reach the
        // screen behind.
        return;
    }
    if (auto host = visibleHost(top)) {
        if (const auto* swiftAlert = host->presentedAlert()) {
            // Held by value for the whole block, so the rendered view outlasts any change the tap
            // makes to the host.
            const swiftui::View keep = host->lastRendered();
            for (std::size_t i = 0; i < swiftAlert->buttons.size(); ++i) {
                if (swiftAlert->buttons[i].resolved().node().role == swiftui::ButtonRole::cancel) {
                    swiftAlert->tap(i);
                    return;
                }
            }
            return;
        }
    }
    // A navigation controller showing only its first screen has nothing to pop and falls through
    // to the dismissal below.
    if (auto navigation = std::dynamic_pointer_cast<uikit::UINavigationController>(top);
        navigation && navigation->viewControllers().size() > 1) {
        navigation->popViewController(true);
        return;
    }
    // The root controller was not presented by anything, so Escape leaves it in place.
    if (top != uiWindow.rootViewController()) {
        top->dismiss(true);
    }
}

void FrontEnd::Impl::frame(uikit::UIWindow& uiWindow) {
    ImGui::SetCurrentContext(imgui);
    glfwMakeContextCurrent(window);
    glfwPollEvents();
    if (!options.offscreen) {
        const bool down = glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS;
        // Only the change from up to down counts, and an Escape already waiting from sendEscape()
        // is kept.
        escape = escape || (down && !escapeWasDown);
        escapeWasDown = down;
    }

    // The GLFW backend fills in the display size from the window, which is measured in pixels
    // here. The values below must therefore be set after it, and before ImGui::NewFrame() reads
    // them. At 390 points and scale 2 the window is 780 wide, while ImGui lays out 390 with a
    // framebuffer scale of 2.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Layout is in points; the framebuffer has `scale` pixels per point.
    io.DisplaySize = {static_cast<float>(options.width), static_cast<float>(options.height)};
    io.DisplayFramebufferScale = {options.scale, options.scale};
    if (!options.offscreen && !synthetic) {
        if (io.MousePos.x > -FLT_MAX) {
            io.MousePos = {io.MousePos.x / options.scale, io.MousePos.y / options.scale};
        }
    }
    // Off-screen frames come here even before any send* call. Only the left button can be down;
    // the rest are cleared.
    if (synthetic || options.offscreen) {
        io.MousePos = mouse;
        for (bool& button : io.MouseDown) {
            button = false;
        }
        io.MouseDown[0] = mouseDown;
        io.MouseWheel = wheel;
        wheel = 0;
    }
    ImGui::NewFrame();

    const float width = static_cast<float>(options.width);
    const float height = static_cast<float>(options.height);
    // Layout comes before drawing and may size labels through the text measure installed by the
    // constructor.
    uiWindow.setFrame({0, 0, width, height});
    uiWindow.layoutIfNeeded();

    // Drawing only queues what a click should do. Running it at once could change the controllers
    // and views while they are being walked.
    std::vector<std::function<void()>> actions;
    regions.clear();
    borders.clear();
    detail::FrameContext context{fonts, actions, pan, regions, borders, *memory, width, height};
    std::vector<ImGuiWindow*> order;
    const detail::Rect screen{0, 0, width, height};

    // The window and its root controller.
    if (beginLayer("##root", screen, true, order)) {
        const detail::Painter p = context.painter();
        p.fill(screen, detail::color(uiWindow.backgroundColor().value_or(uikit::UIColor::systemBackground())));
        if (auto root = uiWindow.rootViewController()) {
            detail::drawController(context, root, screen);
        }
    }
    ImGui::End();

    // The window's own subviews above the root's view, each a layer of its own.
    auto rootView = uiWindow.rootViewController() ? uiWindow.rootViewController()->view() : nullptr;
    int overlayIndex = 0;
    // Iterates over a copy, so the loop does not depend on the window's own list staying
    // unchanged.
    for (const auto& subview : std::vector(uiWindow.subviews())) {
        if (subview == rootView) {
            continue;
        }
        // A subview without gestures of its own takes no input, so clicks on it reach the layer
        // beneath even though it spans the screen.
        const bool inputs = subview->isUserInteractionEnabled() && !subview->gestureRecognizers().empty();
        // ImGui recognises a window by its name from frame to frame, hence the stable numbering:
        // the third subview drawn is always "##overlay2".
        if (beginLayer("##overlay" + std::to_string(overlayIndex++), screen, inputs, order)) {
            detail::drawView(context, subview, {0, 0}, 1);
        }
        ImGui::End();
    }

    // What the root presents, bottom to top.
    int presentedIndex = 0;
    // Follows the chain of presentations upwards from the root; a null link ends it.
    for (auto presented = uiWindow.rootViewController() ? uiWindow.rootViewController()->presentedViewController() : nullptr;
         presented; presented = presented->presentedViewController()) {
        if (beginLayer("##presented" + std::to_string(presentedIndex++), screen, true, order)) {
            detail::drawPresented(context, presented);
        }
        ImGui::End();
    }

    // A SwiftUI alert of the screen on top.
    if (auto host = visibleHost(uiWindow.topmostPresentedViewController())) {
        if (const auto* alert = host->presentedAlert()) {
            const swiftui::View keep = host->lastRendered();
            if (beginLayer("##swiftuiAlert", screen, true, order)) {
                detail::drawSwiftUIAlert(context, *alert, keep);
            }
            ImGui::End();
        }
    }

    // Raising each layer in turn leaves the last one on top. This undoes any reordering ImGui made
    // when a lower layer was clicked.
    for (ImGuiWindow* layer : order) {
        ImGui::BringWindowToDisplayFront(layer);
    }
    ImGui::Render();

    const int pw = pixelWidth();
    const int ph = pixelHeight();
    if (framebuffer != 0) {
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    glViewport(0, 0, pw, ph);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Four bytes per pixel: 390 by 844 at scale 1 takes 1,316,640 bytes.
    lastFrame.assign(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 4, 0);
    // Rows follow each other without padding, as the offset sums in writePNG and colorAt assume.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Must come before the swap, after which the back buffer's contents are undefined.
    glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, lastFrame.data());
    lastWidth = pw;
    lastHeight = ph;
    if (framebuffer == 0) {
        glfwSwapBuffers(window);
    }

    detail::endFrame(*memory);
    // The input's effects, now that nothing is being drawn.
    for (auto& action : actions) {
        action();
    }
    if (escape) {
        // Cleared before handling, so an Escape sent by the handler itself waits for the next
        // frame.
        escape = false;
        handleEscape(uiWindow);
    }
}

std::optional<uikit::CGPoint> FrontEnd::locate(const std::string& label) const {
    return locate([&](const std::string& drawn) { return drawn == label; });
}

std::optional<uikit::CGPoint> FrontEnd::locateStartingWith(const std::string& prefix) const {
    return locate([&](const std::string& drawn) { return drawn.starts_with(prefix); });
}

// Walks backwards, so of several equal labels the one drawn last wins. The centre of a region at x
// 10 and 100 wide is x 60. Before the first frame there are no regions and the result is none.
std::optional<uikit::CGPoint> FrontEnd::locate(const std::function<bool(const std::string&)>& matches) const {
    // Later regions lie on top of earlier ones.
    for (auto it = impl_->regions.rbegin(); it != impl_->regions.rend(); ++it) {
        if (matches(it->label)) {
            return uikit::CGPoint{it->rect.x + it->rect.w / 2, it->rect.y + it->rect.h / 2};
        }
    }
    return std::nullopt;
}

std::vector<uikit::CGRect> FrontEnd::drawnBorders() const {
    std::vector<uikit::CGRect> out;
    out.reserve(impl_->borders.size());
    for (const auto& r : impl_->borders) {
        out.emplace_back(r.x, r.y, r.w, r.h);
    }
    return out;
}

bool FrontEnd::writePNG(const std::string& path) const {
    const Impl& d = *impl_;
    if (d.lastFrame.empty()) {
        return false;
    }
    // OpenGL's rows run bottom to top.
    const int stride = d.lastWidth * 4;
    std::vector<unsigned char> flipped(d.lastFrame.size());
    for (int y = 0; y < d.lastHeight; ++y) {
        // In an image 844 rows high, OpenGL's row 0 becomes row 843 of the PNG.
        std::copy_n(d.lastFrame.begin() + static_cast<std::ptrdiff_t>(y) * stride, stride,
                    flipped.begin() + static_cast<std::ptrdiff_t>(d.lastHeight - 1 - y) * stride);
    }
    // Every fourth byte is alpha; blending may have left it below 255, which would make parts of
    // the PNG see-through.
    for (std::size_t i = 3; i < flipped.size(); i += 4) {
        flipped[i] = 255;
    }
    return stbi_write_png(path.c_str(), d.lastWidth, d.lastHeight, 4, flipped.data(), stride) != 0;
}

std::optional<std::array<std::uint8_t, 3>> FrontEnd::colorAt(uikit::CGPoint point) const {
    const Impl& d = *impl_;
    const double px = std::floor(static_cast<double>(point.x) * d.options.scale);
    const double py = std::floor(static_cast<double>(point.y) * d.options.scale);
    // Written as a negated range test so that NaN fails it too; the casts to integers below happen
    // only for values in range.
    if (d.lastFrame.empty() || !(px >= 0 && px < d.lastWidth && py >= 0 && py < d.lastHeight)) {
        return std::nullopt;
    }
    // OpenGL's rows run bottom to top.
    const auto row = static_cast<std::size_t>(d.lastHeight - 1 - static_cast<int>(py));
    // At 780 by 1688 pixels and scale 2, the point (10.3, 0) is pixel 20 of the top row, stored as
    // row 1687, so its red byte is at (1687 * 780 + 20) * 4 = 5263520.
    const auto at = (row * static_cast<std::size_t>(d.lastWidth) + static_cast<std::size_t>(px)) * 4;
    return std::array<std::uint8_t, 3>{d.lastFrame[at], d.lastFrame[at + 1], d.lastFrame[at + 2]};
}

void runWindowLoop(std::shared_ptr<uikit::UIWindow> window, FrontEndOptions options) {
    // On the main thread the wait at the end would block the very queue that has to draw the
    // frames.
    if (runtime::MainQueue::isMainThread()) {
        throw std::logic_error("runWindowLoop waits for the main queue; call it from another thread");
    }
    options.offscreen = false;
    struct Loop {
        std::unique_ptr<FrontEnd> frontEnd;
        std::shared_ptr<uikit::UIWindow> window;
        std::promise<void> done;
        std::function<void()> step;
    };
    auto loop = std::make_shared<Loop>();
    loop->window = std::move(window);
    auto finished = loop->done.get_future();
    // The step is stored inside the loop it uses; a shared pointer in it would make the loop own
    // itself and never be freed. The local `loop` keeps it alive until this function returns.
    std::weak_ptr<Loop> weak = loop;
    loop->step = [weak] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (self->frontEnd->shouldClose()) {
            // The front end is torn down here, on the main queue, before the promise lets the
            // waiting caller go on.
            self->frontEnd.reset();
            self->done.set_value();
            return;
        }
        self->frontEnd->renderFrame(*self->window);
        // Swapping waits for the display, so frames pace themselves and
        // the screens' own main-queue work runs between them.
        runtime::MainQueue::shared().async(self->step);
    };
    runtime::MainQueue::shared().async([loop, options] {
        try {
            loop->frontEnd = std::make_unique<FrontEnd>(options);
        } catch (...) {
            // Hands a failed start to the waiting thread, where finished.get() throws it again.
            loop->done.set_exception(std::current_exception());
            return;
        }
        loop->step();
    });
    finished.get();
    // The promise is fulfilled from inside a step, which may still be finishing when get()
    // returns. Clearing it through the main queue waits for that step and breaks no function while
    // it runs.
    runtime::MainQueue::shared().sync([loop] { loop->step = nullptr; });
}

bool renderWindowToPNG(uikit::UIWindow& window, const std::string& path, FrontEndOptions options) {
    options.offscreen = true;
    FrontEnd frontEnd(options);
    // The first frame sizes ImGui's windows; the second draws settled.
    frontEnd.renderFrame(window);
    frontEnd.renderFrame(window);
    return frontEnd.writePNG(path);
}

}  // namespace imguifrontend
