#pragma once
// The outside halftone template library, linked by name: a readiness check, three conversions of an 8-bit grey
// image into mask rows of 1, 2 or 4 bits a pixel (exactly height rows of ((width x bits + 31) / 32) x 4 bytes,
// first pixel in the high-order bits), and a release after each conversion. 0 is failure.
extern "C" {
int jfnjifhwowo0();
int jfnjifhwowo1(unsigned char* grey, unsigned char* out, int width, int height);
int jfnjifhwowo2(unsigned char* grey, unsigned char* out, int width, int height);
int jfnjifhwowo3(unsigned char* grey, unsigned char* out, int width, int height);
int jfnjifhwowo4();
}
