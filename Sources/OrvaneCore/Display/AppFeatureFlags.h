#pragma once

// Constant build switches.
namespace AppFeatureFlags {

inline constexpr bool statusBarControlsEnabled = true;

} // namespace AppFeatureFlags
