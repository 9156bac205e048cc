// A throw-away driver folder whose "Bidi" subfolder holds a chosen file under a chosen name.
#ifndef ZV_TESTS_COMM_COMMON_TEMP_DRIVER_FOLDER_H
#define ZV_TESTS_COMM_COMMON_TEMP_DRIVER_FOLDER_H

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zv::test {

class TempDriverFolder {
public:
    TempDriverFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zv-driver.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        std::filesystem::create_directories(path_ / "Bidi");
    }
    ~TempDriverFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDriverFolder(const TempDriverFolder &) = delete;
    TempDriverFolder &operator=(const TempDriverFolder &) = delete;

    // Puts a link to target into the Bidi subfolder under name.
    void Place(const std::string &target, const std::string &name) {
        std::filesystem::create_symlink(target, path_ / "Bidi" / name);
    }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace zv::test

#endif
