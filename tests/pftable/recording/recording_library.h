// A parameter-file library of the tests' own: it provides the calls of
// pftable/pf_library.h, records every call in order, and answers as the test
// says. It defines the same functions as the stand-in, so it lives in a test
// program of its own.
#ifndef VELL_TESTS_PFTABLE_RECORDING_RECORDING_LIBRARY_H
#define VELL_TESTS_PFTABLE_RECORDING_RECORDING_LIBRARY_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

// One call into the library. `target` is the variable's address for a
// numeric getter and the buffer for a string getter; `text` is the text
// handed to _pf_create_string, or pf_error's format (whose `name` is its
// argument).
struct LibraryCall {
  LibraryCall(std::string function, void *handle, std::string name, void *target = nullptr,
              int size = 0, std::string text = "")
      : function(function), handle(handle), name(name), target(target), size(size), text(text) {}
  std::string function;
  void *handle;
  std::string name;
  void *target;
  int size;
  std::string text;
  bool operator==(const LibraryCall &) const = default;
};
std::ostream &operator<<(std::ostream &out, const LibraryCall &call);

// What a getter does for one parameter name: it stores `number` (converted
// to the variable's type) or writes `text` into the buffer, then returns
// `result`, also when that is -1. With `terminate` false the text is written
// without its NUL; with `write` false nothing is written at all.
struct Answer {
  int result = 0;
  double number = 0;
  std::string text;
  bool terminate = true;
  bool write = true;
};
inline Answer Number(double number, int result = 0) {
  Answer answer;
  answer.number = number;
  answer.result = result;
  return answer;
}
inline Answer Text(const std::string &text, int result = 0) {
  Answer answer;
  answer.text = text;
  answer.result = result;
  return answer;
}

struct RecordingLibrary {
  std::vector<LibraryCall> calls;
  std::map<std::string, Answer> answers;
  bool create_fails = false;
  void Reset() { *this = RecordingLibrary(); }
};

extern RecordingLibrary library;

#endif
