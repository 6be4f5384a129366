/* Layout of a product home: the marker file and the sub-directory names.
 *
 * A product home is a directory holding the driver under the product's name,
 * the product script, the run-time server program and the product's linker.
 * An entry named PRODUCT_HOME_SENTINEL (any kind of file) marks a directory as
 * a home: link resolution of the driver's own path stops there.
 *
 * The sub-directory functions take a pointer size (32 or 64) and return a
 * constant relative directory name, to be joined to the home with "/"; any
 * other size gives the empty string. They keep no state: the caller chooses
 * the home and the pointer size. Results are static and never freed. */
#ifndef VELL_SUPPORT_PRODUCT_HOME_DIRS_H
#define VELL_SUPPORT_PRODUCT_HOME_DIRS_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

#define PRODUCT_HOME_SENTINEL ".thisisvellhome"

/* "lib32" / "lib64": the product's libraries. */
const char *ProductHomeLibDir(int pointer_size);
/* The run-time libraries; the same directory as ProductHomeLibDir. */
const char *ProductHomeRtlibDir(int pointer_size);
/* "bin32" / "bin64": the run-time server program. */
const char *ProductHomeBinDir(int pointer_size);
/* The server's helper programs; the same directory as ProductHomeBinDir. */
const char *ProductHomeSlaveDir(int pointer_size);
/* "nld32" / "nld64": the product's linker. */
const char *ProductHomeEngineDir(int pointer_size);
/* "pld32" / "pld64": the instrumented variant of the product's linker. */
const char *ProductHomeInstrEngineDir(int pointer_size);

VELL_END_DECLS

#endif
