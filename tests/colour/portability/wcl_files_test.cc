// Files, whole-file mappings, libraries by base name, the path search and the allocators.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/library.h"
#include "colour/portability/wcl.h"
#include "colour/portability/wcl_internal.h"
#include "tests/support/test_util.h"

namespace {

// Drives the portability functions against real files, folders and shared libraries and compares
// return values, output counts and the last error with fixed expectations. Most tests work in a
// temporary folder of their own, and handles are closed in the test that opened them. Some tests
// touch state shared by the process, namely the umask, the working directory and LD_LIBRARY_PATH.
// The path functions are also called directly through zv::wcl, so their edge cases can be checked
// without loading a library.
constexpr uint32_t kRead = 0x80000000u;
constexpr uint32_t kWrite = 0x40000000u;

TEST(WclFile, AccessAndDispositionChooseTheOpenMode) {
    zv::test::TempDir dir("wclfile");
    const std::string existing = dir.file("existing");
    zv::test::writeFile(existing, "0123456789");
    struct Case {
        uint32_t access;
        uint32_t disposition;
        bool exists;  // the file is there before the call
        bool opens;
        bool reads;
        bool writes;
    };
    // The rows expect disposition 1 to create a missing file and refuse an existing one, 2 and 4
    // to open or create, and 3 and 5 to refuse a missing file. Access 0 is expected to allow both
    // reading and writing.
    const Case cases[] = {
        {kRead, 3, true, true, true, false},
        {kWrite, 3, true, true, false, true},
        {kRead | kWrite, 3, true, true, true, true},
        {0, 3, true, true, true, true},
        {kRead, 3, false, false, false, false},
        {kRead, 5, false, false, false, false},
        {kRead | kWrite, 1, false, true, true, true},
        {kRead | kWrite, 1, true, false, false, false},
        {kRead | kWrite, 2, false, true, true, true},
        {kRead | kWrite, 2, true, true, true, true},
        {kWrite, 4, false, true, false, true},
        {kRead, 4, true, true, true, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets a path of its own, so a file created by one row cannot change the outcome
        // of the next.
        const std::string path = dir.file("case" + std::to_string(n++));
        if (c.exists) zv::test::writeFile(path, "0123456789");
        WclHandle *file =
            zrWclCreateFile(path.c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr);
        // The outcome must match before the handle is used; a row that expects refusal ends at the
        // next line.
        ASSERT_EQ(file != nullptr, c.opens) << path;
        if (file == nullptr) continue;
        EXPECT_EQ(file->type, kWclFile);
        char byte = 0;
        uint32_t count = 0;
        EXPECT_EQ(zrWclReadFile(file, &byte, 1, &count, nullptr), c.reads ? 1 : 0) << path;
        // A new file reads successfully with a count of 0, since it is empty. A refused read is
        // told apart by the count 0xFFFFFFFF.
        EXPECT_EQ(count, c.reads ? (c.exists ? 1u : 0u) : 0xFFFFFFFFu) << path;
        // After the one-byte read this write lands on the second byte of an existing file, or on
        // the first if the handle cannot read. Either way it stays inside the ten bytes, so the
        // length check below can catch truncation.
        EXPECT_EQ(zrWclWriteFile(file, "W", 1, &count, nullptr), c.writes ? 1 : 0) << path;
        EXPECT_EQ(count, c.writes ? 1u : 0xFFFFFFFFu) << path;
        EXPECT_EQ(zrWclCloseHandle(file), 1);
        // Nothing truncates: an existing file keeps its length.
        if (c.exists) {
            EXPECT_EQ(zv::test::readFile(path).size(), 10u) << path;
        }
        if (!c.exists) {
            struct stat status {};
            ASSERT_EQ(stat(path.c_str(), &status), 0);
            // The umask can be read only by setting it, so it is set to 0 and put back at once.
            // With a mask of 022 the expected mode is 0644.
            const mode_t mask = umask(0);
            umask(mask);
            EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask) << path;
        }
    }
    EXPECT_EQ(zrWclCreateFile(dir.file("missing/x").c_str(), kWrite, 0, nullptr, 2, 0, nullptr),
              nullptr);
    // The last error is an errno value here: the parent folder is missing, and disposition 2
    // creates files but not folders.
    EXPECT_EQ(zrWclGetLastError(), ENOENT);
}

TEST(WclFile, SeeksSizesAndRejectsBadArguments) {
    zv::test::TempDir dir("wclfile");
    const std::string path = dir.file("data");
    zv::test::writeFile(path, "abcdefghij");
    WclHandle *file = zrWclCreateFile(path.c_str(), kRead, 0, nullptr, 3, 0, nullptr);
    ASSERT_NE(file, nullptr);
    // Starts at a value other than 0, so that the check below proves the call wrote the high part.
    int32_t high = 77;
    EXPECT_EQ(zrWclSetFilePointer(file, 4, &high, 0), 4u);
    EXPECT_EQ(high, 0);
    // Methods 0, 1 and 2 count from the start, the current position and the end: 4, then 4 + 2 =
    // 6, then 10 - 3 = 7.
    EXPECT_EQ(zrWclSetFilePointer(file, 2, nullptr, 1), 6u);
    EXPECT_EQ(zrWclSetFilePointer(file, -3, nullptr, 2), 7u);
    EXPECT_EQ(zrWclSetFilePointer(file, 0, nullptr, 3), 0xFFFFFFFFu);
    // Twenty bytes before the start is no valid position, so the seek fails.
    EXPECT_EQ(zrWclSetFilePointer(file, -20, nullptr, 0), 0xFFFFFFFFu);
    char bytes[8] = {};
    uint32_t count = 0;
    // Method 3 and the failed seek left the position where it was.
    EXPECT_EQ(zrWclReadFile(file, bytes, sizeof bytes, &count, nullptr), 1);
    EXPECT_EQ(std::string(bytes, count), "hij");
    EXPECT_EQ(zrWclReadFile(file, bytes, 1, &count, nullptr), 1);
    EXPECT_EQ(count, 0u);
    // A missing buffer, count or handle makes the call fail.
    EXPECT_EQ(zrWclReadFile(file, nullptr, 1, &count, nullptr), 0);
    EXPECT_EQ(zrWclReadFile(file, bytes, 1, nullptr, nullptr), 0);
    EXPECT_EQ(zrWclWriteFile(nullptr, bytes, 1, &count, nullptr), 0);

    uint32_t sizeHigh = 9;
    EXPECT_EQ(zrwclGetFileSize(file, &sizeHigh), 10u);
    EXPECT_EQ(sizeHigh, 0u);
    WclHandle *mapping = zrwclCreateFileMapping(file, nullptr, 0, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // Handles carry a type: a mapping is refused where a file is needed, and a file is refused
    // where a library is needed.
    EXPECT_EQ(zrwclGetFileSize(mapping, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(zrwclCreateFileMapping(mapping, nullptr, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(zrWclGetProcAddress(file, "strlen"), nullptr);
    EXPECT_EQ(zrWclCloseHandle(mapping), 1);
    EXPECT_EQ(zrWclCloseHandle(file), 1);
}

TEST(WclFile, WidePathsAreConvertedWithinTheLimit) {
    zv::test::TempDir dir("wclfile");
    const std::string path = dir.file("wide");
    zv::test::writeFile(path, "w");
    const std::wstring widePath(path.begin(), path.end());
    WclHandle *file = zrWclCreateFileW(widePath.c_str(), kRead, 0, nullptr, 3, 0, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zrWclCloseHandle(file), 1);
    // 1023 characters fit with the terminator; 1024 do not, though the file is there.
    for (const size_t length : {1023u, 1024u}) {
        // Repeated slashes count as one, so both lengths name /tmp, which can be opened for
        // reading. Only the length can make the second open fail: 1020 slashes and "tmp" make 1023
        // characters.
        const std::wstring longPath = std::wstring(length - 3, L'/') + L"tmp";
        file = zrWclCreateFileW(longPath.c_str(), kRead, 0, nullptr, 3, 0, nullptr);
        EXPECT_EQ(file != nullptr, length == 1023u) << length;
        if (file != nullptr) zrWclCloseHandle(file);
    }
}

TEST(WclFile, AttributesDeletionAndFolders) {
    zv::test::TempDir dir("wclfile");
    const std::string path = dir.file("plain");
    zv::test::writeFile(path, "x");
    // Folders report 16, plain files 0 and missing paths 0xFFFFFFFF, so 0 is a valid answer and
    // not an error.
    EXPECT_EQ(zrWclGetFileAttributes("/tmp"), 16u);
    EXPECT_EQ(zrWclGetFileAttributes(path.c_str()), 0u);
    EXPECT_EQ(zrWclGetFileAttributes(dir.file("none").c_str()), 0xFFFFFFFFu);
    const std::string folder = dir.file("folder");
    EXPECT_EQ(zrWclCreateDirectory(folder.c_str(), nullptr), 1);
    EXPECT_EQ(zrWclCreateDirectory(folder.c_str(), nullptr), 0);
    EXPECT_EQ(zrWclGetFileAttributes(folder.c_str()), 16u);
    // Deleting works on an empty folder as well as on a file.
    EXPECT_EQ(zrWclDeleteFile(folder.c_str()), 1);
    EXPECT_EQ(zrWclDeleteFile(path.c_str()), 1);
    EXPECT_EQ(zrWclDeleteFile(path.c_str()), 0);
}

TEST(WclMapping, ViewsTheWholeFileUntilUnmapped) {
    zv::test::TempDir dir("wclmap");
    const std::string path = dir.file("data");
    zv::test::writeFile(path, "mapped contents");
    WclHandle *file = zrWclCreateFile(path.c_str(), kRead, 0, nullptr, 3, 0, nullptr);
    ASSERT_NE(file, nullptr);
    WclHandle *mapping = zrwclCreateFileMappingW(file, nullptr, 2, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // Offsets and byte counts are not honoured: the view is always the whole file.
    const void *first = zrwclMapViewOfFile(mapping, 4, 0, 6, 3);
    const void *second = zrwclMapViewOfFile(mapping, 4, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(zrWclCloseHandle(mapping), 1);
    EXPECT_EQ(zrWclCloseHandle(file), 1);
    // Views outlive both handles.
    EXPECT_EQ(std::memcmp(first, "mapped contents", 15), 0);
    EXPECT_EQ(std::memcmp(second, "mapped contents", 15), 0);
    EXPECT_EQ(zrwclUnmapViewOfFile(first), 1);
    // A view is known by its exact start address. A second unmap, an address one byte in and null
    // are each refused, and the second view must survive these attempts to be unmapped last.
    EXPECT_EQ(zrwclUnmapViewOfFile(first), 0);
    EXPECT_EQ(zrwclUnmapViewOfFile(static_cast<const char *>(second) + 1), 0);
    EXPECT_EQ(zrwclUnmapViewOfFile(nullptr), 0);
    EXPECT_EQ(zrwclUnmapViewOfFile(second), 1);

    const std::string empty = dir.file("empty");
    zv::test::writeFile(empty, "");
    file = zrWclCreateFile(empty.c_str(), kRead, 0, nullptr, 3, 0, nullptr);
    ASSERT_NE(file, nullptr);
    mapping = zrwclCreateFileMapping(file, nullptr, 0, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The mapping handle can be made for an empty file, but there are no bytes to view, so the
    // failure shows up only here.
    EXPECT_EQ(zrwclMapViewOfFile(mapping, 4, 0, 0, 0), nullptr);
    EXPECT_EQ(zrWclCloseHandle(mapping), 1);
    EXPECT_EQ(zrWclCloseHandle(file), 1);
}

TEST(WclMemory, BlocksAreZeroFilledWhateverTheFlags) {
    // One block from each allocator, two of them from zrwclGlobalAlloc with different flags. The
    // address hint given to zrWclVirtualAlloc is not checked against the result.
    void *blocks[] = {zrwclGlobalAlloc(0, 64), zrwclGlobalAlloc(0x42, 64),
                      zrWclVirtualAlloc(reinterpret_cast<void *>(0x1000), 64, 0x3000, 4),
                      zrWclHeapAlloc(zrWclGetProcessHeap(), 0, 64)};
    for (void *block : blocks) {
        ASSERT_NE(block, nullptr);
        const auto *bytes = static_cast<const unsigned char *>(block);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0);
    }
    std::memset(blocks[0], 7, 64);
    void *grown = zrwclGlobalReAlloc(blocks[0], 128, 0);
    ASSERT_NE(grown, nullptr);
    // Byte 63 is the last of the old 64, so finding 7 there shows that growing kept the contents.
    // The old pointer in blocks[0] must not be used after the reallocation.
    EXPECT_EQ(static_cast<unsigned char *>(grown)[63], 7);
    // Lock and handle lookups return the block itself, so pointer and handle are interchangeable.
    EXPECT_EQ(zrwclGlobalLock(grown), grown);
    EXPECT_EQ(zrwclGlobalHandle(grown), grown);
    // The free functions report success differently: zrwclGlobalFree answers null, the virtual and
    // heap ones answer 1, and 0 when given null.
    EXPECT_EQ(zrwclGlobalFree(grown), nullptr);
    EXPECT_EQ(zrwclGlobalFree(blocks[1]), nullptr);
    EXPECT_EQ(zrWclVirtualFree(blocks[2], 0, 0x8000), 1);
    EXPECT_EQ(zrWclHeapFree(nullptr, 0, blocks[3]), 1);
    EXPECT_EQ(zrWclVirtualFree(nullptr, 0, 0), 0);
    EXPECT_EQ(zrWclHeapFree(nullptr, 0, nullptr), 0);
}

TEST(WclPath, NormalisesComponentsAfterSlashes) {
    struct Case {
        const char *path;
        const char *normal;
    };
    // Exactly two leading slashes are kept while three shrink to one, and ".." at the root is
    // dropped. A "." or ".." that begins a relative path stays, because no slash stands before it.
    // A slash after a backslash does not separate components, so the last three rows come back
    // unchanged.
    const Case cases[] = {
        {"/usr/lib/libx.so", "/usr/lib/libx.so"},
        {"/usr//lib///libx.so", "/usr/lib/libx.so"},
        {"//net/share", "//net/share"},
        {"///usr/lib", "/usr/lib"},
        {"/usr/./lib/./x", "/usr/lib/x"},
        {"/usr/lib/../share/x", "/usr/share/x"},
        {"/../x", "/x"},
        {"/usr/lib/", "/usr/lib"},
        {"/", "/"},
        {"/..", "/"},
        {"/.", "/"},
        {"a/../b/x", "b/x"},
        {"./a/x", "./a/x"},
        {"../a/x", "../a/x"},
        {"a/b/../../c", "c"},
        {"a/..", "."},
        {"a\\/../x", "a\\/../x"},
        {"a/b\\/", "a/b\\/"},
        {"a/b\\/./c", "a/b\\/./c"},
    };
    for (const Case &c : cases) EXPECT_EQ(zv::wcl::NormalisePath(c.path), c.normal) << c.path;
}

TEST(WclPath, FindPathSearchesEachFolderAndCutsToTheBuffer) {
    zv::test::TempDir dir("wclpath");
    const std::string first = dir.file("first");
    const std::string second = dir.file("second");
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    zv::test::writeFile(second + "/libtarget.so", "x");
    // Mode 0 in the first folder and a readable file of the same name in the second let the search
    // be seen passing over the first.
    zv::test::writeFile(first + "/unreadable.so", "x", 0);
    zv::test::writeFile(second + "/unreadable.so", "x");

    char buffer[1024];
    struct Case {
        std::string list;
        const char *name;
        std::string found;  // "" when there is no match
    };
    const std::string target = second + "/libtarget.so";
    const std::string relative = std::filesystem::relative(dir.path(), "/").string();
    // Empty list entries are skipped, and a trailing slash on a folder is not doubled in the
    // result. Names must match whole, so "libtarget" does not find "libtarget.so". The last row
    // names an existing folder, but with 1100 extra slashes it is too long and gives no match.
    const Case cases[] = {
        {"::" + second + "::", "libtarget.so", target},
        {first + ":" + second + "/", "libtarget.so", target},
        {first, "libtarget.so", ""},
        {dir.path() + "/./first/../second", "libtarget.so", target},
        {"", "libtarget.so", ""},
        {second, "", ""},
        {second, "libtarget", ""},
        {std::string(1100, '/') + second, "libtarget.so", ""},
    };
    for (const Case &c : cases) {
        const size_t length = zv::wcl::FindPath(c.list.c_str(), c.name, buffer, sizeof buffer);
        // The result is the length without the terminator, and 0 means no match, which is why the
        // buffer is read only for lengths above 0.
        EXPECT_EQ(length, c.found.size()) << c.list;
        if (length > 0) {
            EXPECT_EQ(std::string(buffer), c.found) << c.list;
        }
    }
    // A folder, "..", a second folder: the match is named by the second folder.
    ASSERT_EQ(chdir("/"), 0);
    const std::string viaParent = relative + "/first/../second";
    ASSERT_GT(zv::wcl::FindPath(viaParent.c_str(), "libtarget.so", buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer), relative + "/second/libtarget.so");

    // An entry that is not readable moves the search on (root reads everything).
    const std::string both = first + ":" + second;
    ASSERT_GT(zv::wcl::FindPath(both.c_str(), "unreadable.so", buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer), (geteuid() == 0 ? first : second) + "/unreadable.so");

    char small[8] = {};
    zv::test::TempDir room("wclp");  // "/tmp/wclp..." plus a file name passes 20 characters
    zv::test::writeFile(room.file("f"), "x");
    // With room for 8 the path is cut to 7 characters and a terminator, and the cut length is
    // returned. A size of 0 or a null list gives 0.
    EXPECT_EQ(zv::wcl::FindPath(room.path().c_str(), "f", small, 8), 7u);
    EXPECT_EQ(std::string(small), room.file("f").substr(0, 7));
    EXPECT_EQ(zv::wcl::FindPath(room.path().c_str(), "f", small, 0), 0u);
    EXPECT_EQ(zv::wcl::FindPath(nullptr, "f", small, 8), 0u);
}

TEST(WclLibrary, OneBaseNameSharesOneLibraryAndOneCount) {
    zv::test::TempDir dir("wcllib");
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    // Two separate files with the same base name, so that sharing can only come from the name and
    // not from the path.
    const std::string inA = dir.file("a/libzvwcltestmod.so");
    const std::string inB = dir.file("b/libzvwcltestmod.so");
    std::filesystem::copy_file(ZV_WCL_TEST_MODULE, inA);
    std::filesystem::copy_file(ZV_WCL_TEST_MODULE, inB);

    WclHandle *first = zrWclLoadLibrary(inA.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, kWclLibrary);
    WclHandle *second = zrWclLoadLibrary(inB.c_str());
    // The second path is not loaded on its own: it gives the first handle and raises the count to
    // 2.
    EXPECT_EQ(second, first);
    auto answer = reinterpret_cast<int (*)()>(zrWclGetProcAddress(first, "zvWclTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(zrWclGetProcAddress(first, "zvWclNoSuchEntry"), nullptr);

    // Found again on the library path by its base name.
    char path[1024] = {};
    const char *saved = std::getenv("LD_LIBRARY_PATH");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("LD_LIBRARY_PATH", (dir.file("none") + ":" + dir.file("b")).c_str(), 1);
    // The name comes from searching the library path and not from the load: the library was loaded
    // from folder a, yet the answer is the copy in b. The folder that does not exist is passed
    // over.
    EXPECT_EQ(zrwclGetModuleFileName(first, path, sizeof path), inB.size());
    EXPECT_EQ(std::string(path), inB);
    if (saved != nullptr)
        setenv("LD_LIBRARY_PATH", savedValue.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");

    // The count falls from 2 to 1, so the answer is 0 and the code stays mapped; the next line
    // calls into it to prove that. Closing the handle counts as the second free and answers 1.
    EXPECT_EQ(zrWclFreeLibrary(first), 0);
    EXPECT_EQ(answer(), 42);  // still loaded
    EXPECT_EQ(zrWclCloseHandle(first), 1);
    // The last free closed it and dropped its entry: the next load starts a count of its own.
    WclHandle *again = zrWclLoadLibrary(inB.c_str());
    ASSERT_NE(again, nullptr);
    // Answers 1 on the first free, which it could not do if an old count had survived.
    EXPECT_EQ(zrWclFreeLibrary(again), 1);

    EXPECT_EQ(zrWclLoadLibrary(dir.file("c/libzvwcltestmod.so").c_str()), nullptr);
    EXPECT_EQ(zrWclLoadLibrary("libzvwcl-no-such-library.so"), nullptr);

    // The program itself is loaded but never listed, so it cannot be freed by name.
    WclHandle *program = zrWclLoadLibrary(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(zrWclGetProcAddress(program, "strlen"), nullptr);
    EXPECT_EQ(zrWclFreeLibrary(program), 0);
    EXPECT_EQ(zrwclGetModuleFileName(program, path, sizeof path), 0u);
    // Since the free call refused it, the test closes the library object and deletes the handle
    // itself, in this order, because the object is reached through the handle.
    EXPECT_TRUE(zv::base::Library::Close(program->object));
    zv::wcl::HandleDelete(program);
}

}  // namespace
