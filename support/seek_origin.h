// Private to the library: the word its seek reports use for an fseek origin.
#ifndef VELL_SUPPORT_SEEK_ORIGIN_H
#define VELL_SUPPORT_SEEK_ORIGIN_H

// "start" for SEEK_SET, "current position" for SEEK_CUR, "end" for SEEK_END,
// "<invalid from>" for anything else.
const char *SeekOriginText(int origin);

#endif
