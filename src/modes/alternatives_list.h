#pragma once
#include "files/alternatives_list.h"
