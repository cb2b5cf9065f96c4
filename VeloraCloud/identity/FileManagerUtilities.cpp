/*
 * Builds paths in the temporary folder and the app folder, and reads and writes image and data
 * bytes there. A path made from a caller's name first goes through one check that adds the
 * extension and refuses names that could lead elsewhere, so the read and save methods handle
 * either a ready path or none. Read and write failures are caught and logged, and the caller gets
 * none. App-folder failures are also reported to the backend, except a refused name, which is only
 * logged.
 */
#include "VeloraCloud/identity/FileManagerUtilities.hpp"

#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/FileManager.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/identity/BackendClientRules.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

constexpr char kClassPrefix[] = "FileManager+getDataFromAppDirectory";
constexpr char kAppFolder[] = "VelUserManager";

class NoImageData : public foundation::Error {
public:
    std::string description() const override { return "noImageData"; }
};

void logError(std::string_view methodName, const std::string& message, const std::exception_ptr& error) {
    vccommon::VelLogger::logWithClassPrefix(kClassPrefix, methodName, message, vccommon::LogLevel::error(error));
}

// Refusing "/" rules out subfolders and also absolute paths, which would replace the folder when
// joined to it. NUL is refused because the system's path calls stop at it: "a", NUL, ".png" would
// open "a". Only the whole names "." and ".." are special, so "..a" passes.
bool staysInFolder(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// `filename` with `extension` appended unless it already ends with it; none
// (logged) when the name could leave its folder.
std::optional<std::string> fileName(std::string_view methodName, const std::string& filename,
                                    std::string_view extension) {
    std::string name = filename;
    // The comparison is case-sensitive: with ".png", "a.png" stays as it is, but "a.PNG" becomes
    // "a.PNG.png". An empty extension matches every name and changes nothing.
    if (!name.ends_with(extension)) {
        name += extension;
    }
    // Both forms are needed. The raw name catches "" and "..", which the extension would disguise
    // as ".png" and "...png"; the full name catches a "/" or NUL that came in with the extension.
    if (!staysInFolder(filename) || !staysInFolder(name)) {
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, methodName,
                                                "Refused a file name that does not stay inside its folder.",
                                                vccommon::LogLevel::error(foundation::NSError(
                                                    "NSCocoaErrorDomain", 4, "Invalid file name")));
        return std::nullopt;
    }
    return name;
}

// Throws rather than giving none, so that the caller can log the reason. An empty file is no error
// and gives an empty vector.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw foundation::NSError("NSCocoaErrorDomain", 260, "The file “" + path.filename().string() +
                                                                  "” couldn’t be opened because there is no such file.");
    }
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw foundation::NSError("NSCocoaErrorDomain", 256, "The file “" + path.filename().string() +
                                                                  "” couldn’t be read.");
    }
    return data;
}

void writeAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    // Views the bytes as characters without copying them; the length is passed along, so zero
    // bytes in the data do not cut it short.
    foundation::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace

std::optional<std::filesystem::path> FileManagerUtilities::tempDirectoryURL(const std::string& filename,
                                                                            ImageFormat format) {
    auto name = fileName("tempDirectoryURL(forFilename:format:)", filename, format.fileExtension());
    if (!name) {
        return std::nullopt;
    }
    // Only composes the path; the file need not exist. The checked name holds no "/", so the join
    // adds exactly one component.
    return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::temporary) / *name;
}

std::optional<std::vector<std::uint8_t>> FileManagerUtilities::getDataFromTempDirectory(const std::string& filename,
                                                                                        ImageFormat format) {
    constexpr char methodName[] = "getDataFromTempDirectory(filename:format:)";
    auto url = tempDirectoryURL(filename, format);
    // The refusal was already logged by fileName, so nothing is logged a second time here.
    if (!url) {
        return std::nullopt;
    }
    try {
        return readWholeFile(*url);
    } catch (...) {
        auto error = std::current_exception();
        logError(methodName, url->string() + ": " + foundation::describe(error), error);
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> FileManagerUtilities::saveImageToTempDirectory(const Image& image,
                                                                                    const std::string& filename,
                                                                                    ImageFormat format) {
    constexpr char methodName[] = "saveImageToTempDirectory(image:filename:format:)";
    auto url = tempDirectoryURL(filename, format);
    if (!url) {
        return std::nullopt;
    }
    // PNG takes no quality. Image gives no bytes in either format for a GIF, WebP or HEIC picture,
    // so saving one ends in the branch below.
    auto data = format.isJPEG() ? image.jpegData(format.compressionQuality()) : image.pngData();
    if (!data) {
        logError(methodName, "Unable to convert UIImage to data.", std::make_exception_ptr(NoImageData()));
        return std::nullopt;
    }
    try {
        writeAtomically(*url, *data);
        return url;
    } catch (...) {
        auto error = std::current_exception();
        logError(methodName, vccommon::String::error(error), error);
        return std::nullopt;
    }
}

std::filesystem::path FileManagerUtilities::appDirectoryURL() {
    auto url = foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::documents) / kAppFolder;
    std::error_code existsError;
    // The error_code overload does not throw. If the check itself fails it gives false, and the
    // outcome of the creation below then decides.
    if (!std::filesystem::exists(url, existsError)) {
        std::error_code error;
        // A folder that another thread creates between the check and this call is not an error
        // here, so the two steps need no lock.
        std::filesystem::create_directories(url, error);
        if (error) {
            auto failure = std::make_exception_ptr(
                foundation::NSError("NSPOSIXErrorDomain", error.value(), "Could not create the folder: " + error.message()));
            logError("appDirectoryURL", vccommon::String::error(failure), failure);
            backend::reportError(velmodels::String::fileManagerAppDirectory, backend::errorParameters(failure));
        }
    }
    // After a failed creation the problem normally shows again in the write that uses this path;
    // saveDataToAppDirectory catches that and logs and reports it as a failure of its own.
    return url;
}

std::optional<std::filesystem::path> FileManagerUtilities::appDirectoryURL(const std::string& filename,
                                                                           const std::string& fileExtension) {
    // The name is checked before the folder is touched, so a refused name does not create the app
    // folder.
    auto name = fileName("appDirectoryURL(forFilename:fileExtension:)", filename, fileExtension);
    if (!name) {
        return std::nullopt;
    }
    return appDirectoryURL() / *name;
}

std::optional<std::filesystem::path> FileManagerUtilities::saveDataToAppDirectory(std::span<const std::uint8_t> data,
                                                                                  const std::string& filename,
                                                                                  const std::string& fileExtension) {
    // May create the app folder on the way, which is why the write below needs no step for it.
    auto url = appDirectoryURL(filename, fileExtension);
    if (!url) {
        return std::nullopt;
    }
    try {
        writeAtomically(*url, data);
        return url;
    } catch (...) {
        auto error = std::current_exception();
        logError("saveDataToAppDirectory(data:filename:fileExtension:)", vccommon::String::error(error), error);
        backend::reportError(velmodels::String::fileManagerSaveData, backend::errorParameters(error));
        return std::nullopt;
    }
}

}  // namespace vc
