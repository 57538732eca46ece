#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "geometry/dodecahedron.h"
#include "geometry/face.h"
#include "geometry/fixed16.h"
#include "geometry/point3.h"
#include "geometry/rotate.h"
#include "geometry/trig_tables.h"
#include "geometry/vector3.h"
#include "geometry/vector_length.h"
#include "geometry/vertex_layout.h"
#include "test_support.h"
#include "vertex_layout_reference.h"

namespace {

// ---------------------------------------------------------------------------
// Sine and cosine tables

constexpr long double pi = 3.141592653589793238462643383279502884L;

// sin or cos of `degrees` times 65536, truncated toward zero. The products
// that are exactly whole (sin 30 = 0.5 and the like) come out of sinl/cosl a
// hair off the integer, so they are snapped to it before truncating; every
// other product lies well clear of an integer.
Fixed16 truncatedProduct(long double value)
{
    const long double scaled = value * 65536.0L;
    const long double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) < 1e-6L) {
        return static_cast<Fixed16>(nearest);
    }
    return static_cast<Fixed16>(std::trunc(scaled));
}

// The four half values that the tables hold one step closer to zero.
Fixed16 towardZero(Fixed16 v)
{
    return v > 0 ? v - 1 : v + 1;
}

Fixed16 expectedSin(int degrees)
{
    const Fixed16 rule = truncatedProduct(std::sin(degrees * pi / 180.0L));
    return (degrees == 30 || degrees == 150 || degrees == 210) ? towardZero(rule) : rule;
}

Fixed16 expectedCos(int degrees)
{
    const Fixed16 rule = truncatedProduct(std::cos(degrees * pi / 180.0L));
    return degrees == 120 ? towardZero(rule) : rule;
}

TEST(TrigTables, EveryEntryFollowsTheTruncationRule)
{
    for (int i = 0; i < 360; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sinTable[i], expectedSin(i));
        EXPECT_EQ(cosTable[i], expectedCos(i));
    }
}

TEST(TrigTables, MultiplesOfThirtyDegrees)
{
    struct Row {
        int angle;
        Fixed16 sin;
        Fixed16 cos;
    };
    static constexpr Row rows[] = {
        {0, 0, 65536},         {30, 32767, 56755},   {60, 56755, 32768},   {90, 65536, 0},
        {120, 56755, -32767},  {150, 32767, -56755}, {180, 0, -65536},     {210, -32767, -56755},
        {240, -56755, -32768}, {270, -65536, 0},     {300, -56755, 32768}, {330, -32768, 56755},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.angle);
        EXPECT_EQ(sinTable[row.angle], row.sin);
        EXPECT_EQ(cosTable[row.angle], row.cos);
    }
}

TEST(TrigTables, FurtherKnownRows)
{
    struct Row {
        const Fixed16* table;
        const char* name;
        int angle;
        Fixed16 value;
    };
    const Row rows[] = {
        {sinTable, "sin", 1, 1143},    {sinTable, "sin", 45, 46340},  {sinTable, "sin", 89, 65526},
        {sinTable, "sin", 359, -1143}, {cosTable, "cos", 1, 65526},   {cosTable, "cos", 45, 46340},
        {cosTable, "cos", 89, 1143},   {cosTable, "cos", 359, 65526},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.angle);
        EXPECT_EQ(row.table[row.angle], row.value);
    }
}

TEST(TrigTables, HalfValuesBreakTheUsualSymmetries)
{
    // cos is not sin shifted by a quarter turn, and sin is not odd.
    EXPECT_NE(cosTable[60], sinTable[150]);
    EXPECT_NE(cosTable[300], sinTable[30]);
    EXPECT_EQ(sinTable[30], 32767);
    EXPECT_EQ(sinTable[330], -32768);

    Fixed16 largest = 0;
    for (int i = 0; i < 360; ++i) {
        largest = std::max({largest, std::abs(sinTable[i]), std::abs(cosTable[i])});
    }
    EXPECT_EQ(largest, 65536);
}

// ---------------------------------------------------------------------------
// Rotation about one axis

enum class Axis { x, y, z };

const char* axisName(Axis axis)
{
    switch (axis) {
    case Axis::x: return "rotateX";
    case Axis::y: return "rotateY";
    default: return "rotateZ";
    }
}

Point3 rotate(Axis axis, Point3 p, int16_t angle)
{
    switch (axis) {
    case Axis::x: return rotateX(p, angle);
    case Axis::y: return rotateY(p, angle);
    default: return rotateZ(p, angle);
    }
}

struct RotationCase {
    Axis axis;
    Point3 point;
    int16_t angle;
    Point3 expected;
};

TEST(Rotation, KnownCases)
{
    static constexpr RotationCase cases[] = {
        // Quarter turns: each pair turns its first coordinate toward its second.
        {Axis::z, {100, 0, 0}, 90, {0, 100, 0}},
        {Axis::z, {100, 0, 0}, 0, {100, 0, 0}},
        {Axis::z, {0, 100, 0}, 90, {-100, 0, 0}},
        {Axis::x, {7, 100, 0}, 90, {7, 0, 100}},
        {Axis::x, {0, 0, 100}, 90, {0, -100, 0}},
        {Axis::y, {100, 0, 0}, 90, {0, 0, 100}},
        {Axis::y, {0, 5, 100}, 90, {-100, 5, 0}},
        {Axis::z, {12, -34, 56}, 0, {12, -34, 56}},
        {Axis::x, {12, -34, 56}, 180, {12, 34, -56}},
        {Axis::y, {12, -34, 56}, 270, {56, -34, -12}},
        // The shift floors: negative results move away from zero.
        {Axis::z, {1, 0, 0}, 1, {0, 0, 0}},
        {Axis::z, {-1, 0, 0}, 1, {-1, -1, 0}},
        {Axis::z, {100, 0, 0}, 45, {70, 70, 0}},
        {Axis::z, {-100, 0, 0}, 45, {-71, -71, 0}},
        // The half-value entries.
        {Axis::z, {100, 0, 0}, 30, {86, 49, 0}},
        {Axis::z, {100, 0, 0}, 60, {50, 86, 0}},
        {Axis::z, {100, 0, 0}, 150, {-87, 49, 0}},
        {Axis::z, {100, 0, 0}, 210, {-87, -50, 0}},
        {Axis::z, {100, 0, 0}, 120, {-50, 86, 0}},
        // Outside the safe range the 32-bit sum wraps and its low 16 bits count.
        {Axis::z, {32767, 32767, 0}, 45, {0, -19198, 0}},
        {Axis::z, {-32768, 0, 0}, 180, {-32768, 0, 0}},
        {Axis::z, {-32768, -32768, 0}, 90, {-32768, -32768, 0}},
        {Axis::x, {0, -32768, -32768}, 45, {0, 0, 19196}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << axisName(c.axis) << " " << testing::PrintToString(c.point) << " by " << c.angle);
        EXPECT_EQ(rotate(c.axis, c.point, c.angle), c.expected);
    }
}

int16_t floorShift16(int64_t value)
{
    // Floor division by 65536, written without relying on the shift.
    int64_t q = value / 65536;
    if (value % 65536 != 0 && value < 0) {
        --q;
    }
    return static_cast<int16_t>(q);
}

// New (u, v) for a pair turned by `angle`: the sum or difference is taken
// whole, then floored.
void turnPair(int16_t u, int16_t v, int angle, int16_t& newU, int16_t& newV)
{
    const int64_t c = cosTable[angle];
    const int64_t s = sinTable[angle];
    newU = floorShift16(u * c - v * s);
    newV = floorShift16(u * s + v * c);
}

TEST(Rotation, MatchesTheFlooredTurnForEveryAngleOverTheModelsRange)
{
    static constexpr int16_t coordinates[] = {-82, -81, -65, -48, -25, -16, -7, -1, 0,
                                              1,   7,   16,  24,  47,  64,  80, 82};
    int failures = 0;
    for (int angle = 0; angle < 360 && failures < 10; ++angle) {
        for (int16_t a : coordinates) {
            for (int16_t b : coordinates) {
                for (int16_t k : coordinates) {
                    int16_t u = 0;
                    int16_t v = 0;
                    turnPair(a, b, angle, u, v);
                    const auto ang = static_cast<int16_t>(angle);

                    const Point3 z = rotateZ(Point3(a, b, k), ang);
                    const Point3 zWant(u, v, k);
                    const Point3 x = rotateX(Point3(k, a, b), ang);
                    const Point3 xWant(k, u, v);
                    const Point3 y = rotateY(Point3(a, k, b), ang);
                    const Point3 yWant(u, k, v);

                    if (!(z == zWant) || !(x == xWant) || !(y == yWant)) {
                        ADD_FAILURE()
                            << "angle " << angle << ", pair (" << a << ", " << b << "), other " << k
                            << ": rotateZ " << testing::PrintToString(z) << " want "
                            << testing::PrintToString(zWant) << "; rotateX " << testing::PrintToString(x)
                            << " want " << testing::PrintToString(xWant) << "; rotateY "
                            << testing::PrintToString(y) << " want " << testing::PrintToString(yWant);
                        ++failures;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Integer square root

TEST(IntegerSquareRoot, KnownValues)
{
    struct Case {
        uint32_t n;
        uint32_t root;
    };
    static constexpr Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 2},
        {4, 2},
        {8, 3},
        {15, 4},
        {16, 4},
        {24, 5},
        {99, 10},
        {100, 10},
        {101, 10},
        {3221028867u, 56754},
        {3221225472u, 56755},
        {4294836225u, 65535},
        {4294836224u, 65535},
        {4294967294u, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(isqrt(c.n), c.root);
    }
}

class RootChecker {
public:
    void check(uint32_t n)
    {
        if (failures_ >= 10) {
            return;
        }
        const uint32_t got = isqrt(n);
        const uint32_t want = referenceRoot(n);
        if (got != want) {
            ADD_FAILURE() << "isqrt(" << n << ") = " << got << ", want " << want;
            ++failures_;
        }
    }

private:
    int failures_ = 0;
};

TEST(IntegerSquareRoot, MatchesTheReferenceOverTheWholeDomain)
{
    RootChecker checker;
    for (uint32_t n = 0; n < (1u << 20); ++n) {
        checker.check(n);
    }
    // A prime stride through the rest, ending on the largest valid input.
    for (uint64_t n = 1u << 20; n <= 4294967294u; n += 65521) {
        checker.check(static_cast<uint32_t>(n));
    }
    checker.check(4294967294u);
    // Around every perfect square, where the result steps.
    for (uint64_t m = 2; m <= 65535; ++m) {
        checker.check(static_cast<uint32_t>(m * m - 1));
        checker.check(static_cast<uint32_t>(m * m));
        checker.check(static_cast<uint32_t>(m * m + 1));
    }
}

// ---------------------------------------------------------------------------
// Normalisation

TEST(Normalise, KnownVectors)
{
    struct Case {
        Vector3 in;
        Vector3 out;
    };
    static constexpr Case cases[] = {
        {{3, 4, 0}, {39321, 52428, 0}},
        {{-3, 4, 0}, {-39321, 52428, 0}}, // the quotient truncates toward zero
        {{0, 0, -7}, {0, 0, -65536}},
        {{2, 2, 1}, {43690, 43690, 21845}},
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 1, 0}, {65536, 65536, 0}},     // isqrt(2) is 1
        {{1, 1, 1}, {32768, 32768, 32768}}, // isqrt(3) is 2
        {{0, -100, 100}, {0, -46479, 46479}},
        {{0, -800, 20}, {0, -65536, 1638}},
        // The ends of the component range: the shifted value is widened with
        // its sign before the division.
        {{32767, 32767, 32767}, {37837, 37837, 37837}},
        {{-32768, -32768, -32768}, {-37837, -37837, -37837}},
        {{32767, -32768, 0}, {46340, -46341, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        Vector3 v = c.in;
        normalise(v);
        EXPECT_EQ(v, c.out);
    }
}

// ---------------------------------------------------------------------------
// Plain data

// Arrays of points, normals and faces are filled before they are read, so
// constructing one must cost nothing, and a copy is a copy of the bytes.
static_assert(std::is_trivially_default_constructible_v<Point3>);
static_assert(std::is_trivially_default_constructible_v<Vector3>);
static_assert(std::is_trivially_default_constructible_v<Face>);
static_assert(std::is_trivially_copyable_v<Point3>);
static_assert(std::is_trivially_copyable_v<Vector3>);
static_assert(std::is_trivially_copyable_v<Face>);
static_assert(std::is_trivially_copyable_v<Dodecahedron>);
static_assert(sizeof(Point3) == 6);
static_assert(sizeof(Vector3) == 12);

// Coordinates, components and shades are signed and exactly as wide as the
// arithmetic that wraps in them: a point's coordinates and a shade are
// 16-bit as on DOS, a normal's components hold 32-bit cross products.
TEST(PlainData, FieldsAreSignedAndAsWideAsTheirArithmetic)
{
    struct Case {
        const char* name;
        FieldShape shape;
        int bits;
    };
    static constexpr Case cases[] = {
        {"Point3::x", fieldShape(&Point3::x), 16},     {"Point3::y", fieldShape(&Point3::y), 16},
        {"Point3::z", fieldShape(&Point3::z), 16},     {"Vector3::x", fieldShape(&Vector3::x), 32},
        {"Vector3::y", fieldShape(&Vector3::y), 32},   {"Vector3::z", fieldShape(&Vector3::z), 32},
        {"Face::shade", fieldShape(&Face::shade), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shape.bits, c.bits);
        EXPECT_TRUE(c.shape.isSigned);
    }
}

// ---------------------------------------------------------------------------
// The model

constexpr Point3 radius80[vertexCount] = {
    {-65, -48, 16}, {-25, -77, -16}, {24, -77, 16},  {64, -48, -16}, {80, 0, 16},
    {64, 47, -16},  {24, 76, 16},    {-25, 76, -16}, {-65, 47, 16},  {-80, 0, -16},
    {-39, -29, 64}, {14, -46, 64},   {47, 0, 64},    {14, 45, 64},   {-39, 28, 64},
    {-48, 0, -64},  {-15, -46, -64}, {38, -29, -64}, {38, 28, -64},  {-15, 45, -64},
};

TEST(Dodecahedron, RadiusEightyLaysOutTheKnownVertices)
{
    const Dodecahedron solid(80);
    for (int k = 0; k < vertexCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(solid.modelVertices[k], radius80[k]);
    }
}

TEST(Dodecahedron, OtherRadii)
{
    struct Case {
        int16_t radius;
        int vertex;
        Point3 expected;
    };
    static constexpr Case cases[] = {
        {100, 12, {59, 0, 80}}, {100, 15, {-60, 0, -80}}, {100, 0, {-81, -59, 20}}, {100, 5, {80, 58, -20}},
        {5, 12, {2, 0, 4}},     {5, 0, {-5, -3, 1}},      {5, 1, {-2, -5, -1}},     {1, 0, {-1, -1, 0}},
        {1, 4, {1, 0, 0}},      {1, 12, {0, 0, 0}},       {1, 15, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", vertex " << c.vertex);
        const Dodecahedron solid(c.radius);
        EXPECT_EQ(solid.modelVertices[c.vertex], c.expected);
    }
}

TEST(Dodecahedron, RadiusZeroPutsEveryVertexAtTheOrigin)
{
    const Dodecahedron solid(0);
    for (int k = 0; k < vertexCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(solid.modelVertices[k], Point3(0, 0, 0));
    }
}

TEST(Dodecahedron, ConstructionLeavesViewVerticesAndFacesUntouched)
{
    alignas(Dodecahedron) unsigned char storage[sizeof(Dodecahedron)];
    std::memset(storage, 0xA5, sizeof storage);
    auto* solid = new (storage) Dodecahedron(80);

    const size_t viewBegin = offsetof(Dodecahedron, viewVertices);
    size_t changed = 0;
    for (size_t i = viewBegin; i < sizeof(Dodecahedron); ++i) {
        changed += storage[i] != 0xA5 ? 1 : 0;
    }
    EXPECT_EQ(changed, 0u) << "bytes of viewVertices or faces written by the constructor";
    for (int k = 0; k < vertexCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(solid->modelVertices[k], radius80[k]);
    }
    solid->~Dodecahedron();
}

// ---------------------------------------------------------------------------
// The vertex layout: the system's integer computation against the extended
// one that defines it

// The nearest doubles to 0.2, 0.8 and 0.6 as exact fractions: 0.2 is
// fifthMantissa / 2^54 and 0.8 the same over 2^52, both a hair above their
// decimal values; 0.6 is threeFifthsMantissa / 2^53, a hair below.
constexpr int64_t fifthMantissa = 3602879701896397;
constexpr int64_t threeFifthsMantissa = 5404319552844595;
static_assert(0.2 == fifthMantissa / 0x1p54 && 0.8 == fifthMantissa / 0x1p52);
static_assert(0.6 == threeFifthsMantissa / 0x1p53);

// numerator / 2^shift, truncated toward zero.
int64_t truncatedFraction(__int128 numerator, int shift)
{
    const __int128 magnitude = numerator < 0 ? -numerator : numerator;
    const auto quotient = static_cast<int64_t>(magnitude >> shift);
    return numerator < 0 ? -quotient : quotient;
}

// The layout's definitions worked out exactly: the products with the nearest
// doubles taken as fractions, without rounding, then truncated.
int16_t exactZigzagZ(int16_t sign, int16_t radius)
{
    return static_cast<int16_t>(truncatedFraction(__int128{sign} * radius * fifthMantissa, 54));
}

int16_t exactPentagonZ(int16_t sign, int16_t radius)
{
    return static_cast<int16_t>(truncatedFraction(__int128{sign} * radius * fifthMantissa, 52));
}

int16_t exactPentagonCoordinate(Fixed16 entry, int16_t radius)
{
    const int64_t whole = truncatedFraction(-__int128{entry} * radius * threeFifthsMantissa, 53);
    return floorShift16(static_cast<int32_t>(static_cast<uint32_t>(whole)));
}

struct LayoutFunctions {
    const char* name;
    int16_t (*zigzagZ)(int16_t, int16_t);
    int16_t (*pentagonZ)(int16_t, int16_t);
    int16_t (*pentagonCoordinate)(Fixed16, int16_t);
};

constexpr LayoutFunctions layouts[] = {
    {"extended", extendedLayout::zigzagZ, extendedLayout::pentagonZ, extendedLayout::pentagonCoordinate},
    {"integer", zigzagZ, pentagonZ, pentagonCoordinate},
    {"exact", exactZigzagZ, exactPentagonZ, exactPentagonCoordinate},
};

TEST(VertexLayout, TheWorkedCasesOfEveryComputation)
{
    for (const LayoutFunctions& f : layouts) {
        SCOPED_TRACE(f.name);
        // 65536 x 0.6 x 80 lies just below 3145728 in extended precision.
        EXPECT_EQ(f.pentagonCoordinate(-65536, 80), 47);
        EXPECT_EQ(f.pentagonCoordinate(65536, 80), -48);
        EXPECT_EQ(f.pentagonCoordinate(-65536, 100), 59);
        EXPECT_EQ(f.pentagonCoordinate(65536, 100), -60);
        EXPECT_EQ(f.pentagonCoordinate(0, 80), 0);
        EXPECT_EQ(f.pentagonCoordinate(-65536, 0), 0);
        EXPECT_EQ(f.zigzagZ(1, 80), 16);
        EXPECT_EQ(f.zigzagZ(-1, 80), -16);
        EXPECT_EQ(f.zigzagZ(1, 4), 0);
        EXPECT_EQ(f.zigzagZ(-1, 5), -1);
        EXPECT_EQ(f.pentagonZ(1, 80), 64);
        EXPECT_EQ(f.pentagonZ(-1, 80), -64);
        EXPECT_EQ(f.pentagonZ(1, 1), 0);
        EXPECT_EQ(f.pentagonZ(-1, 5), -4);
    }
}

// Where each vertex stands: the zigzag round the middle at 36 degrees a step,
// alternately above and below it, then the upper and the lower pentagon.
enum class Ring { zigzag, pentagon };

struct VertexPlace {
    int angle;
    Ring ring;
    int16_t side; // 1 above the middle, -1 below
};

constexpr VertexPlace vertexPlaces[vertexCount] = {
    {36, Ring::zigzag, 1},    {72, Ring::zigzag, -1},    {108, Ring::zigzag, 1},    {144, Ring::zigzag, -1},
    {180, Ring::zigzag, 1},   {216, Ring::zigzag, -1},   {252, Ring::zigzag, 1},    {288, Ring::zigzag, -1},
    {324, Ring::zigzag, 1},   {0, Ring::zigzag, -1},     {36, Ring::pentagon, 1},   {108, Ring::pentagon, 1},
    {180, Ring::pentagon, 1}, {252, Ring::pentagon, 1},  {324, Ring::pentagon, 1},  {0, Ring::pentagon, -1},
    {72, Ring::pentagon, -1}, {144, Ring::pentagon, -1}, {216, Ring::pentagon, -1}, {288, Ring::pentagon, -1},
};

// A vertex of the solid of `radius` from its place, with the exact layout:
// the zigzag's x and y are the floor of -radius times the table entry.
Point3 exactVertex(const VertexPlace& place, int16_t radius)
{
    const Fixed16 c = cosTable[place.angle];
    const Fixed16 s = sinTable[place.angle];
    if (place.ring == Ring::zigzag) {
        return Point3(floorShift16(-int64_t{radius} * c), floorShift16(-int64_t{radius} * s),
                      exactZigzagZ(place.side, radius));
    }
    return Point3(exactPentagonCoordinate(c, radius), exactPentagonCoordinate(s, radius),
                  exactPentagonZ(place.side, radius));
}

TEST(VertexLayout, EveryComputationIsExactForEveryRadius)
{
    // Every table entry that the constructor passes to the layout.
    std::vector<Fixed16> entries;
    for (const VertexPlace& place : vertexPlaces) {
        if (place.ring == Ring::pentagon) {
            entries.push_back(cosTable[place.angle]);
            entries.push_back(sinTable[place.angle]);
        }
    }
    int failures = 0;
    auto compare = [&](const LayoutFunctions& f, const char* what, int extra, int16_t radius, int16_t got,
                       int16_t want) {
        if (failures < 10 && got != want) {
            ADD_FAILURE() << f.name << " " << what << "(" << extra << ", " << radius << ") is " << got
                          << ", exactly " << want;
            ++failures;
        }
    };
    for (int r = 0; r <= 32767; ++r) {
        const auto radius = static_cast<int16_t>(r);
        for (const LayoutFunctions& f : {layouts[0], layouts[1]}) {
            for (const int16_t sign : {int16_t{1}, int16_t{-1}}) {
                compare(f, "zigzagZ", sign, radius, f.zigzagZ(sign, radius), exactZigzagZ(sign, radius));
                compare(f, "pentagonZ", sign, radius, f.pentagonZ(sign, radius),
                        exactPentagonZ(sign, radius));
            }
            for (const Fixed16 entry : entries) {
                compare(f, "pentagonCoordinate", entry, radius, f.pentagonCoordinate(entry, radius),
                        exactPentagonCoordinate(entry, radius));
            }
        }
    }
}

TEST(Dodecahedron, EveryRadiusPutsEachVertexInItsPlace)
{
    int failures = 0;
    for (int r = 0; r <= 32767 && failures < 10; ++r) {
        const auto radius = static_cast<int16_t>(r);
        const Dodecahedron solid(radius);
        for (int k = 0; k < vertexCount; ++k) {
            const Point3 want = exactVertex(vertexPlaces[k], radius);
            if (!(solid.modelVertices[k] == want)) {
                ADD_FAILURE() << "radius " << r << ", vertex " << k << ": "
                              << testing::PrintToString(solid.modelVertices[k]) << ", want "
                              << testing::PrintToString(want);
                ++failures;
            }
        }
    }
}

TEST(Dodecahedron, LargestRadiusFitsSixteenBits)
{
    const Dodecahedron solid(32767);
    EXPECT_EQ(solid.modelVertices[4], Point3(32767, 0, 6553));
    EXPECT_EQ(solid.modelVertices[9], Point3(-32767, 0, -6553));
    EXPECT_EQ(solid.modelVertices[12].z, 26213);
    EXPECT_EQ(solid.modelVertices[15].z, -26213);
}

} // namespace
