#include "VeloraCloud/debug/LineDiff.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include <openssl/rand.h>

namespace vc {
namespace {

// The byte length of the newline character starting at text[i], or 0.
std::size_t newlineLength(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x0A && c <= 0x0D) {
        return 1;
    }
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
        return 2;
    }
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if (last == 0xA8 || last == 0xA9) {
            return 3;
        }
    }
    return 0;
}

// Myers' O(ND) algorithm in its linear-space form: find the middle snake of
// the edit graph by searching from both ends at once, then solve the two
// halves on either side of it. Two V arrays of N+M+2 entries are all the
// state, reused at every level of the recursion.
class MiddleSnakeDiff {
public:
    MiddleSnakeDiff(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, LineEdits& edits)
        : a_(a), b_(b), edits_(edits) {
        const std::size_t size = a.size() + b.size() + 2;
        forward_.assign(2 * size + 1, 0);
        backward_.assign(2 * size + 1, 0);
        offset_ = static_cast<std::ptrdiff_t>(size);
    }

    void run() { compare(0, static_cast<std::ptrdiff_t>(a_.size()), 0, static_cast<std::ptrdiff_t>(b_.size())); }

private:
    struct Snake {
        std::ptrdiff_t x, y;  // where the middle snake starts
        std::ptrdiff_t u, v;  // and ends
    };

    // The edit ranges are [aLo, aHi) and [bLo, bHi). Recursion depth grows
    // with log of the range, since each split at least halves the distance.
    void compare(std::ptrdiff_t aLo, std::ptrdiff_t aHi, std::ptrdiff_t bLo, std::ptrdiff_t bHi) {
        while (aLo < aHi && bLo < bHi && a_[static_cast<std::size_t>(aLo)] == b_[static_cast<std::size_t>(bLo)]) {
            ++aLo;
            ++bLo;
        }
        while (aLo < aHi && bLo < bHi &&
               a_[static_cast<std::size_t>(aHi - 1)] == b_[static_cast<std::size_t>(bHi - 1)]) {
            --aHi;
            --bHi;
        }
        if (aLo == aHi) {
            for (auto j = bLo; j < bHi; ++j) {
                edits_.inserted[static_cast<std::size_t>(j)] = true;
            }
            return;
        }
        if (bLo == bHi) {
            for (auto i = aLo; i < aHi; ++i) {
                edits_.removed[static_cast<std::size_t>(i)] = true;
            }
            return;
        }
        const Snake snake = middleSnake(aLo, aHi, bLo, bHi);
        if (snake.x < aLo) {
            // The searches always meet; should they not, every line of the
            // range is still accounted for as an edit.
            for (auto i = aLo; i < aHi; ++i) {
                edits_.removed[static_cast<std::size_t>(i)] = true;
            }
            for (auto j = bLo; j < bHi; ++j) {
                edits_.inserted[static_cast<std::size_t>(j)] = true;
            }
            return;
        }
        compare(aLo, snake.x, bLo, snake.y);
        compare(snake.u, aHi, snake.v, bHi);
    }

    std::ptrdiff_t& fwd(std::ptrdiff_t k) { return forward_[static_cast<std::size_t>(k + offset_)]; }
    std::ptrdiff_t& bwd(std::ptrdiff_t k) { return backward_[static_cast<std::size_t>(k + offset_)]; }
    std::uint32_t at(const std::vector<std::uint32_t>& s, std::ptrdiff_t i) const { return s[static_cast<std::size_t>(i)]; }

    Snake middleSnake(std::ptrdiff_t aLo, std::ptrdiff_t aHi, std::ptrdiff_t bLo, std::ptrdiff_t bHi) {
        const std::ptrdiff_t n = aHi - aLo;
        const std::ptrdiff_t m = bHi - bLo;
        const std::ptrdiff_t delta = n - m;
        const bool odd = (delta & 1) != 0;
        const std::ptrdiff_t maxD = (n + m + 1) / 2;
        // Diagonal k holds x - y (relative to the range's start) for the
        // forward search; the backward search uses the same diagonals.
        fwd(1) = 0;
        bwd(1) = 0;
        for (std::ptrdiff_t d = 0; d <= maxD; ++d) {
            for (std::ptrdiff_t k = -d; k <= d; k += 2) {
                std::ptrdiff_t x = (k == -d || (k != d && fwd(k - 1) < fwd(k + 1))) ? fwd(k + 1) : fwd(k - 1) + 1;
                std::ptrdiff_t y = x - k;
                const std::ptrdiff_t x0 = x;
                const std::ptrdiff_t y0 = y;
                while (x < n && y < m && at(a_, aLo + x) == at(b_, bLo + y)) {
                    ++x;
                    ++y;
                }
                fwd(k) = x;
                // Forward diagonal k meets backward diagonal delta - k.
                if (odd && k - delta >= -(d - 1) && k - delta <= d - 1 && x + bwd(delta - k) >= n) {
                    return {aLo + x0, bLo + y0, aLo + x, bLo + y};
                }
            }
            for (std::ptrdiff_t k = -d; k <= d; k += 2) {
                std::ptrdiff_t x = (k == -d || (k != d && bwd(k - 1) < bwd(k + 1))) ? bwd(k + 1) : bwd(k - 1) + 1;
                std::ptrdiff_t y = x - k;
                const std::ptrdiff_t x0 = x;
                const std::ptrdiff_t y0 = y;
                while (x < n && y < m && at(a_, aHi - 1 - x) == at(b_, bHi - 1 - y)) {
                    ++x;
                    ++y;
                }
                bwd(k) = x;
                if (!odd && delta - k >= -d && delta - k <= d && x + fwd(delta - k) >= n) {
                    return {aHi - x, bHi - y, aHi - x0, bHi - y0};
                }
            }
        }
        return {aLo - 1, bLo - 1, aLo - 1, bLo - 1};
    }

    const std::vector<std::uint32_t>& a_;
    const std::vector<std::uint32_t>& b_;
    LineEdits& edits_;
    std::vector<std::ptrdiff_t> forward_;
    std::vector<std::ptrdiff_t> backward_;
    std::ptrdiff_t offset_ = 0;
};

// Fresh version 4 identifiers, drawn from the random source in one call.
std::vector<foundation::UUID> randomIdentifiers(std::size_t count) {
    std::vector<std::uint8_t> bytes(count * 16);
    if (!bytes.empty() && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::vector<foundation::UUID> fallback;
        fallback.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            fallback.push_back(foundation::UUID::random());
        }
        return fallback;
    }
    std::vector<foundation::UUID> ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        foundation::UUID::Bytes b;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * 16), 16, b.begin());
        b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
        b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
        ids.emplace_back(b);
    }
    return ids;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = newlineLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

LineEdits shortestEdits(const std::vector<std::string_view>& oldLines, const std::vector<std::string_view>& newLines) {
    LineEdits edits{std::vector<bool>(oldLines.size(), false), std::vector<bool>(newLines.size(), false)};

    // Lines become numbers, so the search compares integers.
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    numbers.reserve(oldLines.size() + newLines.size());
    const auto number = [&](std::string_view line) {
        return numbers.try_emplace(line, static_cast<std::uint32_t>(numbers.size())).first->second;
    };
    std::vector<std::uint32_t> oldNumbers;
    std::vector<std::uint32_t> newNumbers;
    oldNumbers.reserve(oldLines.size());
    newNumbers.reserve(newLines.size());
    for (auto line : oldLines) {
        oldNumbers.push_back(number(line));
    }
    std::vector<bool> inOld(numbers.size(), true);
    for (auto line : newLines) {
        newNumbers.push_back(number(line));
    }
    std::vector<bool> inNew(numbers.size(), false);
    for (auto n : newNumbers) {
        inNew[n] = true;
    }
    inOld.resize(numbers.size(), false);

    // A line that the other text lacks is in no common subsequence, so it is
    // an edit whatever else happens; leaving such lines out of the search
    // keeps the script shortest and spares the search texts with little in
    // common.
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    std::vector<std::size_t> aIndex;
    std::vector<std::size_t> bIndex;
    for (std::size_t j = 0; j < oldNumbers.size(); ++j) {
        if (inNew[oldNumbers[j]]) {
            a.push_back(oldNumbers[j]);
            aIndex.push_back(j);
        } else {
            edits.removed[j] = true;
        }
    }
    for (std::size_t i = 0; i < newNumbers.size(); ++i) {
        if (inOld[newNumbers[i]]) {
            b.push_back(newNumbers[i]);
            bIndex.push_back(i);
        } else {
            edits.inserted[i] = true;
        }
    }

    LineEdits filtered{std::vector<bool>(a.size(), false), std::vector<bool>(b.size(), false)};
    MiddleSnakeDiff(a, b, filtered).run();
    for (std::size_t j = 0; j < a.size(); ++j) {
        if (filtered.removed[j]) {
            edits.removed[aIndex[j]] = true;
        }
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (filtered.inserted[i]) {
            edits.inserted[bIndex[i]] = true;
        }
    }
    return edits;
}

std::vector<DiffLine> diffLines(std::string_view oldText, std::string_view newText) {
    const auto oldLines = splitLines(oldText);
    const auto newLines = splitLines(newText);
    const LineEdits edits = shortestEdits(oldLines, newLines);

    struct Step {
        DiffLine::LineType type;
        std::string_view text;
    };
    std::vector<Step> steps;
    steps.reserve(oldLines.size() + newLines.size());
    std::size_t j = 0;
    std::size_t i = 0;
    while (j < oldLines.size() || i < newLines.size()) {
        if (j < oldLines.size() && edits.removed[j]) {
            steps.push_back({DiffLine::LineType::remove, oldLines[j++]});
        } else if (i < newLines.size() && edits.inserted[i]) {
            steps.push_back({DiffLine::LineType::insert, newLines[i++]});
        } else if (j < oldLines.size() && i < newLines.size() && oldLines[j] == newLines[i]) {
            steps.push_back({DiffLine::LineType::unchanged, oldLines[j]});
            ++j;
            ++i;
        } else if (j < oldLines.size()) {
            steps.push_back({DiffLine::LineType::remove, oldLines[j++]});
        } else {
            steps.push_back({DiffLine::LineType::insert, newLines[i++]});
        }
    }

    auto ids = randomIdentifiers(steps.size());
    std::vector<DiffLine> lines;
    lines.reserve(steps.size());
    for (std::size_t n = 0; n < steps.size(); ++n) {
        lines.push_back({ids[n], steps[n].type, std::string(steps[n].text)});
    }
    return lines;
}

}  // namespace vc
