/*
 * Finds a provider by comparing text with rawValue(), so a new case must also join the loop's
 * list.
 */
#include "VeloraCloud/common/Provider.hpp"

namespace vc {

std::optional<Provider> Provider::fromRawValue(std::string_view rawValue) {
    for (Provider provider : {Provider(apple), Provider(google)}) {
        if (provider.rawValue() == rawValue) {
            return provider;
        }
    }
    return std::nullopt;
}

}  // namespace vc
