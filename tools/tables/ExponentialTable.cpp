// Makes the exponential's table (source/circuit/ExponentialPair.cpp) from exact
// arithmetic on whole numbers: for each j of 0..127 the double H nearest
// 2^(j/128) and the double nearest 2^(j/128) / H - 1. With --check <file> it
// fails when the file differs from what it makes (CTest's tables.exponential);
// without, it writes the file's text to standard output.
//
// 2^(j/128) is bracketed to 2^-192 by a Newton iteration on whole numbers and
// the bracket proved with exact powers: L 2^-192 < 2^(j/128) exactly when
// L^128 < 2^(j + 128 * 192). Every rounding is then decided by comparing the
// bracket with the midpoint between two neighbouring doubles; 2^(j/128) is
// irrational for j > 0, so it never equals a midpoint, and a midpoint that
// falls inside the bracket stops the program instead of guessing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

[[noreturn]] void fail (const std::string& why)
{
    std::fprintf (stderr, "tarvel_table_generator: %s\n", why.c_str());
    std::exit (2);
}

// A whole number >= 0 in 32-bit limbs, least significant first.
struct Natural
{
    std::vector<std::uint32_t> limbs;

    static Natural of (std::uint64_t v)
    {
        Natural n;
        for (; v != 0; v >>= 32)
            n.limbs.push_back ((std::uint32_t) v);
        return n;
    }

    void trim()
    {
        while (! limbs.empty() && limbs.back() == 0)
            limbs.pop_back();
    }

    int bitLength() const
    {
        if (limbs.empty())
            return 0;
        int bits = 32 * (int) (limbs.size() - 1);
        for (std::uint32_t top = limbs.back(); top != 0; top >>= 1)
            ++bits;
        return bits;
    }

    double toDouble() const
    {
        double d = 0.0;
        for (size_t i = limbs.size(); i-- > 0;)
            d = d * 4294967296.0 + limbs[i];
        return d;
    }
};

int compare (const Natural& a, const Natural& b)
{
    if (a.limbs.size() != b.limbs.size())
        return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (size_t i = a.limbs.size(); i-- > 0;)
        if (a.limbs[i] != b.limbs[i])
            return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
}

Natural operator+ (const Natural& a, const Natural& b)
{
    Natural sum;
    std::uint64_t carry = 0;
    for (size_t i = 0; i < std::max (a.limbs.size(), b.limbs.size()) || carry != 0; ++i)
    {
        carry += (i < a.limbs.size() ? a.limbs[i] : 0u) + (std::uint64_t) (i < b.limbs.size() ? b.limbs[i] : 0u);
        sum.limbs.push_back ((std::uint32_t) carry);
        carry >>= 32;
    }
    sum.trim();
    return sum;
}

// a - b for a >= b.
Natural operator- (const Natural& a, const Natural& b)
{
    if (compare (a, b) < 0)
        fail ("a negative difference");
    Natural difference = a;
    std::int64_t borrow = 0;
    for (size_t i = 0; i < difference.limbs.size(); ++i)
    {
        std::int64_t d = (std::int64_t) difference.limbs[i] - (i < b.limbs.size() ? b.limbs[i] : 0u) - borrow;
        borrow = d < 0 ? 1 : 0;
        difference.limbs[i] = (std::uint32_t) (d + (borrow << 32));
    }
    difference.trim();
    return difference;
}

Natural operator* (const Natural& a, const Natural& b)
{
    Natural product;
    product.limbs.assign (a.limbs.size() + b.limbs.size(), 0u);
    for (size_t i = 0; i < a.limbs.size(); ++i)
    {
        std::uint64_t carry = 0;
        for (size_t k = 0; k < b.limbs.size(); ++k)
        {
            carry += (std::uint64_t) a.limbs[i] * b.limbs[k] + product.limbs[i + k];
            product.limbs[i + k] = (std::uint32_t) carry;
            carry >>= 32;
        }
        for (size_t k = i + b.limbs.size(); carry != 0; ++k)
        {
            carry += product.limbs[k];
            product.limbs[k] = (std::uint32_t) carry;
            carry >>= 32;
        }
    }
    product.trim();
    return product;
}

// n 2^bits, rounded down when bits < 0.
Natural shifted (const Natural& n, int bits)
{
    Natural r;
    if (bits >= 0)
    {
        r.limbs.assign ((size_t) (bits / 32), 0u);
        std::uint64_t carry = 0;
        for (std::uint32_t limb : n.limbs)
        {
            carry |= (std::uint64_t) limb << (bits % 32);
            r.limbs.push_back ((std::uint32_t) carry);
            carry >>= 32;
        }
        r.limbs.push_back ((std::uint32_t) carry);
    }
    else
    {
        const size_t whole = (size_t) (-bits / 32);
        const int part = -bits % 32;
        for (size_t i = whole; i < n.limbs.size(); ++i)
        {
            std::uint64_t v = n.limbs[i] >> part;
            if (part != 0 && i + 1 < n.limbs.size())
                v |= (std::uint64_t) n.limbs[i + 1] << (32 - part);
            r.limbs.push_back ((std::uint32_t) v);
        }
    }
    r.trim();
    return r;
}

Natural power128 (Natural n)
{
    for (int i = 0; i < 7; ++i)
        n = n * n;
    return n;
}

// A positive dyadic number: magnitude 2^exponent.
struct Dyadic
{
    Natural magnitude;
    int exponent = 0;
};

Dyadic dyadicOf (double positive)
{
    int e = 0;
    const double m = std::frexp (positive, &e);
    return { Natural::of ((std::uint64_t) std::ldexp (m, 53)), e - 53 };
}

// (a + b) / 2, exactly.
Dyadic midpoint (double a, double b)
{
    const Dyadic x = dyadicOf (a), y = dyadicOf (b);
    const int e = std::min (x.exponent, y.exponent);
    return { shifted (x.magnitude, x.exponent - e) + shifted (y.magnitude, y.exponent - e), e - 1 };
}

// h (1 + b) or h (1 - b), exactly, for 0 <= b < 1.
Dyadic onePlus (double h, const Dyadic& b, bool minus)
{
    if (b.exponent >= 0)
        fail ("a midpoint beyond 1");
    const Natural one = shifted (Natural::of (1), -b.exponent);
    const Dyadic hd = dyadicOf (h);
    return { hd.magnitude * (minus ? one - b.magnitude : one + b.magnitude), hd.exponent + b.exponent };
}

constexpr int bracketBits = 192;
constexpr int workingBits = 256;

// 2^(j/128) 2^bracketBits lies strictly between low and high.
struct Bracket
{
    Natural low, high;
    int j = 0;

    // +1 when 2^(j/128) > v, -1 when below; stops when the bracket cannot tell.
    int sideOf (const Dyadic& v) const
    {
        if (v.exponent + bracketBits < 0)
            fail ("a midpoint finer than the bracket, j = " + std::to_string (j));
        const Natural scaled = shifted (v.magnitude, v.exponent + bracketBits);
        if (compare (low, scaled) >= 0)
            return 1;
        if (compare (high, scaled) <= 0)
            return -1;
        fail ("a midpoint inside the bracket, j = " + std::to_string (j));
    }
};

Bracket bracketOf (int j)
{
    // Newton's iteration for z = (2^-j)^(-1/128) = 2^(j/128), in fixed point:
    // z += z (1 - 2^-j z^128) / 128, from the library's double.
    const Natural one = shifted (Natural::of (1), workingBits);
    Natural z = shifted (Natural::of ((std::uint64_t) std::ldexp (std::exp2 (j / 128.0), 52)), workingBits - 52);
    for (int step = 0; step < 4; ++step)
    {
        Natural w = z;
        for (int i = 0; i < 7; ++i)
            w = shifted (w * w, -workingBits);
        w = shifted (w, -j);
        if (compare (w, one) <= 0)
            z = z + shifted (z * (one - w), -workingBits - 7);
        else
            z = z - shifted (z * (w - one), -workingBits - 7);
    }

    Bracket b;
    b.j = j;
    const Natural centre = shifted (z, bracketBits - workingBits);
    b.low = centre - Natural::of (4);
    b.high = centre + Natural::of (4);
    // Proved with exact powers: low^128 < 2^(j + 128 bracketBits) < high^128.
    const int bound = j + 128 * bracketBits;
    if (power128 (b.low).bitLength() > bound || power128 (b.high).bitLength() <= bound)
        fail ("the bracket does not hold, j = " + std::to_string (j));
    return b;
}

// The double nearest 2^(j/128): the one whose midpoints with its neighbours enclose it.
double nearestPower (const Bracket& b)
{
    double h = std::exp2 (b.j / 128.0);
    for (int step = 0; step < 8; ++step)
    {
        const double below = std::nextafter (h, 0.0), above = std::nextafter (h, 4.0);
        if (b.sideOf (midpoint (below, h)) < 0)
            h = below;
        else if (b.sideOf (midpoint (h, above)) > 0)
            h = above;
        else
            return h;
    }
    fail ("no nearest double, j = " + std::to_string (b.j));
}

// The double nearest 2^(j/128) / h - 1, from its candidate by neighbours.
double nearestTail (const Bracket& b, double h)
{
    const Natural hScaled = shifted (dyadicOf (h).magnitude, bracketBits + dyadicOf (h).exponent);
    const bool negative = compare (b.low, hScaled) < 0;
    const double gap = (negative ? hScaled - b.low : b.low - hScaled).toDouble();
    double t = (negative ? -1.0 : 1.0) * std::ldexp (gap, -bracketBits) / h;

    // For t < 0, 2^(j/128) / h - 1 lies between -m1 and -m2 exactly when
    // 2^(j/128) lies between h (1 - m1) and h (1 - m2).
    for (int step = 0; step < 64; ++step)
    {
        const double size = std::fabs (t);
        const double smaller = std::nextafter (size, 0.0), larger = std::nextafter (size, 1.0);
        const int sideOfSmaller = b.sideOf (onePlus (h, midpoint (smaller, size), negative));
        const int sideOfLarger = b.sideOf (onePlus (h, midpoint (size, larger), negative));
        if (negative ? sideOfSmaller > 0 : sideOfSmaller < 0)
            t = std::copysign (smaller, t);
        else if (negative ? sideOfLarger < 0 : sideOfLarger > 0)
            t = std::copysign (larger, t);
        else
            return t;
    }
    fail ("no nearest tail, j = " + std::to_string (b.j));
}

std::uint64_t bitsOf (double d)
{
    std::uint64_t bits;
    std::memcpy (&bits, &d, sizeof bits);
    return bits;
}

std::string tableText()
{
    std::ostringstream out;
    out << "// The exponential's table: made by tools/tables/ExponentialTable.cpp, with\n"
           "// exact arithmetic, and checked against it by CTest's tables.exponential.\n"
           "#include \"circuit/ExponentialPair.h\"\n\n"
           "namespace tarvcircuit::exponentialTable\n{\n\n"
           "alignas (16) const std::uint64_t entries[256] = {\n";
    for (int j = 0; j < 128; ++j)
    {
        // 2^0 is 1 exactly, with no tail.
        double h = 1.0, tail = 0.0;
        if (j > 0)
        {
            const Bracket b = bracketOf (j);
            h = nearestPower (b);
            tail = nearestTail (b, h);
        }
        char line[2][64];
        std::snprintf (line[0], sizeof line[0], "    0x%016llxULL,\n", (unsigned long long) bitsOf (tail));
        std::snprintf (line[1], sizeof line[1], "    0x%016llxULL,\n",
                       (unsigned long long) (bitsOf (h) - ((std::uint64_t) j << 45)));
        out << line[0] << line[1];
    }
    out << "};\n\n} // namespace tarvcircuit::exponentialTable\n";
    return out.str();
}

} // namespace

int main (int argc, char** argv)
{
    const std::string text = tableText();
    if (argc == 1)
    {
        std::fputs (text.c_str(), stdout);
        return 0;
    }
    if (argc != 3 || std::strcmp (argv[1], "--check") != 0)
    {
        std::fprintf (stderr, "usage: tarvel_table_generator [--check <ExponentialPair.cpp>]\n");
        return 2;
    }
    std::ifstream in (argv[2], std::ios::binary);
    const std::string committed ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (committed == text)
        return 0;
    std::fprintf (stderr, "%s differs from the generator's table; its text follows:\n%s", argv[2], text.c_str());
    return 1;
}
