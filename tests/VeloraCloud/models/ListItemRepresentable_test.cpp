/*
 * Checks a list item's accessors and its equality, which covers only some of its properties.
 * ItemParts holds a complete set of constructor arguments, so a test changes the few it cares
 * about and calls `make`. `summary` reads an item back through the protocol alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VeloraCloud/models/ListItemRepresentable.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace {

using Item = vc::ListItemRepresentable<VelUserCore::File>;
using velmodels::SystemSymbol;
using SymbolConfiguration = uikit::UIImage::SymbolConfiguration;

// Checked at compile time: a missing or mistyped accessor stops the build rather than failing a
// test.
static_assert(vc::ListItemRepresentableProtocol<Item>);
static_assert(std::is_same_v<Item::File, VelUserCore::File>);

// Wraps a file in which only the id is filled in, enough to tell two files apart.
vccoreapi::FileId<VelUserCore::File> fileWithId(const char* id) {
    VelUserCore::File file;
    file.id = id;
    return {file};
}

struct ItemParts {
    std::string title = "Title";
    std::string subtitle = "Subtitle";
    std::optional<std::int64_t> itemId = 7;
    std::optional<std::string> referenceId = "ref";
    bool isGetButtonHidden = false;
    std::optional<std::string> module = "tools";
    std::optional<std::string> analyticsName = "item_tapped";
    const char* fileId = "file-1";
    SystemSymbol placeholder = SystemSymbol::photo;
    std::optional<SymbolConfiguration> placeholderConfiguration = SymbolConfiguration{17, {}, {}};

    // The constructor takes its arguments by position, so neighbours of the same type, such as
    // title and subtitle, must keep this order.
    Item make() const {
        return Item(title, subtitle, itemId, referenceId, isGetButtonHidden, module, analyticsName,
                    fileWithId(fileId), placeholder, placeholderConfiguration);
    }
};

// Read through the interface only.
template <vc::ListItemRepresentableProtocol T>
std::string summary(const T& item) {
    // Empty optionals print as -1 or "-". The placeholder configuration has no such fallback, so
    // the item must have one.
    return item.itemTitle() + "|" + item.itemSubtitle() + "|" + std::to_string(item.itemId().value_or(-1)) + "|" +
           item.referenceId().value_or("-") + "|" + (item.isGetButtonHidden() ? "hidden" : "shown") + "|" +
           item.module().value_or("-") + "|" + item.analyticsName().value_or("-") + "|" + item.fileId().file.id +
           "|" + std::to_string(item.placeholderConfiguration()->pointSize) + "|" +
           std::to_string(static_cast<int>(item.placeholder()));
}

TEST(ListItemRepresentableTest, PropertiesReturnWhatWasGiven) {
    // The point size 17 prints as 17.000000 because std::to_string writes six decimals for a
    // floating-point value; the final 0 is the numeric value of SystemSymbol::photo.
    EXPECT_EQ(summary(ItemParts{}.make()), "Title|Subtitle|7|ref|shown|tools|item_tapped|file-1|17.000000|0");
}

TEST(ListItemRepresentableTest, EqualityComparesWhatTheRowShowsAndActsOn) {
    const Item base = ItemParts{}.make();

    // These five properties differ from the base together, and the items must still be equal. A
    // property that joins the comparison has to move from here to the list below.
    ItemParts others;
    others.referenceId = "other";
    others.analyticsName = std::nullopt;
    others.fileId = "file-2";
    others.placeholder = SystemSymbol::doc;
    others.placeholderConfiguration = std::nullopt;
    EXPECT_EQ(others.make(), base);

    // Each entry changes one compared property. Empty and zero ids, and empty and blank modules,
    // are separate entries because each must differ from the default.
    const std::pair<const char*, void (*)(ItemParts&)> differences[] = {
        {"title", [](ItemParts& p) { p.title = "Other"; }},
        {"subtitle", [](ItemParts& p) { p.subtitle = "Other"; }},
        {"itemId none", [](ItemParts& p) { p.itemId = std::nullopt; }},
        {"itemId 0", [](ItemParts& p) { p.itemId = 0; }},
        {"get button", [](ItemParts& p) { p.isGetButtonHidden = true; }},
        {"module none", [](ItemParts& p) { p.module = std::nullopt; }},
        {"module empty", [](ItemParts& p) { p.module = ""; }},
    };
    for (const auto& [name, change] : differences) {
        // Starts from fresh defaults each time, so one change cannot hide the effect of the next.
        ItemParts parts;
        change(parts);
        EXPECT_NE(parts.make(), base) << name;
    }

    // The loop compares both ids only with 7; this compares no id directly with 0, which would
    // match if an empty id were read as zero.
    ItemParts noId;
    noId.itemId = std::nullopt;
    ItemParts zeroId;
    zeroId.itemId = 0;
    EXPECT_NE(noId.make(), zeroId.make());
}

}  // namespace
