// The tables of the administrative vocabulary: protocol codes and item ids with their XML values
// and texts, as data. The spellings are the wire's own and stay as they are ("Size_Exective",
// "Wireress", "OpeParamWLanScanStaus").
#include "comm/device/xml_code_tables.h"

namespace {
// Closes the code-to-text tables, apart from the two unit tables that end in -1. What marks the
// end is the null text, not the number: kErrorCodes, kPaperTypes and kPaperTypesSettable use 255
// as a real code, and kDetailStatuses and kModelCodes go far above it. Being constexpr, it is
// copied into the arrays as constant initialization, so the tables are already filled when other
// static initializers run. A table without an end entry gives a scan nothing to stop at.
constexpr ItemDataEntry kEnd{255, nullptr};
}  // namespace

// Here the code equals the number in the mode name, which does not hold for the next table. As
// with the other const tables at namespace scope, the name has internal linkage unless an extern
// declaration comes first, so a new table needs one in the header before other source files can
// use it.
const ItemDataEntry ItemDataExMode[] = {{0, "OFF"},   {1, "Mode1"}, {2, "Mode2"},
                                        {3, "Mode3"}, {4, "Mode4"}, kEnd};
// The mode number is not the code: Mode1 is 3, Mode2 is 1 and Mode3 is 2. The rows stand in the
// order of the names, so sorting or renumbering them to look like ItemDataExMode would change the
// setting that a text selects.
const ItemDataEntry ItemDataLightPaperVolubilePrevention[] = {
    {0, "OFF"}, {3, "Mode1"}, {1, "Mode2"}, {2, "Mode3"}, kEnd};
// "Speed" is 0 both here and in ItemDataPaperfeedmethod, but 1 is "Quality" here and "Printside"
// there, so the two tables cannot stand in for each other.
const ItemDataEntry ItemDataAAPQualitymode[] = {{0, "Speed"}, {1, "Quality"}, kEnd};
const ItemDataEntry ItemDataMobileprintHalftones[] = {{0, "Gradation"}, {1, "Dithering"}, kEnd};
// "ForcePrint" is 1 in this table but 0 in ItemDataCRGStop. A text has a code only within its own
// table, so the item must be known before either one is translated.
const ItemDataEntry ItemDataPapersizeMismatchaction[] = {
    {0, "DisplayError"}, {1, "ForcePrint"}, kEnd};
const ItemDataEntry ItemDataPaperfeedmethod[] = {{0, "Speed"}, {1, "Printside"}, kEnd};
const ItemDataEntry ItemDataSelectIppUsbOs[] = {{0, "MacOS"}, {1, "Windows"}, {2, "Other"}, kEnd};
// Code 17 is not assigned, so position and code part ways after "LangCHNSimplified": "LangKorean"
// is code 18 but sits at index 17. Find a row by comparing codes; indexing with the code would
// return the wrong language from 17 on, and code 25 would land on the end entry.
const ItemDataEntry ItemDataReportPrintLanguage[] = {{0, "LangEnglish"},        {1, "LangFrench"},
                                                     {2, "LangSpanish"},        {3, "LangGerman"},
                                                     {4, "LangItalian"},        {5, "LangDutch"},
                                                     {6, "LangPortuguese"},     {7, "LangRussian"},
                                                     {8, "LangNorwegian"},      {9, "LangFinnish"},
                                                     {10, "LangSwedish"},       {11, "LangDanish"},
                                                     {12, "LangPolish"},        {13, "LangCzech"},
                                                     {14, "LangHungarian"},     {15, "LangTurkish"},
                                                     {16, "LangCHNSimplified"}, {18, "LangKorean"},
                                                     {19, "LangJapanese"},      {20, "LangThai"},
                                                     {21, "LangVietnamese"},    {22, "LangMalay"},
                                                     {23, "LangArabic"},        {24, "LangBasque"},
                                                     {25, "LangCatalan"},       kEnd};
// The codes do not follow the two-way choice of ItemDataPapersizeMismatchaction: 0 already means
// "ForcePrint" here, and "Stop" is the highest code, 2.
const ItemDataEntry ItemDataCRGStop[] = {{0, "ForcePrint"}, {1, "ErrorSkip"}, {2, "Stop"}, kEnd};
// 0 leaves the choice to "Auto"; 1 to 4 then rise in order from "Thin" to "Thick", so only the
// non-zero codes can be compared as a scale.
const ItemDataEntry ItemDataLightAdjust[] = {
    {0, "Auto"}, {1, "Thin"}, {2, "SlightlyThin"}, {3, "SlightlyThick"}, {4, "Thick"}, kEnd};
// Ends with code -1 instead of the 255 of kEnd. A loop that looked for 255 would run past this
// array, while one that looks for the null text stops correctly in both kinds of table. The
// negative value also means the code field of ItemDataEntry has to be signed.
const ItemDataEntry ItemDataUnitLength[] = {{0, "Millimeter"}, {1, "Inch"}, {-1, nullptr}};
const ItemDataEntry ItemDataUnitWeight[] = {{0, "Gram"}, {1, "Pound"}, {-1, nullptr}};

// The OpeParam tables pair two numbers and end with -1 in both columns, since there is no text to
// test for null. Zero is a real value on the right (2 pairs with 0 here), so it cannot double as a
// "not found" result.
const OpeParamEntry OpeParamWLanWPSPin[] = {{2, 0}, {6, 1}, {-1, -1}};
// The right value is the left one minus 1 over the whole range, 1 to 7 becoming 0 to 6. That is
// particular to this table; the other status tables have gaps on the left, so the subtraction must
// not be carried over to them.
const OpeParamEntry OpeParamWLanWPSPinStatus[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3},
                                                  {5, 4}, {6, 5}, {7, 6}, {-1, -1}};
// Left values 3 and 4 have no row: 1, 2 and 5 become 0, 1 and 2. OpeParamWLanInterfaceChangeStatus
// holds the same pairs but is a table of its own, so a change to one does not reach the other.
const OpeParamEntry OpeParamWLanScanStaus[] = {{1, 0}, {2, 1}, {5, 2}, {-1, -1}};
const OpeParamEntry OpeParamWLanConnect[] = {{4, 0}, {6, 1}, {-1, -1}};
// The same left number means different things from table to table: 4 pairs with 1 here, with 0 in
// OpeParamWLanConnect and with 3 in OpeParamWLanWPSPinStatus. A parameter can therefore be
// translated only once its operation is known, which is what OpeRelatedParam is for.
const OpeParamEntry OpeParamWLanConnectStatus[] = {{1, 0}, {4, 1}, {5, 2},
                                                   {6, 3}, {7, 4}, {-1, -1}};
const OpeParamEntry OpeParamWLanInterfaceChangeStatus[] = {{1, 0}, {2, 1}, {5, 2}, {-1, -1}};
// The two values are swapped, 0 with 1 and 1 with 0, so a lookup gives the same answer in either
// direction. Passing the number through unchanged would select the opposite setting.
const OpeParamEntry OpeParamListPrint[] = {{0, 1}, {1, 0}, {-1, -1}};
const OpeParamEntry OpeParamFirmwareModeChange[] = {{0, 1}, {1, 0}, {-1, -1}};
// Chooses the parameter table by operation number. The keys are numbers found in the right column
// of kDeviceOperations, whose left column stops at 17. For example, left value 11 there pairs with
// 30, 30 selects OpeParamWLanConnect here, and parameter 4 then pairs with 0. Some operations,
// such as 28 and 32, have no row, so a search can end at the null table pointer, which must not be
// followed.
const OpeRelatedParamEntry OpeRelatedParam[] = {{26, OpeParamWLanWPSPin},
                                                {27, OpeParamWLanWPSPinStatus},
                                                {29, OpeParamWLanScanStaus},
                                                {30, OpeParamWLanConnect},
                                                {31, OpeParamWLanConnectStatus},
                                                {33, OpeParamWLanInterfaceChangeStatus},
                                                {36, OpeParamListPrint},
                                                {37, OpeParamFirmwareModeChange},
                                                {-1, nullptr}};

// Pairs two numberings of the same items. Without the last digit, the two ids of a row differ by a
// fixed amount per block: 11 and 100013, or 10014 and 110012, go up by 100000; 100111 and 112 go
// down by 100000; 200019 and 120013 go down by 80000. The last digit follows no rule (100661 pairs
// with 662, 100671 with 673, 100761 with 764), so an id has to be looked up, not computed. The
// left column ascends up to the end row and the right one does not. No id occurs in both columns.
const IdTable IdTableRows[] = {
    {11, 100013},     {29, 100023},     {34, 100033},     {44, 100043},     {51, 100053},
    {10014, 110012},  {10024, 110022},  {10034, 110032},  {10044, 110042},  {10054, 110052},
    {10064, 110062},  {10074, 110072},  {10084, 110082},  {10094, 110092},  {10104, 110102},
    {10114, 110112},  {10124, 110122},  {10134, 110132},  {10144, 110142},  {10154, 110152},
    {10164, 110162},  {10174, 110172},  {10184, 110182},  {10194, 110192},  {10204, 110202},
    {10214, 110212},  {10224, 110222},  {10234, 110232},  {10244, 110242},  {10254, 110252},
    {10264, 110262},  {10274, 110272},  {10324, 110322},  {100111, 112},    {100121, 122},
    {100131, 132},    {100142, 143},    {100152, 153},    {100162, 163},    {100172, 173},
    {100182, 183},    {100191, 192},    {100201, 202},    {100211, 212},    {100221, 222},
    {100231, 232},    {100241, 242},    {100251, 252},    {100261, 262},    {100271, 272},
    {100281, 282},    {100291, 292},    {100301, 302},    {100311, 312},    {100329, 323},
    {100339, 333},    {100342, 343},    {100359, 353},    {100361, 362},    {100399, 393},
    {100401, 402},    {100411, 412},    {100422, 422},    {100432, 432},    {100442, 442},
    {100452, 452},    {100462, 462},    {100472, 472},    {100482, 482},    {100492, 492},
    {100502, 502},    {100512, 512},    {100522, 522},    {100532, 532},    {100542, 542},
    {100552, 552},    {100562, 562},    {100572, 572},    {100582, 582},    {100592, 592},
    {100602, 602},    {100612, 612},    {100621, 622},    {100631, 632},    {100641, 642},
    {100651, 652},    {100661, 662},    {100671, 673},    {100681, 683},    {100691, 692},
    {100701, 702},    {100719, 713},    {100721, 722},    {100731, 732},    {100741, 742},
    {100751, 752},    {100761, 764},    {100771, 772},    {100792, 793},    {100801, 803},
    {100811, 812},    {100821, 822},    {100831, 832},    {100841, 842},    {100851, 852},
    {100861, 862},    {100871, 872},    {100881, 882},    {100890, 894},    {100920, 924},
    {100930, 934},    {100941, 942},    {100950, 954},    {100960, 964},    {100970, 974},
    {100991, 992},    {101001, 1002},   {101011, 1012},   {101021, 1022},   {101031, 1032},
    {101041, 1042},   {101051, 1052},   {101061, 1062},   {101071, 1072},   {101081, 1082},
    {101091, 1092},   {101121, 1122},   {101141, 1142},   {101152, 1153},   {101162, 1163},
    {101172, 1173},   {101182, 1183},   {101191, 1192},   {101201, 1202},   {101230, 1234},
    {101240, 1244},   {101261, 1262},   {101281, 1283},   {101291, 1292},   {101301, 1302},
    {101311, 1312},   {101321, 1322},   {101331, 1332},   {101341, 1342},   {101351, 1352},
    {101361, 1362},   {101371, 1372},   {101381, 1382},   {101391, 1392},   {101401, 1402},
    {101411, 1412},   {101421, 1422},   {101431, 1433},   {101441, 1442},   {101451, 1453},
    {101461, 1462},   {101471, 1472},   {101481, 1482},   {101491, 1493},   {101501, 1502},
    {101511, 1512},   {101521, 1522},   {101531, 1532},   {101541, 1542},   {101551, 1552},
    {101561, 1562},   {101571, 1572},   {101660, 1664},   {101670, 1674},   {101680, 1684},
    {101690, 1694},   {101721, 1722},   {101731, 1732},   {101741, 1742},   {101781, 1783},
    {101791, 1793},   {101801, 1803},   {101811, 1813},   {101821, 1823},   {101831, 1833},
    {102031, 2033},   {102041, 2042},   {102291, 2293},   {102371, 2373},   {102381, 2382},
    {102391, 2392},   {102401, 2402},   {102411, 2412},   {102421, 2422},   {200019, 120013},
    {200029, 120023}, {200071, 120073}, {200081, 120083}, {200091, 120093}, {200101, 120103},
    {200111, 120113}, {200121, 120123}, {200159, 120153}, {200169, 120163}, {200199, 120193},
    {200309, 120303}, {200319, 120313}, {200389, 120383}, {200529, 120523}, {200539, 120533},
    {200629, 120623}, {200649, 120643}, {200659, 120653}, {200669, 120663}, {200679, 120673},
    {200691, 120692}, {200701, 120702}, {200711, 120712}, {200721, 120722}, {200731, 120732},
    {200760, 120764}, {200770, 120774}, {200781, 120782}, {200790, 120794}, {200801, 120803},
    {200811, 120813}, {200849, 120843}, {200899, 120893}, {200909, 120903}, {200919, 120913},
    {200939, 120933}, {200989, 120983}, {200999, 120993}, {201009, 121003}, {201029, 121023},
    {201079, 121073}, {201089, 121083}, {201099, 121093}, {201102, 121100}, {201179, 121173},
    {201189, 121183}, {201199, 121193}, {201379, 121373}, {201471, 121472}, {201741, 121742},
    {201789, 121783}, {201799, 121793}, {202324, 122323}, {202334, 122333}, {202341, 122342},
    {202361, 122363}, {-1, -1},
};

namespace zv::comm::codes {

// The right value is the left minus 1 only up to 6. After that the order crosses over, 9 pairing
// with 7 and 11 with 6, and left values 7, 8 and 10 have no row, so arithmetic cannot replace the
// lookup.
const OpeParamEntry kCommandCodes[] = {{1, 0}, {2, 1}, {3, 2},  {4, 3},  {5, 4},
                                       {6, 5}, {9, 7}, {11, 6}, {-1, -1}};
// 254 and 255 are real error codes here, pairing with 1 and 2, which is why the small codes start
// at 3 on the right. The distance also shifts: 5 pairs with 7, 6 is absent, and 7 pairs with 8.
// The right column never holds 0. Only -1 ends the table.
const OpeParamEntry kErrorCodes[] = {{1, 3}, {2, 4},  {3, 5},   {4, 6},   {5, 7},  {7, 8},
                                     {8, 9}, {9, 10}, {254, 1}, {255, 2}, {-1, -1}};
// The left column is dense, 0 to 17, while the right one has gaps and changes order once: 15 pairs
// with 37 and 16 with 36. The right numbers are the ones that OpeRelatedParam uses as keys, so a
// new operation with coded parameters needs a row in both tables, under the same number.
const OpeParamEntry kDeviceOperations[] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 6},
                                           {5, 19},  {6, 21},  {7, 26},  {8, 27},  {9, 28},
                                           {10, 29}, {11, 30}, {12, 31}, {13, 32}, {14, 33},
                                           {15, 37}, {16, 36}, {17, 39}, {-1, -1}};
// Only the first row keeps the two columns in step; 1, 2 and 3 pair with 9, 7 and 8. Rows must be
// matched by value.
const OpeParamEntry kCrgCounterParameters[] = {{0, 1}, {1, 9}, {2, 7}, {3, 8}, {-1, -1}};

// Codes 9, 11 and 13 have no name, so the position matches the code only up to 8: "Other" is code
// 10 at index 9. These are a separate numbering from kDetailStatuses.
const ItemDataEntry kDeviceStatusGroups[] = {{0, "Idle"},         {1, "Wait"},
                                             {2, "Jam"},          {3, "Cover"},
                                             {4, "Paper"},        {5, "Cassette"},
                                             {6, "Extra"},        {7, "Supply"},
                                             {8, "Service"},      {10, "Other"},
                                             {12, "Printing"},    {14, "Output"},
                                             {15, "Maintenance"}, kEnd};
// The hundreds of a code are not its number in kDeviceStatusGroups: "PAPERJAM" is 301, while "Jam"
// is group 2. The digit at the end of a name does not follow the code order either; "TONEROUT2" is
// 406, "TONEROUT1" 409 and "TONEROUT3" 415. Both have to be taken from the rows, never worked out
// from the number.
const ItemDataEntry kDetailStatuses[] = {{151, "UPDATINGFIRMWARE"},
                                         {152, "SHUTDOWN"},
                                         {153, "TONERROTATEOPEN"},
                                         {154, "TONERROTATECLOSE"},
                                         {157, "UPDATINGFIRMWAREMODE"},
                                         {201, "SERVICEERROR"},
                                         {301, "PAPERJAM"},
                                         {303, "COVEROPEN"},
                                         {304, "DUPLEXCONNECTIONERROR"},
                                         {305, "CASSETTECONNECTIONERROR"},
                                         {309, "DISINTEGRATIONERROR"},
                                         {310, "SHIPPINGLOCKERROR"},
                                         {401, "NODRUMCRG"},
                                         {402, "NOTONERCRG"},
                                         {404, "MISPLACEDTONER"},
                                         {405, "DRUMOUT2"},
                                         {406, "TONEROUT2"},
                                         {408, "DRUMOUT1"},
                                         {409, "TONEROUT1"},
                                         {410, "TONERMEMERROR"},
                                         {411, "SEALEDTONERCRG"},
                                         {414, "DRUMMEMERROR"},
                                         {415, "TONEROUT3"},
                                         {416, "DRUMOUT3"},
                                         {502, "MISPRINT"},
                                         {505, "SETDUPLEXUNIT"},
                                         {507, "MEMORYFULL"},
                                         {551, "OUTTRAYOPEN"},
                                         {553, "OUTTRAYFULL"},
                                         {601, "PAPERMISMATCH"},
                                         {602, "CHANGEPAPER"},
                                         {603, "ADDPAPER"},
                                         {604, "CASSETTEOPEN"},
                                         {605, "REMOVEPAPER"},
                                         {606, "CHECKPAPER"},
                                         {607, "SETCLEANINGPAGE"},
                                         {609, "PAPEROVER"},
                                         {701, "CLEANING"},
                                         {702, "WAIT"},
                                         {703, "COOLING"},
                                         {801, "CLEANINGJOB"},
                                         {802, "PRINTING"},
                                         {803, "ABORTING"},
                                         {901, "SLEEP"},
                                         {902, "ANYTONEROUT"},
                                         {904, "STANDBY"},
                                         {906, "ANYTONEROUT2"},
                                         {907, "ANYDRUMOUT"},
                                         {908, "ANYDRUMOUT2"},
                                         kEnd};
// Our printer family's model codes; the rest of the system only passes the names on.
const ItemDataEntry kModelCodes[] = {{0x00010001, "ZV-L1100"}, {0x00010002, "ZV-L1200"},
                                     {0x00010101, "ZV-L2100"}, {0x00020001, "ZV-C3100"},
                                     {0x00020002, "ZV-C3200"}, kEnd};
// The codes have gaps (3, 4, 8 and 12 to 14 are among those without a name). Their order is not a
// measure of progress: "Completed" is 9, yet "Paused", "Interaction" and "Terminating" lie above
// it, so a test such as "at least 9" would not mean that a job is finished.
const ItemDataEntry kJobStatuses[] = {
    {2, "PreProcess"},       {5, "Process"},     {6, "WaitExecute"},  {7, "Executing"},
    {9, "Completed"},        {10, "Paused"},     {11, "Pausing"},     {15, "Interaction"},
    {16, "WaitInteraction"}, {17, "Continuing"}, {18, "Terminating"}, kEnd};
// Two codes share the text "MPTray", so going from code to text loses the difference. A search by
// text from the top finds code 1 and never reaches 7, which makes the order of these two rows
// matter. The cassettes are 100 plus their number, "CS3" being 103.
const ItemDataEntry kPaperSources[] = {{1, "MPTray"}, {7, "MPTray"}, {101, "CS1"}, {102, "CS2"},
                                       {103, "CS3"},  {104, "CS4"},  kEnd};
// Size codes and type codes overlap and must be kept apart: 78 is "Size_Free" here but
// "Type_Coated2" in kPaperTypes, where the free type is 255. The numbering is sparse, so codes
// such as 5, 8 and 9 find no row.
const ItemDataEntry kPaperSizes[] = {{1, "Size_A3"},
                                     {2, "Size_A4"},
                                     {3, "Size_A5"},
                                     {4, "Size_A6"},
                                     {6, "Size_B4"},
                                     {7, "Size_B5"},
                                     {10, "Size_Exective"},
                                     {11, "Size_Ledger"},
                                     {12, "Size_Legal"},
                                     {13, "Size_Letter"},
                                     {14, "Size_Hagaki"},
                                     {15, "Size_Hagaki_X2"},
                                     {19, "Size_User_Paper"},
                                     {21, "Size_Envelope_C5"},
                                     {22, "Size_Envelope_Com10"},
                                     {23, "Size_Envelope_Monarch"},
                                     {24, "Size_Envelope_DL"},
                                     {27, "Size_Envelope_K2"},
                                     {55, "Size_Hagaki_X4"},
                                     {60, "Size_Statment"},
                                     {61, "Size_Foolscap"},
                                     {62, "Size_Oficio"},
                                     {64, "Size_IndexCard"},
                                     {78, "Size_Free"},
                                     {193, "Size_Envelope_N3"},
                                     {202, "Size_A_Foolscap"},
                                     {204, "Size_B_Oficio"},
                                     {208, "Size_G_Letter"},
                                     {209, "Size_G_Legal"},
                                     {210, "Size_M_Oficio"},
                                     {211, "Size_8K"},
                                     {212, "Size_16K"},
                                     {213, "Size_Envelope_Y3"},
                                     {214, "Size_F4A"},
                                     {215, "Size_Indian_Legal"},
                                     kEnd};
// The last real row has code 255, the same number as the end entry after it, so a loop that stops
// on the number would lose "Type_Free". Compared with this table, kPaperTypesSettable lacks codes
// 11, 12, 19, 102 and 103. A type present in both needs the same code and text in each, or a value
// that was reported could not be set again. "Type_Pasteboard3" is 42 and "Type_Pasteboard2" is 47,
// so the name's digit is not in code order.
const ItemDataEntry kPaperTypes[] = {
    {3, "Type_Stationary"},   {4, "Type_Trans"},        {6, "Type_Env"},
    {7, "Type_Labels"},       {8, "Type_Pasteboard1"},  {10, "Type_Flimsy"},
    {11, "Type_Recycled"},    {12, "Type_Color"},       {13, "Type_Glossy"},
    {19, "Type_Rough1"},      {25, "Type_PostCard"},    {26, "Type_Stationary2"},
    {42, "Type_Pasteboard3"}, {47, "Type_Pasteboard2"}, {77, "Type_Coated1"},
    {78, "Type_Coated2"},     {79, "Type_Coated3"},     {80, "Type_Coated4"},
    {91, "Type_Flimsy2"},     {92, "Type_Env2"},        {102, "Type_Rough2"},
    {103, "Type_Rough3"},     {255, "Type_Free"},       kEnd};
// The types a request may set: the reported-only ones are left out.
const ItemDataEntry kPaperTypesSettable[] = {{3, "Type_Stationary"},
                                             {4, "Type_Trans"},
                                             {6, "Type_Env"},
                                             {7, "Type_Labels"},
                                             {8, "Type_Pasteboard1"},
                                             {10, "Type_Flimsy"},
                                             {13, "Type_Glossy"},
                                             {25, "Type_PostCard"},
                                             {26, "Type_Stationary2"},
                                             {42, "Type_Pasteboard3"},
                                             {47, "Type_Pasteboard2"},
                                             {77, "Type_Coated1"},
                                             {78, "Type_Coated2"},
                                             {79, "Type_Coated3"},
                                             {80, "Type_Coated4"},
                                             {91, "Type_Flimsy2"},
                                             {92, "Type_Env2"},
                                             {255, "Type_Free"},
                                             kEnd};
// Numbering starts at 1, so a zero field matches no row and has no text.
const ItemDataEntry kOrientations[] = {
    {1, "Orientation_Short_Edge"}, {2, "Orientation_Long_Edge"}, kEnd};
// Same codes as ItemDataUnitLength, but with the short texts "mm" and "inch" instead of
// "Millimeter" and "Inch". Text from one table will not be found in the other.
const ItemDataEntry kCustomUnits[] = {{0, "mm"}, {1, "inch"}, kEnd};
// The codes are sparse and the texts are plain words; "North America" contains a space, so a text
// has to be compared whole.
const ItemDataEntry kAreas[] = {{1, "Japan"},  {2, "North America"}, {10, "Korea"},
                                {11, "China"}, {12, "Taiwan"},       {31, "Europe"},
                                {43, "Asia"},  {55, "Oceania"},      kEnd};
const ItemDataEntry kWlanStatuses[] = {{0, "Stop"}, {1, "DisConnect"}, {2, "Connect"}, kEnd};
// A scale from 1, the weakest, to 5. There is no row for 0, so a zero value has no text, unlike in
// kWlanStatuses, where 0 is "Stop".
const ItemDataEntry kWlanRssi[] = {{1, "Verybad"}, {2, "Bad"},      {3, "Normal"},
                                   {4, "Good"},    {5, "VeryGood"}, kEnd};
// The codes name the security scheme only. The cipher used with the WPA schemes has its own table,
// kWlanWpaSecurity, in which 0 means "Auto" and not "none".
const ItemDataEntry kWlanSecurity[] = {
    {0, "none"}, {1, "WEP"}, {2, "WPA-PSK"}, {3, "WPA2-PSK"}, kEnd};
const ItemDataEntry kWlanResultStatus[] = {{0, "Invalid"}, {1, "Valid"}, kEnd};
const ItemDataEntry kWlanInterface[] = {{0, "Wired"}, {1, "Wireress"}, kEnd};
const ItemDataEntry kWlan80211Auth[] = {{0, "Open"}, {1, "Common"}, kEnd};
// One code carries two facts. The low bit is the key length as numbered in kWlanWepLength, and the
// next bit is the notation, 0 for ASCII and 1 for hex. So 2 is 40 bits in hex and 3 is 104 bits in
// hex. The length decides how many characters a key has: 5 or 13 in ASCII, 10 or 26 in hex.
const ItemDataEntry kWlanWepInput[] = {
    {0, "40bitASCII"}, {1, "104bitASCII"}, {2, "40bitHex"}, {3, "104bitHex"}, kEnd};
// These lengths count only the secret part of a WEP key. The 24-bit initialization vector is left
// out, so the sizes often called 64 and 128 bits are 40 and 104 here.
const ItemDataEntry kWlanWepLength[] = {{0, "40bit"}, {1, "104bit"}, kEnd};
// Tells how the pre-shared key was typed, with the same 0 and 1 as the notation bit of
// kWlanWepInput. The length is not part of the code, so this table cannot be used for WEP keys,
// whose codes go up to 3.
const ItemDataEntry kWlanPskInput[] = {{0, "ASCII"}, {1, "Hex"}, kEnd};
const ItemDataEntry kWlanWpaSecurity[] = {{0, "Auto"}, {1, "AES-COMP"}, kEnd};
const ItemDataEntry kIpv4AutoGetAddr[] = {{0, "Manual"}, {1, "Auto"}, kEnd};
const ItemDataEntry kIpv4AutoIp[] = {{0, "OFF"}, {1, "ON"}, kEnd};
// 0 means that none of the three protocols is chosen, and the others exclude one another because
// the item holds a single code. In kIpv4AutoIp, 1 is a plain "ON", while here it means "DHCP", so
// the two tables must not be mixed up.
const ItemDataEntry kIpv4Protocol[] = {{0, "OFF"}, {1, "DHCP"}, {2, "BOOTP"}, {3, "RARP"}, kEnd};

}  // namespace zv::comm::codes
