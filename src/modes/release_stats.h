#pragma once
#include "engine/release_stats.h"
