/*
 * Plain value types for points, sizes, rectangles, insets and transforms, all built on one
 * double-based scalar. They own nothing and compare field by field with exact floating-point
 * equality. A rectangle stores only its origin and size, so its edges and midpoints are worked out
 * on each call and follow changes to either.
 */
#pragma once

#include <algorithm>
#include <limits>

namespace uikit {

// Points, as screens measure them.
using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    CGRect() = default;
    CGRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height) : origin{x, y}, size{width, height} {}

    CGFloat minX() const { return origin.x; }
    CGFloat minY() const { return origin.y; }
    CGFloat maxX() const { return origin.x + size.width; }
    CGFloat maxY() const { return origin.y + size.height; }
    CGFloat midX() const { return origin.x + size.width / 2; }
    CGFloat midY() const { return origin.y + size.height / 2; }
    CGFloat width() const { return size.width; }
    CGFloat height() const { return size.height; }

    // Shrinks by dx on the left and right and dy on the top and bottom.
    CGRect insetBy(CGFloat dx, CGFloat dy) const {
        // Each size is clamped at zero, but the origin still moves by the full inset: x 0, width
        // 10 with dx 6 gives x 6, width 0.
        return {origin.x + dx, origin.y + dy, std::max(0.0, size.width - 2 * dx), std::max(0.0, size.height - 2 * dy)};
    }
    // Half-open: the left and top edges are inside, the right and bottom ones outside, so a point
    // on the border of two adjoining rectangles belongs to one, and an empty rectangle contains
    // nothing.
    bool contains(CGPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

    friend bool operator==(const CGRect&, const CGRect&) = default;
};

struct UIEdgeInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
    friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

// An affine transform [a b; c d] plus translation, applied about a view's centre.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static CGAffineTransform identity() { return {}; }
    static CGAffineTransform scale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
    static CGAffineTransform translation(CGFloat x, CGFloat y) { return {1, 0, 0, 1, x, y}; }

    // Exact comparison, so a transform that is only nearly the identity through rounding gives
    // false.
    bool isIdentity() const { return *this == CGAffineTransform{}; }
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

inline constexpr CGFloat CGFloatInfinity = std::numeric_limits<CGFloat>::infinity();

}  // namespace uikit
