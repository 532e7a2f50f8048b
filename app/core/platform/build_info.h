#pragma once

// Facts about this build, fixed at compile time.
namespace BuildInfo {

constexpr bool isDebugBuild()
{
#ifdef LUMORA_DEBUG_BUILD
    return true;
#else
    return false;
#endif
}

// Desktop systems keep the library in a "Lumora" folder of the app-support directory; a phone
// would keep it in its documents folder.
constexpr bool isDesktop()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return false;
#else
    return true;
#endif
}

} // namespace BuildInfo
