// Stand-in for the service library: entries are filled in per area.
#include "zTranKal.h"

#include <cstdlib>
#include <cstring>

namespace {

int giveText(const char* text, char** out)
{
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(copy, text, n + 1);
    *out = copy;
    return int(n);
}

} // namespace

extern "C" {

void GoStringFree(char* text)
{
    std::free(text);
}

int getVersion(char** out)
{
    return giveText("zTranKal stand-in 0.1", out);
}

}
