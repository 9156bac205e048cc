// A printer holding three jobs for the kept-job-list tests: job 1001 (copies 3) with binder 2001
// (copies 1, output 4) and its document 3001 (copies 2); job 1002 (copies 1) with binder 2002
// (copies 2, output 5) and document 3002; job 1003 without binders, with document 3003 straight
// under it (copies 7). The printer supports job attributes 2018, 2027 and 2007 and every binder
// attribute the reads ask for.
#pragma once

#include <string>

namespace zv::ordo::test {

inline const std::string kJobSupport =
    "attr 501 63 u16:3 u16:2018 u8:1 u16:2027 u8:1 u16:2007 u8:1\n"
    "attr 501 64 u16:4 u16:2007 u8:1 u16:2008 u8:1 u16:2227 u8:1 u16:2027 u8:1\n";

inline const std::string kThreeJobs =
    "object 1001 class 201\n"
    "attr 1001 4 u16:106 str8:Quarterly-report\n"
    "attr 1001 6 u16:106 str8:alice\n"
    "attr 1001 283 u8:3 u8:1 u8:2 u8:0\n"
    "attr 1001 275 u32:5\n"
    "attr 1001 277 u32:6\n"
    "attr 1001 2006 u32:4096\n"
    "attr 1001 9 hex:7E85300007082328\n"
    "attr 1001 280 hex:111111111111111111111111111111111111111111111111111111111111111111111111"
    "111111111111111111111111434C49454E542D49442D303030310000\n"
    "attr 1001 2018 u16:1 u32:2001\n"
    "attr 1001 2027 u16:1 u32:3001\n"
    "attr 1001 2007 u16:3\n"
    "object 2001 class 202\n"
    "attr 2001 36 u32:1001\nattr 2001 2007 u16:1\nattr 2001 2008 u8:4\nattr 2001 2227 u8:2\n"
    "attr 2001 2027 u16:1 u32:3001\n"
    "object 3001 class 203\nattr 3001 36 u32:2001\nattr 3001 2007 u16:2\n"
    "object 1002 class 201\n"
    "attr 1002 4 u16:106 str8:Letter\nattr 1002 6 u16:106 str8:bob\n"
    "attr 1002 2018 u16:1 u32:2002\nattr 1002 2027 u16:1 u32:3002\nattr 1002 2007 u16:1\n"
    "object 2002 class 202\n"
    "attr 2002 36 u32:1002\nattr 2002 2007 u16:2\nattr 2002 2008 u8:5\nattr 2002 2227 u8:2\n"
    "attr 2002 2027 u16:1 u32:3002\n"
    "object 3002 class 203\nattr 3002 36 u32:2002\nattr 3002 2007 u16:1\n"
    "object 1003 class 201\n"
    "attr 1003 4 u16:106 str8:Memo\n"
    "attr 1003 2018 u16:0\nattr 1003 2027 u16:1 u32:3003\n"
    "object 3003 class 203\nattr 3003 36 u32:1003\nattr 3003 2007 u16:7\n";

}  // namespace zv::ordo::test
