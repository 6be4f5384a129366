// The hand-off: the viewer start, the refusal of 64-bit coverage work, the
// choice of the real linker and the product's linker directory, the
// environment for the product script and its exec. Never returns.
#ifndef VELL_DRIVER_DRIVER_HANDOFF_H
#define VELL_DRIVER_DRIVER_HANDOFF_H

// The link helper's home for the linker `name` found on `path_list`, in a
// static buffer, or null; may rewrite real_linker.
const char *whereis_brastel(const char *name, const char *path_list);

[[noreturn]] void HandOver(void);

#endif
