#pragma once

// Where each corner of triangleCorners (fill_triangle.h) lies, and its
// fields, as plain macros for the DOS build's 386 set-up of fillTriangle,
// which reads them by these offsets (a .S file reads macros, not
// offsetof). fill_triangle.h holds TriangleCorner to them at compile time.
#define TRIANGLE_CORNER_X 0
#define TRIANGLE_CORNER_Y 2
#define TRIANGLE_CORNER_SIZE 4
