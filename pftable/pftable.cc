// pf_get_parameters: one getter call per row, in table order, stopping at
// the first failure with one report through the library's pf_error.
#include "pftable/pftable.h"

#include <string.h>

#include "pftable/pf_library.h"

namespace {

constexpr int kBufferSize = 1024;

bool IsNumeric(uint32_t type) {
  return type == PF_TYPE_INTEGER || type == PF_TYPE_BOOLEAN || type == PF_TYPE_REAL ||
         type == PF_TYPE_DOUBLE || type == PF_TYPE_UINT;
}

bool IsString(uint32_t type) {
  return type == PF_TYPE_STRING || type == PF_TYPE_FILE || type == PF_TYPE_NONEMPTY_STRING;
}

int NotFound(const PfParameter *row) {
  pf_error("Requested parameter %s not found in parameter file.", row->name);
  return -1;
}

int FetchNumber(void *handle, const PfParameter *row) {
  int got;
  switch (row->type) {
    case PF_TYPE_INTEGER:
      got = pf_get_integer(handle, row->name, static_cast<int *>(row->value));
      break;
    case PF_TYPE_BOOLEAN:
      got = pf_get_boolean(handle, row->name, static_cast<int *>(row->value));
      break;
    case PF_TYPE_UINT:
      got = pf_get_uint(handle, row->name, static_cast<unsigned int *>(row->value));
      break;
    default:  // PF_TYPE_REAL and PF_TYPE_DOUBLE
      got = pf_get_double(handle, row->name, static_cast<double *>(row->value));
      break;
  }
  return got == -1 ? NotFound(row) : 0;
}

// The buffer starts zeroed, so that a getter that writes nothing leaves the
// empty string. A getter that leaves no terminator within it (a value cut
// at the buffer's size) is refused: reading on would leave the buffer, and a
// cut value, a file name above all, names something else.
int FetchString(void *handle, const PfParameter *row) {
  char buffer[kBufferSize];
  memset(buffer, 0, sizeof buffer);
  int got = row->type == PF_TYPE_FILE ? pf_get_file(handle, row->name, buffer, kBufferSize)
                                      : pf_get_string(handle, row->name, buffer, kBufferSize);
  if (got == -1) return NotFound(row);
  if (memchr(buffer, '\0', sizeof buffer) == nullptr) {
    pf_error("pf_get_parameters: Parameter %s's value is longer than 1023 characters", row->name);
    return -1;
  }
  if (row->type != PF_TYPE_STRING && buffer[0] == '\0') {
    pf_error("pf_get_parameters: Parameter %s's value must be non-empty", row->name);
    return -1;
  }
  char *copy = _pf_create_string(buffer);
  if (copy == nullptr) return -1;
  *static_cast<char **>(row->value) = copy;
  return 0;
}

int FetchRow(void *handle, const PfParameter *row) {
  if (!IsNumeric(row->type) && !IsString(row->type)) {
    pf_error("pf_get_parameters: unspported type for %s.", row->name);
    return -1;
  }
  // The getters would write through a null address.
  if (row->value == nullptr) {
    pf_error("pf_get_parameters: Parameter %s has no variable to receive it.", row->name);
    return -1;
  }
  return IsNumeric(row->type) ? FetchNumber(handle, row) : FetchString(handle, row);
}

}  // namespace

int pf_get_parameters(void *handle, const PfParameter *table) {
  if (table == nullptr) return 0;
  for (const PfParameter *row = table; row->name != nullptr; row++) {
    if (FetchRow(handle, row) != 0) return -1;
  }
  return 0;
}
