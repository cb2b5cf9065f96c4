/*
 * Turns each session status into the two colours and the session that the dot uses. make
 * subscribes the model to the monitor it owns, and apply overwrites all three values for each
 * status kind, so nothing from an earlier status lingers.
 */
#include "VeloraCloud/debug/CircleViewModel.hpp"

namespace vc {

std::shared_ptr<CircleViewModel> CircleViewModel::make(std::shared_ptr<SessionMonitor> monitor) {
    std::shared_ptr<CircleViewModel> model(new CircleViewModel(std::move(monitor)));
    // The model stores this subscription itself, so a strong capture would keep it alive forever.
    std::weak_ptr<CircleViewModel> weak = model;
    model->cancellables.push_back(model->sessionMonitor->status.publisher().sink([weak](const Debug_SessionStatus& status) {
        if (auto strong = weak.lock()) {
            strong->apply(status);
        }
    }));
    return model;
}

void CircleViewModel::apply(const Debug_SessionStatus& status) {
    using uikit::UIColor;
    // Only an anonymous user gives clear; a status that carries no session falls through to white.
    const auto centre = [&] {
        return status.session() && status.session()->user.isAnonymous ? UIColor::clear() : UIColor::white();
    };
    switch (status.kind()) {
        case Debug_SessionStatus::Kind::expiredSession:
            generalColor = UIColor::orange();
            isAnonymousColor = centre();
            session = status.session();
            break;
        case Debug_SessionStatus::Kind::hasSession:
            generalColor = UIColor::green();
            isAnonymousColor = centre();
            session = status.session();
            break;
        case Debug_SessionStatus::Kind::error:
            generalColor = UIColor::black();
            isAnonymousColor = UIColor::clear();
            // Dropped so that a menu opened after an error does not start from an old session.
            session.reset();
            break;
        case Debug_SessionStatus::Kind::noSession:
            generalColor = UIColor::red();
            isAnonymousColor = UIColor::clear();
            session.reset();
            break;
    }
}

}  // namespace vc
