#pragma once

#include <memory>

namespace authservices {

class WebAuthenticationSession;

// What the page is presented over: the host's window. Opaque here; the host's
// window type derives from it.
class PresentationAnchor {
public:
    virtual ~PresentationAnchor() = default;
};

// Asked once, when the session starts, for the anchor to present over. A
// session whose provider answers no anchor refuses to start.
class WebAuthenticationPresentationContextProviding {
public:
    virtual ~WebAuthenticationPresentationContextProviding() = default;
    virtual std::shared_ptr<PresentationAnchor> presentationAnchor(const WebAuthenticationSession& session) = 0;
};

}  // namespace authservices
