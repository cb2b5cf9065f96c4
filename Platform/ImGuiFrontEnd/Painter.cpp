/*
 * Bakes the front end's text faces and turns text, boxes and small icons into ImGui draw list
 * commands. Fonts::load fills the per-size face tables and has to run before anything is measured
 * or drawn, because Fonts::face only picks from them. Painter keeps no drawing state of its own: a
 * call asks for a face where it needs text, then appends to the list it was given, so later calls
 * paint over earlier ones. Measuring and drawing go through the same face and point size, which
 * keeps laid-out boxes in step with the drawn glyphs.
 */
#include "ImGuiFrontEnd/Painter.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace imguifrontend::detail {
namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Latin-1, general punctuation (ellipsis, dashes) and the arrows and
// check marks screens may show.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x21FF, 0x2713, 0x2717, 0};

}  // namespace

// Clearing the atlas destroys the faces of an earlier load, so ImFont pointers kept from before it
// are dead afterwards; the loop refills all three tables.
void Fonts::load(float scale) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    // All three files must be present, otherwise every style falls back to ImGui's font, so the
    // two families never mix.
    const bool haveDejaVu = std::filesystem::exists(kDejaVu) && std::filesystem::exists(kDejaVuBold) &&
                            std::filesystem::exists(kDejaVuMono);
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        // Baked in pixels but drawn in points: 17 points at scale 2 is baked at 34 pixels, and
        // drawing at size 17 shrinks it back in layout.
        const float pixels = kSizes[i] * scale;
        if (haveDejaVu) {
            ImFontConfig config;
            // Glyphs are baked at the pixel size they are drawn at; only a
            // one-pixel-per-point target gains from sideways oversampling.
            config.OversampleH = scale >= 2 ? 1 : 2;
            config.OversampleV = 1;
            regular_[i] = atlas->AddFontFromFileTTF(kDejaVu, pixels, &config, kRanges);
            bold_[i] = atlas->AddFontFromFileTTF(kDejaVuBold, pixels, &config, kRanges);
            mono_[i] = atlas->AddFontFromFileTTF(kDejaVuMono, pixels, &config, kRanges);
        } else {
            ImFontConfig config;
            config.SizePixels = pixels;
            // One default face serves all three styles here, so weight and monospacing make no
            // visible difference.
            regular_[i] = bold_[i] = mono_[i] = atlas->AddFontDefault(&config);
        }
    }
    // Build rasterises what was queued above, so it comes after the last font is added.
    atlas->Build();
}

ImFont* Fonts::face(const uikit::UIFont& font) const {
    std::size_t best = 0;
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        // The strict comparison keeps the smaller size on a tie: 16 is one away from both 15 and
        // 17 and gets 15.
        if (std::fabs(kSizes[i] - font.pointSize) < std::fabs(kSizes[best] - font.pointSize)) {
            best = i;
        }
    }
    // Monospacing wins over weight, as there is no bold monospaced table.
    if (font.monospaced) {
        return mono_[best];
    }
    const bool heavy = font.weight == uikit::UIFont::Weight::bold || font.weight == uikit::UIFont::Weight::semibold;
    return heavy ? bold_[best] : regular_[best];
}

ImU32 color(const uikit::UIColor& c, float alpha) {
    // Clamps before scaling, so out-of-range components cannot spill into a neighbouring channel;
    // 0.16 becomes 40.8 and rounds to 41.
    const auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return IM_COL32(channel(c.r), channel(c.g), channel(c.b), channel(c.a * alpha));
}

ImVec2 Painter::measure(std::string_view text, const uikit::UIFont& font, float wrap) const {
    ImFont* face = fonts_.face(font);
    const ImVec2 size = face->CalcTextSizeA(static_cast<float>(font.pointSize), FLT_MAX, wrap > 0 ? wrap : 0.0f,
                                            text.data(), text.data() + text.size());
    // Rounded up to whole points, so a box of this size is not a fraction narrower than its text.
    return {std::ceil(size.x), std::ceil(size.y)};
}

void Painter::text(ImVec2 pos, std::string_view text, const uikit::UIFont& font, ImU32 col, float wrap,
                   float align) const {
    ImFont* face = fonts_.face(font);
    const auto size = static_cast<float>(font.pointSize);
    // Without a wrap width there is no box to align within, so such text is drawn from the left
    // whatever `align` says.
    if (align <= 0 || wrap <= 0) {
        list_->AddText(face, size, pos, col, text.data(), text.data() + text.size(), wrap > 0 ? wrap : 0.0f);
        return;
    }
    // Aligned text: lay each wrapped line out on its own.
    const char* begin = text.data();
    const char* end = begin + text.size();
    float y = pos.y;
    while (begin < end) {
        // The wrap search takes a scale rather than a size: 17 points on a face baked at 34 pixels
        // gives 0.5.
        const char* lineEnd = face->CalcWordWrapPositionA(size / face->FontSize, begin, end, wrap);
        // When not even one glyph fits, this forces progress; otherwise `begin` would stay put and
        // the loop would never end.
        if (lineEnd == begin) {
            ++lineEnd;
        }
        // The wrapped range may contain a newline, so the line stops at the first one: "ab\ncd"
        // draws "ab" and resumes at "cd".
        const char* newline = std::find(begin, lineEnd, '\n');
        const char* drawEnd = newline < lineEnd ? newline : lineEnd;
        const ImVec2 lineSize = face->CalcTextSizeA(size, FLT_MAX, 0, begin, drawEnd);
        // A 120-point line in a 200-point wrap leaves 80 spare, so it shifts by 40 when centred
        // and by 80 when right-aligned.
        list_->AddText(face, size, {pos.x + (wrap - lineSize.x) * align, y}, col, begin, drawEnd);
        y += size;
        begin = newline < lineEnd ? newline + 1 : lineEnd;
        // Drops the spaces at the start of the next line, which would otherwise count towards its
        // width and skew the alignment.
        while (begin < end && *begin == ' ') {
            ++begin;
        }
    }
}

void Painter::textLine(ImVec2 pos, std::string_view text, const uikit::UIFont& font, ImU32 col, float width) const {
    ImFont* face = fonts_.face(font);
    const auto size = static_cast<float>(font.pointSize);
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    if (face->CalcTextSizeA(size, FLT_MAX, 0, firstLine.data(), firstLine.data() + firstLine.size()).x <= width) {
        list_->AddText(face, size, pos, col, firstLine.data(), firstLine.data() + firstLine.size());
        return;
    }
    const char* ellipsis = "\xE2\x80\xA6";
    const float ellipsisWidth = face->CalcTextSizeA(size, FLT_MAX, 0, ellipsis).x;
    std::size_t keep = firstLine.size();
    // Shortens from the end until the rest and the ellipsis fit together; if nothing fits, `keep`
    // reaches 0 and the ellipsis is drawn alone.
    while (keep > 0 &&
           face->CalcTextSizeA(size, FLT_MAX, 0, firstLine.data(), firstLine.data() + keep).x + ellipsisWidth > width) {
        --keep;
        // Backs over UTF-8 continuation bytes so a character is never split: in "aé" `keep` goes
        // from 3 to 2, sees a continuation byte and moves on to 1.
        while (keep > 0 && (static_cast<unsigned char>(firstLine[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    std::string cut(firstLine.substr(0, keep));
    cut += ellipsis;
    list_->AddText(face, size, pos, col, cut.c_str());
}

void Painter::fill(const Rect& r, ImU32 col, float rounding, ImDrawFlags flags) const {
    list_->AddRectFilled({r.x, r.y}, {r.maxX(), r.maxY()}, col, rounding, flags);
}

void Painter::stroke(const Rect& r, ImU32 col, float width, float rounding) const {
    // ImGui takes the rounding and flags before the thickness, the reverse of this method's order.
    list_->AddRect({r.x, r.y}, {r.maxX(), r.maxY()}, col, rounding, ImDrawFlags_None, width);
}

void Painter::line(ImVec2 a, ImVec2 b, ImU32 col, float width) const { list_->AddLine(a, b, col, width); }

void Painter::chevron(ImVec2 c, float s, ImU32 col, bool left) const {
    // The tip sits at c.x + dx, so a negative dx points it left; size 10 puts the ends 3 points
    // behind the centre and the tip 3 ahead.
    const float dx = left ? -s * 0.3f : s * 0.3f;
    list_->AddLine({c.x - dx, c.y - s * 0.5f}, {c.x + dx, c.y}, col, 2);
    list_->AddLine({c.x + dx, c.y}, {c.x - dx, c.y + s * 0.5f}, col, 2);
}

void Painter::checkmark(ImVec2 c, float s, ImU32 col) const {
    list_->AddLine({c.x - s * 0.45f, c.y}, {c.x - s * 0.1f, c.y + s * 0.35f}, col, 2);
    list_->AddLine({c.x - s * 0.1f, c.y + s * 0.35f}, {c.x + s * 0.5f, c.y - s * 0.4f}, col, 2);
}

void Painter::symbol(const std::string& name, const Rect& r, ImU32 col) const {
    // Icons scale with the shorter side and sit at the centre, so a wide rectangle does not
    // stretch them.
    const float s = std::min(r.w, r.h);
    const ImVec2 c{r.x + r.w / 2, r.y + r.h / 2};
    if (name == "doc.on.doc") {
        list_->AddRect({c.x - s * 0.35f, c.y - s * 0.25f}, {c.x + s * 0.15f, c.y + s * 0.45f}, col, 2, 0, 1.5f);
        list_->AddRect({c.x - s * 0.15f, c.y - s * 0.45f}, {c.x + s * 0.35f, c.y + s * 0.25f}, col, 2, 0, 1.5f);
    } else if (name == "trash") {
        list_->AddLine({c.x - s * 0.4f, c.y - s * 0.3f}, {c.x + s * 0.4f, c.y - s * 0.3f}, col, 1.5f);
        list_->AddRect({c.x - s * 0.12f, c.y - s * 0.45f}, {c.x + s * 0.12f, c.y - s * 0.3f}, col, 0, 0, 1.5f);
        list_->AddRect({c.x - s * 0.3f, c.y - s * 0.3f}, {c.x + s * 0.3f, c.y + s * 0.45f}, col, 2, 0, 1.5f);
        for (const float x : {-0.1f, 0.1f}) {
            list_->AddLine({c.x + s * x, c.y - s * 0.15f}, {c.x + s * x, c.y + s * 0.3f}, col, 1);
        }
    } else if (name == "checkmark" || name == "checkmark.circle.fill") {
        checkmark(c, s * 0.8f, col);
    } else if (name == "xmark") {
        list_->AddLine({c.x - s * 0.3f, c.y - s * 0.3f}, {c.x + s * 0.3f, c.y + s * 0.3f}, col, 2);
        list_->AddLine({c.x + s * 0.3f, c.y - s * 0.3f}, {c.x - s * 0.3f, c.y + s * 0.3f}, col, 2);
    } else {
        // An unknown name is written out at half the icon size, but not below 9 points: 40 gives
        // 20, while 12 gives 9.
        const uikit::UIFont font = uikit::UIFont::systemFont(std::max(9.0f, s * 0.5f));
        const ImVec2 size = measure(name, font, 0);
        text({c.x - size.x / 2, c.y - size.y / 2}, name, font, col, 0);
    }
}

void Painter::switchControl(const Rect& r, bool on, bool enabled) const {
    // `enabled` only fades the green track; an off switch looks the same either way.
    const ImU32 track = on ? color(uikit::UIColor::systemGreen(), enabled ? 1 : 0.5f)
                           : color(uikit::UIColor::rgba(0.47, 0.47, 0.5, 0.16));
    fill(r, track, r.h / 2);
    // Leaves a 2-point rim around the knob: a height of 31 gives a radius of 13.5, centred 15.5
    // from the end.
    const float radius = r.h / 2 - 2;
    const ImVec2 knob{on ? r.maxX() - r.h / 2 : r.x + r.h / 2, r.y + r.h / 2};
    // The shadow goes first and one point lower, so the knob covers all but its bottom edge.
    list_->AddCircleFilled({knob.x, knob.y + 1}, radius, IM_COL32(0, 0, 0, 30));
    list_->AddCircleFilled(knob, radius, IM_COL32(255, 255, 255, 255));
}

void Painter::spinner(ImVec2 c, float radius, ImU32 col) const {
    const float t = static_cast<float>(ImGui::GetTime());
    for (int i = 0; i < 8; ++i) {
        // Spokes are 45 degrees apart and turn 4 radians a second, about 1.6 seconds a round; the
        // angle comes from ImGui's clock, so no state is kept between frames.
        const float a = static_cast<float>(i) * 3.14159265f / 4 + t * 4;
        const float fade = static_cast<float>((i + 1)) / 8.0f;
        // Replaces the alpha of `col` instead of scaling it, rising from 31 on the first spoke to
        // 255 on the last.
        const ImU32 faded = (col & 0x00FFFFFF) | (static_cast<ImU32>(255 * fade) << 24);
        list_->AddLine({c.x + std::cos(a) * radius * 0.5f, c.y + std::sin(a) * radius * 0.5f},
                       {c.x + std::cos(a) * radius, c.y + std::sin(a) * radius}, faded, 2);
    }
}

}  // namespace imguifrontend::detail
