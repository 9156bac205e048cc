// A small library the portability tests load by path and by bare name.
#include "base/export.h"

ZV_EXPORT_C int zvWclTestModuleAnswer() {
    return 42;
}
