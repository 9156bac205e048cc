// Runs inside the sandbox: the wrapper library is loaded from the production driver folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comm/common/bidi_handle.h"
#include "comm/common/vlpd_path.h"

namespace {

const std::string kUtf8Name = "B\xC3\xBCro \xE2\x9C\x93 <&>\"' x\r\ny\tz";
const std::string kSjisNihongo = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語 in SHIFT_JIS
const std::string kUtf8Nihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

// Owns a BidiHandle for one test.
struct Bidi {
    BidiHandle handle = Bidi_Create(ZV_DRIVER_FOLDER);
    ~Bidi() { Bidi_Destroy(handle); }
};

std::vector<unsigned char> AllBytes() {
    std::vector<unsigned char> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

// Writes the fixture document: nested dictionaries and arrays of every value kind.
std::string WriteFixture(BidiHandle b) {
    ZvXmlWriter *w = Bidi_zvxmlwrapSet_New(b);
    EXPECT_NE(w, nullptr);
    const auto all = AllBytes();
    const unsigned char four[] = {0, 1, 2, 255};
    EXPECT_EQ(Bidi_zvxmlwrapSet_Long(b, w, "count", -42), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Double(b, w, "ratio", 0.1), 0);
    EXPECT_EQ(
        Bidi_zvxmlwrapSet_String(b, w, "name", kUtf8Name.data(), (int)kUtf8Name.size(), "UTF-8"),
        0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_String(b, w, "sj", kSjisNihongo.data(), (int)kSjisNihongo.size(),
                                       "SHIFT_JIS"),
              0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Binary(b, w, "raw", all.data(), (int)all.size()), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Binary(b, w, "empty", nullptr, 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_OpenDict(b, w, "list", 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Long(b, w, "id", 1), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_OpenDict(b, w, "inner", 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_String(b, w, "s", "deep", 4, nullptr), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseDict(b, w), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseDict(b, w), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_OpenDict(b, w, "list", 1), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Long(b, w, "id", 2), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_OpenArray(b, w, "vals"), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_LongToArray(b, w, 1), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_LongToArray(b, w, -2), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_LongToArray(b, w, LONG_MAX), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseArray(b, w), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseDict(b, w), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_OpenArray(b, w, "doubles"), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_DoubleToArray(b, w, 1.5), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_DoubleToArray(b, w, -2.5e-7), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_DoubleToArray(b, w, 1e300), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseArray(b, w), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_OpenArray(b, w, "strings"), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_StringToArray(b, w, "a", 1, "UTF-8"), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_StringToArray(b, w, kSjisNihongo.data(), (int)kSjisNihongo.size(),
                                              "SHIFT_JIS"),
              0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_StringToArray(b, w, "", 0, "UTF-8"), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseArray(b, w), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_OpenArray(b, w, "blobs"), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_BinaryToArray(b, w, four, 4), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_BinaryToArray(b, w, nullptr, 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseArray(b, w), 0);
    char *text = nullptr;
    int length = -1;
    EXPECT_EQ(Bidi_zvxmlwrapSet_Destroy(b, w, &text, &length, 0), 0);
    EXPECT_NE(text, nullptr);
    std::string document(text, static_cast<size_t>(length));
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    std::free(text);
    return document;
}

// Reads a keyed text in an encoding and gives it as a string.
std::string GetString(BidiHandle b, ZvXmlReader *r, const char *key, const char *encoding) {
    char *text = nullptr;
    int length = -1;
    EXPECT_EQ(Bidi_zvxmlwrapGet_String(b, r, key, &text, &length, encoding, nullptr), 1) << key;
    if (text == nullptr) return "<missing>";
    std::string value(text, static_cast<size_t>(length));
    std::free(text);
    return value;
}

TEST(Dictionary, WhatIsWrittenReadsBackEqual) {
    Bidi bidi;
    ASSERT_NE(bidi.handle, nullptr);
    BidiHandle b = bidi.handle;
    const std::string doc = WriteFixture(b);
    ZvXmlReader *r = Bidi_zvxmlwrapGet_New(b, doc.data(), (int)doc.size());
    ASSERT_NE(r, nullptr);

    long value = 0;
    double d = 0;
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "count", &value, 0), 1);
    EXPECT_EQ(value, -42);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Double(b, r, "ratio", &d, 0), 1);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(GetString(b, r, "name", "UTF-8"), kUtf8Name);
    EXPECT_EQ(GetString(b, r, "sj", "SHIFT_JIS"), kSjisNihongo);
    EXPECT_EQ(GetString(b, r, "sj", "UTF-8"), kUtf8Nihongo);

    void *data = nullptr;
    int length = -1;
    EXPECT_EQ(Bidi_zvxmlwrapGet_Binary(b, r, "raw", &data, &length), 1);
    ASSERT_EQ(length, 256);
    EXPECT_EQ(std::memcmp(data, AllBytes().data(), 256), 0);
    std::free(data);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Binary(b, r, "empty", &data, &length), 1);
    EXPECT_EQ(length, 0);

    // Absent keys and wrong kinds leave the outputs alone.
    value = 99;
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "missing", &value, 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "ratio", &value, 0), 0);
    EXPECT_EQ(value, 99);

    int count = -1;
    EXPECT_EQ(Bidi_zvxmlwrapGet_DictCount(b, r, "list", &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Bidi_zvxmlwrapGet_OpenDict(b, r, "list", 2), 0);
    ASSERT_EQ(Bidi_zvxmlwrapGet_OpenDict(b, r, "list", 0), 1);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "id", &value, 0), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "count", &value, 0), 0)
        << "only the open dictionary is searched";
    ASSERT_EQ(Bidi_zvxmlwrapGet_OpenDict(b, r, "inner", 0), 1);
    EXPECT_EQ(GetString(b, r, "s", nullptr), "deep");
    EXPECT_EQ(Bidi_zvxmlwrapGet_CloseDict(b, r), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_CloseDict(b, r), 0);
    ASSERT_EQ(Bidi_zvxmlwrapGet_OpenDict(b, r, "list", 1), 1);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "id", &value, 0), 1);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(Bidi_zvxmlwrapGet_ArrayCount(b, r, "vals", &count), 1);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(Bidi_zvxmlwrapGet_OpenArray(b, r, "vals"), 1);
    const long longs[] = {1, -2, LONG_MAX};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bidi_zvxmlwrapGet_LongFromArray(b, r, i, &value, 0), 1);
        EXPECT_EQ(value, longs[i]);
    }
    EXPECT_EQ(Bidi_zvxmlwrapGet_LongFromArray(b, r, 3, &value, 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_CloseArray(b, r), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_CloseDict(b, r), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_CloseDict(b, r), -1) << "the root stays open";

    ASSERT_EQ(Bidi_zvxmlwrapGet_OpenArray(b, r, "doubles"), 1);
    const double doubles[] = {1.5, -2.5e-7, 1e300};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bidi_zvxmlwrapGet_DoubleFromArray(b, r, i, &d, 0), 1);
        EXPECT_EQ(d, doubles[i]);
    }
    EXPECT_EQ(Bidi_zvxmlwrapGet_LongFromArray(b, r, 0, &value, 0), 0) << "kinds are not mixed";
    Bidi_zvxmlwrapGet_CloseArray(b, r);

    ASSERT_EQ(Bidi_zvxmlwrapGet_OpenArray(b, r, "strings"), 1);
    const std::string strings[] = {"a", kSjisNihongo, ""};
    for (int i = 0; i < 3; ++i) {
        char *text = nullptr;
        EXPECT_EQ(Bidi_zvxmlwrapGet_StringFromArray(b, r, i, &text, &length, "SHIFT_JIS", ""), 1);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, static_cast<size_t>(length)), strings[i]);
        std::free(text);
    }
    Bidi_zvxmlwrapGet_CloseArray(b, r);

    ASSERT_EQ(Bidi_zvxmlwrapGet_OpenArray(b, r, "blobs"), 1);
    EXPECT_EQ(Bidi_zvxmlwrapGet_BinaryFromArray(b, r, 0, &data, &length), 1);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(std::memcmp(data, "\x00\x01\x02\xff", 4), 0);
    std::free(data);
    EXPECT_EQ(Bidi_zvxmlwrapGet_BinaryFromArray(b, r, 1, &data, &length), 1);
    EXPECT_EQ(length, 0);
    Bidi_zvxmlwrapGet_CloseArray(b, r);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Destroy(b, r), 0);
}

// Runs a program with arguments (no shell) and gives its standard output and exit status.
std::pair<int, std::string> RunProgram(std::vector<std::string> argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, ""};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char *> args;
        for (auto &a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Dictionary, TheTextIsReadByIndependentXmlTools) {
    Bidi bidi;
    ASSERT_NE(bidi.handle, nullptr);
    const std::string doc = WriteFixture(bidi.handle);
    const std::string path =
        std::filesystem::temp_directory_path() / ("zv-dict-" + std::to_string(getpid()) + ".xml");
    std::ofstream(path, std::ios::binary) << doc;

    EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--noout", path}).first, 0);

    std::string allHex;
    for (unsigned char c : AllBytes()) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        allHex += two;
    }
    const std::string expected =
        "/count long -42\n"
        "/ratio double 0.1\n"
        "/name string \"B\\u00fcro \\u2713 <&>\\\"' x\\r\\ny\\tz\"\n"
        "/sj string \"\\u65e5\\u672c\\u8a9e\"\n"
        "/raw binary " +
        allHex +
        "\n"
        "/empty binary \n"
        "/list#0 dict index=0\n"
        "/list#0/id long 1\n"
        "/list#0/inner#0 dict index=0\n"
        "/list#0/inner#0/s string \"deep\"\n"
        "/list#1 dict index=1\n"
        "/list#1/id long 2\n"
        "/list#1/vals array\n"
        "/list#1/vals[0] long 1\n"
        "/list#1/vals[1] long -2\n"
        "/list#1/vals[2] long 9223372036854775807\n"
        "/doubles array\n"
        "/doubles[0] double 1.5\n"
        "/doubles[1] double -2.5e-07\n"
        "/doubles[2] double 1e+300\n"
        "/strings array\n"
        "/strings[0] string \"a\"\n"
        "/strings[1] string \"\\u65e5\\u672c\\u8a9e\"\n"
        "/strings[2] string \"\"\n"
        "/blobs array\n"
        "/blobs[0] binary 000102ff\n"
        "/blobs[1] binary \n";
    const auto [status, lines] = RunProgram({"/usr/bin/python3", DICT_READER_SCRIPT, path});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, expected);
    std::filesystem::remove(path);
}

TEST(Dictionary, WritersRefuseMisplacedItemsAndTextsXmlCannotCarry) {
    Bidi bidi;
    ASSERT_NE(bidi.handle, nullptr);
    BidiHandle b = bidi.handle;
    ZvXmlWriter *w = Bidi_zvxmlwrapSet_New(b);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Bidi_zvxmlwrapSet_LongToArray(b, w, 1), -1) << "no array is open";
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseDict(b, w), -1) << "the root cannot be closed";
    EXPECT_EQ(Bidi_zvxmlwrapSet_CloseArray(b, w), -1);
    EXPECT_EQ(Bidi_zvxmlwrapSet_String(b, w, "ctl",
                                       "a\x01"
                                       "b",
                                       3, "UTF-8"),
              -1);
    EXPECT_EQ(Bidi_zvxmlwrapSet_String(b, w, "bad", "\xFF", 1, "UTF-8"), -1);
    EXPECT_EQ(Bidi_zvxmlwrapSet_String(b, w, "neg", "x", -1, "UTF-8"), -1);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Long(b, w, "", 1), -1);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Long(b, w, nullptr, 1), -1);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Binary(b, w, "b", nullptr, 3), -1);
    ASSERT_EQ(Bidi_zvxmlwrapSet_OpenArray(b, w, "a"), 0);
    EXPECT_EQ(Bidi_zvxmlwrapSet_Long(b, w, "k", 1), -1) << "keyed items go into dictionaries";
    EXPECT_EQ(Bidi_zvxmlwrapSet_OpenDict(b, w, "d", 0), -1);
    // A writer is released even when nobody takes its text.
    EXPECT_EQ(Bidi_zvxmlwrapSet_Destroy(b, w, nullptr, nullptr, 0), 0);
}

TEST(Dictionary, ReadersRefuseTextsThatAreNotDictionaries) {
    Bidi bidi;
    ASSERT_NE(bidi.handle, nullptr);
    BidiHandle b = bidi.handle;
    const std::string bad[] = {
        "",
        "<dict>",
        "<other/>",
        "not xml",
        "<?xml version=\"1.0\"?><!DOCTYPE dict [<!ENTITY e \"x\">]><dict><string "
        "key=\"s\">&e;</string></dict>",
        "<!DOCTYPE dict SYSTEM \"http://192.0.2.1/x.dtd\"><dict/>",
    };
    for (const std::string &text : bad) {
        ZvXmlReader *r = Bidi_zvxmlwrapGet_New(b, text.data(), (int)text.size());
        EXPECT_EQ(r, nullptr) << text;
        if (r) Bidi_zvxmlwrapGet_Destroy(b, r);
    }
    EXPECT_EQ(Bidi_zvxmlwrapGet_New(b, nullptr, 5), nullptr);

    // Values that do not parse as their kind are not found.
    const std::string odd =
        "<dict><long key=\"big\">99999999999999999999999</long><long key=\"word\">12ab</long>"
        "<double key=\"d\">x</double><binary key=\"b\">!!!!</binary></dict>";
    ZvXmlReader *r = Bidi_zvxmlwrapGet_New(b, odd.data(), (int)odd.size());
    ASSERT_NE(r, nullptr);
    long value = 5;
    double d = 5;
    void *data = nullptr;
    int length = 5;
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "big", &value, 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "word", &value, 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Double(b, r, "d", &d, 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_Binary(b, r, "b", &data, &length), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(length, 5);
    Bidi_zvxmlwrapGet_Destroy(b, r);
}

TEST(Dictionary, ALoneLongReadsAsAnArrayOfOneElement) {
    Bidi bidi;
    ASSERT_NE(bidi.handle, nullptr);
    BidiHandle b = bidi.handle;
    const std::string text =
        "<dict><long key=\"IDList\">100043</long><string key=\"name\">x</string>"
        "<long key=\"both\">1</long><array key=\"both\"><long>7</long><long>8</long></array>"
        "</dict>";
    ZvXmlReader *r = Bidi_zvxmlwrapGet_New(b, text.data(), (int)text.size());
    ASSERT_NE(r, nullptr);
    int count = 0;
    EXPECT_EQ(Bidi_zvxmlwrapGet_ArrayCount(b, r, "IDList", &count), 1);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(Bidi_zvxmlwrapGet_OpenArray(b, r, "IDList"), 1);
    long value = -1;
    EXPECT_EQ(Bidi_zvxmlwrapGet_LongFromArray(b, r, 0, &value, 0), 1);
    EXPECT_EQ(value, 100043);
    value = -1;
    EXPECT_EQ(Bidi_zvxmlwrapGet_LongFromArray(b, r, 1, &value, 0), 0);
    char *s = nullptr;
    int length = 0;
    EXPECT_EQ(Bidi_zvxmlwrapGet_StringFromArray(b, r, 0, &s, &length, nullptr, nullptr), 0);
    // Inside the stand-in array there are no keyed items.
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "IDList", &value, 0), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_CloseArray(b, r), 0);
    EXPECT_EQ(value, -1);
    // The long is still read as a long, a text never reads as an array and a real array of the
    // same key comes first.
    EXPECT_EQ(Bidi_zvxmlwrapGet_Long(b, r, "IDList", &value, 0), 1);
    EXPECT_EQ(value, 100043);
    EXPECT_EQ(Bidi_zvxmlwrapGet_ArrayCount(b, r, "name", &count), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_OpenArray(b, r, "name"), 0);
    EXPECT_EQ(Bidi_zvxmlwrapGet_ArrayCount(b, r, "both", &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Bidi_zvxmlwrapGet_CloseArray(b, r), -1);
    Bidi_zvxmlwrapGet_Destroy(b, r);
}

TEST(Daemon, AnswersWithAnEmptyQueueListAndNoSession) {
    Bidi bidi;
    ASSERT_NE(bidi.handle, nullptr);
    BidiHandle b = bidi.handle;
    EXPECT_EQ(b->daemonControlPort, 0);
    int count = -1;
    char **names = reinterpret_cast<char **>(1);
    void *listA = nullptr;
    void *listB = nullptr;
    EXPECT_EQ(Bidi_zvsktwrapQueueListNew(b, &count, &names, &listA, &listB), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    Bidi_zvsktwrapQueueListDestroy(b, count, names, listA, listB);
    EXPECT_EQ(Bidi_zvsktwrapNew(b, "queue", "ja"), -1);
    EXPECT_EQ(b->daemonSession, nullptr);
    char *reply = nullptr;
    int replySize = 0;
    EXPECT_EQ(Bidi_zvsktwrapControl(b, 0x1b052, "<dict/>", 7, &reply, &replySize), -1);
    EXPECT_EQ(reply, nullptr);
    Bidi_zvsktwrapDestroy(b);
}

}  // namespace
