/*
 * Checks the drawing of a turning dodecahedron from its fixed tables up to a whole frame. The
 * table tests prove that the triangles fill twelve outward pentagons and can be built in order.
 * The record tests pin how corners give a normal and how the normal's z gives a shade. The draw
 * tests put hand-made faces into a solid that is otherwise turned away and read the recorded byte
 * stores and the page pixels. The frame tests run renderFrame and compare its records with literal
 * tables and with arithmetic redone here. Tests that draw need the program reset and the planar
 * mode entered first, and share the page being drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "geometry/dodecahedron.h"
#include "geometry/face.h"
#include "geometry/point3.h"
#include "geometry/rotate.h"
#include "geometry/vector3.h"
#include "geometry/vector_length.h"
#include "render/draw_visible_faces.h"
#include "render/face_shading.h"
#include "render/face_table.h"
#include "render/render_frame.h"
#include "test_support.h"
#include "vga/page.h"
#include "vga/planar_mode.h"

namespace {

// A fresh program with the adapter in the planar mode, so that whatever is
// drawn lands in the pages.
class Drawing : public testing::Test {
protected:
    // Runs once before each test of the fixture, not before each case within a test. Loops that
    // need blank pages for every case therefore repeat these two calls in the same order.
    void SetUp() override
    {
        resetProgramState();
        enterPlanarMode();
    }
};

// Compares field by field, so that a failure names the part of the record that differs.
void expectSameFace(const Face& got, const Face& want)
{
    EXPECT_EQ(got.cornerA, want.cornerA);
    EXPECT_EQ(got.cornerB, want.cornerB);
    EXPECT_EQ(got.cornerC, want.cornerC);
    EXPECT_EQ(got.normal, want.normal);
    EXPECT_EQ(got.shade, want.shade);
}

// Uses the condition that the draw pass is tested for: z must be above 0, so a face seen edge on,
// with z equal to 0, is left out.
std::set<int> facesWithPositiveZ(const Dodecahedron& solid)
{
    std::set<int> drawn;
    for (int f = 0; f < faceCount; ++f) {
        if (solid.faces[f].normal.z > 0) {
            drawn.insert(f);
        }
    }
    return drawn;
}

// ---------------------------------------------------------------------------
// The vertical squeeze

TEST(SqueezeY, FloorsTheScaledValue)
{
    struct Case {
        int16_t y;
        int16_t squeezed;
    };
    // The scale is 54613 / 65536, a little under 5 / 6, and the result is floored rather than
    // truncated. So 6 gives 327678 / 65536, just short of 5, and becomes 4, while -6 becomes -5.
    // The last two rows are the ends of the 16-bit range.
    static constexpr Case cases[] = {
        {0, 0},     {80, 66}, {-80, -67}, {6, 4},         {-6, -5},         {1, 0},
        {-1, -1},   {2, 1},   {-2, -2},   {3, 2},         {-3, -3},         {77, 64},
        {-77, -65}, {47, 39}, {-48, -40}, {32767, 27305}, {-32768, -27307},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(squeezeY(c.y), c.squeezed);
    }
}

// ---------------------------------------------------------------------------
// The face table

// The solid's twelve pentagons, each with its vertices in order round its
// outline, the faces of the table that fill it (its lead face first) and
// the vertex that the three share. The vertices are the model's: the upper
// side pentagon k has 10 + k and 10 + (k + 1) % 5 above and the middle
// vertices 2k to 2k + 2; the lower side pentagon k has 15 + (k + 1) % 5 and
// 15 + (k + 2) % 5 below and the middle vertices 2k + 1 to 2k + 3.
struct Pentagon {
    int faces[3];
    int outline[5];
    int shared;
};

// Rows 0 to 4 are the upper side pentagons, rows 5 to 9 the lower side ones, then come the upper
// and the lower pentagon. Middle vertex numbers wrap modulo 10: upper side pentagon 4 has 8, 9 and
// 0. The shared vertex is 2k + 1 for an upper side pentagon and (2k + 2) % 10 for a lower side
// one, so 0 for k = 4.
constexpr Pentagon pentagons[] = {
    {{0, 5, 10}, {10, 0, 1, 2, 11}, 1},       {{1, 6, 11}, {11, 2, 3, 4, 12}, 3},
    {{2, 7, 12}, {12, 4, 5, 6, 13}, 5},       {{3, 8, 13}, {13, 6, 7, 8, 14}, 7},
    {{4, 9, 14}, {14, 8, 9, 0, 10}, 9},       {{15, 20, 25}, {2, 1, 16, 17, 3}, 2},
    {{16, 21, 26}, {4, 3, 17, 18, 5}, 4},     {{17, 22, 27}, {6, 5, 18, 19, 7}, 6},
    {{18, 23, 28}, {8, 7, 19, 15, 9}, 8},     {{19, 24, 29}, {0, 9, 15, 16, 1}, 0},
    {{30, 31, 32}, {10, 11, 12, 13, 14}, 12}, {{33, 34, 35}, {17, 16, 15, 19, 18}, 17},
};

// The faces that the viewer sees at rest, looking down on the solid: those
// of the upper pentagon (vertices 10 to 14) and of the five pentagons that
// share a vertex with it.
std::set<int> frontFaces()
{
    std::set<int> faces;
    for (const Pentagon& pentagon : pentagons) {
        // Only the upper pentagon and the upper side pentagons have a vertex from 10 to 14. That
        // picks six pentagons of three faces each, 18 faces in all.
        if (std::any_of(pentagon.outline, pentagon.outline + 5, [](int v) { return v >= 10 && v <= 14; })) {
            faces.insert(pentagon.faces, pentagon.faces + 3);
        }
    }
    return faces;
}

using Edge = std::pair<int, int>;

// Puts the smaller vertex first, so that two triangles that run along a common edge in opposite
// directions count the same key: edge(11, 10) and edge(10, 11) are both {10, 11}.
Edge edge(int a, int b)
{
    return a < b ? Edge{a, b} : Edge{b, a};
}

// A fan of three triangles fills its pentagon exactly when each edge of the
// outline belongs to one triangle and the only other edges are the two
// diagonals from the shared vertex, each between two triangles.
TEST(FaceTable, EachPentagonIsAFanOfThreeOutwardTrianglesThatTakeTheLeadsNormal)
{
    const Dodecahedron solid(80);
    std::set<int> tableFaces;
    for (const Pentagon& pentagon : pentagons) {
        const int lead = pentagon.faces[0];
        SCOPED_TRACE(testing::Message() << "lead face " << lead);
        std::map<Edge, int> edgeUses;
        for (int f : pentagon.faces) {
            SCOPED_TRACE(f);
            // insert reports false for a number already present. Together with the size check
            // after the loop, this proves that the twelve pentagons split the whole table among
            // them without overlap.
            EXPECT_TRUE(tableFaces.insert(f).second) << "face in two pentagons";
            const FaceCorners& row = faceTable[f];
            EXPECT_EQ(row.normalFrom, lead);
            const int corners[] = {row.cornerA, row.cornerB, row.cornerC};
            // std::find returns the end pointer when nothing matches, so this requires the shared
            // vertex to be a corner of each of the three triangles.
            EXPECT_NE(std::find(corners, corners + 3, pentagon.shared), corners + 3);
            for (int k = 0; k < 3; ++k) {
                // Three triangles add nine uses in all. In a proper fan these fall on seven edges:
                // five outline edges used once and two diagonals used twice.
                ++edgeUses[edge(corners[k], corners[(k + 1) % 3])];
            }

            // (B - A) x (C - A) points away from the centre of the solid.
            const Point3 a = solid.modelVertices[row.cornerA];
            const Point3 b = solid.modelVertices[row.cornerB];
            const Point3 c = solid.modelVertices[row.cornerC];
            const Vector3 n = crossEdges(a, b, c);
            // The dot product of the normal with the sum of the corners, which is three times the
            // triangle's centroid. The model is centred on the origin, so the sum points from the
            // centre to the face and only the sign of the product matters. A row with two corners
            // swapped would make it negative.
            const int64_t outward = int64_t{n.x} * (a.x + b.x + c.x) + int64_t{n.y} * (a.y + b.y + c.y) +
                                    int64_t{n.z} * (a.z + b.z + c.z);
            EXPECT_GT(outward, 0);
        }
        std::map<Edge, int> fan;
        for (int k = 0; k < 5; ++k) {
            fan[edge(pentagon.outline[k], pentagon.outline[(k + 1) % 5])] = 1;
        }
        // Position of the shared vertex in the outline; 5 would mean that it is not there.
        const int at = static_cast<int>(std::find(pentagon.outline, pentagon.outline + 5, pentagon.shared) -
                                        pentagon.outline);
        ASSERT_LT(at, 5);
        // The diagonals go to the two vertices that are not neighbours of the shared one. For the
        // first pentagon the shared vertex 1 stands at index 2, so (2 + 2) % 5 = 4 gives vertex 11
        // and (2 + 3) % 5 = 0 gives vertex 10.
        fan[edge(pentagon.shared, pentagon.outline[(at + 2) % 5])] = 2;
        fan[edge(pentagon.shared, pentagon.outline[(at + 3) % 5])] = 2;
        EXPECT_EQ(edgeUses, fan);
    }
    EXPECT_EQ(tableFaces.size(), size_t{faceCount});
}

// A face that takes over a normal is built after the face that works it
// out, and every face is built once.
TEST(FaceTable, BuildOrderPutsEveryLeadFaceBeforeTheFacesThatShareItsNormal)
{
    int builtAt[faceCount];
    // -1 marks a face not yet built. It shows up a repeat in the first loop and a gap in the
    // second.
    std::fill(builtAt, builtAt + faceCount, -1);
    for (int n = 0; n < faceCount; ++n) {
        const int f = faceBuildOrder[n];
        // An assertion that ends the test, because f is used as an index into builtAt just below.
        ASSERT_LT(f, faceCount);
        EXPECT_EQ(builtAt[f], -1) << "face " << f << " built twice";
        builtAt[f] = n;
    }
    for (int f = 0; f < faceCount; ++f) {
        SCOPED_TRACE(f);
        const int lead = faceTable[f].normalFrom;
        ASSERT_LT(lead, faceCount);
        ASSERT_NE(builtAt[f], -1) << "never built";
        // A lead names itself, so the chain is one step long: a follower can copy its lead's
        // normal without looking further. Were a lead itself a follower, putting it before f in
        // the order would not be enough.
        EXPECT_EQ(faceTable[lead].normalFrom, lead) << "the lead takes its normal from another face";
        if (lead != f) {
            EXPECT_LT(builtAt[lead], builtAt[f]);
        }
    }
}

// ---------------------------------------------------------------------------
// Face records: normal and shade

TEST(FaceShading, CrossProductOfTheEdgesFromCornerA)
{
    struct Case {
        Point3 a;
        Point3 b;
        Point3 c;
        Vector3 cross;
    };
    // The second row swaps B and C of the first and so reverses the sign. The fifth is the third
    // moved by (5, 5, 5) with the same result, since only differences of corners count. Corners
    // that coincide or lie on one line give the zero vector.
    static constexpr Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 0}, {10, 0, 0}, {0, 10, 10}, {0, -100, 100}},
        {{0, 0, 0}, {20, 0, 0}, {0, 1, 40}, {0, -800, 20}},
        {{5, 5, 5}, {15, 5, 5}, {5, 15, 15}, {0, -100, 100}},
        {{3, -4, 7}, {3, -4, 7}, {3, -4, 7}, {0, 0, 0}},
        {{0, 0, 0}, {2, 4, 6}, {1, 2, 3}, {0, 0, 0}},
        {{-39, -25, 64}, {-65, -40, 16}, {-25, -65, -16}, {-720, -2752, 1250}},
        // The edges are taken in 16 bits: 32767 - (-32768) wraps to -1.
        {{-32768, 0, 0}, {32767, 0, 0}, {-32768, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b)
                                        << " " << testing::PrintToString(c.c));
        EXPECT_EQ(crossEdges(c.a, c.b, c.c), c.cross);
    }
}

// For z above 0 the level is ceil(z / 1024) - 1, so a step comes just after each multiple of 1024:
// 64512 is 63 * 1024 and gives 62, while 64513 gives 63. Values of 0 or less give negative levels,
// which mark faces that are not drawn.
TEST(FaceShading, ShadeLevelsFromNormalZ)
{
    struct Case {
        int32_t z;
        int16_t shade;
    };
    static constexpr Case cases[] = {
        {65536, 63}, {65535, 63}, {64513, 63},   {64512, 62},   {46479, 45}, {26366, 25},
        {1638, 1},   {1025, 1},   {1024, 0},     {1, 0},        {0, -1},     {-1, -1},
        {-1023, -1}, {-1024, -2}, {-65535, -64}, {-65536, -65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        EXPECT_EQ(shadeFromNormal(c.z), c.shade);
    }
    for (int32_t z = 1; z <= 65536; ++z) {
        // Adding 1023 before the integer division rounds up for positive z. With z = 1025 this is
        // 2048 / 1024 - 1 = 1, with z = 1024 it is 2047 / 1024 - 1 = 0.
        const int32_t level = (z + 1023) / 1024 - 1;
        if (shadeFromNormal(z) != level) {
            ADD_FAILURE() << "z " << z << ": shade " << shadeFromNormal(z) << ", want " << level;
            // One wrong value is enough; going on could report a failure for each of 65536 values.
            break;
        }
    }
    // Every z from -65536 to 0 must give a level below 0, so that a negative shade goes with a
    // face turned away or edge on. Only the range is checked here; the exact values at its ends
    // are in the cases above.
    for (int32_t z = -65536; z <= 0; ++z) {
        const int16_t shade = shadeFromNormal(z);
        if (shade < -65 || shade > -1) {
            ADD_FAILURE() << "z " << z << ": shade " << shade << " outside -65 to -1";
            break;
        }
    }
}

TEST(FaceConstruction, FromCornersWorksOutNormalAndShade)
{
    struct Case {
        Point3 a;
        Point3 b;
        Point3 c;
        Vector3 normal;
        int16_t shade;
    };
    // Components are scaled by 65536 over the integer root of the squared length, then truncated.
    // In the fourth row the cross product is (0, -800, 20), whose length 800.2 has the root 800.
    // That gives y = -65536 and z = 20 * 65536 / 800 = 1638, hence shade 1. Because the root is
    // rounded down, one component can reach 65536 while another is not 0. Corners without area
    // give a zero normal and shade -1.
    static constexpr Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 65536}, 63},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -65536}, -65},
        {{0, 0, 0}, {10, 0, 0}, {0, 10, 10}, {0, -46479, 46479}, 45},
        {{0, 0, 0}, {20, 0, 0}, {0, 1, 40}, {0, -65536, 1638}, 1},
        {{7, -3, 2}, {7, -3, 2}, {7, -3, 2}, {0, 0, 0}, -1},
        {{0, 0, 0}, {3, 3, 3}, {-5, -5, -5}, {0, 0, 0}, -1},
        {{-39, -25, 64}, {-65, -40, 16}, {-25, -65, -16}, {-15186, -58047, 26366}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b)
                                        << " " << testing::PrintToString(c.c));
        const Face face(c.a, c.b, c.c);
        EXPECT_EQ(face.cornerA, c.a);
        EXPECT_EQ(face.cornerB, c.b);
        EXPECT_EQ(face.cornerC, c.c);
        EXPECT_EQ(face.normal, c.normal);
        EXPECT_EQ(face.shade, c.shade);
    }
}

TEST(FaceConstruction, WithAGivenNormalKeepsItWhateverTheCorners)
{
    struct Case {
        Vector3 normal;
        int16_t shade;
    };
    static constexpr Case cases[] = {
        {{0, 0, 65536}, 63},    {{0, 0, 1}, 0},   {{0, 0, 1024}, 0},     {{0, 0, 1025}, 1},
        {{0, 0, 0}, -1},        {{0, 0, -1}, -1}, {{0, 0, -65536}, -65}, {{-15186, -58047, 26366}, 25},
        {{0, -65536, 1638}, 1},
    };
    // Corners that would give a very different normal of their own.
    const Point3 a(0, 0, 0);
    // With these corners the cross product would be (0, 0, -1) and the normal (0, 0, -65536),
    // which differs from all but one of the normals given.
    const Point3 b(0, 1, 0);
    const Point3 c(1, 0, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.normal));
        const Face face(a, b, c, k.normal);
        EXPECT_EQ(face.cornerA, a);
        EXPECT_EQ(face.cornerB, b);
        EXPECT_EQ(face.cornerC, c);
        EXPECT_EQ(face.normal, k.normal);
        EXPECT_EQ(face.shade, k.shade);
    }

    // Taken over from a face built from its corners: the same normal and shade.
    const Face lead(Point3(0, 0, 0), Point3(10, 0, 0), Point3(0, 10, 10));
    // Two corners coincide, so these corners alone would give a zero normal and shade -1. Equal
    // results therefore show that both values come from the normal passed in.
    const Face follower(Point3(3, 3, 3), Point3(3, 3, 3), Point3(-9, 2, 0), lead.normal);
    EXPECT_EQ(follower.normal, lead.normal);
    EXPECT_EQ(follower.shade, lead.shade);
}

// ---------------------------------------------------------------------------
// The draw pass

// Corners of a small triangle that lands on the screen about any centre used
// here.
constexpr Point3 cornerA(0, 0, 0);
constexpr Point3 cornerB(6, 0, 0);
constexpr Point3 cornerC(0, 6, 0);

// A solid whose 36 faces are all the same small triangle, turned away.
Dodecahedron hiddenSolid()
{
    Dodecahedron solid(80);
    for (Face& face : solid.faces) {
        // The constructor that takes a normal also sets the shade, here -65. A test can then turn
        // single faces toward the viewer and know that every store comes from those.
        face = Face(cornerA, cornerB, cornerC, Vector3(0, 0, -65536));
    }
    return solid;
}

// The shade is overwritten after construction, so that it can disagree with the normal. Normal z 1
// would give shade 0, for instance, but a test can pair it with 40 to see which of the two the
// draw pass uses.
Face visibleFace(int32_t normalZ, int16_t shade)
{
    Face face(cornerA, cornerB, cornerC, Vector3(0, 0, normalZ));
    face.shade = shade;
    return face;
}

// Drops the order and number of the stores and keeps only the colours, so a test need not know how
// a triangle is split into bytes.
std::set<uint8_t> storedValues(const std::vector<ByteStore>& stores)
{
    std::set<uint8_t> values;
    for (const ByteStore& store : stores) {
        values.insert(store.value);
    }
    return values;
}

using DrawVisibleFaces = Drawing;

TEST_F(DrawVisibleFaces, NothingHappensWhenNoFaceIsTurnedTowardTheViewer)
{
    Dodecahedron solid = hiddenSolid();
    // The edge cases of the sign test: z exactly 0, z just below 0 with large x and y, and the
    // lowest 32-bit value. The x and y of a normal must have no say in whether a face is drawn.
    solid.faces[7].normal.z = 0;
    solid.faces[7].shade = -1;
    solid.faces[20].normal = Vector3(65536, 65536, -1);
    solid.faces[35].normal = Vector3(0, 0, INT32_MIN);
    OperationRecorder recorder;
    drawVisibleFaces(solid, 160, 100, 3);
    EXPECT_TRUE(recorder.stop().empty());
}

TEST_F(DrawVisibleFaces, DrawsOnlyPositiveNormalZInRampTimesSixtyFourPlusShade)
{
    struct Case {
        int32_t normalZ;
        int16_t shade;
        int16_t ramp;
        bool drawn;
        uint8_t colour;
    };
    // The colour is ramp * 64 + shade: ramp 2 with shade 45 gives 173, and ramp 3 with shade 63
    // gives 255, the most a byte holds. In the first row the colour is 0, the same as an undrawn
    // pixel, so there only the check that stores were made tells drawing from skipping.
    static constexpr Case cases[] = {
        {1, 0, 0, true, 0},         {1, 0, 3, true, 192},         {65536, 63, 0, true, 63},
        {65536, 63, 3, true, 255},  {1025, 1, 1, true, 65},       {46479, 45, 2, true, 173},
        {1, 40, 0, true, 40}, // the stored shade counts, not a level worked out anew
        {0, -1, 0, false, 0},       {0, -1, 3, false, 0},         {-1, -1, 3, false, 0},
        {-65536, -65, 3, false, 0}, {INT32_MIN, -1, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "normal.z " << c.normalZ << ", shade " << c.shade << ", ramp " << c.ramp);
        // The pages would otherwise still hold the pixels of the case before.
        resetProgramState();
        enterPlanarMode();
        Dodecahedron solid = hiddenSolid();
        solid.faces[17] = visibleFace(c.normalZ, c.shade);

        OperationRecorder recorder;
        drawVisibleFaces(solid, 160, 100, c.ramp);
        const std::vector<ByteStore> stores = byteStores(recorder.stop());
        if (c.drawn) {
            ASSERT_FALSE(stores.empty());
            EXPECT_EQ(storedValues(stores), std::set<uint8_t>{c.colour});
            // One pixel right of and below the centre, which lies inside the triangle (0, 0), (6,
            // 0), (0, 6).
            EXPECT_EQ(pagePixel(firstPage, 161, 101), c.colour);
        } else {
            EXPECT_TRUE(stores.empty());
        }
    }
}

TEST_F(DrawVisibleFaces, EveryFaceOfTheArrayIsConsidered)
{
    for (int f = 0; f < faceCount; ++f) {
        SCOPED_TRACE(f);
        Dodecahedron solid = hiddenSolid();
        // Each face gets a colour of its own, 1 to 36 in ramp 0. If a face were skipped or another
        // drawn in its place, the set of values would differ.
        solid.faces[f] = visibleFace(65536, static_cast<int16_t>(f + 1));
        OperationRecorder recorder;
        drawVisibleFaces(solid, 160, 100, 0);
        const std::vector<ByteStore> stores = byteStores(recorder.stop());
        EXPECT_EQ(storedValues(stores), std::set<uint8_t>{static_cast<uint8_t>(f + 1)});
    }
}

TEST_F(DrawVisibleFaces, CornersAreMovedByTheCentre)
{
    Dodecahedron solid = hiddenSolid();
    // About the centre (160, 100) the corners land on (150, 90), (170, 90) and (160, 110). Ramp 1
    // with shade 63 gives the colour 1 * 64 + 63 = 127.
    solid.faces[3] = Face(Point3(-10, -10, 5), Point3(10, -10, 5), Point3(0, 10, 5), Vector3(0, 0, 65536));
    OperationRecorder recorder;
    drawVisibleFaces(solid, 160, 100, 1);
    const std::vector<ByteStore> stores = byteStores(recorder.stop());
    // A row takes 80 bytes with four pixels to an offset. Pixel (160, 110) is therefore at 110 *
    // 80 + 160 / 4 = 8840, and 160 % 4 = 0 selects the lowest bit of the plane mask.
    ASSERT_FALSE(stores.empty());
    // The bottom corner (160, 110) is filled first.
    EXPECT_EQ(stores.front(), (ByteStore{110 * 80 + 40, 127, 0x01}));
    for (const auto& [x, y] : {std::pair{160, 110}, {150, 90}, {170, 90}, {160, 100}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_EQ(pagePixel(firstPage, x, y), 127);
    }
    // Pixels one step outside the corners: left of the top left one, below the bottom one and
    // above the top edge.
    EXPECT_EQ(pagePixel(firstPage, 149, 90), 0);
    EXPECT_EQ(pagePixel(firstPage, 160, 111), 0);
    EXPECT_EQ(pagePixel(firstPage, 160, 89), 0);
}

TEST_F(DrawVisibleFaces, LaterFacesPaintOverEarlierOnes)
{
    Dodecahedron solid = hiddenSolid();
    // Both faces cover the same pixels, so what is left shows which came last. The colours are 2 *
    // 64 + 10 = 138 and 2 * 64 + 20 = 148.
    solid.faces[2] = visibleFace(65536, 10);
    solid.faces[29] = visibleFace(65536, 20);
    OperationRecorder recorder;
    drawVisibleFaces(solid, 40, 30, 2);
    const std::vector<ByteStore> stores = byteStores(recorder.stop());
    ASSERT_FALSE(stores.empty());
    // Splits the stores at the first one of the later face. All before it must be 138 and all from
    // it on 148, so faces are painted whole, in array order, with no mixing.
    const auto firstLater =
        std::find_if(stores.begin(), stores.end(), [](const ByteStore& s) { return s.value == 148; });
    ASSERT_NE(firstLater, stores.end());
    EXPECT_TRUE(std::all_of(stores.begin(), firstLater, [](const ByteStore& s) { return s.value == 138; }));
    EXPECT_TRUE(std::all_of(firstLater, stores.end(), [](const ByteStore& s) { return s.value == 148; }));
    EXPECT_EQ(pagePixel(firstPage, 41, 31), 148);
}

TEST_F(DrawVisibleFaces, ConstructedFacesAreDrawnOrSkippedByTheirNormal)
{
    Dodecahedron solid = hiddenSolid();
    // The same small triangle in both corner orders, then one shrunk to a point. The first has the
    // normal (0, 0, 65536) and shade 63, hence colour 3 * 64 + 63 = 255. The second points away
    // and the third has a zero normal, so neither is drawn.
    solid.faces[0] = Face(Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0));
    solid.faces[1] = Face(Point3(10, 0, 0), Point3(10, 1, 0), Point3(11, 0, 0));
    solid.faces[2] = Face(Point3(20, 0, 0), Point3(20, 0, 0), Point3(20, 0, 0));
    OperationRecorder recorder;
    drawVisibleFaces(solid, 100, 100, 3);
    const std::vector<ByteStore> stores = byteStores(recorder.stop());
    EXPECT_EQ(storedValues(stores), std::set<uint8_t>{255});
    EXPECT_EQ(pagePixel(firstPage, 100, 100), 255);
    EXPECT_EQ(pagePixel(firstPage, 110, 100), 0);
}

// ---------------------------------------------------------------------------
// The frame

// The model of radius 80 at rest, with y squeezed.
constexpr Point3 viewAtRest[vertexCount] = {
    {-65, -40, 16}, {-25, -65, -16}, {24, -65, 16},  {64, -40, -16}, {80, 0, 16},
    {64, 39, -16},  {24, 63, 16},    {-25, 63, -16}, {-65, 39, 16},  {-80, 0, -16},
    {-39, -25, 64}, {14, -39, 64},   {47, 0, 64},    {14, 37, 64},   {-39, 23, 64},
    {-48, 0, -64},  {-15, -39, -64}, {38, -25, -64}, {38, 23, -64},  {-15, 37, -64},
};

struct LeadNormal {
    int lead;
    Vector3 normal;
    int16_t shade;
};

// Face 0 has the view vertices 10, 0 and 1, whose cross product is (-720, -2752, 1250). The
// integer root of its squared length is 3107, so z is 1250 * 65536 / 3107 = 26366 and the shade is
// 25. Opposite faces such as 1 and 18 are only nearly each other's negatives, since the vertices
// are whole numbers.
constexpr LeadNormal leadsAtRest[] = {
    {0, {-15186, -58047, 26366}, 25},
    {1, {46079, -36282, 29253}, 28},
    {2, {42115, 41035, 28954}, 28},
    {3, {-17737, 56965, 27160}, 26},
    {4, {-57951, -2722, 30482}, 29},
    {15, {17737, -56965, -27160}, -27},
    {16, {57825, 1542, -30840}, -31},
    {17, {13551, 58273, -26764}, -27},
    {18, {-45590, 36766, -29413}, -29},
    {19, {-43509, -39521, -29006}, -29},
    {30, {0, 0, 65536}, 63},
    {33, {0, 0, -65536}, -65},
};

// Angles (2, 1, 2), those of the driver's second frame.
constexpr LeadNormal leadsAtSecondFrame[] = {
    {0, {-11491, -59821, 24175}, 23},   {1, {45771, -36727, 29198}, 28},
    {2, {40445, 40718, 31664}, 30},     {3, {-19808, 55438, 28812}, 28},
    {4, {-58276, -7579, 29039}, 28},    {15, {19296, -56006, -28068}, -28},
    {16, {58280, 6184, -29378}, -29},   {17, {12445, 59479, -24557}, -24},
    {18, {-46248, 36220, -29066}, -29}, {19, {-41719, -39307, -31801}, -32},
    {30, {-1370, -591, 65536}, 63},     {33, {1558, 3117, -65458}, -64},
};

int16_t floorSqueeze(int16_t y)
{
    // The largest product, 32768 * 54613, is below 2^31, so 32 bits are enough for every 16-bit y.
    const int32_t scaled = int32_t{y} * 54613;
    int32_t q = scaled / 65536;
    // Division in C++ truncates toward zero, so a negative value with a remainder must go down by
    // one to be a floor. For y = -6 the product -327678 divides to -4 and becomes -5, while exact
    // multiples stay as they are.
    if (scaled % 65536 != 0 && scaled < 0) {
        --q;
    }
    return static_cast<int16_t>(q);
}

// Every face's corners are the view vertices its row of the face table
// names, and every face carries the normal and shade of its pentagon's lead
// face.
void expectFacesBuiltFromViewVertices(const Dodecahedron& solid)
{
    for (int f = 0; f < faceCount; ++f) {
        SCOPED_TRACE(testing::Message() << "face " << f);
        const FaceCorners& row = faceTable[f];
        const Face& face = solid.faces[f];
        EXPECT_EQ(face.cornerA, solid.viewVertices[row.cornerA]);
        EXPECT_EQ(face.cornerB, solid.viewVertices[row.cornerB]);
        EXPECT_EQ(face.cornerC, solid.viewVertices[row.cornerC]);
        // For a lead face this compares the face with itself. Its own values are checked by
        // expectLeads or expectNormalOfItsCorners, which the callers add where they need them.
        const Face& lead = solid.faces[row.normalFrom];
        EXPECT_EQ(face.normal, lead.normal);
        EXPECT_EQ(face.shade, lead.shade);
    }
}

// Taking the table by reference to an array of 12 makes a table with more or fewer rows a compile
// error.
void expectLeads(const Dodecahedron& solid, const LeadNormal (&leads)[12])
{
    for (const LeadNormal& lead : leads) {
        SCOPED_TRACE(testing::Message() << "lead face " << lead.lead);
        EXPECT_EQ(solid.faces[lead.lead].normal, lead.normal);
        EXPECT_EQ(solid.faces[lead.lead].shade, lead.shade);
    }
}

using RenderFrame = Drawing;

TEST_F(RenderFrame, AtRestEachViewVertexIsItsModelVertexSqueezed)
{
    Dodecahedron solid(80);
    renderFrame(solid, 0, 0, 0, 160, 100, 0);
    for (int k = 0; k < vertexCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(solid.viewVertices[k], viewAtRest[k]);
        // With all three angles at 0 the rotations must leave x and z untouched, so a rounding
        // loss in a turn by 0 degrees would show up here. Only y differs from the model, through
        // the squeeze.
        EXPECT_EQ(solid.modelVertices[k].x, solid.viewVertices[k].x);
        EXPECT_EQ(solid.modelVertices[k].z, solid.viewVertices[k].z);
    }
}

TEST_F(RenderFrame, TurnsAboutZThenYThenXThenSqueezes)
{
    struct Angles {
        int16_t x;
        int16_t y;
        int16_t z;
    };
    // Single turns check each axis alone; the mixed ones depend on the order of the turns, since
    // rotations about different axes do not commute.
    static constexpr Angles cases[] = {
        {2, 1, 2},   {30, 0, 0},     {0, 30, 0},      {0, 0, 30},     {10, 20, 30},
        {90, 0, 90}, {300, 45, 120}, {359, 359, 359}, {180, 270, 90},
    };
    for (const Angles& a : cases) {
        SCOPED_TRACE(testing::Message() << "angles " << a.x << ", " << a.y << ", " << a.z);
        Dodecahedron solid(80);
        renderFrame(solid, a.x, a.y, a.z, 160, 100, 0);
        for (int k = 0; k < vertexCount; ++k) {
            SCOPED_TRACE(k);
            // The innermost call comes first: about z, then y, then x. The squeeze must follow all
            // of them, because the turn about x mixes y with z and would spread an earlier squeeze
            // into z.
            Point3 p = rotateX(rotateY(rotateZ(solid.modelVertices[k], a.z), a.y), a.x);
            p.y = floorSqueeze(p.y);
            EXPECT_EQ(solid.viewVertices[k], p);
        }
        expectFacesBuiltFromViewVertices(solid);
    }
}

TEST_F(RenderFrame, LeadFacesCarryTheirKnownNormalsAndTheFrontFacesFaceTheViewer)
{
    struct Case {
        int16_t x;
        int16_t y;
        int16_t z;
        const LeadNormal (&leads)[12];
    };
    const Case cases[] = {{0, 0, 0, leadsAtRest}, {2, 1, 2, leadsAtSecondFrame}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angles " << c.x << ", " << c.y << ", " << c.z);
        Dodecahedron solid(80);
        renderFrame(solid, c.x, c.y, c.z, 160, 100, 0);
        expectFacesBuiltFromViewVertices(solid);
        expectLeads(solid, c.leads);
        // Both angle sets are small enough that the same 18 faces point toward the viewer as at
        // rest.
        EXPECT_EQ(facesWithPositiveZ(solid), frontFaces());
    }
}

// A lead face's normal is (b - a) x (c - a) of its corners, worked out here
// in 64 bits, scaled to 65536: each component times 65536 over the integer
// root of the squared length, truncated. Its shade is ceil(z / 1024) - 1.
void expectNormalOfItsCorners(const Face& face)
{
    const int64_t ux = face.cornerB.x - face.cornerA.x;
    const int64_t uy = face.cornerB.y - face.cornerA.y;
    const int64_t uz = face.cornerB.z - face.cornerA.z;
    const int64_t wx = face.cornerC.x - face.cornerA.x;
    const int64_t wy = face.cornerC.y - face.cornerA.y;
    const int64_t wz = face.cornerC.z - face.cornerA.z;
    const int64_t cross[3] = {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
    const int64_t lengthSquared = cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2];
    // The root is a divisor below, so corners without area must stop the check here. The upper
    // limit keeps the conversion to 32 bits from cutting off the squared length.
    ASSERT_GT(lengthSquared, 0);
    ASSERT_LT(lengthSquared, int64_t{1} << 32);
    const int64_t root = referenceRoot(static_cast<uint32_t>(lengthSquared));
    EXPECT_EQ(face.normal, Vector3(static_cast<int32_t>(cross[0] * 65536 / root),
                                   static_cast<int32_t>(cross[1] * 65536 / root),
                                   static_cast<int32_t>(cross[2] * 65536 / root)));
    // Rounding up also holds below zero: z = -27160 gives -26.5, rounded up to -26, and so shade
    // -27.
    EXPECT_EQ(face.shade, static_cast<int>(std::ceil(face.normal.z / 1024.0)) - 1);
}

TEST_F(RenderFrame, PentagonsKeepOneOutwardNormalThroughTheDriversAngles)
{
    Dodecahedron solid(80);
    int16_t ax = 0;
    int16_t ay = 0;
    int16_t az = 0;
    // Adding 2, 1 and 2 degrees modulo 360 brings all three angles back to 0 after 360 frames, so
    // this is one full cycle. The loop ends after the first frame that fails, which keeps the same
    // error from being reported for hundreds more.
    for (int frame = 0; frame < 360 && !HasFailure(); ++frame) {
        SCOPED_TRACE(testing::Message() << "angles " << ax << ", " << ay << ", " << az);
        renderFrame(solid, ax, ay, az, 160, 100, 0);
        expectFacesBuiltFromViewVertices(solid);
        for (const Pentagon& pentagon : pentagons) {
            const int f = pentagon.faces[0];
            SCOPED_TRACE(testing::Message() << "lead face " << f);
            const Face& face = solid.faces[f];
            expectNormalOfItsCorners(face);
            // The sign test of the face table again, now on the turned and squeezed corners.
            // Neither the turns nor the squeeze moves the centre away from the origin, so the
            // product must stay positive for front and back faces alike.
            const int64_t outward =
                int64_t{face.normal.x} * (face.cornerA.x + face.cornerB.x + face.cornerC.x) +
                int64_t{face.normal.y} * (face.cornerA.y + face.cornerB.y + face.cornerC.y) +
                int64_t{face.normal.z} * (face.cornerA.z + face.cornerB.z + face.cornerC.z);
            EXPECT_GT(outward, 0);
        }
        ax = static_cast<int16_t>((ax + 2) % 360);
        ay = static_cast<int16_t>((ay + 1) % 360);
        az = static_cast<int16_t>((az + 2) % 360);
    }
}

TEST_F(RenderFrame, RewritesEveryRecordAndReadsNothingOfAnEarlierCall)
{
    Dodecahedron fresh(80);
    renderFrame(fresh, 2, 1, 2, 160, 100, 0);

    Dodecahedron reused(80);
    renderFrame(reused, 0, 0, 0, 160, 100, 0);
    // Fills the results of the first call with values that no frame produces. If a vertex were
    // left unwritten, or a face took its lead's normal before that lead was rebuilt, the junk
    // would show up in the comparison with the fresh solid.
    for (Point3& p : reused.viewVertices) {
        p = Point3(999, -999, 999);
    }
    for (Face& face : reused.faces) {
        face = Face(Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9), Vector3(11, 22, 33));
        face.shade = 77;
    }
    renderFrame(reused, 2, 1, 2, 160, 100, 0);

    for (int k = 0; k < vertexCount; ++k) {
        SCOPED_TRACE(testing::Message() << "vertex " << k);
        EXPECT_EQ(reused.viewVertices[k], fresh.viewVertices[k]);
    }
    for (int f = 0; f < faceCount; ++f) {
        SCOPED_TRACE(testing::Message() << "face " << f);
        expectSameFace(reused.faces[f], fresh.faces[f]);
    }
}

TEST_F(RenderFrame, TwoCallsWithTheSameArgumentsLeaveTheSameRecordsAndStores)
{
    Dodecahedron solid(80);
    std::vector<ByteStore> firstStores;
    std::vector<Face> firstFaces;
    {
        OperationRecorder recorder;
        renderFrame(solid, 2, 1, 2, 160, 100, 0);
        firstStores = byteStores(recorder.stop());
        // A copy is needed, because the second call writes over the records in the same solid.
        firstFaces.assign(solid.faces, solid.faces + faceCount);
    }
    OperationRecorder recorder;
    renderFrame(solid, 2, 1, 2, 160, 100, 0);
    const std::vector<ByteStore> secondStores = byteStores(recorder.stop());

    EXPECT_FALSE(firstStores.empty());
    // The stores must agree in order as well as in content, so drawing must not depend on what the
    // first call left in the page or in the solid.
    EXPECT_TRUE(firstStores == secondStores);
    for (int f = 0; f < faceCount; ++f) {
        SCOPED_TRACE(testing::Message() << "face " << f);
        expectSameFace(solid.faces[f], firstFaces[f]);
    }
}

TEST_F(RenderFrame, DrawsTheFrontFacesAboutTheCentreInTheRamp)
{
    struct Case {
        int16_t centreX;
        int16_t centreY;
        int16_t ramp;
    };
    static constexpr Case cases[] = {{160, 100, 0}, {160, 100, 3}, {100, 120, 2}, {230, 80, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "centre " << c.centreX << ", " << c.centreY << ", ramp " << c.ramp);
        resetProgramState();
        enterPlanarMode();
        Dodecahedron solid(80);
        OperationRecorder recorder;
        renderFrame(solid, 0, 0, 0, c.centreX, c.centreY, c.ramp);
        const std::vector<ByteStore> stores = byteStores(recorder.stop());

        const int base = c.ramp * 64;
        // The shades of the six front pentagons at rest are 25, 28, 28, 26, 29 and 63; two are
        // alike, which leaves five colours. In ramp 2, for example, they run from 128 + 25 = 153
        // to 128 + 63 = 191.
        const std::set<uint8_t> colours = {static_cast<uint8_t>(base + 25), static_cast<uint8_t>(base + 26),
                                           static_cast<uint8_t>(base + 28), static_cast<uint8_t>(base + 29),
                                           static_cast<uint8_t>(base + 63)};
        EXPECT_EQ(storedValues(stores), colours);
        for (const ByteStore& store : stores) {
            // A page holds 200 rows of 80 bytes, so an offset of 16000 or more would lie beyond
            // the first page.
            ASSERT_LT(store.offset, 16000u);
        }
        // The centre lies inside the upper pentagon, which faces the viewer.
        EXPECT_EQ(pagePixel(firstPage, c.centreX, c.centreY), base + 63);
        // Beyond the squeezed solid nothing is drawn.
        EXPECT_EQ(pagePixel(firstPage, c.centreX, c.centreY + 70), 0);
        // At rest the solid reaches 80 to either side and 65 up or down, so 85 and 70 are clear of
        // it. The centres are chosen so that these points stay on the screen: 230 + 85 = 315 and
        // 120 + 70 = 190.
        EXPECT_EQ(pagePixel(firstPage, c.centreX - 85, c.centreY), 0);
        EXPECT_EQ(pagePixel(firstPage, c.centreX + 85, c.centreY), 0);
    }
}

TEST_F(RenderFrame, DrawsIntoThePageBeingDrawn)
{
    // Set after the fixture's reset and before drawing, since the page is chosen through this
    // shared variable and not through an argument of renderFrame.
    drawPage = secondPage;
    Dodecahedron solid(80);
    OperationRecorder recorder;
    renderFrame(solid, 2, 1, 2, 160, 100, 0);
    const std::vector<ByteStore> stores = byteStores(recorder.stop());
    ASSERT_FALSE(stores.empty());
    for (const ByteStore& store : stores) {
        ASSERT_GE(store.offset, secondPage);
        ASSERT_LT(store.offset, secondPage + 16000u);
    }
    // At these angles the upper pentagon still covers the centre with shade 63, which in ramp 0 is
    // also the colour. The same pixel of the first page must stay blank.
    EXPECT_EQ(pagePixel(secondPage, 160, 100), 63);
    EXPECT_EQ(pagePixel(firstPage, 160, 100), 0);
}

} // namespace
