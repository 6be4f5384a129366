/* Shared by the C and the C++ program of the fixture project. */
#ifndef UTIL_H
#define UTIL_H

#ifdef __cplusplus
extern "C" {
#endif

int add_squares(int a, int b);

#ifdef __cplusplus
}
#endif

#endif
