// The registry is a list of borrowed record addresses, newest first, so that
// the exit run undoes registrations in the reverse order they were made.
#include "support/cleanup.h"

#include <stdlib.h>

#include "reports/reports.h"
#include "support/memory.h"

namespace {

struct Entry {
  Cleanup *record;
  Entry *next;
};

Entry *newest = nullptr;
bool installed = false;
bool running = false;
// Read from clean-ups that the fatal-signal handler's exit runs.
volatile int async_cleanup = 0;

int Run(Cleanup *record, int at_exit) {
  if (record == nullptr || record->function == nullptr) return 0;
  return record->function(at_exit, record->argument);
}

void RunCleanupsAtExit() {
  if (running) return;
  running = true;
  for (Entry *entry = newest; entry != nullptr; entry = entry->next) Run(entry->record, 1);
  running = false;
}

}  // namespace

void InitializeCleanups(void) {
  if (installed) return;
  atexit(RunCleanupsAtExit);
  installed = true;
}

void AddCleanup(Cleanup *record) {
  InitializeCleanups();
  if (record == nullptr) {
    InternalError("AddCleanup: null cleanup record.");
    return;
  }
  Entry *entry = static_cast<Entry *>(Malloc(sizeof(Entry)));
  entry->record = record;
  entry->next = newest;
  newest = entry;
}

void RemoveCleanup(Cleanup *record) {
  InitializeCleanups();
  for (Entry **link = &newest; *link != nullptr; link = &(*link)->next) {
    if ((*link)->record != record) continue;
    Entry *found = *link;
    if (running) {
      // The exit run may be standing on this entry or about to step onto it:
      // it is only emptied, and the run passes over it.
      found->record = nullptr;
      return;
    }
    *link = found->next;
    Free(found);
    return;
  }
  Diagnostic("RemoveCleanup: Could not find cleanup.");
}

int ExecuteCleanup(Cleanup *record) {
  if (record == nullptr) {
    InternalError("ExecuteCleanup: null cleanup record.");
    return 0;
  }
  return Run(record, 0);
}

void SetAsyncCleanup(void) {
  async_cleanup = 1;
}

int IsAsyncCleanup(void) {
  return async_cleanup;
}
