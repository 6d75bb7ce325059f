#pragma once
#include "files/monte_records.h"
