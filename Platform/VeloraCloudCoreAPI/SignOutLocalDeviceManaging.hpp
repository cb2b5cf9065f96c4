#pragma once

namespace vccoreapi {

// Signs this device out without asking the backend and gives it a fresh
// anonymous identity. Blocking; callable from any thread.
class SignOutLocalDeviceManaging {
public:
    virtual ~SignOutLocalDeviceManaging() = default;
    virtual void signOutLocalDevice() = 0;
};

}  // namespace vccoreapi
