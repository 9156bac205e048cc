// Reply documents read back by the independent tools: xmllint and the xml.etree reader of
// tests/platform/vlpd_utilr/dict_lines.py (path in DICT_READER_SCRIPT).
#ifndef ZV_TESTS_COMM_DEVICE_XML_READBACK_H
#define ZV_TESTS_COMM_DEVICE_XML_READBACK_H

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_util.h"

namespace zv::test {

// The xml.etree reader's lines over a document, which xmllint must accept as well.
inline std::string EtreeLines(const std::string &doc) {
    TempDir dir;
    writeFile(dir.file("d.xml"), doc);
    EXPECT_EQ(runProgram({"/usr/bin/xmllint", "--noout", dir.file("d.xml")}).exitCode, 0);
    const auto run = runProgram({"/usr/bin/python3", DICT_READER_SCRIPT, dir.file("d.xml")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

}  // namespace zv::test

#endif
