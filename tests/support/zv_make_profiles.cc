// Writes the colour profiles the matching tests use, into the folder named by the one argument:
// an sRGB source ("sRGB.icc"), two RGB printer profiles under the engine's fixed names
// ("ZVL110A.icc", "ZVC121A.icc") and a grey printer profile ("ZVLK.PRF"). The printer profiles
// differ from sRGB in primaries, white and tone curve, so matching visibly changes colours.
#include <lcms2.h>

#include <cstdio>
#include <string>

namespace {

bool Save(cmsHPROFILE profile, const std::string &path) {
    const bool saved = profile != nullptr && cmsSaveProfileToFile(profile, path.c_str());
    if (profile != nullptr) cmsCloseProfile(profile);
    if (!saved) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return saved;
}

cmsHPROFILE PrinterProfile(double gamma, double redX) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 5000);
    const cmsCIExyYTRIPLE primaries = {{redX, 0.33, 1.0}, {0.30, 0.58, 1.0}, {0.155, 0.09, 1.0}};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

cmsHPROFILE GreyProfile() {
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return profile;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv_make_profiles FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = Save(cmsCreate_sRGBProfile(), folder + "/sRGB.icc");
    ok = Save(PrinterProfile(1.8, 0.62), folder + "/ZVL110A.icc") && ok;
    ok = Save(PrinterProfile(2.0, 0.66), folder + "/ZVC121A.icc") && ok;
    ok = Save(GreyProfile(), folder + "/ZVLK.PRF") && ok;
    return ok ? 0 : 1;
}
