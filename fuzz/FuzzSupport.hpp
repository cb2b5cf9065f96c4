#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

// What the fuzz targets share: the input as text, and a check that stops the
// run (as a crash libFuzzer reports with its input) when a property fails.
namespace vcfuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline void check(bool holds, std::string_view what) {
    if (!holds) {
        std::cerr << "property failed: " << what << "\n";
        std::abort();
    }
}

}  // namespace vcfuzz
