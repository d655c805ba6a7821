// backends.h - the bootstrap table: every backend this build has, in the
// order the automatic choice tries them (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <cstddef>

#include "platform/core/backend.h"

extern const BackendBootstrap* const BACKENDS[];
extern const size_t BACKEND_COUNT;
