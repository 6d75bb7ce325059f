#pragma once
#include "engine/file_lookup.h"
