/*
 * Keeps the option table, with one row per option holding its assigned word, its default word, its
 * flags and its name, and the accessors the rest of the program reads it through. The flags pack
 * the row's kind, the bootstrap bit and the explicit bit. A row starts without the explicit bit,
 * so GetOption gives its default until PutOption stores a word and sets that bit. The typed
 * getters read through GetOption and then check the row's kind, so a read can end the process for
 * an index out of range, for a row without the bootstrap bit while BootstrapOptions is on, or for
 * a kind mismatch, tested in that order. FoldOptionNameChar and PrettifyOptionName give names the
 * lower-case, hyphenated form used in messages.
 */
#include "options/option_table.h"

#include <string.h>

#include <initializer_list>

#include "reports/reports.h"

namespace {

// The all-ones word is the default of the boolean rows SHOW_OFILE_NAME, SHOW_SOURCE_NAME and
// WINDOWS. GetBoolOption turns any non-zero word into 1, so these rows read as 1.
constexpr OptionWord kAllOnes = UINTPTR_MAX;

// Numeric words hold 32-bit values, zero-extended.
constexpr OptionWord I(int32_t value) {
  // The value goes through uint32_t, so a negative value fills only the low 32 bits. I(-1), the
  // default of TIMESTAMP_DELTA, is the word 0xFFFFFFFF and not the all-ones word; GetIntOption
  // turns it back into -1.
  return static_cast<uint32_t>(value);
}
constexpr OptionWord U(uint32_t value) {
  // Unsigned values are stored unchanged, so U(0xFFFFFFFF), the default of PRINT_STOP and
  // UPPER_LIMIT, is the same word as I(-1).
  return value;
}
// Stores the address of a string literal, so string defaults need no copy and stay valid for the
// whole run; GetStringOption casts the word back. This helper cannot be constexpr, because
// reinterpret_cast is not allowed in a constant expression.
OptionWord S(const char *text) {
  return reinterpret_cast<OptionWord>(text);
}

// Packs the kind into the bits at OPTION_KIND_SHIFT, which OptionKindOf masks and shifts back. It
// also sets the bootstrap bit for rows that stay usable while BootstrapOptions is on. The explicit
// bit is never set here, so every row starts out reading its default.
constexpr uint32_t Flags(OptionKind kind, bool bootstrap) {
  return (static_cast<uint32_t>(kind) << OPTION_KIND_SHIFT) |
         (bootstrap ? OPTION_BOOTSTRAP_BIT : 0);
}

}  // namespace

// Value, default, flags and name of every row, in table order.
Option options_array[NUMBER_OF_OPTIONS] = {
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DUMMY_OPTION"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DEBUG"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DIAGNOSTIC"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "VERBOSE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "VERIFY"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "OPTION_ALIASES"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "ZELKOR"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "TESSVIN"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "DRUMBALT"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "VOSKEL"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "OUTPUT_FILE_NAME"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "WRITE_OUTPUT_NAME"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "DLOPEN_FILE_LIST"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SAVE_TMP_FILES"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "NO_LINK"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "WRITE_FILE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "RUN_TIME"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "REBUILD_LIBS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PROFILE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "EXPLICIT_VERSION"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "FOLLOW_TERMINAL_SYMLINKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "USE_LIB_PATHNAMES"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "LINKER"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DISABLE_STUBS_FOR_LARGE_SUBSPACES"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "REAL_ILD_LINKER"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "COLLECTOR"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "FORCE_REBUILD"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "G++"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "CACHE_DIR"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "ALWAYS_USE_CACHE_DIR"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "USE_SUBDIR"},
    {S("/.vell_files"), S("/.vell_files"), Flags(OPTION_KIND_STRING, false), "SUBDIR_NAME"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "BEST_EFFORT"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "LOCKING"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "USE_INTERNAL_MALLOC_FOR_RTLIB"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "FREE_ON_SAME_SIZE_REALLOC"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "REBUILD_SUNW_RELOC_SECTION"},
    {S("/usr/ccs/bin/ar"), S("/usr/ccs/bin/ar"), Flags(OPTION_KIND_STRING, false), "RANLIB_NAME"},
    {S("qs"), S("qs"), Flags(OPTION_KIND_STRING, false), "RANLIB_OPTIONS"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "SUPPRESSION_FILE_NAMES"},
    {S(".zelkor, .zelkor.solaris2_32, .zelkor.solaris2"),
     S(".zelkor, .zelkor.solaris2_32, .zelkor.solaris2"), Flags(OPTION_KIND_STRING, false),
     "DEFAULT_SUPPRESSION_FILES"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "ADD_SUPPRESSION_FILES"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "IGNORE_INTERNAL_DIRECTIVES"},
    {S("/lib:/opt:/usr/lib:/usr/ccs/lib:/usr/4lib:/usr/ucblib:/usr/lang:/usr/local"),
     S("/lib:/opt:/usr/lib:/usr/ccs/lib:/usr/4lib:/usr/ucblib:/usr/lang:/usr/local"),
     Flags(OPTION_KIND_STRING, false), "FORBIDDEN_DIRECTORIES"},
    {S("/lib:/opt:/usr/lib:/usr/ccs/lib:/usr/4lib:/usr/ucblib:/usr/lang:/usr/local"),
     S("/lib:/opt:/usr/lib:/usr/ccs/lib:/usr/4lib:/usr/ucblib:/usr/lang:/usr/local"),
     Flags(OPTION_KIND_STRING, false), "SYSTEM_DIRECTORIES"},
    {S("/tmp/:/usr/tmp/:/var/tmp/"), S("/tmp/:/usr/tmp/:/var/tmp/"),
     Flags(OPTION_KIND_STRING, false), "COMPILER_TMP_DIRS"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "DISABLE_DEMANGLE"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "VORT"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "GCC_NESTED_FUNCTIONS"},
    {S("1.5"), S("1.5"), Flags(OPTION_KIND_STRING, false), "TEXT_MULTIPLIER"},
    {U(10000), U(10000), Flags(OPTION_KIND_UINT, false), "TEXT_ADDEND"},
    {U(50), U(50), Flags(OPTION_KIND_UINT, false), "MAX_ADDED_TRELOCS"},
    {U(200), U(200), Flags(OPTION_KIND_UINT, false), "MAX_ADDED_SYMS"},
    {U(25), U(25), Flags(OPTION_KIND_UINT, false), "MAX_ADDED_STRINGS"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "SPECIAL_ENTRY_POINTS"},
    {S("Once"), S("Once"), Flags(OPTION_KIND_STRING, false), "FOLLOW_EXCEPTION_HANDLERS"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "FB_MODE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_RELOCS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_ENTRY_POINTS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "POSTPROCESS_SWITCHES"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_TEXT_RELOC_ENTRY_POINTS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_DATA_RELOC_ENTRY_POINTS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_STATIC_ENTRY_POINTS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_DT_AUX_ENTRIES"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_VORT_SWITCHES"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_VORT_EXCEPTIONS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_VORT_LINES_FILES"},
    {U(4), U(4), Flags(OPTION_KIND_UINT, false), "ENTRY_LIMIT_RELOC"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "ENTRY_LIMIT_EXTERN"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "ENTRY_LIMIT_STATIC"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "FLUSH_REGS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "RESOLVE_GROUPS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "OVERRIDES_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_BRANCHES"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "REGISTER_MAPPING"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DEBUG_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "LOAD_STORE_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "CCR_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "SAVE_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "RESTORE_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "POINTER_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "ENTRY_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "LEAF_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "BB_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "ADD_OR_SUB_SP_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "SYSCALL_INSERTION"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "ALIGN_DEAD_CODE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "ALIGN_WITH_NOPS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_RET_RESTORE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_RETL_RESTORE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_CALL_RESTORE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_CALL"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_BICC"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_BICC_SETCC"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_BICC_TRAP"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "UNRAVEL_BICC_A"},
    {U(20000), U(20000), Flags(OPTION_KIND_UINT, false), "RECURSION_DEPTH_LIMIT"},
    {U(8000), U(8000), Flags(OPTION_KIND_UINT, false), "PIC_SWITCH_OFFSET_LIMIT"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "OPTIMIZE_FUNC_ENTRY"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "OPTIMIZE_CHECKS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "OPTIMIZE_SAVE_O7"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DELAY_SLOT_UMR_CHECKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "COPY_SEQUENCE_UMR_CHECKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "BITFIELD_STORE_UMR_CHECKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "VALIDATE_LIBRARY_FUNCTIONS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "INTERCEPT_DATA_NAMES"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "MARK_WRAPPED_STACKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "ENABLE_OLD_SS_SIZE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "ABRIDGE_MESSAGES"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DEBUG_FOLLOW_BRANCH"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "VALIDATE_JMPLS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "OPTIMIZE_SAVE_CCR"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "CONSERVATIVE_SWITCHES"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "COMPLEX_SWITCH_LIMITS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PAD_PIC_SYMBOL_TABLE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "TIMESTAMPS_IN_FILES"},
    {I(-1), I(-1), Flags(OPTION_KIND_INT, false), "TIMESTAMP_DELTA"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "REPROCESS_FILE"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "REPROCESS_DYNAMIC_LINKER"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PROCESS_EXCEPTION_ENTRY_POINTS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "CHECK_DEBUG_TIMESTAMPS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PATCH_SLINE_FOR_GDB"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "IGNORE_DEBUG_LIB_LIST"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "USE_MMAP_MALLOC"},
    {U(100000), U(100000), Flags(OPTION_KIND_UINT, false), "MAXIMUM_LINE_NUMBER"},
    {U(5), U(5), Flags(OPTION_KIND_UINT, false), "ENGINE_HEARTBEAT"},
    {U(10000000), U(10000000), Flags(OPTION_KIND_UINT, false), "CONTEXT_POOL_LIMIT"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "MMAP_READ_FILES"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "STATIC_CHECKING"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "STATIC_CHECKING_DEFAULT"},
    {U(16), U(16), Flags(OPTION_KIND_UINT, false), "STATIC_CHECKING_GUARDZONE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "RESET_CONTEXT_AT_ENTRY_POINTS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SWITCH_SETUP_IS_INTERESTING"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "NOTICE_EXIT_FIXUPS"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "PRINT_INFO"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PRINT_INFO_WIDE"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "PRINT_START"},
    {U(0xFFFFFFFF), U(0xFFFFFFFF), Flags(OPTION_KIND_UINT, false), "PRINT_STOP"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "PRINT_START_SUBSPACE"},
    {U(0xFFFFFFFF), U(0xFFFFFFFF), Flags(OPTION_KIND_UINT, false), "PRINT_STOP_SUBSPACE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PRINT_LABELS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_FOLLOW_BRANCH_PASSES"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PRINT_DISASSEMBLE_ORIG"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_INS_CLASS_CODES"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PRINT_OFFSETS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PRINT_REGS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PRINT_FLAGS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PRINT_DISASSEMBLE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "PRINT_VIRGIN_GROUPS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_TEXT_RELOCS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_STACK_STATE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_DATA_RELOCS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_SYMBOL_TABLE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_OUTER_SYMBOL_TABLE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_STATISTICS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_DIAGNOSTICS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_FULL_DIAGNOSTICS"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "PRINT_DEBUG_START"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "PRINT_DEBUG_STOP"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_FB_STATISTICS"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "PRINT_SELECTOR"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "FBCONTEXT_DEBUG_FILENAME"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DISASSEMBLE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DEBUG_TRACK"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "LOWER_LIMIT"},
    {U(0xFFFFFFFF), U(0xFFFFFFFF), Flags(OPTION_KIND_UINT, false), "UPPER_LIMIT"},
    {U(64000), U(64000), Flags(OPTION_KIND_UINT, true), "MEMORY_RESERVE"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "IGNORE_RUNTIME_ENVIRONMENT"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "PROGRAM_NAME"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "CORBANT"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "CORBANT_VELL"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "START_CORBANT_WITH_VFORK"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "ATOMIC_SBITS_MOVE"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "ZELKOR_HOME"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "TESSVIN_HOME"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "SIGBLOCK_FOR_ATOMIC"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "LOCKS_FOR_ATOMIC"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "REVERSE_TOP_SORT_FOR_INITS"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "USE_INTERNAL_LOCKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "FOLLOW_CHILD_PROCESSES"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "SLEEP_AFTER_FORK"},
    {S("/tmp_mnt"), S("/tmp_mnt"), Flags(OPTION_KIND_STRING, false), "AUTO_MOUNT_PREFIX"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "DYNAMIC_LINKER"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "LOG_FILE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "APPEND_LOG_FILE"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "COPY_FD_OUTPUT_TO_LOGFILE"},
    {U(1000000), U(1000000), Flags(OPTION_KIND_UINT, false), "OUTPUT_LIMIT"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "USER_PATH"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SUPPRESS_RUNTIME_WARNINGS"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "STACK_LIMIT"},
    {U(26), U(26), Flags(OPTION_KIND_UINT, true), "FDS"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "IGNORE_SIGNALS"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "HANDLE_SIGNALS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "MASK_ALL_SIGNALS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "STAT_LOGGING"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SHOW_DIRECTORY"},
    {kAllOnes, kAllOnes, Flags(OPTION_KIND_BOOL, false), "SHOW_OFILE_NAME"},
    {kAllOnes, kAllOnes, Flags(OPTION_KIND_BOOL, false), "SHOW_SOURCE_NAME"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SHOW_PC_OFFSET"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SHOW_PC"},
    {kAllOnes, kAllOnes, Flags(OPTION_KIND_BOOL, true), "WINDOWS"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "INHERITED_PIPES"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "RUN_AT_EXIT"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "RUN_AT_SAVE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "EXECUTE_DANGEROUS_DYNAMIC_LOADS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "VFORK_IS_REALLY_FORK"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "LANGUAGE"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "PROGRAMMING_LANGUAGE"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "USE_IFLUSH"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "SPARC_V9_OPTIMIZATIONS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "FUNCTION_SYMBOLS_ONLY"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "MAIL_TO_USER"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "DEBUG_MAIL_TO_USER"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "CONN_NAME"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "FIRST_CONN_NAME"},
    {U(2), U(2), Flags(OPTION_KIND_UINT, true), "TRIES_BEFORE_FORKING"},
    {U(1000), U(1000), Flags(OPTION_KIND_UINT, false), "INCREASE_ITIMER_INTERVAL"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "NON_BLOCKING_IO"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "THREADS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "THREAD_SAFE"},
    {U(20), U(20), Flags(OPTION_KIND_UINT, false), "MAX_THREADS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "THREAD_SUPPORT_FILE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "IGNORE_DEADLOCK_ERRORS"},
    {U(4096), U(4096), Flags(OPTION_KIND_UINT, false), "THREAD_STACK_CHANGE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "ENABLE_THREAD_STACK_CHANGE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "THREAD_REPORT_AT_EXIT"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SEARCH_THREAD_STACKS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "THREAD_CHECK_SYSCALLS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "CHECK_BEYOND_THREAD_STACKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "MT_SAFE_MALLOC"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "THREAD_LOCK_BEHAVIOR"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "THREAD_SAFE_LOCKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "THREAD_TRACE_CONTEXTS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "THREAD_TRACE_LOCKS"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "THREAD_DEBUG_ASSERTIONS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "THREAD_PRESERVE_TLDS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "TEST_FD_PATH_TABLE"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "SHOW_ALL_MSGS"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "DRIBBLE_FILE"},
    {U(16384), U(16384), Flags(OPTION_KIND_UINT, false), "COUNTS_PACKET_SIZE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "LOG_UI_EVENTS"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "TESSVIN_GRANULARITY"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "TESSVIN_FILE_NAMES"},
    {S(".tessvin, .tessvin.solaris2_32, .tessvin.solaris2"),
     S(".tessvin, .tessvin.solaris2_32, .tessvin.solaris2"), Flags(OPTION_KIND_STRING, false),
     "TESSVIN_DEFAULT_SUPPRESSION_FILES"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "TESSVIN_ADD_SUPPRESSION_FILES"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "FORCE_MERGE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "VERIFY_TVN_DATA"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "TESSVIN_STACK_INSERTION"},
    {S(".tessvin.adjust"), S(".tessvin.adjust"), Flags(OPTION_KIND_STRING, false),
     "ADJUSTMENT_FILE_NAMES"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "APPLY_ADJUSTMENTS"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "JIT_DEBUG"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "COUNTS_FILE"},
    {0, 0, Flags(OPTION_KIND_STRING, true), "VIEW_FILE"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "TRUNCATE_SUPPRESSED_CALL_CHAINS"},
    {S("0xffffffff"), S("0xffffffff"), Flags(OPTION_KIND_STRING, false), "POINTER_MASK"},
    {I(0), I(0), Flags(OPTION_KIND_INT, false), "POINTER_OFFSET"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SEARCH_MMAPS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "REMOVE_HEAP_MMAPS"},
    {U(6), U(6), Flags(OPTION_KIND_UINT, false), "CHAIN_LENGTH"},
    {U(100), U(100), Flags(OPTION_KIND_UINT, false), "FREE_QUEUE_LENGTH"},
    {U(10000), U(10000), Flags(OPTION_KIND_UINT, false), "FREE_QUEUE_THRESHOLD"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "LEAKS_AT_EXIT"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "INUSE_AT_EXIT"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "SUMMARY_AT_EXIT"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "FDS_INUSE_AT_EXIT"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "EXIT_STATUS"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "MESSAGES"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "BATCH"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "FIRST_ONLY"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "LEAK_THRESHOLD"},
    {S("./%v.watchpoints"), S("./%v.watchpoints"), Flags(OPTION_KIND_STRING, false),
     "WATCHPOINTS_FILE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SHOW_REPORT_NUMBERS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "BATCH_COUNTS"},
    {U(1000), U(1000), Flags(OPTION_KIND_UINT, false), "SUPPRESSION_CACHE_LEN"},
    {U(2), U(2), Flags(OPTION_KIND_UINT, false), "SUPPRESSION_CACHE_HEARTBEAT"},
    {U(0), U(0), Flags(OPTION_KIND_UINT, false), "SUPPRESSION_CACHE_HEARTBEAT_COUNT"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "PRINT_CACHE_STATISTICS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "ALWAYS_STOP"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SHOW_ZELKOR_PREFIX"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "SHOW_SUPPRESSED_MESSAGES"},
    {0, 0, Flags(OPTION_KIND_BOOL, true), "MAP_DUMMY_PAGE_GREEN"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "CHECK_MMAPS"},
    {1, 1, Flags(OPTION_KIND_BOOL, true), "MARK_PARTIAL_RSZ"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "FREEZE_ON_ERROR"},
    {U(1000), U(1000), Flags(OPTION_KIND_UINT, false), "EVENT_HISTORY_LEN"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "EVENT_HISTORY_AT_EXIT"},
    {0, 0, Flags(OPTION_KIND_STRING, false), "EVENT_HISTORY_GRANULARITY"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "NO_UMC_REPORTS"},
    {1, 1, Flags(OPTION_KIND_BOOL, false), "REPORT_PMRS"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "REPORT_IOCTLS"},
    {I(1), I(1), Flags(OPTION_KIND_INT, false), "DLCLOSE_MODE"},
    {0, 0, Flags(OPTION_KIND_BOOL, false), "FORCE_DLOPEN_RTLD_GLOBAL"},
};

// While this is non-zero, GetOption, PutOption and GetDefaultOption quit on any row built without
// the bootstrap bit; OptionKindOf and IsOptionExplicit still answer for every row.
unsigned char BootstrapOptions = 0;
const char *options_identifier = "ZELKOROPTIONS";
// The text begins with a blank, so it can be appended directly after another sentence of a
// message.
const char *ConsultManualRegardingOptions =
    " The options section of the manual has more information.";

namespace {

// Accepts indices 0 to NUMBER_OF_OPTIONS - 1 and quits on anything else. Because the index is
// signed, a negative index fails the same test instead of wrapping to a large one: -1 and
// NUMBER_OF_OPTIONS both quit, and 0 passes.
void CheckRange(int32_t index) {
  if (index < 0 || index >= NUMBER_OF_OPTIONS) {
    // Quit ends the process, so every caller may index options_array freely after this check
    // returns.
    Quit("Internal error: option index %d out of range.", index);
  }
}

void CheckReadable(int32_t index) {
  // The range check comes first, so the flag test below never reads outside the table.
  CheckRange(index);
  // During bootstrap only rows built with the bootstrap bit may be read or written. For example,
  // LOG_FILE and MEMORY_RESERVE pass, while LINKER and CHAIN_LENGTH quit.
  if (BootstrapOptions && !(options_array[index].flags & OPTION_BOOTSTRAP_BIT)) {
    // PrettifyOptionName puts the name in the lower-case, hyphenated form, so LINKER appears as
    // linker in the message.
    Quit("Internal error: option %s is not a bootstrap option.",
         PrettifyOptionName(options_array[index].name));
  }
}

// Reads the row's word after checking that its kind is one of `kinds`.
OptionWord GetTyped(int32_t index, std::initializer_list<int> kinds, const char *kind_text) {
  // GetOption runs first, so an index out of range or a bootstrap violation quits with its own
  // message before the kind is examined.
  OptionWord word = GetOption(index);
  int kind = OptionKindOf(index);
  // A list of kinds rather than a single kind lets GetIntOption accept every integer kind with one
  // helper.
  for (int allowed : kinds) {
    if (kind == allowed) return word;
  }
  // This is reached only when none of the listed kinds matched. Quit ends the process, so no word
  // is returned from here.
  Quit("Internal error: option %s is not %s option.", PrettifyOptionName(options_array[index].name),
       kind_text);
}

}  // namespace

// Only the range is checked, not the bootstrap bit, so the kind of any row can be asked for during
// bootstrap.
int OptionKindOf(int32_t index) {
  CheckRange(index);
  // Masking and then shifting undoes the packing done by Flags; for a row built with
  // OPTION_KIND_UINT it gives OPTION_KIND_UINT back.
  return static_cast<int>((options_array[index].flags & OPTION_KIND_MASK) >> OPTION_KIND_SHIFT);
}

// Returns the word every reader sees, subject to the range and bootstrap checks.
OptionWord GetOption(int32_t index) {
  CheckReadable(index);
  const Option &row = options_array[index];
  // Every row of the table starts with value equal to its default, but what decides the result is
  // the explicit bit alone: until a PutOption on the row, default_value is returned.
  return (row.flags & OPTION_EXPLICIT_BIT) ? row.value : row.default_value;
}

// Stores the word and marks the row explicit. The word is not checked against the row's kind, so
// readers get back exactly the word passed here, whether it is a number or a string's address.
void PutOption(int32_t index, OptionWord word) {
  CheckReadable(index);
  options_array[index].value = word;
  // Setting this bit is what makes GetOption switch from default_value to value; a later PutOption
  // only replaces the value.
  options_array[index].flags |= OPTION_EXPLICIT_BIT;
}

// Ignores any assignment and gives the table's default, with the same range and bootstrap checks
// as GetOption.
OptionWord GetDefaultOption(int32_t index) {
  CheckReadable(index);
  return options_array[index].default_value;
}

// Only the range is checked, so explicitness can be asked of any row during bootstrap.
int IsOptionExplicit(int32_t index) {
  CheckRange(index);
  return (options_array[index].flags & OPTION_EXPLICIT_BIT) != 0;
}

// Any non-zero word reads as 1, so the all-ones defaults and a stored 1 look the same to callers.
int GetBoolOption(int32_t index) {
  return GetTyped(index, {OPTION_KIND_BOOL}, "a boolean") != 0;
}

int32_t GetIntOption(int32_t index) {
  // Rows of the UINT and INT_ALIAS kinds are accepted as well as INT rows. A UINT row holding
  // 0xFFFFFFFF, such as PRINT_STOP at its default, therefore reads as -1 here.
  OptionWord word =
      GetTyped(index, {OPTION_KIND_INT, OPTION_KIND_UINT, OPTION_KIND_INT_ALIAS}, "an integer");
  // Only the low 32 bits count, read as a signed value. The word 0xFFFFFFFF, or the all-ones word,
  // gives -1, and 10000 gives 10000.
  return static_cast<int32_t>(static_cast<uint32_t>(word));
}

uint32_t GetUIntOption(int32_t index) {
  // Only UINT rows pass, so reading an INT row such as TIMESTAMP_DELTA or DLCLOSE_MODE here quits.
  // The word is cut to its low 32 bits.
  return static_cast<uint32_t>(GetTyped(index, {OPTION_KIND_UINT}, "an unsigned integer"));
}

const char *GetStringOption(int32_t index) {
  // A row that was never assigned and has a zero default, such as LOG_FILE, gives a null pointer.
  // SUBDIR_NAME gives "/.vell_files" until it is assigned.
  return reinterpret_cast<const char *>(GetTyped(index, {OPTION_KIND_STRING}, "a string"));
}

// Folds one character for name comparison and display. Only ASCII A to Z are lowered, and an
// underscore becomes a hyphen; every other byte, hyphens and digits included, comes back
// unchanged. For example, 'L' gives 'l', '_' gives '-', and '+' gives '+'.
char FoldOptionNameChar(char c) {
  // A plain range test is used, so the result does not depend on the locale, unlike tolower.
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c == '_' ? '-' : c;
}

// Returns a lower-case, hyphenated copy of a name for messages: "CHAIN_LENGTH" gives
// "chain-length", and "G++" gives "g++".
const char *PrettifyOptionName(const char *name) {
  // One buffer serves every call, so a result stays valid only until the next call; a message that
  // needs two prettified names has to copy the first one.
  static char pretty[256];
  // Null and empty names come back as given, not as the buffer.
  if (name == nullptr || *name == '\0') return name;
  size_t length = strlen(name);
  // The buffer holds 255 characters plus the terminator. A name of 255 characters fits, while one
  // of 256 or more is returned as given, unfolded, rather than cut short.
  if (length + 1 > sizeof pretty) return name;
  // The loop runs up to i == length so that the terminator is copied too; folding leaves '\0'
  // unchanged.
  for (size_t i = 0; i <= length; i++) pretty[i] = FoldOptionNameChar(name[i]);
  return pretty;
}
