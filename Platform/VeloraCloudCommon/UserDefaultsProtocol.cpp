/*
 * Forwards date reads and writes to the standard user defaults. Each call to standard() makes a
 * new adapter, which holds no state and looks the defaults up again on every read and write.
 */
#include "VeloraCloudCommon/UserDefaultsProtocol.hpp"

#include "Foundation/UserDefaults.hpp"

namespace vccommon {

namespace {

class StandardUserDefaults final : public UserDefaultsProtocol {
public:
    std::optional<foundation::Date> date(const std::string& key) const override {
        return foundation::UserDefaults::standard().dateValue(key);
    }
    void set(foundation::Date value, const std::string& key) override {
        foundation::UserDefaults::standard().set(value, key);
    }
};

}  // namespace

std::shared_ptr<UserDefaultsProtocol> UserDefaultsProtocol::standard() {
    return std::make_shared<StandardUserDefaults>();
}

}  // namespace vccommon
