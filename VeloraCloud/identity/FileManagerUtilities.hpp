#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeloraCloud/identity/Image.hpp"

namespace vc {

// Image and data files in the temporary folder and in the app folder
// "VelUserManager" under Documents. A file name must stay inside its folder:
// an empty name, ".", "..", or a name (or name with its extension) holding "/"
// or NUL is refused (logged; the operation gives none).
class FileManagerUtilities {
public:
    class ImageFormat {
    public:
        static ImageFormat png() { return ImageFormat(false, 0); }
        // `compressionQuality` from 0 to 1.
        static ImageFormat jpeg(double compressionQuality) { return ImageFormat(true, compressionQuality); }

        bool isJPEG() const { return jpeg_; }
        double compressionQuality() const { return quality_; }
        // ".jpg" or ".png".
        const char* fileExtension() const { return jpeg_ ? ".jpg" : ".png"; }

    private:
        ImageFormat(bool jpeg, double quality) : jpeg_(jpeg), quality_(quality) {}

        bool jpeg_;
        double quality_;
    };

    // The temporary folder with `filename`, ".png" or ".jpg" appended unless
    // it already ends so.
    static std::optional<std::filesystem::path> tempDirectoryURL(const std::string& filename, ImageFormat format);
    // The whole file, or none (logged) when it cannot be read.
    static std::optional<std::vector<std::uint8_t>> getDataFromTempDirectory(const std::string& filename,
                                                                             ImageFormat format);
    // Writes the image in `format`, atomically; the written file, or none
    // (logged) when the image gives no bytes in that format or the write fails.
    static std::optional<std::filesystem::path> saveImageToTempDirectory(const Image& image, const std::string& filename,
                                                                         ImageFormat format);

    // The app folder, created when missing. Its URL is returned even when
    // creation fails (logged and reported).
    static std::filesystem::path appDirectoryURL();
    // The app folder with `filename`, `fileExtension` appended unchanged
    // (its dot is the caller's) unless the name already ends with it.
    static std::optional<std::filesystem::path> appDirectoryURL(const std::string& filename,
                                                                const std::string& fileExtension);
    // Writes `data` atomically; the written file, or none (logged and reported).
    static std::optional<std::filesystem::path> saveDataToAppDirectory(std::span<const std::uint8_t> data,
                                                                       const std::string& filename,
                                                                       const std::string& fileExtension);
};

}  // namespace vc
