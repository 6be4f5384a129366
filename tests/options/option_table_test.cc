/*
 * Checks the process-wide option table row by row against kExpected, a hand-written list kept in
 * the same index order as options_array, so row i of one is compared with row i of the other.
 * KindName and DefaultText turn each row's kind code and raw default word into the words kExpected
 * uses, so one string comparison covers every kind. The later tests check three things: PutOption
 * records an explicit value while keeping the default; bad indices, wrong-kind getters and
 * non-bootstrap reads under BootstrapOptions end in fatal internal errors; and PrettifyOptionName
 * rewrites names in a fixed way. The one test that writes the table restores it when it ends.
 */
#include "options/option_table.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// One option as the table should hold it. kExpected[i] must describe options_array[i], so adding,
// removing or reordering an option means editing this list at the same position. kind and
// default_text are compared as strings with the output of KindName and DefaultText, so their
// spelling must match those functions exactly, for example "unsigned" and never "uint".
struct ExpectedRow {
  const char *name;
  const char *kind;
  const char *default_text;  // a number, a quoted string, null, false, true or all ones
  // Expected state of OPTION_BOOTSTRAP_BIT in the row's flags. Only whether the bit is set is
  // compared, not where it sits.
  bool bootstrap;
};

// The table as users of the family know it: name, kind, default, bootstrap.
const ExpectedRow kExpected[] = {
    {"DUMMY_OPTION", "boolean", "false", false},
    {"DEBUG", "boolean", "false", false},
    {"DIAGNOSTIC", "boolean", "false", false},
    {"VERBOSE", "boolean", "false", false},
    {"VERIFY", "boolean", "false", false},
    {"OPTION_ALIASES", "string", "null", true},
    {"ZELKOR", "boolean", "false", true},
    {"TESSVIN", "boolean", "false", true},
    {"DRUMBALT", "boolean", "false", true},
    {"VOSKEL", "boolean", "false", true},
    {"OUTPUT_FILE_NAME", "string", "null", false},
    {"WRITE_OUTPUT_NAME", "string", "null", false},
    {"DLOPEN_FILE_LIST", "string", "null", false},
    {"SAVE_TMP_FILES", "boolean", "false", false},
    {"NO_LINK", "boolean", "false", false},
    {"WRITE_FILE", "boolean", "true", false},
    {"RUN_TIME", "boolean", "false", false},
    {"REBUILD_LIBS", "boolean", "true", false},
    {"PROFILE", "boolean", "false", false},
    {"EXPLICIT_VERSION", "boolean", "true", false},
    {"FOLLOW_TERMINAL_SYMLINKS", "boolean", "false", false},
    {"USE_LIB_PATHNAMES", "boolean", "false", false},
    {"LINKER", "string", "null", false},
    {"DISABLE_STUBS_FOR_LARGE_SUBSPACES", "boolean", "false", false},
    {"REAL_ILD_LINKER", "string", "null", false},
    {"COLLECTOR", "string", "null", false},
    {"FORCE_REBUILD", "boolean", "false", false},
    {"G++", "boolean", "false", false},
    {"CACHE_DIR", "string", "null", false},
    {"ALWAYS_USE_CACHE_DIR", "boolean", "false", false},
    {"USE_SUBDIR", "boolean", "false", false},
    {"SUBDIR_NAME", "string", "\"/.vell_files\"", false},
    {"BEST_EFFORT", "boolean", "false", false},
    {"LOCKING", "boolean", "true", false},
    {"USE_INTERNAL_MALLOC_FOR_RTLIB", "boolean", "true", true},
    {"FREE_ON_SAME_SIZE_REALLOC", "boolean", "true", false},
    {"REBUILD_SUNW_RELOC_SECTION", "boolean", "true", false},
    {"RANLIB_NAME", "string", "\"/usr/ccs/bin/ar\"", false},
    {"RANLIB_OPTIONS", "string", "\"qs\"", false},
    {"SUPPRESSION_FILE_NAMES", "string", "null", false},
    {"DEFAULT_SUPPRESSION_FILES", "string", "\".zelkor, .zelkor.solaris2_32, .zelkor.solaris2\"",
     false},
    {"ADD_SUPPRESSION_FILES", "string", "null", false},
    {"IGNORE_INTERNAL_DIRECTIVES", "boolean", "false", false},
    {"FORBIDDEN_DIRECTORIES", "string",
     "\"/lib:/opt:/usr/lib:/usr/ccs/lib:/usr/4lib:/usr/ucblib:/usr/lang:/usr/local\"", false},
    {"SYSTEM_DIRECTORIES", "string",
     "\"/lib:/opt:/usr/lib:/usr/ccs/lib:/usr/4lib:/usr/ucblib:/usr/lang:/usr/local\"", false},
    {"COMPILER_TMP_DIRS", "string", "\"/tmp/:/usr/tmp/:/var/tmp/\"", false},
    {"DISABLE_DEMANGLE", "boolean", "false", true},
    {"VORT", "string", "null", true},
    {"GCC_NESTED_FUNCTIONS", "boolean", "false", false},
    {"TEXT_MULTIPLIER", "string", "\"1.5\"", false},
    {"TEXT_ADDEND", "unsigned", "10000", false},
    {"MAX_ADDED_TRELOCS", "unsigned", "50", false},
    {"MAX_ADDED_SYMS", "unsigned", "200", false},
    {"MAX_ADDED_STRINGS", "unsigned", "25", false},
    {"SPECIAL_ENTRY_POINTS", "string", "null", false},
    {"FOLLOW_EXCEPTION_HANDLERS", "string", "\"Once\"", false},
    {"FB_MODE", "unsigned", "0", false},
    {"PROCESS_RELOCS", "boolean", "true", false},
    {"PROCESS_ENTRY_POINTS", "boolean", "true", false},
    {"POSTPROCESS_SWITCHES", "boolean", "true", false},
    {"PROCESS_TEXT_RELOC_ENTRY_POINTS", "boolean", "true", false},
    {"PROCESS_DATA_RELOC_ENTRY_POINTS", "boolean", "true", false},
    {"PROCESS_STATIC_ENTRY_POINTS", "boolean", "true", false},
    {"PROCESS_DT_AUX_ENTRIES", "boolean", "true", false},
    {"PROCESS_VORT_SWITCHES", "boolean", "true", false},
    {"PROCESS_VORT_EXCEPTIONS", "boolean", "true", false},
    {"PROCESS_VORT_LINES_FILES", "boolean", "true", false},
    {"ENTRY_LIMIT_RELOC", "unsigned", "4", false},
    {"ENTRY_LIMIT_EXTERN", "unsigned", "0", false},
    {"ENTRY_LIMIT_STATIC", "unsigned", "0", false},
    {"FLUSH_REGS", "boolean", "false", false},
    {"RESOLVE_GROUPS", "boolean", "true", false},
    {"INSERTION", "boolean", "true", false},
    {"OVERRIDES_INSERTION", "boolean", "true", false},
    {"UNRAVEL_BRANCHES", "boolean", "true", false},
    {"REGISTER_MAPPING", "boolean", "true", false},
    {"DEBUG_INSERTION", "boolean", "false", false},
    {"LOAD_STORE_INSERTION", "boolean", "true", false},
    {"CCR_INSERTION", "boolean", "true", false},
    {"SAVE_INSERTION", "boolean", "true", false},
    {"RESTORE_INSERTION", "boolean", "true", false},
    {"POINTER_INSERTION", "boolean", "true", false},
    {"ENTRY_INSERTION", "boolean", "true", false},
    {"LEAF_INSERTION", "boolean", "true", false},
    {"BB_INSERTION", "boolean", "true", false},
    {"ADD_OR_SUB_SP_INSERTION", "boolean", "true", false},
    {"SYSCALL_INSERTION", "boolean", "true", false},
    {"ALIGN_DEAD_CODE", "boolean", "true", false},
    {"ALIGN_WITH_NOPS", "boolean", "false", false},
    {"UNRAVEL_RET_RESTORE", "boolean", "true", false},
    {"UNRAVEL_RETL_RESTORE", "boolean", "true", false},
    {"UNRAVEL_CALL_RESTORE", "boolean", "true", false},
    {"UNRAVEL_CALL", "boolean", "true", false},
    {"UNRAVEL_BICC", "boolean", "true", false},
    {"UNRAVEL_BICC_SETCC", "boolean", "true", false},
    {"UNRAVEL_BICC_TRAP", "boolean", "true", false},
    {"UNRAVEL_BICC_A", "boolean", "true", false},
    {"RECURSION_DEPTH_LIMIT", "unsigned", "20000", false},
    {"PIC_SWITCH_OFFSET_LIMIT", "unsigned", "8000", false},
    {"OPTIMIZE_FUNC_ENTRY", "boolean", "true", false},
    {"OPTIMIZE_CHECKS", "boolean", "true", false},
    {"OPTIMIZE_SAVE_O7", "boolean", "true", false},
    {"DELAY_SLOT_UMR_CHECKS", "boolean", "false", false},
    {"COPY_SEQUENCE_UMR_CHECKS", "boolean", "false", false},
    {"BITFIELD_STORE_UMR_CHECKS", "boolean", "false", false},
    {"VALIDATE_LIBRARY_FUNCTIONS", "boolean", "false", false},
    {"INTERCEPT_DATA_NAMES", "boolean", "false", false},
    {"MARK_WRAPPED_STACKS", "boolean", "false", false},
    {"ENABLE_OLD_SS_SIZE", "boolean", "false", false},
    {"ABRIDGE_MESSAGES", "boolean", "false", false},
    {"DEBUG_FOLLOW_BRANCH", "boolean", "false", false},
    {"VALIDATE_JMPLS", "boolean", "false", false},
    {"OPTIMIZE_SAVE_CCR", "boolean", "true", false},
    {"CONSERVATIVE_SWITCHES", "boolean", "false", false},
    {"COMPLEX_SWITCH_LIMITS", "boolean", "false", false},
    {"PAD_PIC_SYMBOL_TABLE", "boolean", "true", false},
    {"TIMESTAMPS_IN_FILES", "boolean", "true", false},
    {"TIMESTAMP_DELTA", "integer", "-1", false},
    {"REPROCESS_FILE", "string", "null", false},
    {"REPROCESS_DYNAMIC_LINKER", "string", "null", false},
    {"PROCESS_EXCEPTION_ENTRY_POINTS", "boolean", "true", false},
    {"CHECK_DEBUG_TIMESTAMPS", "boolean", "true", false},
    {"PATCH_SLINE_FOR_GDB", "boolean", "false", false},
    {"IGNORE_DEBUG_LIB_LIST", "string", "null", false},
    {"USE_MMAP_MALLOC", "boolean", "true", false},
    {"MAXIMUM_LINE_NUMBER", "unsigned", "100000", false},
    {"ENGINE_HEARTBEAT", "unsigned", "5", false},
    {"CONTEXT_POOL_LIMIT", "unsigned", "10000000", false},
    {"MMAP_READ_FILES", "boolean", "false", false},
    {"STATIC_CHECKING", "boolean", "true", false},
    {"STATIC_CHECKING_DEFAULT", "string", "null", false},
    {"STATIC_CHECKING_GUARDZONE", "unsigned", "16", false},
    {"RESET_CONTEXT_AT_ENTRY_POINTS", "boolean", "false", false},
    {"SWITCH_SETUP_IS_INTERESTING", "boolean", "false", false},
    {"NOTICE_EXIT_FIXUPS", "boolean", "false", false},
    {"PRINT_INFO", "unsigned", "0", false},
    {"PRINT_INFO_WIDE", "boolean", "true", false},
    {"PRINT_START", "unsigned", "0", false},
    {"PRINT_STOP", "unsigned", "0xFFFFFFFF", false},
    {"PRINT_START_SUBSPACE", "unsigned", "0", false},
    {"PRINT_STOP_SUBSPACE", "unsigned", "0xFFFFFFFF", false},
    {"PRINT_LABELS", "boolean", "true", false},
    {"PRINT_FOLLOW_BRANCH_PASSES", "boolean", "false", false},
    {"PRINT_DISASSEMBLE_ORIG", "boolean", "true", false},
    {"PRINT_INS_CLASS_CODES", "boolean", "false", false},
    {"PRINT_OFFSETS", "boolean", "true", false},
    {"PRINT_REGS", "boolean", "true", false},
    {"PRINT_FLAGS", "boolean", "true", false},
    {"PRINT_DISASSEMBLE", "boolean", "true", false},
    {"PRINT_VIRGIN_GROUPS", "boolean", "true", false},
    {"PRINT_TEXT_RELOCS", "boolean", "false", false},
    {"PRINT_STACK_STATE", "boolean", "false", false},
    {"PRINT_DATA_RELOCS", "boolean", "false", false},
    {"PRINT_SYMBOL_TABLE", "boolean", "false", false},
    {"PRINT_OUTER_SYMBOL_TABLE", "boolean", "false", false},
    {"PRINT_STATISTICS", "boolean", "false", false},
    {"PRINT_DIAGNOSTICS", "boolean", "false", false},
    {"PRINT_FULL_DIAGNOSTICS", "boolean", "false", false},
    {"PRINT_DEBUG_START", "unsigned", "0", false},
    {"PRINT_DEBUG_STOP", "unsigned", "0", false},
    {"PRINT_FB_STATISTICS", "boolean", "false", false},
    {"PRINT_SELECTOR", "unsigned", "0", false},
    {"FBCONTEXT_DEBUG_FILENAME", "string", "null", false},
    {"DISASSEMBLE", "boolean", "false", false},
    {"DEBUG_TRACK", "boolean", "false", false},
    {"LOWER_LIMIT", "unsigned", "0", false},
    {"UPPER_LIMIT", "unsigned", "0xFFFFFFFF", false},
    {"MEMORY_RESERVE", "unsigned", "64000", true},
    {"IGNORE_RUNTIME_ENVIRONMENT", "boolean", "false", true},
    {"PROGRAM_NAME", "string", "null", true},
    {"CORBANT", "boolean", "true", true},
    {"CORBANT_VELL", "boolean", "true", true},
    {"START_CORBANT_WITH_VFORK", "boolean", "false", true},
    {"ATOMIC_SBITS_MOVE", "boolean", "true", true},
    {"ZELKOR_HOME", "string", "null", true},
    {"TESSVIN_HOME", "string", "null", true},
    {"SIGBLOCK_FOR_ATOMIC", "boolean", "true", true},
    {"LOCKS_FOR_ATOMIC", "boolean", "true", true},
    {"REVERSE_TOP_SORT_FOR_INITS", "boolean", "true", true},
    {"USE_INTERNAL_LOCKS", "boolean", "false", true},
    {"FOLLOW_CHILD_PROCESSES", "boolean", "false", false},
    {"SLEEP_AFTER_FORK", "unsigned", "0", false},
    {"AUTO_MOUNT_PREFIX", "string", "\"/tmp_mnt\"", false},
    {"DYNAMIC_LINKER", "string", "null", false},
    {"LOG_FILE", "string", "null", true},
    {"APPEND_LOG_FILE", "boolean", "false", false},
    {"COPY_FD_OUTPUT_TO_LOGFILE", "string", "null", false},
    {"OUTPUT_LIMIT", "unsigned", "1000000", false},
    {"USER_PATH", "string", "null", false},
    {"SUPPRESS_RUNTIME_WARNINGS", "boolean", "false", false},
    {"STACK_LIMIT", "string", "null", false},
    {"FDS", "unsigned", "26", true},
    {"IGNORE_SIGNALS", "string", "null", false},
    {"HANDLE_SIGNALS", "string", "null", false},
    {"MASK_ALL_SIGNALS", "boolean", "true", false},
    {"STAT_LOGGING", "boolean", "false", false},
    {"SHOW_DIRECTORY", "boolean", "false", false},
    {"SHOW_OFILE_NAME", "boolean", "all ones", false},
    {"SHOW_SOURCE_NAME", "boolean", "all ones", false},
    {"SHOW_PC_OFFSET", "boolean", "false", false},
    {"SHOW_PC", "boolean", "false", false},
    {"WINDOWS", "boolean", "all ones", true},
    {"INHERITED_PIPES", "boolean", "false", true},
    {"RUN_AT_EXIT", "string", "null", false},
    {"RUN_AT_SAVE", "string", "null", false},
    {"EXECUTE_DANGEROUS_DYNAMIC_LOADS", "boolean", "false", false},
    {"VFORK_IS_REALLY_FORK", "boolean", "false", false},
    {"LANGUAGE", "string", "null", true},
    {"PROGRAMMING_LANGUAGE", "string", "null", true},
    {"USE_IFLUSH", "boolean", "true", true},
    {"SPARC_V9_OPTIMIZATIONS", "boolean", "true", true},
    {"FUNCTION_SYMBOLS_ONLY", "boolean", "true", false},
    {"MAIL_TO_USER", "string", "null", true},
    {"DEBUG_MAIL_TO_USER", "boolean", "false", false},
    {"CONN_NAME", "string", "null", true},
    {"FIRST_CONN_NAME", "string", "null", true},
    {"TRIES_BEFORE_FORKING", "unsigned", "2", true},
    {"INCREASE_ITIMER_INTERVAL", "unsigned", "1000", false},
    {"NON_BLOCKING_IO", "boolean", "true", true},
    {"THREADS", "boolean", "false", true},
    {"THREAD_SAFE", "boolean", "false", false},
    {"MAX_THREADS", "unsigned", "20", false},
    {"THREAD_SUPPORT_FILE", "boolean", "true", false},
    {"IGNORE_DEADLOCK_ERRORS", "boolean", "false", false},
    {"THREAD_STACK_CHANGE", "unsigned", "4096", false},
    {"ENABLE_THREAD_STACK_CHANGE", "boolean", "true", false},
    {"THREAD_REPORT_AT_EXIT", "boolean", "true", false},
    {"SEARCH_THREAD_STACKS", "boolean", "false", false},
    {"THREAD_CHECK_SYSCALLS", "boolean", "true", false},
    {"CHECK_BEYOND_THREAD_STACKS", "boolean", "true", false},
    {"MT_SAFE_MALLOC", "boolean", "false", false},
    {"THREAD_LOCK_BEHAVIOR", "string", "null", false},
    {"THREAD_SAFE_LOCKS", "boolean", "true", false},
    {"THREAD_TRACE_CONTEXTS", "boolean", "false", false},
    {"THREAD_TRACE_LOCKS", "boolean", "false", false},
    {"THREAD_DEBUG_ASSERTIONS", "boolean", "false", true},
    {"THREAD_PRESERVE_TLDS", "boolean", "false", false},
    {"TEST_FD_PATH_TABLE", "boolean", "false", false},
    {"SHOW_ALL_MSGS", "boolean", "false", true},
    {"DRIBBLE_FILE", "string", "null", false},
    {"COUNTS_PACKET_SIZE", "unsigned", "16384", false},
    {"LOG_UI_EVENTS", "boolean", "false", false},
    {"TESSVIN_GRANULARITY", "string", "null", false},
    {"TESSVIN_FILE_NAMES", "string", "null", false},
    {"TESSVIN_DEFAULT_SUPPRESSION_FILES", "string",
     "\".tessvin, .tessvin.solaris2_32, .tessvin.solaris2\"", false},
    {"TESSVIN_ADD_SUPPRESSION_FILES", "string", "null", false},
    {"FORCE_MERGE", "boolean", "false", false},
    {"VERIFY_TVN_DATA", "boolean", "false", false},
    {"TESSVIN_STACK_INSERTION", "boolean", "true", false},
    {"ADJUSTMENT_FILE_NAMES", "string", "\".tessvin.adjust\"", false},
    {"APPLY_ADJUSTMENTS", "boolean", "false", false},
    {"JIT_DEBUG", "string", "null", false},
    {"COUNTS_FILE", "string", "null", true},
    {"VIEW_FILE", "string", "null", true},
    {"TRUNCATE_SUPPRESSED_CALL_CHAINS", "boolean", "true", false},
    {"POINTER_MASK", "string", "\"0xffffffff\"", false},
    {"POINTER_OFFSET", "integer", "0", false},
    {"SEARCH_MMAPS", "boolean", "false", false},
    {"REMOVE_HEAP_MMAPS", "boolean", "false", false},
    {"CHAIN_LENGTH", "unsigned", "6", false},
    {"FREE_QUEUE_LENGTH", "unsigned", "100", false},
    {"FREE_QUEUE_THRESHOLD", "unsigned", "10000", false},
    {"LEAKS_AT_EXIT", "boolean", "true", false},
    {"INUSE_AT_EXIT", "boolean", "false", false},
    {"SUMMARY_AT_EXIT", "boolean", "true", false},
    {"FDS_INUSE_AT_EXIT", "boolean", "true", false},
    {"EXIT_STATUS", "boolean", "false", false},
    {"MESSAGES", "unsigned", "0", false},
    {"BATCH", "boolean", "false", false},
    {"FIRST_ONLY", "boolean", "true", false},
    {"LEAK_THRESHOLD", "unsigned", "0", false},
    {"WATCHPOINTS_FILE", "string", "\"./%v.watchpoints\"", false},
    {"SHOW_REPORT_NUMBERS", "boolean", "false", false},
    {"BATCH_COUNTS", "boolean", "true", false},
    {"SUPPRESSION_CACHE_LEN", "unsigned", "1000", false},
    {"SUPPRESSION_CACHE_HEARTBEAT", "unsigned", "2", false},
    {"SUPPRESSION_CACHE_HEARTBEAT_COUNT", "unsigned", "0", false},
    {"PRINT_CACHE_STATISTICS", "boolean", "false", false},
    {"ALWAYS_STOP", "boolean", "true", false},
    {"SHOW_ZELKOR_PREFIX", "boolean", "false", false},
    {"SHOW_SUPPRESSED_MESSAGES", "boolean", "false", false},
    {"MAP_DUMMY_PAGE_GREEN", "boolean", "false", true},
    {"CHECK_MMAPS", "boolean", "true", true},
    {"MARK_PARTIAL_RSZ", "boolean", "true", true},
    {"FREEZE_ON_ERROR", "boolean", "false", false},
    {"EVENT_HISTORY_LEN", "unsigned", "1000", false},
    {"EVENT_HISTORY_AT_EXIT", "boolean", "false", false},
    {"EVENT_HISTORY_GRANULARITY", "string", "null", false},
    {"NO_UMC_REPORTS", "boolean", "false", false},
    {"REPORT_PMRS", "boolean", "true", false},
    {"REPORT_IOCTLS", "boolean", "false", false},
    {"DLCLOSE_MODE", "integer", "1", false},
    {"FORCE_DLOPEN_RTLD_GLOBAL", "boolean", "false", false},
};

// Maps a kind code to the word kExpected uses for it. A code outside the four known kinds returns
// "bad kind" plus the number, for example "bad kind 9". That matches no expected row, so such a
// row fails and shows its raw code.
std::string KindName(int kind) {
  switch (kind) {
    case OPTION_KIND_BOOL:
      return "boolean";
    case OPTION_KIND_INT:
      return "integer";
    case OPTION_KIND_UINT:
      return "unsigned";
    case OPTION_KIND_STRING:
      return "string";
  }
  // std::to_string keeps negative codes readable too, so kind -3 gives "bad kind -3".
  return "bad kind " + std::to_string(kind);
}

// Renders the default of option index in kExpected's notation. Booleans and strings are decoded
// from the raw word that GetDefaultOption returns. Integer and unsigned options are read through
// GetIntOption and GetUIntOption, so those getters' kind checks also run on every numeric row.
std::string DefaultText(int32_t index) {
  OptionWord word = GetDefaultOption(index);
  switch (OptionKindOf(index)) {
    case OPTION_KIND_BOOL:
      // A boolean default word prints as false for 0, true for 1 and "all ones" for UINTPTR_MAX,
      // the word with every bit set. Any other word gives "?", which no row expects.
      // SHOW_OFILE_NAME, SHOW_SOURCE_NAME and WINDOWS are the rows that hold the all-ones word.
      return word == 0 ? "false" : word == 1 ? "true" : word == UINTPTR_MAX ? "all ones" : "?";
    case OPTION_KIND_INT:
      return std::to_string(GetIntOption(index));
    case OPTION_KIND_UINT: {
      // The all-ones 32-bit value is spelled in hex, as PRINT_STOP, PRINT_STOP_SUBSPACE and
      // UPPER_LIMIT list it. Every other value is printed in decimal, so TEXT_ADDEND's default
      // becomes "10000".
      uint32_t value = GetUIntOption(index);
      if (value == 0xFFFFFFFFu) return "0xFFFFFFFF";
      return std::to_string(value);
    }
    case OPTION_KIND_STRING: {
      // A string default word holds a char pointer. A null pointer prints as null; otherwise the
      // text is wrapped in double quotes, so RANLIB_NAME's /usr/ccs/bin/ar must appear in
      // kExpected with escaped quotes around it.
      const char *text = reinterpret_cast<const char *>(word);
      return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
    }
  }
  // Reached only for a kind outside the four cases; KindName fails the same row with the raw code,
  // so this text needs no detail.
  return "?";
}

TEST(OptionTable, EveryRowInOrderWithKindDefaultAndBootstrapBit) {
  // ASSERT, not EXPECT, so a count mismatch stops the test here. If the table were longer than
  // kExpected, the loop below would read past the end of kExpected.
  ASSERT_EQ(NUMBER_OF_OPTIONS, static_cast<int>(sizeof kExpected / sizeof kExpected[0]));
  for (int32_t i = 0; i < NUMBER_OF_OPTIONS; i++) {
    const ExpectedRow &want = kExpected[i];
    const Option &row = options_array[i];
    // Tags every failure in this iteration with the option's expected name, so a broken row is
    // found by name rather than by index.
    SCOPED_TRACE(want.name);
    EXPECT_STREQ(row.name, want.name);
    EXPECT_EQ(KindName(OptionKindOf(i)), want.kind);
    EXPECT_EQ(DefaultText(i), want.default_text);
    EXPECT_EQ((row.flags & OPTION_BOOTSTRAP_BIT) != 0, want.bootstrap);
    // No row may be explicit in the untouched table, before any test has called PutOption.
    EXPECT_FALSE(IsOptionExplicit(i));
    // Rows may set flag bits only outside the low 22 bits covered by 0x3FFFFF. Bootstrap rows must
    // pass this check too, so OPTION_BOOTSTRAP_BIT has to lie outside that mask.
    EXPECT_EQ(row.flags & 0x3FFFFFu, 0u);
  }
}

TEST(OptionTable, PutOptionSetsExplicitValueAndKeepsDefault) {
  // The table is process state: leave it as found for the tests after this one.
  std::vector<Option> saved(options_array, options_array + NUMBER_OF_OPTIONS);
  // Copies the saved rows back over options_array when the test's scope ends, whether or not any
  // EXPECT failed. It holds a reference to saved, which stays valid because saved is declared
  // first and is therefore destroyed after restore.
  struct Restore {
    std::vector<Option> &rows;
    ~Restore() { std::copy(rows.begin(), rows.end(), options_array); }
  } restore{saved};
  // Baseline: before any write, the unsigned getter returns the table default of 10000.
  EXPECT_EQ(GetUIntOption(OPTION_TEXT_ADDEND), 10000u);
  // Writing 7 marks the option explicit and changes what GetOption returns. GetDefaultOption still
  // gives 10000, so the current value and the default are kept apart.
  PutOption(OPTION_TEXT_ADDEND, 7);
  EXPECT_TRUE(IsOptionExplicit(OPTION_TEXT_ADDEND));
  EXPECT_EQ(GetOption(OPTION_TEXT_ADDEND), 7u);
  EXPECT_EQ(GetDefaultOption(OPTION_TEXT_ADDEND), 10000u);
  // MAX_THREADS is an unsigned option, yet GetIntOption reads it as 20. The reverse is refused:
  // the next test shows GetUIntOption on the integer option TIMESTAMP_DELTA is fatal.
  EXPECT_EQ(GetIntOption(OPTION_MAX_THREADS), 20);
  // TIMESTAMP_DELTA is the integer-kind row whose default is negative, so this checks that the
  // sign survives the read.
  EXPECT_EQ(GetIntOption(OPTION_TIMESTAMP_DELTA), -1);
  // WINDOWS holds the all-ones word. GetBoolOption reduces it to 1, while GetOption returns the
  // raw UINTPTR_MAX.
  EXPECT_EQ(GetBoolOption(OPTION_WINDOWS), 1);
  EXPECT_EQ(GetOption(OPTION_WINDOWS), UINTPTR_MAX);
  // static keeps the text alive after the function returns, because the table stores only the
  // pointer, passed as an OptionWord. GetStringOption must give back a pointer whose text equals
  // it.
  static const char kAr[] = "/bin/ar";
  PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>(kAr));
  EXPECT_STREQ(GetStringOption(OPTION_RANLIB_NAME), kAr);
}

// Each misuse must raise the fatal internal-error report with exactly the text shown. An index
// outside 0 to NUMBER_OF_OPTIONS - 1 is refused by reads, writes and the explicit query alike, and
// the message prints the bad index, for example -1.
TEST(OptionTable, MisuseIsAnInternalError) {
  EXPECT_FATAL(GetOption(-1), "Error: Internal error: option index -1 out of range.\n");
  EXPECT_FATAL(PutOption(NUMBER_OF_OPTIONS, 0), "Error: Internal error: option index " +
                                                    std::to_string(NUMBER_OF_OPTIONS) +
                                                    " out of range.\n");
  EXPECT_FATAL(IsOptionExplicit(NUMBER_OF_OPTIONS), "Error: Internal error: option index " +
                                                        std::to_string(NUMBER_OF_OPTIONS) +
                                                        " out of range.\n");
  // Kind errors name the option in its prettified form, so OPTION_TIMESTAMP_DELTA appears as
  // timestamp-delta. That option is of integer kind, so the unsigned getter refuses it even though
  // GetIntOption accepts unsigned options.
  EXPECT_FATAL(
      GetUIntOption(OPTION_TIMESTAMP_DELTA),
      "Error: Internal error: option timestamp-delta is not an unsigned integer option.\n");
  // Here a string option is read as boolean, a string as integer and an unsigned option as string;
  // each getter refuses the kind given to it.
  EXPECT_FATAL(GetBoolOption(OPTION_RANLIB_NAME),
               "Error: Internal error: option ranlib-name is not a boolean option.\n");
  EXPECT_FATAL(GetIntOption(OPTION_VORT),
               "Error: Internal error: option vort is not an integer option.\n");
  EXPECT_FATAL(GetStringOption(OPTION_FDS),
               "Error: Internal error: option fds is not a string option.\n");
}

TEST(OptionTable, BootstrapRestrictsReadsButNotTheExplicitBit) {
  // With BootstrapOptions set, asking whether DEBUG is explicit still works even though DEBUG is
  // not a bootstrap option. Reading FDS works because FDS is one. The read of MMAP_READ_FILES,
  // which is not, raises the fatal report, so the expected message names that option.
  EXPECT_FATAL(
      {
        BootstrapOptions = 1;
        IsOptionExplicit(OPTION_DEBUG);
        GetUIntOption(OPTION_FDS);
        GetOption(OPTION_MMAP_READ_FILES);
      },
      "Error: Internal error: option mmap-read-files is not a bootstrap option.\n");
}

TEST(OptionTable, PrettifyOptionName) {
  // Lowercases and turns underscores into hyphens while keeping other characters, so G++ becomes
  // g++.
  EXPECT_STREQ(PrettifyOptionName("RANLIB_NAME"), "ranlib-name");
  EXPECT_STREQ(PrettifyOptionName("G++"), "g++");
  // A null name gives null back.
  EXPECT_EQ(PrettifyOptionName(nullptr), nullptr);
  // A 255-character name is rewritten. A 256-character name is returned as the very same pointer,
  // unchanged, which the pointer comparison on the last line checks.
  std::string fits(255, 'A'), too_long(256, 'A');
  EXPECT_EQ(PrettifyOptionName(fits.c_str()), std::string(255, 'a'));
  EXPECT_EQ(PrettifyOptionName(too_long.c_str()), too_long.c_str());
}

}  // namespace
