"""The model library VornakModel as Python sees it: the C signatures of its
functions, its option struct, its result records as numpy dtypes built from
the library's own tables of their fields, and its status codes, by name.

Every other module reaches the library through this one."""

import ctypes
import functools

import numpy as np

from ._library import LibraryNotFoundError, model_library

NA_STATUS = -2**31  # VORNAK_NA_STATUS: a missing status
NA_STRATUM = -2**31  # VORNAK_NA_STRATUM: a missing stratum
FLOAT64, FLOAT32 = 0, 1  # vornak_dtype
MISSING = {"fail": 0, "omit": 1}  # vornak_missing
FIT_ZERO = 0x4  # VORNAK_FIT_ZERO: the estimate is 0 since |U(0)| <= lam
ADJUST = {"bonferroni": 0, "bh": 1}  # vornak_adjust

# vornak_field_type, and the numpy type each is stored as.
FIELD_FLOAT32, FIELD_FLOAT64, FIELD_INT64, FIELD_INT32 = 0, 1, 2, 3
FIELD_FIT_STATUS, FIELD_COLUMN_STATUS, FIELD_ROW = 4, 5, 6
FIELD_NEEDS_ESTIMATE = 0x1  # a vornak_field's flags
_STORAGE = {FIELD_FLOAT32: "f8", FIELD_FLOAT64: "f8", FIELD_INT64: "i8",
            FIELD_INT32: "i4", FIELD_FIT_STATUS: "u4",
            FIELD_COLUMN_STATUS: "i4", FIELD_ROW: "i8"}


class Options(ctypes.Structure):
    """struct vornak_options."""
    _fields_ = [("event", ctypes.c_int32), ("missing", ctypes.c_int32),
                ("threads", ctypes.c_int32), ("no_fit", ctypes.c_int32)]


class _Field(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("type", ctypes.c_int32),
                ("size", ctypes.c_int32), ("offset", ctypes.c_int64),
                ("doc", ctypes.c_char_p), ("flags", ctypes.c_uint32)]


class _Record(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("size", ctypes.c_int64),
                ("count", ctypes.c_int64),
                ("fields", ctypes.POINTER(_Field))]


PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int64,
                            ctypes.c_int64)


def _signatures():
    p, vp = ctypes.POINTER, ctypes.c_void_p
    i32, i64, f64 = ctypes.c_int32, ctypes.c_int64, ctypes.c_double
    text, status = ctypes.c_char_p, ctypes.c_int
    return {
        "vornak_errmsg": (text, []),
        "vornak_error_argument": (text, []),
        "vornak_error_row": (i64, []),
        "vornak_error_value": (f64, []),
        "vornak_error_reason": (text, []),
        "vornak_fit_note": (text, [vp]),
        "vornak_status_name": (text, [i32]),
        "vornak_fit_status_name": (text, [ctypes.c_uint32]),
        "vornak_column_status_name": (text, [i32]),
        "vornak_fit_record": (p(_Record), []),
        "vornak_screen_row_record": (p(_Record), []),
        "vornak_km_step_record": (p(_Record), []),
        "vornak_data_new": (status, [i64, vp, vp, vp, i32, p(Options),
                                     p(vp)]),
        "vornak_data_new_strata": (status, [i64, vp, vp, vp, i32, vp,
                                            p(Options), p(vp)]),
        "vornak_data_strata": (status, [vp, p(i64), p(i64)]),
        "vornak_data_free": (None, [vp]),
        "vornak_data_counts": (status, [vp] + [p(i64)] * 4),
        "vornak_data_dropped": (status, [vp, p(i64), i64]),
        "vornak_data_x_mean": (status, [vp, p(f64)]),
        "vornak_score": (status, [vp, ctypes.c_float, ctypes.c_float,
                                  p(ctypes.c_float)]),
        "vornak_lambda_max": (status, [vp, p(f64)]),
        "vornak_fit_at": (status, [vp, f64, vp]),
        "vornak_path": (status, [vp, p(f64), i64, vp]),
        "vornak_screen": (status, [i64, vp, vp, vp, i32, i64, i64, i64,
                                   p(Options), f64, PROGRESS, vp, vp]),
        "vornak_screen_strata": (status, [i64, vp, vp, vp, i32, i64, i64,
                                          i64, vp, p(Options), f64, PROGRESS,
                                          vp, vp]),
        "vornak_p_adjust": (status, [p(f64), i64, i32, p(f64)]),
        "vornak_inflation": (status, [p(f64), i64, p(f64)]),
        "vornak_km": (status, [i64, p(f64), p(i32), p(i32), p(Options), vp,
                               i64, p(i64)]),
    }


@functools.lru_cache(maxsize=None)
def lib():
    """The model library with every signature declared."""
    library = model_library()
    for name, (restype, argtypes) in _signatures().items():
        try:
            function = getattr(library, name)
        except AttributeError as error:
            raise LibraryNotFoundError(
                f"{library._name}: does not export {name}") from error
        function.restype, function.argtypes = restype, argtypes
    return library


class Record:
    """A result record as the library describes it: its fields in the
    order hosts show them, (name, vornak_field_type) each, and a numpy dtype
    with the record's layout (fields at their offsets, its size)."""

    def __init__(self, record):
        r = record.contents
        fields = [r.fields[k] for k in range(r.count)]
        self.name = r.name.decode()
        self.fields = [(f.name.decode(), f.type) for f in fields]
        # The fields only an estimate defines (a score-test screen has none).
        self.estimated = frozenset(
            f.name.decode() for f in fields
            if f.flags & FIELD_NEEDS_ESTIMATE)
        self.dtype = np.dtype({
            "names": [name for name, _ in self.fields],
            "formats": [_STORAGE[f.type] for f in fields],
            "offsets": [f.offset for f in fields],
            "itemsize": r.size})


@functools.lru_cache(maxsize=None)
def record(name):
    """The Record of "fit", "screen_row" or "km_step"."""
    return Record(getattr(lib(), f"vornak_{name}_record")())


def _text(value):
    return value.decode("utf-8", "replace")


def message():
    """The library's message of the last failure on this thread."""
    return _text(lib().vornak_errmsg())


def status_name(status):
    """The name of a vornak_status code: "ok", "no_estimate", "missing",
    ... ("unknown" for any other value)."""
    return _text(lib().vornak_status_name(status))


def _names(name, codes):
    codes = np.asarray(codes)
    unique, where = np.unique(codes, return_inverse=True)
    named = np.array([_text(name(int(c))) for c in unique], dtype=object)
    return named[where.reshape(codes.shape)]


def fit_status_names(flags):
    """The fit status names of an array of VORNAK_FIT_* flags."""
    return _names(lib().vornak_fit_status_name, flags)


def column_status_names(statuses):
    """The names of an array of vornak_column_status codes."""
    return _names(lib().vornak_column_status_name, statuses)


def _shown(value):
    """A value as messages show it: whole numbers without a point."""
    if value == value and abs(value) < 1e15 and value == int(value):
        return str(int(value))
    return repr(value)


class LibraryError(ValueError):
    """A refusal of the library, with the parts it names: the argument,
    the 1-based row (0 for none), the value and the reason. str() of it is
    worded() with the library's argument names."""

    def __init__(self, status, argument, row, value, reason, message):
        self.status, self.argument, self.row = status, argument, row
        self.value, self.reason, self.message = value, reason, message
        super().__init__(self.worded())

    def worded(self, labels=None):
        """The message, each argument named as labels says (by default as
        the library names it)."""
        if not self.argument:
            return self.message
        if self.argument in ("lams", "p"):  # arrays, numbered as Python does
            return (f"{self.argument}[{self.row - 1}] is {_shown(self.value)}: "
                    f"{self.reason}")
        # The options by the keywords that set them.
        named = {"options.threads": "threads", "options.missing": "missing",
                 "options.event": "event", "options.no_fit": "fit"}
        named.update(labels or {})
        label = named.get(self.argument, self.argument)
        if self.argument == "event":
            return (f"{named.get('status', 'status')}: row {self.row} is "
                    f"{_shown(self.value)}: {self.reason} "
                    f"(event={_shown(self.value)})")
        if self.status == "missing":
            return (f"{label}: row {self.row} is missing; pass "
                    f'missing="omit" to drop the rows with missing values')
        if self.row:
            return (f"{label}: row {self.row} is {_shown(self.value)}: "
                    f"{self.reason}")
        if self.message.startswith(self.argument + " "):
            return label + self.message[len(self.argument):]
        return f"{label}: {self.reason}"


def check(status):
    """status when it is a result ("ok" or "no_estimate"); otherwise the
    Python error it stands for: a LibraryError (a ValueError) for bad
    input, with the parts the library names."""
    name = status_name(status)
    if name in ("ok", "no_estimate"):
        return status
    text = message()
    if name == "memory":
        raise MemoryError(text)
    if name in ("internal", "cancelled", "unknown"):
        raise RuntimeError(text)
    library = lib()
    raise LibraryError(name, _text(library.vornak_error_argument()),
                       library.vornak_error_row(),
                       library.vornak_error_value(),
                       _text(library.vornak_error_reason()), text)


def fit_note(fits, k):
    """The library's sentence beside fit k of an array of fit records."""
    return _text(lib().vornak_fit_note(fits.ctypes.data
                                       + k * fits.dtype.itemsize))


def pointer(array, ctype=ctypes.c_double):
    """A ctypes pointer to the elements of a numpy array."""
    return array.ctypes.data_as(ctypes.POINTER(ctype))
