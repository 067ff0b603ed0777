#include "model/referenceData.h"

namespace Tolvarin::Calc {

ReferenceData::~ReferenceData() = default;

} // namespace Tolvarin::Calc
