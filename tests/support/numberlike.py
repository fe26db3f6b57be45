"""Objects that offer exactly one numeric conversion, and ones that misbehave."""


class IndexOnly:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class IntOnly:
    def __init__(self, value):
        self.value = value

    def __int__(self):
        return self.value


class FloatOnly:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class ComplexOnly:
    def __init__(self, value):
        self.value = value

    def __complex__(self):
        return self.value


class Failing(Exception):
    pass


class RaisingNumber:
    """Every conversion raises, naming the method that was called."""

    def __init__(self):
        self.calls = []

    def _fail(self, name):
        self.calls.append(name)
        raise Failing(name)

    def __index__(self):
        self._fail("index")

    def __float__(self):
        self._fail("float")

    def __complex__(self):
        self._fail("complex")


class ShrinkingIndex:
    """Empties the given list when converted: a list changed mid-read."""

    def __init__(self, target):
        self.target = target

    def __index__(self):
        self.target.clear()
        return 1


class GrowingIndex:
    def __init__(self, target):
        self.target = target

    def __index__(self):
        self.target.extend([1] * 50)
        return 1


class NotIterable:
    """Passes the sequence test but cannot be iterated."""
    __iter__ = None

    def __getitem__(self, i):
        return 1

    def __len__(self):
        return 1


class RaisingItem:
    def __getitem__(self, i):
        raise Failing("getitem")

    def __len__(self):
        return 2


class RaisingLen:
    def __getitem__(self, i):
        if i < 2:
            return i
        raise IndexError(i)

    def __len__(self):
        raise Failing("len")


class Seq:
    """A plain sequence that is neither a list nor a tuple."""

    def __init__(self, *items):
        self.items = items

    def __getitem__(self, i):
        return self.items[i]

    def __len__(self):
        return len(self.items)
