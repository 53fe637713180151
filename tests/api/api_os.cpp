#include "platform/WindowProbe.h"

// Never called: taking the addresses is enough to keep the names.
void api_os()
{
    (void)&WindowProbe::find;
    (void)&WindowProbe::sendText;
}
