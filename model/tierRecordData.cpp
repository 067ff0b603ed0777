#include "model/tierRecordData.h"

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"

namespace Tolvarin::Calc {

void ThrowMissingRecordEntry(const char* listName, uint64_t n, uint64_t length)
{
    // A count longer than its lists, or an entry number outside them, is a fault of the loader.
    ZEQ_THROW(Common::Message(10).Arg("Index Out of Bounds: " + std::string(listName) + "[" + Common::ToString(n) +
                                      " / " + Common::ToString(length) + "]"));
}

} // namespace Tolvarin::Calc
