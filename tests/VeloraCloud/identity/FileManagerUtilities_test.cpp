// Image and data files in the temporary folder and the app folder.
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/FileManager.hpp"
#include "IdentityTestSupport.hpp"
#include "ImageFixtures.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/identity/FileManagerUtilities.hpp"
#include "support/LogCapture.hpp"

namespace {

using Files = vc::FileManagerUtilities;
using Format = vc::FileManagerUtilities::ImageFormat;
namespace fs = std::filesystem;

// A reference, so the shared fixture bytes are used without a copy.
const std::vector<std::uint8_t>& kPng = imagetest::kRedBluePng;

class FileManagerUtilitiesTest : public identitytest::SlotsFixture {
protected:
    // Both helpers ask the default file manager on every call, so they follow a root that a test
    // changes midway.
    fs::path temp() { return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::temporary); }
    fs::path appFolder() {
        return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::documents) /
               "VelUserManager";
    }
};

TEST_F(FileManagerUtilitiesTest, ExtensionsAreAddedUnlessTheNameEndsWithThem) {
    struct Case {
        std::string filename;
        bool jpeg;
        std::string expected;
    };
    // Only the extension of the asked format counts. "photo.png" saved as JPEG keeps its old
    // ending as part of the name and becomes "photo.png.jpg", while "photo.jpg" is left alone.
    for (const auto& c : {Case{"photo", false, "photo.png"}, Case{"photo.png", false, "photo.png"},
                          Case{"photo.png", true, "photo.png.jpg"}, Case{"photo.jpg", true, "photo.jpg"}}) {
        SCOPED_TRACE(c.filename);
        auto format = c.jpeg ? Format::jpeg(0.8) : Format::png();
        EXPECT_EQ(Files::tempDirectoryURL(c.filename, format), temp() / c.expected);
    }
    EXPECT_EQ(Files::appDirectoryURL("notes", ".txt"), appFolder() / "notes.txt");
    EXPECT_EQ(Files::appDirectoryURL("notes.txt", ".txt"), appFolder() / "notes.txt");
    // The extension is appended exactly as given. Without a leading dot none is put in, so "notes"
    // and "txt" join to "notestxt".
    EXPECT_EQ(Files::appDirectoryURL("notes", "txt"), appFolder() / "notestxt");
}

TEST_F(FileManagerUtilitiesTest, NamesThatCouldLeaveTheirFolderAreRefused) {
    struct Case {
        std::string filename;
        std::string extension;
    };
    // The name and the extension are both checked, since "name" with "/../../x" would climb out
    // just as "../escape" does. The strings with an embedded NUL need an explicit length, because
    // construction from the bare literal would stop at the NUL and test plain "a" or ".t" instead.
    for (const auto& c : {Case{"", ".png"}, Case{".", ""}, Case{"..", ""}, Case{"../escape", ".png"},
                          Case{"a/b", ".png"}, Case{std::string("a\0b", 3), ".png"}, Case{"name", "/../../x"},
                          Case{"name", std::string(".t\0t", 4)}}) {
        SCOPED_TRACE(c.filename + "|" + c.extension);
        vctest::LogCapture log;
        EXPECT_FALSE(Files::appDirectoryURL(c.filename, c.extension));
        EXPECT_FALSE(Files::saveDataToAppDirectory(kPng, c.filename, c.extension));
        // The capture is created anew for each case, so every refusal has to log something itself.
        EXPECT_FALSE(log.records().empty());
    }
    for (const std::string name : {"", "..", "../escape", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Files::tempDirectoryURL(name, Format::png()));
        EXPECT_FALSE(Files::getDataFromTempDirectory(name, Format::png()));
        EXPECT_FALSE(Files::saveImageToTempDirectory(*vc::Image::fromData(kPng), name, Format::png()));
    }
    // This is where "../escape" plus ".png" would have landed had the name been joined to the
    // temporary folder unchecked.
    EXPECT_FALSE(fs::exists(temp().parent_path() / "escape.png"));
}

TEST_F(FileManagerUtilitiesTest, ImagesRoundTripThroughTheTemporaryFolder) {
    auto png = *vc::Image::fromData(kPng);
    auto saved = Files::saveImageToTempDirectory(png, "avatar", Format::png());
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, temp() / "avatar.png");
    // A PNG saved as PNG comes back byte for byte.
    EXPECT_EQ(Files::getDataFromTempDirectory("avatar", Format::png()), kPng);

    const auto bitmap = imagetest::noisyBitmap();
    auto jpeg = *vc::Image::fromData(imagetest::jpegOf(bitmap, 1.0));
    // The file becomes "avatar.png.jpg", so it does not overwrite the "avatar.png" saved above.
    EXPECT_EQ(Files::saveImageToTempDirectory(jpeg, "avatar.png", Format::jpeg(0.5)), temp() / "avatar.png.jpg");
    const auto written = Files::getDataFromTempDirectory("avatar.png", Format::jpeg(0.5));
    ASSERT_TRUE(written);
    // The expected bytes come from decoding the source JPEG and encoding it again at 0.5, because
    // that is the path a save takes. Encoding `bitmap` directly would differ, as the first JPEG
    // pass at 1.0 already changed some pixels. Passing the source bytes through unchanged would
    // fail here too.
    EXPECT_EQ(*written, imagetest::jpegOf(vc::imagecodec::decodeJpeg(jpeg.data()), 0.5)) << "written at the asked quality";
}

// The format asked for is the one written, whatever the picture came as.
TEST_F(FileManagerUtilitiesTest, ImagesAreConvertedToTheAskedFormat) {
    auto png = *vc::Image::fromData(kPng);
    ASSERT_TRUE(Files::saveImageToTempDirectory(png, "converted", Format::jpeg(0.7)));
    const auto asJpeg = Files::getDataFromTempDirectory("converted", Format::jpeg(0.7));
    ASSERT_TRUE(asJpeg);
    EXPECT_EQ(vc::Image::sniffFormat(*asJpeg), vc::Image::Format::jpeg);
    EXPECT_EQ(vc::imagecodec::decodeJpeg(*asJpeg).width, 2u);

    auto jpeg = *vc::Image::fromData(imagetest::jpegOf(imagetest::noisyBitmap(8, 4)));
    // The same base name is used again, but the two formats add different extensions, so this does
    // not replace the JPEG.
    ASSERT_TRUE(Files::saveImageToTempDirectory(jpeg, "converted", Format::png()));
    const auto asPng = Files::getDataFromTempDirectory("converted", Format::png());
    ASSERT_TRUE(asPng);
    // PNG is lossless, so its pixels must equal those of the decoded JPEG, not those of the bitmap
    // the JPEG was made from.
    EXPECT_EQ(vc::imagecodec::decodePng(*asPng), vc::imagecodec::decodeJpeg(jpeg.data()));
}

TEST_F(FileManagerUtilitiesTest, FailuresAreLoggedAndGiveNone) {
    vctest::LogCapture log;
    EXPECT_FALSE(Files::getDataFromTempDirectory("missing", Format::png()));
    // Checked before the GIF save below, which logs to the same capture.
    EXPECT_EQ(log.records().size(), 1u);

    // No GIF decoder here: a GIF cannot be written as JPEG.
    const auto gif = vc::Image::fromData(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    EXPECT_FALSE(Files::saveImageToTempDirectory(*gif, "p", Format::jpeg(1)));
    EXPECT_TRUE(log.hasMessage("Unable to convert UIImage to data."));
    EXPECT_FALSE(fs::exists(temp() / "p.jpg"));
    // Neither a missing file nor a failed conversion is tracked as an event; both show up in the
    // log only.
    EXPECT_TRUE(recorder.events().empty());
}

TEST_F(FileManagerUtilitiesTest, DataIsSavedInTheAppFolder) {
    auto saved = Files::saveDataToAppDirectory(kPng, "blob", ".bin");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, appFolder() / "blob.bin");
    std::ifstream file(*saved, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Stream buffer iterators also skip no whitespace bytes, which formatted reading
    // would.
    std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, kPng);
}

TEST_F(FileManagerUtilitiesTest, AFolderThatCannotBeCreatedIsReportedAndAWriteThereFails) {
    // A file stands where the app folder should be.
    std::ofstream(appFolder()) << "in the way";

    EXPECT_EQ(Files::appDirectoryURL(), appFolder());
    EXPECT_EQ(recorder.events().size(), 0u) << "something exists at the path, so nothing is created";

    fs::remove(appFolder());
    fs::create_directories(appFolder().parent_path());
    std::ofstream(appFolder().parent_path() / "blocker") << "x";
    // Creating "VelUserManager/..." below a regular file fails.
    auto blockedDocuments = appFolder().parent_path() / "blocker";
    // From here on the documents folder is a regular file, so no folder can be made below it.
    foundation::FileManager::defaultManager().setRoot(foundation::SearchPathDirectory::documents, blockedDocuments);
    vctest::LogCapture log;
    // The path is returned even though the folder could not be created; the failure shows only in
    // the events and the log.
    EXPECT_EQ(Files::appDirectoryURL(), blockedDocuments / "VelUserManager");
    EXPECT_FALSE(Files::saveDataToAppDirectory(kPng, "blob", ".bin"));

    std::vector<std::string> names;
    for (const auto& event : recorder.events()) names.push_back(event.name);
    // The direct call above records the first event. The save resolves the folder again and
    // records the second, then its own failed write adds the third.
    EXPECT_EQ(names, (std::vector<std::string>{velmodels::String::fileManagerAppDirectory,
                                               velmodels::String::fileManagerAppDirectory,
                                               velmodels::String::fileManagerSaveData}));
    EXPECT_FALSE(log.records().empty());
}

}  // namespace
