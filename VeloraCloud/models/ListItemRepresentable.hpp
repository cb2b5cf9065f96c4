#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "UIKit/UIImage.hpp"
#include "VelModels/SystemSymbol.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"
#include "VeloraCloudCoreAPI/FileId.hpp"

namespace vc {

// What a host's list row needs of an item: its texts and identifiers, whether
// its get button is hidden, its module and analytics name, and its file with
// the placeholder symbol shown until that file is loaded.
template <class T>
concept ListItemRepresentableProtocol =
    vccommon::FileRepresenting<typename T::File> && requires(const T& item) {
        { item.itemTitle() } -> std::convertible_to<std::string>;
        { item.itemSubtitle() } -> std::convertible_to<std::string>;
        { item.itemId() } -> std::convertible_to<std::optional<std::int64_t>>;
        { item.referenceId() } -> std::convertible_to<std::optional<std::string>>;
        { item.isGetButtonHidden() } -> std::convertible_to<bool>;
        { item.module() } -> std::convertible_to<std::optional<std::string>>;
        { item.analyticsName() } -> std::convertible_to<std::optional<std::string>>;
        { item.placeholderConfiguration() } -> std::convertible_to<std::optional<uikit::UIImage::SymbolConfiguration>>;
        { item.fileId() } -> std::convertible_to<vccoreapi::FileId<typename T::File>>;
        { item.placeholder() } -> std::convertible_to<velmodels::SystemSymbol>;
    };

// The framework's ready-made list item. Two items are equal when what a row
// shows and acts on is equal: title, subtitle, item identifier, get-button
// flag and module. The reference, the analytics name, the file and the
// placeholder do not take part.
template <vccommon::FileRepresenting F>
class ListItemRepresentable {
public:
    using File = F;

    ListItemRepresentable(std::string itemTitle, std::string itemSubtitle, std::optional<std::int64_t> itemId,
                          std::optional<std::string> referenceId, bool isGetButtonHidden,
                          std::optional<std::string> module, std::optional<std::string> analyticsName,
                          vccoreapi::FileId<F> fileId, velmodels::SystemSymbol placeholder,
                          std::optional<uikit::UIImage::SymbolConfiguration> placeholderConfiguration)
        : itemTitle_(std::move(itemTitle)),
          itemSubtitle_(std::move(itemSubtitle)),
          itemId_(itemId),
          referenceId_(std::move(referenceId)),
          isGetButtonHidden_(isGetButtonHidden),
          module_(std::move(module)),
          analyticsName_(std::move(analyticsName)),
          fileId_(std::move(fileId)),
          placeholder_(placeholder),
          placeholderConfiguration_(placeholderConfiguration) {}

    const std::string& itemTitle() const { return itemTitle_; }
    const std::string& itemSubtitle() const { return itemSubtitle_; }
    std::optional<std::int64_t> itemId() const { return itemId_; }
    const std::optional<std::string>& referenceId() const { return referenceId_; }
    bool isGetButtonHidden() const { return isGetButtonHidden_; }
    const std::optional<std::string>& module() const { return module_; }
    const std::optional<std::string>& analyticsName() const { return analyticsName_; }
    const vccoreapi::FileId<F>& fileId() const { return fileId_; }
    velmodels::SystemSymbol placeholder() const { return placeholder_; }
    const std::optional<uikit::UIImage::SymbolConfiguration>& placeholderConfiguration() const {
        return placeholderConfiguration_;
    }

    friend bool operator==(const ListItemRepresentable& a, const ListItemRepresentable& b) {
        return a.itemTitle_ == b.itemTitle_ && a.itemSubtitle_ == b.itemSubtitle_ && a.itemId_ == b.itemId_ &&
               a.isGetButtonHidden_ == b.isGetButtonHidden_ && a.module_ == b.module_;
    }

private:
    std::string itemTitle_;
    std::string itemSubtitle_;
    std::optional<std::int64_t> itemId_;
    std::optional<std::string> referenceId_;
    bool isGetButtonHidden_;
    std::optional<std::string> module_;
    std::optional<std::string> analyticsName_;
    vccoreapi::FileId<F> fileId_;
    velmodels::SystemSymbol placeholder_;
    std::optional<uikit::UIImage::SymbolConfiguration> placeholderConfiguration_;
};

}  // namespace vc
