#pragma once

namespace uikit {

enum class UIUserInterfaceIdiom { unspecified, phone, pad, tv, carPlay, mac };

// The kind of device the interface is laid out for. A desktop has none of
// its own, so it is unspecified unless a host (or a test) sets one. Thread-safe.
UIUserInterfaceIdiom currentUserInterfaceIdiom();
void setCurrentUserInterfaceIdiom(UIUserInterfaceIdiom idiom);

}  // namespace uikit
