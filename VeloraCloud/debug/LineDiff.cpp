#include "VeloraCloud/debug/LineDiff.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>

#include <openssl/rand.h>

#include "VeloraCloud/debug/CanonicalText.hpp"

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
// parts on either side of it. Two V arrays of N+M+2 entries are all the
// state, reused for every part.
//
// The search for one middle snake costs about the square of the distance it
// covers, which for long texts that share lines in another order is far too
// much. So once both searches have gone `costLimit` edits without meeting,
// the range is split at the point either search has carried furthest along
// the texts, and each part is solved on its own: the script stays valid
// (every line once, in order) and close to the shortest, while every range
// whose distance stays within the limit still gets a shortest script.
class MiddleSnakeDiff {
public:
    MiddleSnakeDiff(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, LineEdits& edits,
                    std::ptrdiff_t costLimit)
        : a_(a), b_(b), edits_(edits), costLimit_(costLimit) {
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

    // The edit ranges are [aLo, aHi) and [bLo, bHi). The smaller part of each
    // split is solved by recursion and the larger one in this loop, so the
    // stack stays shallow however unevenly a range splits.
    void compare(std::ptrdiff_t aLo, std::ptrdiff_t aHi, std::ptrdiff_t bLo, std::ptrdiff_t bHi) {
        for (;;) {
            while (aLo < aHi && bLo < bHi && at(a_, aLo) == at(b_, bLo)) {
                ++aLo;
                ++bLo;
            }
            while (aLo < aHi && bLo < bHi && at(a_, aHi - 1) == at(b_, bHi - 1)) {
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
            if ((snake.x - aLo) + (snake.y - bLo) <= (aHi - snake.u) + (bHi - snake.v)) {
                compare(aLo, snake.x, bLo, snake.y);
                aLo = snake.u;
                bLo = snake.v;
            } else {
                compare(snake.u, aHi, snake.v, bHi);
                aHi = snake.x;
                bHi = snake.y;
            }
        }
    }

    std::ptrdiff_t& fwd(std::ptrdiff_t k) { return forward_[static_cast<std::size_t>(k + offset_)]; }
    std::ptrdiff_t& bwd(std::ptrdiff_t k) { return backward_[static_cast<std::size_t>(k + offset_)]; }
    std::uint32_t at(const std::vector<std::uint32_t>& s, std::ptrdiff_t i) const { return s[static_cast<std::size_t>(i)]; }

    // Of the points the search from one end has reached after d edits, the
    // one furthest along both texts (most lines behind it), as x + y and the
    // point; x and y count from that search's own end.
    struct Reach {
        std::ptrdiff_t progress = -1;
        std::ptrdiff_t x = 0;
        std::ptrdiff_t y = 0;
    };
    Reach furthest(bool forward, std::ptrdiff_t d, std::ptrdiff_t n, std::ptrdiff_t m) {
        Reach best;
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            const std::ptrdiff_t x = forward ? fwd(k) : bwd(k);
            const std::ptrdiff_t y = x - k;
            if (x >= 0 && x <= n && y >= 0 && y <= m && x + y > best.progress && !(x == n && y == m)) {
                best = {x + y, x, y};
            }
        }
        return best;
    }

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
            if (d >= costLimit_) {
                const Reach ahead = furthest(true, d, n, m);
                const Reach behind = furthest(false, d, n, m);
                if (ahead.progress > 0 && ahead.progress >= behind.progress) {
                    return {aLo + ahead.x, bLo + ahead.y, aLo + ahead.x, bLo + ahead.y};
                }
                if (behind.progress > 0) {
                    return {aHi - behind.x, bHi - behind.y, aHi - behind.x, bHi - behind.y};
                }
            }
        }
        return {aLo - 1, bLo - 1, aLo - 1, bLo - 1};
    }

    const std::vector<std::uint32_t>& a_;
    const std::vector<std::uint32_t>& b_;
    LineEdits& edits_;
    std::ptrdiff_t costLimit_;
    std::vector<std::ptrdiff_t> forward_;
    std::vector<std::ptrdiff_t> backward_;
    std::ptrdiff_t offset_ = 0;
};

// Each line as a number, equal for canonically equivalent lines, so that the
// search compares integers. A line that is ASCII or already composed is its
// own canonical form; any other is composed once, here.
struct NumberedLines {
    std::vector<std::uint32_t> oldNumbers;
    std::vector<std::uint32_t> newNumbers;
    std::size_t distinct = 0;
};

NumberedLines numberLines(const std::vector<std::string_view>& oldLines, const std::vector<std::string_view>& newLines) {
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    numbers.reserve(oldLines.size() + newLines.size());
    std::deque<std::string> composed;
    const auto number = [&](std::string_view line) {
        std::string_view key = line;
        if (auto form = composedFormIfDifferent(line)) {
            key = composed.emplace_back(std::move(*form));
        }
        return numbers.try_emplace(key, static_cast<std::uint32_t>(numbers.size())).first->second;
    };
    NumberedLines out;
    out.oldNumbers.reserve(oldLines.size());
    out.newNumbers.reserve(newLines.size());
    for (auto line : oldLines) {
        out.oldNumbers.push_back(number(line));
    }
    for (auto line : newLines) {
        out.newNumbers.push_back(number(line));
    }
    out.distinct = numbers.size();
    return out;
}

// How far one middle-snake search may go before it settles for a split:
// enough that texts with scattered edits get their shortest script, and
// growing slowly with the texts' size.
std::ptrdiff_t costLimitFor(std::size_t lines) {
    constexpr double kFloor = 1024;
    return static_cast<std::ptrdiff_t>(std::max(kFloor, 4 * std::sqrt(static_cast<double>(lines))));
}

LineEdits editsOf(const NumberedLines& lines) {
    const auto& oldNumbers = lines.oldNumbers;
    const auto& newNumbers = lines.newNumbers;
    LineEdits edits{std::vector<bool>(oldNumbers.size(), false), std::vector<bool>(newNumbers.size(), false)};
    std::vector<bool> inOld(lines.distinct, false);
    std::vector<bool> inNew(lines.distinct, false);
    for (auto n : oldNumbers) {
        inOld[n] = true;
    }
    for (auto n : newNumbers) {
        inNew[n] = true;
    }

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
    MiddleSnakeDiff(a, b, filtered, costLimitFor(a.size() + b.size())).run();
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

// The bytes that can start a newline character; every other byte is skipped
// with one table look-up.
constexpr std::array<bool, 256> kNewlineStarts = [] {
    std::array<bool, 256> starts{};
    for (int c = 0x0A; c <= 0x0D; ++c) {
        starts[static_cast<std::size_t>(c)] = true;
    }
    starts[0xC2] = true;
    starts[0xE2] = true;
    return starts;
}();

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Eight bytes at a time while none is below 0x0E or above 0x7F,
        // the only places a newline character can start.
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
            constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
            if ((((word - kOnes * 0x0E) & ~word) | word) & kHighs) {
                break;
            }
            i += 8;
        }
        if (i >= text.size()) {
            break;
        }
        if (!kNewlineStarts[static_cast<unsigned char>(text[i])]) {
            ++i;
            continue;
        }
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
    return editsOf(numberLines(oldLines, newLines));
}

std::vector<DiffLine> diffLines(std::string_view oldText, std::string_view newText) {
    const auto oldLines = splitLines(oldText);
    const auto newLines = splitLines(newText);
    const NumberedLines numbers = numberLines(oldLines, newLines);
    const LineEdits edits = editsOf(numbers);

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
        } else if (j < oldLines.size() && i < newLines.size() &&
                   numbers.oldNumbers[j] == numbers.newNumbers[i]) {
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
