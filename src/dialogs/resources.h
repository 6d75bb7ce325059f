// The program's compiled-in resources: dialog layouts with their controls,
// menus, status-line help strings, bitmaps, the icon and user data, looked
// up by number and kind through zAppFindResource (declared in
// kit/resource.h with the record types).
#pragma once

#include "kit/resource.h"

#include <vector>

// Every resource number of one kind, in table order (tests and tools).
std::vector<int> resourceIds(int kind);
