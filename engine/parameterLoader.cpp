/*
 * Turns one risk parameter file into a ParameterFile while filling the loaded parameters on the
 * way. The delimited flag picks the file class and its field kind, and constructing that class
 * reads the file, handing records back to OnRiskParameterRecord. The loader keeps only references
 * to the parameters, the progress function and the progress step, so their owner must outlive it.
 */
#include "engine/parameterLoader.h"

#include <memory>
#include <new>

#include "common/callback.h"
#include "common/datafile.h"
#include "common/errorException.h"
#include "common/message.h"
#include "engine/parameterFieldLookups.h"
#include "engine/progress.h"
#include "params/v5Datafile.h"
#include "params/vcsvDatafile.h"

namespace Tolvarin::Calc {

using Common::Message;
using FileHandling::DelimitedField;
using FileHandling::FixedField;

ParameterLoader::ParameterLoader(LoadedParameters& loaded, const ZEQ_ProgressFunction& progress,
                                 uint32_t& nextProgress)
    : m_loaded(loaded),
      m_progressCallback(progress),
      m_nextProgress(nextProgress),
      m_fieldLookups(std::make_unique<ParameterFieldLookups>())
{
}

// Defined here because the unique_ptr needs ParameterFieldLookups complete to delete it, and the
// header only declares that class.
ParameterLoader::~ParameterLoader() = default;

void ParameterLoader::ReportProgress(uint64_t done, uint64_t total)
{
    // The qualifier is needed: unqualified, the name would find this member and not the free
    // function.
    Calc::ReportProgress(m_progressCallback, done, total, m_nextProgress);
}

ParameterFile ParameterLoader::ReadFile(const std::string& name, const std::string& path, bool delimited)
{
    return delimited ? ReadParameterFile<Params::VCSVDatafile, DelimitedField>(name, path, "Allocating VCSVDatafile")
                     : ReadParameterFile<Params::V5Datafile, FixedField>(name, path, "Allocating V5Datafile");
}

template <typename FileT, typename FieldT>
ParameterFile ParameterLoader::ReadParameterFile(const std::string& name, const std::string& path,
                                                 const char* allocationText)
{
    // Used only while the constructor reads the file.
    Common::Callback<int32_t, ParameterLoader, RecordContainer<FieldT>> callback(
        &ParameterLoader::OnRiskParameterRecord<FieldT>, this);
    // Must be set before the file is constructed, since the callback already compares against it
    // to build record references.
    m_loaded.ReadingFileName() = Params::RecordFileName(name);
    try {
        // The callback reads no risk array and, without progress reports, does nothing for one: the
        // file indexes them (and in full parses them) without calling it.
        const bool riskArraysUnread = m_progressCallback == nullptr || !m_loaded.LazyLoad();
        return ParameterFile(std::unique_ptr<Params::RiskParameterDatafile<FieldT>>(
            std::make_unique<FileT>(name, path, m_loaded.LazyLoad(), &callback, riskArraysUnread)));
    } catch (const std::bad_alloc&) {
        // Memory running out anywhere in the read ends up here, not just for the file object;
        // other exceptions pass through unchanged.
        ZEQ_THROW(Message(11).Arg(allocationText));
    }
}

} // namespace Tolvarin::Calc
