#pragma once

#include <cstring>

// Two doubles that go through every operation side by side: the two channels
// of the amplifier's two-channel sample. Each lane sees exactly the IEEE
// operation its scalar form would, so results are bit for bit the scalar
// ones; with GCC and Clang the pair is one SIMD register.
#if defined(__GNUC__)
typedef double TwinLane __attribute__ ((vector_size (16)));

inline TwinLane makeTwin (double a, double b) noexcept { return TwinLane { a, b }; }
inline double laneOf (const TwinLane& t, int lane) noexcept { return t[lane]; }
#else
struct TwinLane
{
    double lane[2];
};

inline TwinLane makeTwin (double a, double b) noexcept { return TwinLane { { a, b } }; }
inline double laneOf (const TwinLane& t, int lane) noexcept { return t.lane[lane]; }
inline TwinLane operator+ (TwinLane x, TwinLane y) noexcept { return makeTwin (x.lane[0] + y.lane[0], x.lane[1] + y.lane[1]); }
inline TwinLane operator- (TwinLane x, TwinLane y) noexcept { return makeTwin (x.lane[0] - y.lane[0], x.lane[1] - y.lane[1]); }
inline TwinLane operator* (TwinLane x, TwinLane y) noexcept { return makeTwin (x.lane[0] * y.lane[0], x.lane[1] * y.lane[1]); }
inline TwinLane& operator+= (TwinLane& x, TwinLane y) noexcept { return x = x + y; }
#endif

// Two consecutive doubles (an entry stored once per lane) as a pair.
inline TwinLane loadTwin (const double* twoValues) noexcept
{
    TwinLane t;
    std::memcpy (&t, twoValues, sizeof (t));
    return t;
}
