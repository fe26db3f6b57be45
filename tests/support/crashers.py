"""Objects whose protocol methods raise, lie, or change what is being read:
the hostile inputs that reach error paths cheaply.
"""


class Boom(Exception):
    pass


# Elements whose conversion methods raise or return the wrong type

class IndexRaises:
    def __index__(self):
        raise Boom("__index__")


class IndexReturnsFloat:
    def __index__(self):
        return 1.5


class FloatRaises:
    def __float__(self):
        raise Boom("__float__")


# Sequences whose __len__ or __getitem__ raise or lie

class LenRaises:
    def __len__(self):
        raise Boom("__len__")

    def __getitem__(self, i):
        return 1


class GetitemRaises:
    def __len__(self):
        return 3

    def __getitem__(self, i):
        if i == 1:
            raise Boom("__getitem__")
        return i


# Elements that change the lists being read

class Mutator:
    """A number whose every conversion first runs `action`."""

    def __init__(self, action, value=1):
        self.action = action
        self.value = value

    def __index__(self):
        self.action()
        return self.value

    def __float__(self):
        self.action()
        return float(self.value)

    def __complex__(self):
        self.action()
        return complex(self.value)


def clears_its_list():
    row = [None, 2, 3]
    row[0] = Mutator(row.clear)
    return row


class ShapeEntry:
    def __init__(self, action, value):
        self.action = action
        self.value = value

    def __index__(self):
        self.action()
        return self.value
