// Linked into tolvane-cli-tamper only. TOLVANE_TAMPER="NAME:OFFSET" inverts byte OFFSET of the
// output whose path ends in NAME on the disk just before the file is opened for reading: after
// the conversion has written and closed it, before --verify reads it back.
#include <cstdlib>
#include <memory>
#include <string>

#include "FileFaults.h"

namespace {

struct TamperFromEnvironment {
    FileFaultPlan plan;
    std::string name;
    std::unique_ptr<ScopedFileFaults> faults;

    TamperFromEnvironment() {
        const char* spec = std::getenv("TOLVANE_TAMPER");
        std::string text = spec != nullptr ? spec : "";
        size_t colon = text.rfind(':');
        if (colon == std::string::npos) {
            return;
        }
        name = text.substr(0, colon);
        plan.alterOnOpen = name.c_str();
        plan.alterOffset = std::strtoull(text.c_str() + colon + 1, nullptr, 10);
        faults = std::make_unique<ScopedFileFaults>(plan);
    }
};

TamperFromEnvironment g_tamper;  // installed before main() runs, for the whole process

}  // namespace
