// Elementwise mathematical functions: the element operations of sin, cos,
// ..., arctan2 and hypot for the elementwise drivers, rounding to a number
// of decimals, and __format__.
#pragma once

#include "elements.h"

// Float elements take C's libm, as Python's math module does; complex ones
// follow Python's cmath (its algorithms, not C's complex functions), and
// expm1, log1p and log2, which cmath lacks, NumPy's formulas.
Complex cmath_sin(Complex z);
Complex cmath_cos(Complex z);
Complex cmath_tan(Complex z);
Complex cmath_sinh(Complex z);
Complex cmath_cosh(Complex z);
Complex cmath_exp(Complex z);
Complex cmath_tanh(Complex z);
Complex cmath_asin(Complex z);
Complex cmath_acos(Complex z);
Complex cmath_atan(Complex z);
Complex cmath_log(Complex z);
Complex cmath_log10(Complex z);
Complex complex_log2(Complex z);
Complex complex_expm1(Complex z);
Complex complex_log1p(Complex z);
Complex complex_sign(Complex z);
// math.hypot's correctly rounded norm of two floats.
double python_hypot(double x, double y);


// Each function names its element functions: real(x), and complex(z) where
// complex elements have one, or else the message that refuses them.
struct Sin_of { static double real(double x) { return std::sin(x); } static Complex complex(Complex z) { return cmath_sin(z); } };
struct Cos_of { static double real(double x) { return std::cos(x); } static Complex complex(Complex z) { return cmath_cos(z); } };
struct Tan_of { static double real(double x) { return std::tan(x); } static Complex complex(Complex z) { return cmath_tan(z); } };
struct Arcsin_of { static double real(double x) { return std::asin(x); } static Complex complex(Complex z) { return cmath_asin(z); } };
struct Arccos_of { static double real(double x) { return std::acos(x); } static Complex complex(Complex z) { return cmath_acos(z); } };
struct Arctan_of { static double real(double x) { return std::atan(x); } static Complex complex(Complex z) { return cmath_atan(z); } };
struct Sinh_of { static double real(double x) { return std::sinh(x); } static Complex complex(Complex z) { return cmath_sinh(z); } };
struct Cosh_of { static double real(double x) { return std::cosh(x); } static Complex complex(Complex z) { return cmath_cosh(z); } };
struct Tanh_of { static double real(double x) { return std::tanh(x); } static Complex complex(Complex z) { return cmath_tanh(z); } };
struct Exp_of { static double real(double x) { return std::exp(x); } static Complex complex(Complex z) { return cmath_exp(z); } };
struct Expm1_of { static double real(double x) { return std::expm1(x); } static Complex complex(Complex z) { return complex_expm1(z); } };
struct Log_of { static double real(double x) { return std::log(x); } static Complex complex(Complex z) { return cmath_log(z); } };
struct Log1p_of { static double real(double x) { return std::log1p(x); } static Complex complex(Complex z) { return complex_log1p(z); } };
struct Log2_of { static double real(double x) { return std::log2(x); } static Complex complex(Complex z) { return complex_log2(z); } };
struct Log10_of { static double real(double x) { return std::log10(x); } static Complex complex(Complex z) { return cmath_log10(z); } };
struct Trunc_of {
    static double real(double x) { return std::trunc(x); }
    static constexpr char refusal[] = "trunc is not defined for complex numbers.";
};
// The factors of Python's math.degrees and math.radians.
struct Degrees_of {
    static double real(double x) { return x * (180.0 / M_PI); }
    static constexpr char refusal[] = "degrees is not defined for complex numbers.";
};
struct Radians_of {
    static double real(double x) { return x * (M_PI / 180.0); }
    static constexpr char refusal[] = "radians is not defined for complex numbers.";
};
struct Arctan2_of {
    // Python's math.atan2 gives C99's values at infinities and zeros, as the libm does.
    static double real(double y, double x) { return std::atan2(y, x); }
    static constexpr char refusal[] = "arctan2 is not defined for complex numbers.";
};
struct Hypot_of {
    static double real(double x, double y) { return python_hypot(x, y); }
    static constexpr char refusal[] = "hypot is not defined for complex numbers.";
};

template <typename F>
constexpr bool has_complex = requires(Complex z) { F::complex(z); };

template <typename T, typename F>
constexpr auto complex_refusal() {
    if constexpr (!is_complex<T> || has_complex<F>) return Accepted();
    else return Refused<F::refusal>();
}
template <typename T, typename F>
using Complex_refusal = decltype(complex_refusal<T, F>());

// Integers are read as floats.
template <typename T, typename F>
inline auto math_of(T x) {
    if constexpr (!is_complex<T>) return F::real(double(x));
    else if constexpr (has_complex<F>) return F::complex(x);
    else return x;  // refused before any element is read
}

// The element function of a binary F for T: its real one for integers too,
// which it reads as floats.
template <typename T, typename F>
constexpr auto binary_element() {
    if constexpr (!is_complex<T>) return F::real;
    else return sum_of<T>;  // refused before any element is read
}

template <typename T, typename F>
using Math_unary = Unary_operation<T, math_of<T, F>, Complex_refusal<T, F>>;
template <typename T, typename F>
using Math_binary = Plain_operation<T, binary_element<T, F>(), Complex_refusal<T, F>>;

template <typename T> using Sin = Math_unary<T, Sin_of>;
template <typename T> using Cos = Math_unary<T, Cos_of>;
template <typename T> using Tan = Math_unary<T, Tan_of>;
template <typename T> using Arcsin = Math_unary<T, Arcsin_of>;
template <typename T> using Arccos = Math_unary<T, Arccos_of>;
template <typename T> using Arctan = Math_unary<T, Arctan_of>;
template <typename T> using Sinh = Math_unary<T, Sinh_of>;
template <typename T> using Cosh = Math_unary<T, Cosh_of>;
template <typename T> using Tanh = Math_unary<T, Tanh_of>;
template <typename T> using Exp = Math_unary<T, Exp_of>;
template <typename T> using Expm1 = Math_unary<T, Expm1_of>;
template <typename T> using Log = Math_unary<T, Log_of>;
template <typename T> using Log1p = Math_unary<T, Log1p_of>;
template <typename T> using Log2 = Math_unary<T, Log2_of>;
template <typename T> using Log10 = Math_unary<T, Log10_of>;
template <typename T> using Trunc = Math_unary<T, Trunc_of>;
template <typename T> using Degrees = Math_unary<T, Degrees_of>;
template <typename T> using Radians = Math_unary<T, Radians_of>;
template <typename T> using Arctan2 = Math_binary<T, Arctan2_of>;
template <typename T> using Hypot = Math_binary<T, Hypot_of>;

// NumPy's sign: ints stay ints, NaN stays NaN, a complex z gives z / |z|.
template <typename T>
inline T sign_of(T x) {
    if constexpr (is_complex<T>) return complex_sign(x);
    else if constexpr (std::is_same_v<T, long>) return long(x > 0) - long(x < 0);
    else return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : x == 0.0 ? 0.0 : x;
}

template <typename T> using Sign = Unary_operation<T, sign_of<T>>;

// Every unary function above, for the drivers' instantiations.
#define MATH_UNARY_FUNCTIONS(X)                                                                              \
    X(Sin) X(Cos) X(Tan) X(Arcsin) X(Arccos) X(Arctan) X(Sinh) X(Cosh) X(Tanh) X(Exp) X(Expm1) X(Log) X(Log1p) \
    X(Log2) X(Log10) X(Trunc) X(Degrees) X(Radians) X(Sign)

// round(a, decimals) of any array-like, decimals any object with __index__.
PyObject *round_to_decimals(PyObject *a, PyObject *decimals);

// The methods round([decimals]) and __round__([decimals]), and __format__.
template <typename T> PyObject *round_method(PyObject *self, PyObject *const *args, Py_ssize_t nargs);
PyObject *format_method(PyObject *self, PyObject *spec);

// The functions' docstrings, with their signatures.
extern const char sin_doc[], cos_doc[], tan_doc[], arcsin_doc[], arccos_doc[], arctan_doc[], sinh_doc[],
    cosh_doc[], tanh_doc[], exp_doc[], expm1_doc[], log_doc[], log1p_doc[], log2_doc[], log10_doc[], trunc_doc[],
    degrees_doc[], radians_doc[], sign_doc[], arctan2_doc[], hypot_doc[], round_doc[], round_method_doc[], dunder_round_doc[],
    complex_round_method_doc[], complex_dunder_round_doc[],
    format_method_doc[];
