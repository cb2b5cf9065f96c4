// The encrypted store reading what it finds on disk. The first byte picks
// what the rest stands for: the stored entry of one key (a sealed text or
// anything else), or the whole suite file, read from scratch as at start-up.
#include <filesystem>
#include <fstream>

#include "Foundation/Decimal.hpp"
#include "Foundation/FileManager.hpp"
#include "Foundation/UUID.hpp"
#include "Foundation/UserDefaults.hpp"
#include "FuzzSupport.hpp"
#include "VelLocalStorageSDK/VelLocalStorage.hpp"
#include "VelLocalStorageSDK/VelLocalStorageError.hpp"

namespace {

// The store, the `UserDefaults` object and the file name are all built from this one name; if they
// differed, the store would read a suite the fuzzer never wrote.
constexpr char kSuite[] = "FuzzedSuite";

// Makes a temp folder on the first call and points the default `FileManager` at it. `mkdtemp`
// writes the real name over the X's in `pattern`, so `pattern` is the finished path afterwards.
// The path object is never freed and stays valid to the end of the process.
const std::filesystem::path& base() {
    static const auto* path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-fuzz-store-XXXXXX").string();
        vcfuzz::check(mkdtemp(pattern.data()) != nullptr, "no temp folder");
        foundation::FileManager::defaultManager().setBaseDirectory(pattern);
        return new std::filesystem::path(pattern);
    }();
    return *path;
}

std::filesystem::path suiteFile() {
    return foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) /
           "Preferences" / (std::string(kSuite) + ".json");
}

// Only `VelLocalStorageError` is an accepted answer to bad data; any other exception escapes and
// ends the run.
template <class T>
void read(const vellocalstorage::VelLocalStorage& store, const std::string& key) {
    try {
        (void)store.object<T>(key);
    } catch (const vellocalstorage::VelLocalStorageError&) {
    }
}

// Reads the same entry as several types, so that a value written as one type also meets the
// decoders of the others.
void readEverything(const vellocalstorage::VelLocalStorage& store, const std::string& key) {
    read<std::string>(store, key);
    read<std::int64_t>(store, key);
    read<std::int32_t>(store, key);
    read<std::uint64_t>(store, key);
    read<double>(store, key);
    read<bool>(store, key);
    read<foundation::UUID>(store, key);
    read<foundation::Decimal>(store, key);
    read<std::optional<std::int64_t>>(store, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Has to come before the store and the suites are built, so that they work in the temp folder.
    base();
    static auto* store = new vellocalstorage::VelLocalStorage("fuzz-key-material", "fuzz-iv-material", {kSuite}, {});
    const std::string rest(vcfuzz::text(data + 1, size - 1));
    // An even first byte, such as 4, stores the rest as one entry; an odd one, such as 5, makes it
    // the whole file.
    if (data[0] % 2 == 0) {
        foundation::UserDefaults suite(kSuite);
        try {
            suite.set(nlohmann::json(rest), "entry");
        } catch (const foundation::Error&) {
            // An entry the suite refuses leaves nothing new to read.
            return 0;
        }
        readEverything(*store, "entry");
    } else {
        foundation::UserDefaults::resetStoresForTesting();
        std::filesystem::remove_all(suiteFile().parent_path());
        std::filesystem::create_directories(suiteFile().parent_path());
        // The temporary stream is flushed and closed at the end of this statement, before the
        // suite is opened on the next line.
        std::ofstream(suiteFile(), std::ios::binary) << rest;
        auto keys = foundation::UserDefaults(kSuite).dictionaryRepresentation();
        for (const auto& [key, value] : keys.items()) {
            readEverything(*store, key);
        }
        // Read even if the file gave no keys, so the store is asked in that case too.
        readEverything(*store, "entry");
    }
    return 0;
}
