// Sub-files (windows onto a FILE-backed object) and mapped blocks.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "files/file_call.h"
#include "files/file_call_state.h"
#include "files_test_util.h"
#include "options/option_table.h"
#include "reports/reports.h"
#include "test_util.h"

namespace {

// Twenty distinct characters, so the byte at offset n is the nth character: offset 10 holds 'a'
// and offset 19 holds 'j'. This makes each window's expected text easy to work out.
const char kDigits[] = "0123456789abcdefghij";

// Writes kDigits into a temporary file and opens it read-only as file_. Every sub-file in these
// tests is a window onto file_; TearDown closes the parent after each test has closed its own
// windows.
class Subfile : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Write("data", kDigits);
    file_ = OpenFile(path_.c_str(), "r");
  }
  void TearDown() override { file_call_fclose(file_); }

  TempDir dir_;
  std::string path_;
  FileCall *file_ = nullptr;
};

// The window covers parent bytes 5 to 14, "56789abcde".
TEST_F(Subfile, ReadingToTheWindowsEndSetsTheEndAtOnce) {
  FileCall *sub = file_call_open_subfile(file_, "sub", 5, 10);
  char buffer[20];
  EXPECT_EQ(file_call_fread(buffer, 1, 10, sub), 10u);
  EXPECT_EQ(std::string(buffer, 10), "56789abcde");
  EXPECT_NE(file_call_feof(sub), 0);
  file_call_fseek(sub, 0, SEEK_SET);
  EXPECT_EQ(file_call_feof(sub), 0);
  // Asking for 20 bytes from the 10-byte window is fatal; the report gives the 10 bytes that were
  // there and the end of file.
  EXPECT_FATAL(file_call_fread(buffer, 1, 20, sub),
               "Error: Read only 10 bytes, out of 20, from file sub.\n"
               "Attempt to read past end-of-file.\n");
  // Items that do not fit whole stop the read short without an end.
  EXPECT_EQ(FreadCheck(buffer, 4, 5, sub), 2u);
  // 4-byte items from position 0 of a 10-byte window: two whole items fill bytes 0 to 7. The last
  // 2 bytes are left unread, so no end is set and the position is 8.
  EXPECT_EQ(file_call_feof(sub), 0);
  EXPECT_EQ(file_call_ftell(sub), 8u);
  // Only 2 bytes remain, less than one 4-byte item, so nothing is read and the report has no
  // end-of-file line.
  EXPECT_FATAL(file_call_fread(buffer, 4, 1, sub),
               "Error: Read only 0 bytes, out of 4, from file sub.\n");
  file_call_fclose(sub);
}

// The window is the same 10 bytes. Seek offsets are relative to the window, and any result outside
// 0 to 10 fails.
TEST_F(Subfile, SeeksStayInsideTheWindow) {
  FileCall *sub = file_call_open_subfile(file_, "sub", 5, 10);
  file_call_fseek(sub, 0, SEEK_END);
  EXPECT_EQ(file_call_ftell(sub), 10u);
  EXPECT_NE(file_call_feof(sub), 0);
  file_call_fseek(sub, -3, SEEK_CUR);
  EXPECT_EQ(file_call_feof(sub), 0);
  EXPECT_EQ(ReadAll(sub), "cde");
  // Each failed seek reports ESPIPE, whatever the origin.
  std::string failed = ") failed for file sub.\n\n" + SystemError(ESPIPE);
  EXPECT_FATAL(file_call_fseek(sub, 11, SEEK_SET),
               "Error: Seek to offset 0xb (from start" + failed);
  EXPECT_FATAL(file_call_fseek(sub, 1, SEEK_END), "Error: Seek to offset 0x1 (from end" + failed);
  // The position is 10 after ReadAll, so -11 would give -1. The offset asked for is printed as a
  // 32-bit value, 0xfffffff5.
  EXPECT_FATAL(file_call_fseek(sub, -11, SEEK_CUR),
               "Error: Seek to offset 0xfffffff5 (from current position" + failed);
  EXPECT_FATAL(file_call_fseek(sub, -1, SEEK_SET),
               "Error: Seek to offset 0xffffffff (from start" + failed);
  // In best-effort mode an invalid origin fails and leaves the position.
  EXPECT_FATAL(
      {
        BestEffort_DontQuitOnInternalError = 1;
        errno = 0;
        file_call_fseek(sub, 0, 9);
      },
      InternalErrorText("Invalid wherefrom argument 9 passed to f_fseek.") +
          "Error: Seek to offset 0 (from <invalid from>) failed for file sub.\n\n" +
          SystemError(EINVAL));
  file_call_fclose(sub);
}

// A window must not run past the 32-bit offsets, where it would wrap onto the
// parent's first bytes.
TEST_F(Subfile, WindowBeyond32BitOffsetsIsRefused) {
  // 0xFFFFFFF0 + 0x100 = 0x1000000F0, which needs 33 bits, so opening fails with EFBIG.
  EXPECT_FATAL(file_call_open_subfile(file_, "far", 0xFFFFFFF0u, 0x100),
               "Error: Attempt failed to open far sub-file of " + path_ +
                   "\n from 4294967280 for 256 bytes.\n" + SystemError(EFBIG));
  // 0xFFFFFF00 + 0xFF = 0xFFFFFFFF still fits in 32 bits, so the window opens. Opening does not
  // compare the window with the 20-byte parent's size.
  FileCall *edge = file_call_open_subfile(file_, "edge", 0xFFFFFF00u, 0xFF);
  file_call_fclose(edge);
}

// The parent reads "01" and stands at 2. The window then reads 3 bytes from parent offset 5.
TEST_F(Subfile, StatusShowsTheWindowAndThePositionsAreShared) {
  char buffer[4];
  file_call_fread(buffer, 1, 2, file_);
  FileCall *sub = file_call_open_subfile(file_, "sub", 5, 10);
  struct stat status;
  file_call_fstat(sub, &status);
  EXPECT_EQ(status.st_size, 10);
  EXPECT_EQ(file_call_file_size(sub), 10u);
  file_call_fread(buffer, 1, 3, sub);
  // The parent's stream state records the object that last used the stream; closing that object
  // clears the record.
  EXPECT_EQ(StreamState(file_)->owner, sub);
  file_call_fclose(sub);
  EXPECT_EQ(StreamState(file_)->owner, nullptr);
  // The parent's next read puts the stream back at the parent's own position.
  file_call_fread(buffer, 1, 3, file_);
  EXPECT_EQ(std::string(buffer, 3), "234");
}

// Each object reads from its own position however the others have moved the
// shared stream, including after a read that stopped inside an item.
TEST_F(Subfile, InterleavedUsersOfTheStream) {
  FileCall *a = file_call_open_subfile(file_, "a", 5, 10);
  FileCall *b = file_call_open_subfile(file_, "b", 0, 20);
  // Returns only the bytes FreadCheck counts, so a short read shows up as a shorter string.
  auto read = [](FileCall *file, uint32_t count) {
    char buffer[20];
    uint32_t got = FreadCheck(buffer, 1, count, file);
    return std::string(buffer, got);
  };
  EXPECT_EQ(read(file_, 2), "01");
  // Window a starts at parent offset 5, so its offset 3 is parent byte 8, giving "89". Its later
  // seek of -4 from 5 lands on 1, parent byte 6.
  file_call_fseek(a, 3, SEEK_SET);
  EXPECT_EQ(read(a, 2), "89");
  EXPECT_EQ(read(b, 3), "012");
  file_call_fseek(a, -4, SEEK_CUR);
  EXPECT_EQ(read(a, 1), "6");
  EXPECT_EQ(read(file_, 2), "23");
  file_call_fseek(b, 0, SEEK_END);
  // b is at its end, 20, so the read gives nothing and leaves a's position at 2.
  EXPECT_EQ(read(b, 1), "");
  EXPECT_EQ(file_call_ftell(a), 2u);
  EXPECT_EQ(read(a, 3), "789");
  file_call_fseek(file_, 18, SEEK_SET);
  char words[12];
  // From 18 only 2 bytes remain, less than one 4-byte item. No item is counted and the position
  // stays at 18, so "ij" can still be read.
  EXPECT_EQ(FreadCheck(words, 4, 1, file_), 0u);
  EXPECT_EQ(file_call_ftell(file_), 18u);
  EXPECT_EQ(read(file_, 2), "ij");
  file_call_fseek(file_, -4, SEEK_CUR);
  EXPECT_EQ(read(file_, 4), "ghij");
  // A window reaching past the file's end stops inside an item the same way.
  FileCall *c = file_call_open_subfile(file_, "c", 10, 20);
  // Two whole items cover bytes 10 to 17; the two bytes left stay readable.
  EXPECT_EQ(FreadCheck(words, 4, 3, c), 2u);
  EXPECT_EQ(read(c, 2), "ij");
  file_call_fclose(a);
  file_call_fclose(b);
  file_call_fclose(c);
}

// Window sub starts at parent offset 5.
TEST_F(Subfile, NestedWindowsAreMadeOnTheParent) {
  FileCall *sub = file_call_open_subfile(file_, "sub", 5, 10);
  // inner is made directly on the parent at 5 + 4 = 9 and joins the parent's list of sub-files.
  FileCall *inner = file_call_open_subfile(sub, "inner", 4, 3);
  EXPECT_EQ(StreamState(file_)->subfiles, inner);
  EXPECT_EQ(SubfileState(inner)->parent, file_);
  EXPECT_EQ(SubfileState(inner)->start, 9u);
  EXPECT_EQ(ReadAll(inner), "9ab");
  // 8 + 3 = 11 runs past sub's 10 bytes, so opening fails with EIO.
  EXPECT_FATAL(file_call_open_subfile(sub, "far", 8, 3),
               "Error: Attempt failed to open far sub-file of sub\n from 8 for 3 bytes.\n" +
                   SystemError(EIO));
  file_call_fclose(inner);
  file_call_fclose(sub);
}

// The parent's list of sub-files is cleared, so closing the sub-file cannot find it there and is
// fatal.
TEST_F(Subfile, MissingFromItsParentsList) {
  FileCall *sub = file_call_open_subfile(file_, "lost", 0, 1);
  EXPECT_FATAL(
      {
        StreamState(file_)->subfiles = nullptr;
        file_call_fclose(sub);
      },
      "Error: Unable to find subfile for file lost.\n");
  file_call_fclose(sub);
}

// The parent is opened write-only and placed at its end, 4, before the zero-length window opens
// there. Each write grows both the window and the parent: 7 bytes make them 7 and 11.
TEST(WritableSubfile, WritesGrowTheWindowAndTheParent) {
  TempDir dir;
  std::string path = dir.Write("out", "head");
  FileCall *file = OpenFileFd(open(path.c_str(), O_WRONLY), path.c_str(), "w");
  file_call_fseek(file, 0, SEEK_END);
  FileCall *sub = file_call_open_subfile(file, "member", 4, 0);
  EXPECT_EQ(file_call_fwrite("1234567", 1, 7, sub), 7u);
  EXPECT_EQ(file_call_file_size(sub), 7u);
  EXPECT_EQ(file_call_file_size(file), 11u);
  EXPECT_EQ(file_call_ftell(sub), 7u);
  file_call_fflush(sub);
  struct stat status;
  file_call_fstat(sub, &status);
  EXPECT_EQ(status.st_size, 7);
  // Overwriting inside the window leaves its size at 7; the file ends as "head12x4567".
  file_call_fseek(sub, 2, SEEK_SET);
  file_call_fwrite("x", 1, 1, sub);
  EXPECT_EQ(file_call_file_size(sub), 7u);
  EXPECT_FATAL(
      {
        errno = 0;
        file_call_fread(&status, 1, 1, sub);
      },
      "Error: File member not opened for read.\n");
  file_call_fclose(sub);
  file_call_fclose(file);
  EXPECT_EQ(ReadFile(path), "head12x4567");
}

// A window opened for writing must start empty. In best-effort mode the internal error is
// reported, and the window keeps the size of 5 it was asked for.
TEST(WritableSubfile, NonZeroLengthIsAnInternalError) {
  TempDir dir;
  std::string path = dir / "out";
  EXPECT_FATAL(file_call_open_subfile(OpenFile(path.c_str(), "w"), "m", 0, 5),
               InternalErrorText("Can't open subfile m for write with non-zero size."));
  EXPECT_STDERR(
      {
        BestEffort_DontQuitOnInternalError = 1;
        FileCall *sub = file_call_open_subfile(OpenFile(path.c_str(), "w"), "m", 0, 5);
        if (file_call_file_size(sub) != 5) abort();
      },
      InternalErrorText("Can't open subfile m for write with non-zero size."));
}

// KindOf walks the global all_allocated_blocks list and returns -1 for an address not on it.
// TearDown turns the global mapping option off again so later tests start with the default.
class MappedBlocks : public Subfile {
 protected:
  void TearDown() override {
    PutOption(OPTION_MMAP_READ_FILES, 0);
    Subfile::TearDown();
  }
  int32_t KindOf(const void *address) {
    for (MappedBlock *block = all_allocated_blocks; block; block = block->next) {
      if (block->address == address) return block->kind;
    }
    return -1;
  }
};

// With the option off, the block is a heap copy. Its address is a multiple of 8 even though only 4
// was asked, and the file position stays at 2.
TEST_F(MappedBlocks, HeapCopiesByDefault) {
  char buffer[2];
  file_call_fread(buffer, 1, 2, file_);
  const void *block = file_call_mmap_block(file_, 3, 5, 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
  EXPECT_EQ(std::string(static_cast<const char *>(block), 5), "34567");
  EXPECT_EQ(KindOf(block), MAPPED_BLOCK_HEAP_COPY);
  EXPECT_EQ(file_call_ftell(file_), 2u);
  file_call_free_mmap_block(block);
  EXPECT_EQ(KindOf(block), -1);
}

// Offset 6 is a multiple of the alignment 2, so the block is a real mapping.
TEST_F(MappedBlocks, MappingsWhenTheOptionIsOn) {
  PutOption(OPTION_MMAP_READ_FILES, 1);
  const void *mapped = file_call_mmap_block(file_, 6, 10, 2);
  EXPECT_EQ(KindOf(mapped), MAPPED_BLOCK_MAPPING);
  EXPECT_EQ(std::string(static_cast<const char *>(mapped), 10), "6789abcdef");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mapped) % 2, 0u);
  // An offset that is no multiple of the alignment is copied instead.
  const void *copied = file_call_mmap_block(file_, 7, 4, 2);
  EXPECT_EQ(KindOf(copied), MAPPED_BLOCK_HEAP_COPY);
  EXPECT_EQ(std::string(static_cast<const char *>(copied), 4), "789a");
  // A block of a sub-file maps the parent's bytes; the block outlives it.
  FileCall *sub = file_call_open_subfile(file_, "sub", 10, 8);
  const void *member = file_call_mmap_block(sub, 2, 6, 0);
  file_call_fclose(sub);
  EXPECT_EQ(std::string(static_cast<const char *>(member), 6), "cdefgh");
  for (const void *block : {mapped, copied, member}) file_call_free_mmap_block(block);
  EXPECT_EQ(all_allocated_blocks, nullptr);
}

// With 20 bytes, offset 16 for 8 gives only 4, which is reported as a short read. In the window 10
// to 17, offset 4 for 5 would end at 9, past the window's 8 bytes, and is refused with EIO.
TEST_F(MappedBlocks, BeyondTheEndIsAShortReadNotAFault) {
  PutOption(OPTION_MMAP_READ_FILES, 1);
  EXPECT_FATAL(file_call_mmap_block(file_, 16, 8, 0),
               "Error: Read only 4 bytes, out of 8, from file " + path_ +
                   ".\nAttempt to read past end-of-file.\n");
  FileCall *sub = file_call_open_subfile(file_, "sub", 10, 8);
  EXPECT_FATAL(file_call_mmap_block(sub, 4, 5, 0),
               "Error: Attempt failed to memory-map file sub\n from 4 for 5 bytes, aligned 0.\n" +
                   SystemError(EIO));
}

TEST_F(MappedBlocks, FreeingAnUnknownAddress) {
  const void *block = file_call_mmap_block(file_, 0, 4, 0);
  // kDigits was never handed out as a block, so it is not on the list.
  EXPECT_FATAL(file_call_free_mmap_block(kDigits),
               InternalErrorText("Can't find mmap block to free it."));
  EXPECT_STDERR(
      {
        BestEffort_DontQuitOnInternalError = 1;
        file_call_free_mmap_block(kDigits);
        file_call_free_mmap_block(block);
        if (all_allocated_blocks != nullptr) abort();
      },
      InternalErrorText("Can't find mmap block to free it."));
  file_call_free_mmap_block(block);
}

}  // namespace
