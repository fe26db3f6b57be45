"""Buffer views with exactly the given fields, made through ctypes.

No exporter at hand contradicts itself or offers the indirect layout, but a
memoryview built from a hand-filled Py_buffer carries whatever it was given.
"""
import ctypes


class Py_buffer(ctypes.Structure):
    _fields_ = [
        ("buf", ctypes.c_void_p), ("obj", ctypes.c_void_p), ("len", ctypes.c_ssize_t),
        ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int), ("ndim", ctypes.c_int),
        ("format", ctypes.c_char_p), ("shape", ctypes.POINTER(ctypes.c_ssize_t)),
        ("strides", ctypes.POINTER(ctypes.c_ssize_t)), ("suboffsets", ctypes.POINTER(ctypes.c_ssize_t)),
        ("internal", ctypes.c_void_p),
    ]


class RawView:
    """A memoryview of exactly the given fields; keeps their memory alive."""

    def __init__(self, memory, fmt, itemsize, shape, nbytes, strides=None, suboffsets=None, start=0):
        # A private prototype: setting argtypes on ctypes.pythonapi would be
        # seen by every other test module that uses the same function.
        from_buffer = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.POINTER(Py_buffer))(
            ("PyMemoryView_FromBuffer", ctypes.pythonapi))
        self.memory = memory
        self.fmt = ctypes.c_char_p(fmt.encode())
        self.arrays = [None if v is None else (ctypes.c_ssize_t * max(len(v), 1))(*v)
                       for v in (shape, strides, suboffsets)]
        shape_p, strides_p, suboffsets_p = [
            None if a is None else ctypes.cast(a, ctypes.POINTER(ctypes.c_ssize_t)) for a in self.arrays]
        self.info = Py_buffer(ctypes.addressof(memory) + start, None, nbytes, itemsize, 1, len(shape),
                              self.fmt.value, shape_p if shape else None, strides_p, suboffsets_p, None)
        self.view = from_buffer(ctypes.byref(self.info))


def doubles(*xs):
    return (ctypes.c_double * len(xs))(*xs)
