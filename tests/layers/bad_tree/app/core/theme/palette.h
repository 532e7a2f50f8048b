#pragma once
#include "app/core/database/store.h"
