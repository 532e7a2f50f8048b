// Builds the precompiled header that every test target reuses (cmake/LumoraPrecompiledHeaders.cmake).
