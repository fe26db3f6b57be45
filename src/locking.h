// The locks of mutable containers while they are read.  In the free-threaded
// build another thread may resize a list between two reads of it: its
// critical section, held while the list is read, makes the reads one.  Under
// the GIL the macros are empty, and CPython before 3.13 has none.
#pragma once

#include <Python.h>

#if PY_VERSION_HEX < 0x030D0000
#define Py_BEGIN_CRITICAL_SECTION(op) {
#define Py_END_CRITICAL_SECTION() }
#endif
