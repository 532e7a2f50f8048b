// A subfolder that uses its feature's top folder, which composes it in turn: allowed.
#pragma once
#include "app/features/reader/notes/panel.h"
#include "app/features/reader/page.h"
