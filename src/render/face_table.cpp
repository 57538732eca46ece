#include "render/face_table.h"

// Each pentagon is a fan of three triangles from one shared vertex; corners
// run so that (b - a) x (c - a) points out of the solid.
// clang-format off
const FaceCorners faceTable[faceCount] = {
    // The upper side pentagons k = 0..4 come first: their lead faces, then
    // the two faces that follow each.
    {10, 0, 1, 0},   {11, 2, 3, 1},   {12, 4, 5, 2},   {13, 6, 7, 3},   {14, 8, 9, 4},
    {10, 1, 11, 0},  {11, 3, 12, 1},  {12, 5, 13, 2},  {13, 7, 14, 3},  {14, 9, 10, 4},
    {11, 1, 2, 0},   {12, 3, 4, 1},   {13, 5, 6, 2},   {14, 7, 8, 3},   {10, 9, 0, 4},
    // The lower side pentagons follow in the same way.
    {2, 1, 16, 15},  {4, 3, 17, 16},  {6, 5, 18, 17},  {8, 7, 19, 18},  {0, 9, 15, 19},
    {17, 2, 16, 15}, {18, 4, 17, 16}, {19, 6, 18, 17}, {15, 8, 19, 18}, {16, 0, 15, 19},
    {3, 2, 17, 15},  {5, 4, 18, 16},  {7, 6, 19, 17},  {9, 8, 15, 18},  {1, 0, 16, 19},
    // The upper and the lower pentagon come last.
    {10, 11, 12, 30}, {10, 12, 14, 30}, {14, 12, 13, 30},
    {17, 16, 15, 33}, {19, 17, 15, 33}, {18, 17, 19, 33},
};

const uint8_t faceBuildOrder[faceCount] = {
    0,  5,  10, 15, 20, 25, 1,  6,  11, 16, 21, 26, 2,  7,  12, 17, 22, 27,
    3,  8,  13, 18, 23, 28, 4,  9,  14, 19, 24, 29, 30, 31, 32, 33, 34, 35,
};
// clang-format on
