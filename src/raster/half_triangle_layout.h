#pragma once

// Where each field of HalfTriangle (fill_triangle.h) lies in the record, as
// plain macros for the 386 version of fillHalfTriangle, which reads the
// fields by these offsets (a .S file reads macros, not offsetof).
// fill_triangle.h holds the structure to them at compile time: reorder or
// widen a field and the build fails until the two agree.
#define HALF_TRIANGLE_APEX_X 0
#define HALF_TRIANGLE_SCAN_Y 2
#define HALF_TRIANGLE_LEFT_X 4
#define HALF_TRIANGLE_BASE_Y 6
#define HALF_TRIANGLE_RIGHT_X 8
