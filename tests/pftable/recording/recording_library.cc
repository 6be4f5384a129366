/*
 * Supplies the calls of pf_library.h on top of one global RecordingLibrary. Each call first
 * appends a LibraryCall to library.calls, then acts on library.answers for its name. The numeric
 * getters share the Number template and the string getters share String. _pf_create_string
 * duplicates its text unless create_fails is set, and pf_error only records. The record and the
 * answers persist across calls until a test calls library.Reset().
 */
#include "recording_library.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "pftable/pf_library.h"

RecordingLibrary library;

std::ostream &operator<<(std::ostream &out, const LibraryCall &call) {
  return out << call.function << "(handle " << call.handle << ", \"" << call.name << "\", target "
             << call.target << ", size " << call.size << ", \"" << call.text << "\")";
}

namespace {

template <typename Variable>
int Number(const char *function, void *handle, const char *name, Variable *value) {
  library.calls.push_back({function, handle, name, value});
  // operator[] inserts a default answer for any name the test never set: result 0, number 0,
  // writing on.
  const Answer &answer = library.answers[name];
  // The stored double is converted to the variable's type, e.g. 4e9 becomes 4000000000 for an
  // unsigned int.
  if (answer.write) *value = static_cast<Variable>(answer.number);
  return answer.result;
}

int String(const char *function, void *handle, const char *name, char *buffer, int size) {
  library.calls.push_back({function, handle, name, buffer, size});
  const Answer &answer = library.answers[name];
  // Adding the bool terminate (0 or 1) to the length copies the NUL only when terminate is true.
  if (answer.write) memcpy(buffer, answer.text.c_str(), answer.text.size() + answer.terminate);
  return answer.result;
}

}  // namespace

int pf_get_integer(void *handle, const char *name, int *value) {
  return Number("pf_get_integer", handle, name, value);
}

int pf_get_boolean(void *handle, const char *name, int *value) {
  return Number("pf_get_boolean", handle, name, value);
}

int pf_get_double(void *handle, const char *name, double *value) {
  return Number("pf_get_double", handle, name, value);
}

int pf_get_uint(void *handle, const char *name, unsigned int *value) {
  return Number("pf_get_uint", handle, name, value);
}

int pf_get_string(void *handle, const char *name, char *buffer, int size) {
  return String("pf_get_string", handle, name, buffer, size);
}

int pf_get_file(void *handle, const char *name, char *buffer, int size) {
  return String("pf_get_file", handle, name, buffer, size);
}

char *_pf_create_string(const char *text) {
  library.calls.push_back({"_pf_create_string", nullptr, "", nullptr, 0, text});
  return library.create_fails ? nullptr : strdup(text);
}

void pf_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  // Only the first variadic argument is read, as the name. This fits formats with a single %s, and
  // the message itself is never formatted.
  const char *name = va_arg(args, const char *);
  va_end(args);
  library.calls.push_back({"pf_error", nullptr, name, nullptr, 0, format});
}
