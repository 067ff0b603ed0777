/*
 * Reads a whole risk parameter file, in fixed-width or delimited encoding, through one shared
 * path. Load first marks risk arrays as unread if asked, then parses with a Forwarder placed
 * between the parser and the caller's callback. A negative callback result makes the Forwarder
 * note the line, and IsConsumed looks it up later. Definitions have to be registered before Load,
 * because parsing happens inside it and PostParse then extends the risk array definition.
 */
#include "params/riskParameterDatafile.h"

#include <algorithm>

#include "common/errorException.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "params/layoutRecord.h"
#include "params/riskParameterLayouts.h"

namespace Tolvarin::Params {

template <typename FieldT>
RiskParameterDatafile<FieldT>::RiskParameterDatafile(const std::string& type, const std::string& displayName,
                                                     const std::string& path)
    : Base(type, displayName, path, true)
{
    // The record code is the encoding's key: the lines are recognised without a key string each.
    this->m_encodingKeyRule = true;
}

template <typename FieldT>
RiskParameterDatafile<FieldT>::~RiskParameterDatafile() = default;

template <typename FieldT>
void RiskParameterDatafile<FieldT>::Load(bool lazyLoad, bool riskArraysUnread, RecordCallback* callback)
{
    // The mark has to be set before the two-argument Load, which parses the file before it
    // returns.
    if (riskArraysUnread) {
        this->SetUnread(Layouts::RiskArray.m_code);
    }
    Load(lazyLoad, callback);
}

template <typename FieldT>
void RiskParameterDatafile<FieldT>::Load(bool lazyLoad, RecordCallback* callback)
{
    this->m_lazyLoad = lazyLoad;
    this->CountLines();
    Forwarder forwarder(*this, callback);
    this->Parse(false, &forwarder);
}

template <typename FieldT>
int32_t RiskParameterDatafile<FieldT>::AcceptHeader(const RecordType& header) const
{
    const int32_t version = header["FormatVersion"].AsLong(true);
    std::string reasons;
    // Both checks run before the throw, so a header with a wrong type and an unsupported version
    // reports both reasons in one error.
    if (header["FileType"].Text() != "R") {
        reasons = "FileType must be 'R'";
    }
    if (!this->HasDefinitions(version)) {
        if (!reasons.empty()) {
            reasons += ". ";
        }
        reasons += "FormatVersion not supported: " + Common::FormatInteger(version);
    }
    if (!reasons.empty()) {
        ZEQ_THROW(Common::Message(17).Arg(reasons));
    }
    return version;
}

template <typename FieldT>
bool RiskParameterDatafile<FieldT>::IsConsumed(uint32_t line) const
{
    // The binary search relies on ascending line numbers, which holds because the Forwarder
    // appends them as the records arrive in line order.
    return std::binary_search(m_consumedLines.begin(), m_consumedLines.end(), line);
}

template <typename FieldT>
void RiskParameterDatafile<FieldT>::PostParse()
{
    const uint64_t scenarios = Common::Single<Common::Scenarios>::Instance().Count(true);
    if (scenarios <= Layouts::DefinedLossValues) {
        return;
    }
    RecordType* riskArray = this->FindDefinition(Layouts::RiskArray.m_code);
    if (riskArray == nullptr) {
        return;
    }
    // With 18 scenarios this adds LossValue17 and LossValue18. They continue the line's columns
    // because the loss values are the last segment of the layout.
    for (uint64_t n = Layouts::DefinedLossValues + 1; n <= scenarios; ++n) {
        riskArray->AddField(MakeLayoutField<FieldT>(GroupFieldName("LossValue", static_cast<uint32_t>(n)),
                                                    std::string(), Layouts::LossValueWidth));
    }
}

template <typename FieldT>
int32_t RiskParameterDatafile<FieldT>::Forwarder::operator()(Container& container)
{
    // A null callback is noticed at the first record handed over, not when Load is called.
    if (m_callback == nullptr) {
        ZEQ_THROW(Common::Message(10).Arg("Attempt to callback with null receiver"));
    }
    const int32_t result = (*m_callback)(container);
    if (result < 0) {
        m_file.m_consumedLines.push_back(container.Line());
    }
    return result;
}

// The member definitions are in this source file, so another field type needs an instantiation
// here and its extern counterpart in the header.
template class RiskParameterDatafile<FileHandling::FixedField>;
template class RiskParameterDatafile<FileHandling::DelimitedField>;

} // namespace Tolvarin::Params
