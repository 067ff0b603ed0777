/*
 * Reads the NOLV parameter file in one pass inside the constructor: the row definitions are
 * registered first, then Parse matches each line by the key that ExtractKey cuts from it.
 */
#include "generator-inputs/nolvDatafile.h"

#include "generator-inputs/nolvRecords.h"

namespace Tolvarin::Params {

namespace {

template <typename DefinitionT>
void Register(NolvDatafile& file, int32_t context)
{
    file.AddRecordDefinition(DefinitionT(DefinitionT::GetLayout().m_name), context);
}

} // namespace

NolvDatafile::NolvDatafile(const std::string& displayName, const std::string& path, RecordCallback* callback)
    : Datafile("CSV", displayName, path, true)
{
    m_lazyLoad = false;
    // The five header kinds differ in their text, so they can share context 0, while the LOG
    // layouts share one key and need a context each.
    Register<HDRV4>(*this, 0);
    Register<HDRV5>(*this, 0);
    Register<HDRV6>(*this, 0);
    Register<HDRV7>(*this, 0);
    Register<HDRV8>(*this, 0);
    Register<REC>(*this, 0);
    Register<LOGV5>(*this, 5);
    Register<LOGV6>(*this, 6);
    Register<LOGV7>(*this, 7);
    Register<LOGV8>(*this, 8);
    Register<CON>(*this, 0);
    Register<SSP>(*this, 0);
    Register<IMT>(*this, 0);
    Register<IMS>(*this, 0);
    Register<ISL>(*this, 0);
    Register<SMC>(*this, 0);
    Register<SMT>(*this, 0);
    Register<SCT>(*this, 0);
    Register<ICT>(*this, 0);
    Register<ICS>(*this, 0);
    // Parsing belongs in this body, where virtual calls already reach the ExtractKey below; from
    // the base constructor they would not. The false keeps the rows for later reads by number.
    Parse(false, callback);
}

NolvDatafile::~NolvDatafile() = default;

std::string NolvDatafile::ExtractKey(std::string_view line, uint32_t keyLength)
{
    const size_t comma = line.find(',');
    std::string kind;
    FileHandling::DelimitedField::ExtractField(line, comma == std::string_view::npos ? 0 : comma + 1, kind);
    if (kind.size() > keyLength) {
        kind.resize(keyLength);
    }
    return kind;
}

} // namespace Tolvarin::Params
