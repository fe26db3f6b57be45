// The module-level functions.
#pragma once

#include "array.h"

extern PyMethodDef functions[];
extern const char pebblenum_doc[];
