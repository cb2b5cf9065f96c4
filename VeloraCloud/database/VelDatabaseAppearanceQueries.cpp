/*
 * Answers what the user has chosen for looks and language from the local rows, once through the
 * read and get methods or continuously through the watch methods. The signed-in user's profile
 * links the tables: its language id picks a language row and its theme id picks the theme and the
 * theme colours. Both the one-off and the watched current theme end in selectTheme, which falls
 * back on the host's light or dark setting when no theme id is known. Rows that can't be read show
 * up as an empty result, not as an error.
 */
#include <algorithm>
#include <string_view>

#include "Combine/Just.hpp"
#include "Foundation/AsciiCase.hpp"
#include "UIKit/UITraitCollection.hpp"
#include "VeloraCloud/database/CurrentUserProfileReader.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloudCore/StoredTokenReaders.hpp"

namespace vc {
namespace {

// The words are compared with theme names, ignoring ASCII case. An unspecified style leaves the
// switch and shares the final "system" result with any value the cases don't list.
std::string_view interfaceStyleWord() {
    switch (uikit::UITraitCollection::current().userInterfaceStyle()) {
        case uikit::UIUserInterfaceStyle::light:
            return "light";
        case uikit::UIUserInterfaceStyle::dark:
            return "dark";
        case uikit::UIUserInterfaceStyle::unspecified:
            break;
    }
    return "system";
}

// With a theme id only the ids count: an id that no row has gives none, without trying the style.
// Without an id the theme's name must equal the style word, so in dark mode the list "Light",
// "Dark" gives the second row. A theme with no name can't match that way. The first match in list
// order wins.
std::optional<VelUserCore::Theme> selectTheme(const std::vector<VelUserCore::Theme>& themes,
                                              const std::optional<std::string>& themeId) {
    for (const auto& theme : themes) {
        // The style is read per comparison: the host may switch it at any time.
        const bool matches = themeId ? theme.id == *themeId : theme.name && foundation::equalIgnoringASCIICase(*theme.name, interfaceStyleWord());
        if (matches) {
            return theme;
        }
    }
    return std::nullopt;
}

}  // namespace

template <vccommon::DatabaseStorable T>
combine::AnyPublisher<std::vector<T>> VelDatabase::watchLocalRowsOrOneEmptyList() const {
    // An empty optional means that no watch could be set up. Callers still get a publisher then:
    // Just sends one empty list and completes.
    if (auto publisher = watchLocalRows<T>()) {
        return *publisher;
    }
    return combine::Just(std::vector<T>{});
}

std::optional<VelUserCore::Language> VelDatabase::getCurrentLanguage() const {
    const auto languages = readLocalRows<VelUserCore::Language>();
    if (!languages) {
        return std::nullopt;
    }
    const auto profiles = readLocalRows<VelUserCore::UserProfile>();
    if (!profiles) {
        return std::nullopt;
    }
    const auto profile = profileWithUserId(*profiles, vccore::userIdFromJWT());
    if (!profile || !profile->languageId) {
        return std::nullopt;
    }
    // A language id with no row in the list ends in none, just like a profile without one; no
    // default language is chosen here.
    for (const auto& language : *languages) {
        if (language.id == *profile->languageId) {
            return language;
        }
    }
    return std::nullopt;
}

// Unreadable profiles, no profile for the token's user and a profile without a theme id all give
// the same empty result, so callers can't tell them apart.
std::optional<std::string> VelDatabase::readUserProfileThemeId() const {
    const auto profiles = readLocalRows<VelUserCore::UserProfile>();
    if (!profiles) {
        return std::nullopt;
    }
    const auto profile = profileWithUserId(*profiles, vccore::userIdFromJWT());
    return profile ? profile->themeId : std::nullopt;
}

std::vector<VelUserCore::ThemeColor> VelDatabase::readThemeColors() const {
    const auto colors = readLocalRows<VelUserCore::ThemeColor>();
    if (!colors) {
        return {};
    }
    const auto themeId = readUserProfileThemeId();
    std::vector<VelUserCore::ThemeColor> ofTheme;
    // The ids are compared as they are, empty included: when the profile yields no theme id, no
    // colour that carries one gets through.
    std::ranges::copy_if(*colors, std::back_inserter(ofTheme),
                         [&](const auto& color) { return color.themeId == themeId; });
    return ofTheme;
}

std::vector<VelUserCore::SemanticColor> VelDatabase::readSemanticColors() const {
    return readLocalRowsOrEmpty<VelUserCore::SemanticColor>();
}

std::vector<VelUserCore::Theme> VelDatabase::readThemes() const { return readLocalRowsOrEmpty<VelUserCore::Theme>(); }

std::vector<VelUserCore::UserProfile> VelDatabase::readUserProfiles() const {
    return readLocalRowsOrEmpty<VelUserCore::UserProfile>();
}

std::optional<VelUserCore::Theme> VelDatabase::getCurrentTheme() const {
    const auto themes = readLocalRowsOrEmpty<VelUserCore::Theme>();
    return selectTheme(themes, readUserProfileThemeId());
}

combine::AnyPublisher<std::vector<VelUserCore::UserProfile>> VelDatabase::watchUserProfiles() const {
    return watchLocalRowsOrOneEmptyList<VelUserCore::UserProfile>();
}

combine::AnyPublisher<std::vector<VelUserCore::Theme>> VelDatabase::watchThemes() const {
    return watchLocalRowsOrOneEmptyList<VelUserCore::Theme>();
}

combine::AnyPublisher<std::vector<VelUserCore::SemanticColor>> VelDatabase::watchSemanticColors() const {
    return watchLocalRowsOrOneEmptyList<VelUserCore::SemanticColor>();
}

combine::AnyPublisher<std::vector<VelUserCore::ThemeColor>> VelDatabase::watchThemeColors() const {
    return watchLocalRowsOrOneEmptyList<VelUserCore::ThemeColor>();
}

combine::AnyPublisher<std::optional<VelUserCore::Theme>> VelDatabase::watchCurrentTheme() const {
    auto themes = watchLocalRows<VelUserCore::Theme>();
    if (!themes) {
        return combine::Just(std::optional<VelUserCore::Theme>{});
    }
    // The facade is never destroyed, so the mapping needs no hold on it.
    return themes->map([themeId = readUserProfileThemeId()](const std::vector<VelUserCore::Theme>& list) {
        return selectTheme(list, themeId);
    });
}

}  // namespace vc
