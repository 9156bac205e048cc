// The packet module's own option list (key/value pairs made from the attribute texts of the
// pipe commands 3, 4 and 6), the attribute-text parser, inch conversions, the locale's language
// and character-set conversion for free texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One node of the option list; the newest key comes first.
struct OptionList {
    char *key;        // owned; compared without regard to case
    char *value;      // owned
    int16_t changed;  // 0 when added, 1 after the value was replaced
    int16_t kind;     // 0 for a "ps:" item, 1 for "updf:" or no prefix
    OptionList *next;
};

// Language codes of GetLang.
enum LangCode {
    kLangUnknown = 0,
    kLangJapanese = 1,
    kLangEnglish = 2,
    kLangUsEnglish = 3,
    kLangFrench = 4,
    kLangItalian = 5,
    kLangGerman = 6,
    kLangSpanish = 7,
};

// Charset mark that wrap_convert_encoding sets: the text is UTF-8.
inline constexpr uint32_t kCharsetUtf8 = 2;

void option_list_add(OptionList **head, const char *key, const char *value, int kind);
char *option_list_get_value(const OptionList *list, const char *key, int16_t *changed);
void option_list_clear_flg(OptionList *list);
void option_list_free(OptionList *list);

// C++ readers over the same list: the first value of a key (case ignored), or none.
std::optional<std::string> option_value(const OptionList *list, std::string_view key);
bool option_present(const OptionList *list, std::string_view key);

// The page name that a "MediaSize" value stands for: a standard media name of the media-name
// table, or a custom size text ("..._<width>x<height>in" or "mm") of the custom-size table. Only
// the first `rows` rows of the table are searched (all by default); none when no row matches.
std::optional<std::string_view> media_page_name(std::string_view media,
                                                std::size_t rows = static_cast<std::size_t>(-1));
std::optional<std::string_view> custom_size_page_name(
    std::string_view value, std::size_t rows = static_cast<std::size_t>(-1));

// Parses an attribute text into the list; the number of items read, -1 for a null text.
int parse_option(OptionList **head, const char *text);

int inch_to_mm(float inches);
// A number cut toward zero to an int; values past the int range give its ends, NaN gives 0.
// Numbers read from option texts can be anything, and a plain cast of them would be undefined.
int saturated_int(double value);
double inch_to_mm_double(double inches, double offset);
int GetLang();
int convert_encoding(const char *from, const char *to, const char *text, char *out,
                     std::size_t size);
int wrap_convert_encoding(const char *text, char *out, std::size_t size, uint32_t *code);
