// The generator's reference inputs (parameter overrides, scenarios, contract types, currencies,
// margin groups, margin ratios) and the reference records "11" to "20" of the output.
#include "common/config.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "generator/generator.h"
#include "generator/inputFiles.h"
#include "generator/outputRecords.h"
#include "model/exchange.h"
#include "model/intercontractSpread.h"
#include "model/marginGroup.h"

namespace Tolvarin::Calc {

using Common::Config;
using Common::LogNote;

namespace {

// Whether no field of the row holds anything: a line of only a carriage return (or only commas)
// is no row, neither of overrides nor of ratios.
bool AllFieldsEmpty(const Generator::Row& row)
{
    // A row without fields counts as empty too, because the loop then finds nothing to object to.
    for (size_t i = 0; i < row.FieldCount(); ++i) {
        if (!row[i].Text().empty()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Has to run before the combined contracts are built and the reference records are written,
// because both ask m_paramOverride for its values at that moment and are not revisited afterwards.
void Generator::LoadParamOverrides()
{
    const std::string path = Config::Instance().Get("paramOverridesFile");
    LogNote("Loading Param Overrides File: " + path);
    if (!ReadInputFile<Params::GENParamOverrideFile>(*this, path, &Generator::OnParamOverrideRecord,
                                                     "ParamOverridesFile")) {
        LogNote("Optional Param Overrides File absent.");
    }
}

int32_t Generator::OnParamOverrideRecord(RowContainer& container)
{
    const Row& row = *container();
    std::string marginGroup = Text(row, "InitialMarginGroup");
    // The title line is recognised by its first column holding the column's own name. A row that
    // leaves the margin group blank but fills another field is still loaded.
    if (marginGroup != "InitialMarginGroup" && !AllFieldsEmpty(row)) {
        m_paramOverride.Load(std::move(marginGroup), Text(row, "InitialMarginGroupDescription"),
                             Text(row, "ExchangeCode"), Text(row, "ExchangeShortName"), Text(row, "ContractGroup"));
    }
    return container.File().Context();
}

// Fills the shared scenario list that sets the length and order of every risk array. It has to be
// complete before LoadReferenceFiles writes the scenario records and before a series is valued.
void Generator::LoadScenarios()
{
    const std::string path = Config::Instance().Get("scenariosFile");
    LogNote("Loading Scenarios File: " + path);
    // The scenario set is this generation's: scenarios of an earlier generation or of loaded
    // parameter files would lengthen every risk array.
    Common::Single<Common::Scenarios>::Instance().Clear();
    ReadInputFile<Params::GENScenariosFile>(*this, path, &Generator::OnScenarioRecord, "GENScenariosFile");
}

int32_t Generator::OnScenarioRecord(RowContainer& container)
{
    const Row& row = *container();
    const uint64_t number = row["ScenarioNumber"].AsUInt64(true);
    // A scenario number of 0 marks a row that is not a scenario, and it is left out.
    if (number != 0) {
        Common::Scenario scenario(number, Text(row, "Description"), row["PairedScenario"].AsUInt64(true));
        // The futures numerator decides for all four figures: when it is blank, the other three
        // are not read even if they are filled, and the scenario keeps the values it was
        // constructed with.
        if (!Text(row, "FuturesNumerator").empty()) {
            scenario.FuturesNumerator = Number(row, "FuturesNumerator");
            scenario.FuturesDenominator = Number(row, "FuturesDenominator");
            scenario.VolatilityShift = Number(row, "VolatilityShift");
            scenario.DeltaWeighting = Number(row, "DeltaWeighting");
        }
        Common::Single<Common::Scenarios>::Instance().Add(scenario);
    }
    return container.File().Context();
}

// The order of the steps is the order of the records in the output: contract types and currencies
// are written by their row handlers during the read, then come the spreads, the scenarios, the
// margin groups and the exchange. The two ratio files come last and write nothing here; their rows
// are only stored.
void Generator::LoadReferenceFiles()
{
    Config& config = Config::Instance();

    const std::string contractTypesPath = config.Get("contractTypesFile");
    LogNote("Loading Contract Types File: " + contractTypesPath);
    ReadInputFile<Params::GENContractTypesFile>(*this, contractTypesPath, &Generator::OnContractTypeRecord,
                                                "GENContractTypesFile");
    // The check looks at what was stored and not at the result of the read, so a file whose rows
    // were all rejected stops the generation with error 409 too.
    if (m_contractTypes.empty()) {
        ZEQ_THROW(Common::Message(409).Arg("Contract Types").Arg(contractTypesPath));
    }

    const std::string currenciesPath = config.Get("currenciesFile");
    LogNote("Loading Currencies File: " + currenciesPath);
    ReadInputFile<Params::GENCurrenciesFile>(*this, currenciesPath, &Generator::OnCurrencyRecord,
                                             "GENCurrenciesFile");
    if (m_currencies.empty()) {
        ZEQ_THROW(Common::Message(409).Arg("Currencies").Arg(currenciesPath));
    }

    WriteICSpreadsRecords();

    for (const Common::Scenario& scenario : Common::Single<Common::Scenarios>::Instance().List()) {
        scenario.Write(m_outputStream);
    }

    const std::string marginGroupsPath = config.Get("marginGroupsFile");
    LogNote("Loading Margin Groups File: " + marginGroupsPath);
    if (!ReadInputFile<Params::GENMarginGroupsFile>(*this, marginGroupsPath, &Generator::OnMarginGroupRecord,
                                                    "GENMarginGroupsFile")) {
        LogNote("Optional Margin Groups File absent.");
    }
    // A single group made from the overrides or the defaults is written when no row was accepted,
    // whether the file is absent or holds nothing usable.
    if (m_marginGroups.empty()) {
        MarginGroup(m_paramOverride.InitialMarginGroupOr("QOR"),
                    m_paramOverride.InitialMarginGroupDescriptionOr("Brevanholt"))
            .WriteRecord(m_outputStream);
    } else {
        // The groups were collected first and are written only now, in the order of the file.
        for (const auto& group : m_marginGroups) {
            MarginGroup(group.first, group.second).WriteRecord(m_outputStream);
        }
    }

    WriteExchangeRecord();

    const std::string ratiosPath = config.Get("marginRatiosFile");
    LogNote("Loading Customer Margin Ratios File: " + ratiosPath);
    if (!ReadInputFile<Params::CustMarginRatiosFile>(*this, ratiosPath, &Generator::OnCustMarginRatioRecord,
                                                     "CustMarginRatiosFile")) {
        LogNote("Optional Customer Margin Ratios File absent.");
    }

    const std::string chRatiosPath = config.Get("chMarginRatiosFile");
    LogNote("Loading Clearing House Margin Ratios File: " + chRatiosPath);
    if (!ReadInputFile<Params::ClearingHouseMarginRatiosFile>(
            *this, chRatiosPath, &Generator::OnClearingHouseMarginRatioRecord, "ClearingHouseMarginRatiosFile")) {
        LogNote("Optional Clearing House Margin Ratios File absent.");
    }
}

// Accepts codes of one or two characters and passes over the rest. A code that occurs twice is
// written twice, while the map keeps the later row.
int32_t Generator::OnContractTypeRecord(RowContainer& container)
{
    const Row& row = *container();
    ContractTypeRecordData data;
    data.ContractType = Text(row, "ContractType");
    if (!data.ContractType.empty() && data.ContractType.size() <= 2) {
        data.GenericType = Text(row, "GenericType");
        data.Description = Text(row, "Description");
        WriteContractTypesRecord(data, m_outputStream);
        m_contractTypes[data.ContractType] = data;
    }
    return container.File().Context();
}

// Works as OnContractTypeRecord does, with codes of up to three characters. The exponent is kept
// as a number.
int32_t Generator::OnCurrencyRecord(RowContainer& container)
{
    const Row& row = *container();
    CurrencyRecordData data;
    data.CurrencyCode = Text(row, "CurrencyCode");
    if (!data.CurrencyCode.empty() && data.CurrencyCode.size() <= 3) {
        data.Description = Text(row, "Description");
        data.Exponent = row["Exponent"].AsLong(true);
        WriteCurrencyRecord(data, m_outputStream);
        m_currencies[data.CurrencyCode] = data;
    }
    return container.File().Context();
}

// Writes one record for each ICS row of the NOLV file. The leg lists of a record run in parallel,
// so the entries at one index belong to the same leg.
void Generator::WriteICSpreadsRecords()
{
    for (const uint32_t rowNumber : m_nolvRows.ics) {
        const Row& row = NolvRow(rowNumber);
        ICSpreadsRecordData data;
        data.ContractGroup = m_paramOverride.ContractGroupOr("");
        data.Priority = row["Priority"].AsLong(true);
        data.Method = row["Method"].AsLong(true);
        data.CreditRate = Number(row, "CreditRate") / 100.0;
        data.OffsetRate = Number(row, "OffsetRate");
        // The offset rate is a percentage except under method 2: 50 becomes 0.5 for the other
        // methods and stays 50 for that one. The credit rate is divided in either case.
        if (data.Method != 2) {
            data.OffsetRate = data.OffsetRate / 100.0;
        }
        // The legs are read from numbered columns, "Exch1" to "Exch4", and end at the first blank
        // exchange. A leg filled in after a gap is therefore not taken.
        for (int leg = 1; leg <= 4; ++leg) {
            const std::string n = Common::ToString(leg);
            const std::string exchange = row["Exch" + n].Value(true);
            if (exchange.empty()) {
                break;
            }
            // A ratio of 0 is replaced by 1 after a warning, so the leg stays in the spread.
            int32_t ratio = row["Ratio" + n].AsLong(true);
            if (ratio == 0) {
                Common::LogWarning(Common::Message(6).Arg("ICS"));
                ratio = 1;
            }
            // Nothing is added to the lists before the exchange and ratio are settled, which keeps
            // all five the same length.
            data.ExchangeCode.push_back(m_paramOverride.ExchangeCodeOr(exchange));
            data.CombinedContract.push_back(row["Log" + n].Value(true));
            data.TierNumber.push_back(row["Tier" + n].AsUInt64(true));
            data.SpreadSide.push_back(row["Side" + n].Value(true));
            data.DeltaSpreadRatio.push_back(ratio);
        }
        // The count comes from the lists; a row whose first exchange is blank still gives a
        // record, with 0 legs.
        data.NumberOfLegs = data.ExchangeCode.size();
        WriteICSpreadsRecord(data, m_outputStream, NolvVersion());
    }
}

// The short name alone decides between the two forms. In both, an override takes precedence over
// the header's value or the default.
void Generator::WriteExchangeRecord()
{
    // Only the later NOLV headers name the exchange; the earlier ones take the defaults.
    if (!m_exchangeShortName.empty()) {
        Exchange(m_paramOverride.ExchangeCodeOr(m_exchangeCode), m_paramOverride.ExchangeShortNameOr(m_exchangeShortName),
                 "F")
            .WriteRecord(m_outputStream);
    } else {
        Exchange(m_paramOverride.ExchangeCodeOr("Q"), m_paramOverride.ExchangeShortNameOr("QOR"), "F")
            .WriteRecord(m_outputStream);
    }
}

// Keeps codes of one to three characters. Duplicates are kept as well, and each of them gets its
// own record later.
int32_t Generator::OnMarginGroupRecord(RowContainer& container)
{
    const Row& row = *container();
    const std::string code = Text(row, "MarginGroup");
    if (!code.empty() && code.size() <= 3) {
        m_marginGroups.emplace_back(code, Text(row, "Description"));
    }
    return container.File().Context();
}

int32_t Generator::OnCustMarginRatioRecord(RowContainer& container)
{
    const Row& row = *container();
    CustMarginRatiosRecordData data;
    data.RegulatoryRegime = Text(row, "RegulatoryRegime");
    // Only a regime code of exactly three characters is stored, which also drops blank lines and
    // longer headings.
    if (data.RegulatoryRegime.size() == 3) {
        data.MemberMarginRatio = Number(row, "MemberMarginRatio");
        data.HedgerMarginRatio = Number(row, "HedgerMarginRatio");
        data.SpeculatorMarginRatio = Number(row, "SpeculatorMarginRatio");
        data.OtherMarginRatio = Number(row, "OtherMarginRatio");
        m_custMarginRatios.push_back(data);
    }
    return container.File().Context();
}

int32_t Generator::OnClearingHouseMarginRatioRecord(RowContainer& container)
{
    const Row& row = *container();
    // Blank rows have to go first: their empty code would pass the length test below and be filed
    // under the empty key, which holds the general ratio.
    if (AllFieldsEmpty(row)) {
        return container.File().Context();
    }
    const std::string code = Text(row, "CombinedContract");
    if (code.size() <= 3) {
        ClearingHouseMarginRatiosRecordData data;
        data.Description = Text(row, "Description");
        data.Ratio = Number(row, "Ratio");
        // A second row for a code already stored stops with error 414, so one ratio cannot
        // silently replace another.
        if (!m_chMarginRatios.emplace(code, data).second) {
            ZEQ_THROW(Common::Message(414).Arg(code));
        }
    } else {
        // A longer code (the title line among them) sets the ratio that applies to every combined
        // contract without one of its own.
        m_chMarginRatios[""] = ClearingHouseMarginRatiosRecordData{"Procyclicality Ratio", 1.0};
    }
    return container.File().Context();
}

} // namespace Tolvarin::Calc
