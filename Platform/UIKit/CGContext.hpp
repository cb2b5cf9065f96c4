#pragma once

#include "UIKit/Geometry.hpp"
#include "UIKit/UIColor.hpp"
#include "UIKit/UIFont.hpp"

#include <string>
#include <vector>

namespace uikit {

// One drawing operation of a view's draw(), in the view's own coordinates.
struct DrawCommand {
    enum class Kind { fillRect, fillEllipse, strokeRect, strokeEllipse, text };

    Kind kind = Kind::fillRect;
    CGRect rect;
    UIColor color;
    CGFloat lineWidth = 1;
    std::string text;  // Kind::text: drawn at rect.origin, wrapped at rect's width
    UIFont font;
};

// The context a view draws into. It records what is drawn; a front end
// replays the list each frame, a test reads it.
class CGContext {
public:
    void setFillColor(const UIColor& color) { fill_ = color; }
    void setStrokeColor(const UIColor& color) { stroke_ = color; }
    void setLineWidth(CGFloat width) { lineWidth_ = width; }

    void fill(CGRect rect) { commands_.push_back({DrawCommand::Kind::fillRect, rect, fill_, 1, {}, {}}); }
    void fillEllipse(CGRect rect) { commands_.push_back({DrawCommand::Kind::fillEllipse, rect, fill_, 1, {}, {}}); }
    void stroke(CGRect rect) { commands_.push_back({DrawCommand::Kind::strokeRect, rect, stroke_, lineWidth_, {}, {}}); }
    void strokeEllipse(CGRect rect) {
        commands_.push_back({DrawCommand::Kind::strokeEllipse, rect, stroke_, lineWidth_, {}, {}});
    }
    void drawText(std::string text, CGRect rect, const UIFont& font, const UIColor& color) {
        commands_.push_back({DrawCommand::Kind::text, rect, color, 1, std::move(text), font});
    }

    const std::vector<DrawCommand>& commands() const { return commands_; }
    std::vector<DrawCommand> takeCommands() { return std::move(commands_); }

private:
    UIColor fill_ = UIColor::black();
    UIColor stroke_ = UIColor::black();
    CGFloat lineWidth_ = 1;
    std::vector<DrawCommand> commands_;
};

}  // namespace uikit
