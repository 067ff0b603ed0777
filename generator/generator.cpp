/*
 * Runs a risk array generation from a settings string to finished files, and serves the loaded
 * rate curves and dividends to price models. GenerateRiskArrayFile parses the settings, clears the
 * last run's state, lets RunGeneration load inputs and write records, then has PublishOutputs
 * close, check and name the files. FinishGeneration cleans up after success and failure alike. The
 * steps share the member tables and depend on their order: default file names need the business
 * date, and the header needs the scenarios and the NOLV version.
 */
#include "generator/generator.h"

#include "common/config.h"
#include "common/entryOperation.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "common/xmlOutput.h"
#include "generator/inputFiles.h"
#include "generator/outputCheck.h"
#include "generator/outputRecords.h"
#include "model/contract.h"
#include "pricing/calendar.h"
#include "pricing/date.h"
#include "pricing/priceModelFactory.h"

namespace Tolvarin::Calc {

using Common::Config;
using Common::LogNote;

Generator::Generator()
{
    RegisterRateSource(this);
}

Generator::~Generator()
{
    // Another generator built later may have taken over the registration; it must stay in place
    // when this one goes.
    if (RegisteredRateSource() == this) {
        RegisterRateSource(nullptr);
    }
}

uint32_t Generator::GenerateRiskArrayFile(const std::string& settings)
{
    return Common::RunEntryOperation<uint32_t>(Common::OutcomeReport::Closing, [&]() -> uint32_t {
        try {
            // If parsing throws, the reset has not run yet, so the curves and dividends of the
            // previous generation can still be looked up.
            Config::Instance().Parse(settings);
            ResetForGeneration();
            RunGeneration();
            PublishOutputs();
        } catch (...) {
            // FinishGeneration is noexcept, so the cleanup cannot replace the error that is passed
            // on to RunEntryOperation.
            FinishGeneration();
            throw;
        }
        FinishGeneration();
        // The action itself returns nothing but 0; the other results of the method come from
        // RunEntryOperation.
        return 0;
    });
}

void Generator::ResetForGeneration()
{
    // Nothing of an earlier generation carries over: its model, tables and market data would
    // otherwise be taken for this generation's (series already valued, scenarios twice).
    m_combinedContracts.clear();
    m_nolvRows.Clear();
    // These pointers lead into the combined contracts just cleared, so both maps must be emptied
    // together and nothing may follow a pointer in between.
    m_contracts.clear();
    m_nolvFile.reset();
    m_lastActualExpiryDate.clear();
    m_monthAfterBusinessDate.clear();
    m_calendar.reset();
    m_interestRateCurves.clear();
    m_scenarioDividends.clear();
    m_spoDividends.clear();
    m_custMarginRatios.clear();
    m_chMarginRatios.clear();
    m_paramOverride = ParamOverride();
    m_businessDate.clear();
    m_exchangeCode.clear();
    m_exchangeShortName.clear();
    m_positionMappings.clear();
    m_switches = GenerationSwitches();
    m_contractTypes.clear();
    m_currencies.clear();
    m_marginGroups.clear();
    m_defaultRateText.clear();
    m_useRateCurves = false;
    // The fallback rate is put back together with the rate text and the curve switch, since the
    // three decide every later rate lookup of the generation.
    m_lastRate = 0.04;
    m_reportedContractKeys.clear();
    m_seriesSettings.Reset();
    // The trinomial models' rate curves and dividends are those of the earlier generation's files.
    PriceModelFactory::Instance().ClearMarketData();
}

// Overrides and settings come first because OpenOutputFile builds its default name from both.
// Scenarios must be loaded before the header, which states their number.
void Generator::RunGeneration()
{
    Config& config = Config::Instance();

    LoadParamOverrides();
    ReadGenerationSettings();
    LoadScenarios();
    OpenOutputFile();

    const std::string nolvPath = config.Get("nolvParameterFile");
    const std::string interestRatesPath = config.Get("interestRatesFile");
    const std::string dividendsPath = config.Get("dividendsFile");
    const std::string priceModelsPath = config.Get("priceModelsFile");

    LogNote("Loading NOLV Parameter File: " + nolvPath);
    // The NOLV file is kept in a member rather than read and dropped like the other inputs,
    // because NolvRow goes back to its rows during the run.
    m_nolvFile = MakeInputFile<Params::NolvDatafile>(*this, nolvPath, &Generator::OnNolvParameterRecord,
                                                      "NolvDatafile");

    HeaderRecordData header;
    // NOLV version 6 gives format version 4 and any other gives 5. The version comes from the
    // opened file, so the header cannot be written earlier.
    header.FormatVersion = NolvVersion() == 6 ? 4 : 5;
    header.BusinessDate = m_businessDate;
    header.NumberOfScenarios = Common::Single<Common::Scenarios>::Instance().Count(true);
    WriteHeaderRecord(header, m_outputStream);

    LoadMarketDataFiles(interestRatesPath, dividendsPath, priceModelsPath);

    if (!config.Get("optionDump").empty()) {
        OpenOptionDump(nolvPath, interestRatesPath, priceModelsPath);
    }
    m_seriesSettings.SetSettlementValuations(Common::FromString<bool>(config.Get("spo")));
    // The open state of the settlement price stream later tells PublishOutputs whether there is
    // such a file to close.
    if (m_seriesSettings.SettlementValuations()) {
        OpenSpoFile();
    }

    LoadReferenceFiles();
    LoadProductFiles();

    LogNote("Building Calendar Table");
    m_calendar.reset();
    // The calendar takes the last actual expiry date, which the reset leaves empty, so it is built
    // after the input files are read.
    m_calendar = std::make_unique<Common::Calendar>(m_businessDate, m_lastActualExpiryDate);

    if (g_positionAllocationUsed) {
        LogNote("Position Allocation Special Behaviour - Preprocessing");
        // This pass walks the combined contracts ahead of the denormalisation; the pass at the end
        // of the method walks them again with preprocess off.
        GenerateCombinedContracts(true);
    }
    // Both conditions must hold for the work to be done: with padt at 3 but no mappings loaded,
    // the step is still skipped. The mappings are written out either way.
    if (m_switches.padt == 0 || m_positionMappings.empty()) {
        LogNote("Skipping Position Allocation Denormalisation");
    } else {
        LogNote("Performing Position Allocation Denormalisation");
        DenormalisePositionAllocations();
    }
    WritePositionMappings();
    GenerateCombinedContracts(false);
}

void Generator::ReadGenerationSettings()
{
    Config& config = Config::Instance();
    // The business date is compared as text with the YYYYMMDD dates of the inputs and names the
    // output files, so only its YYYYMMDD form is accepted.
    m_businessDate = config.Get("businessDate");
    Common::Date businessDate(m_businessDate, false);
    // Writing the parsed date back and comparing it catches text that Date accepts in another
    // form.
    if (businessDate.ToString(false) != m_businessDate) {
        ZEQ_THROW(Common::Message(300).Arg(m_businessDate));
    }
    // Counting from the first of the month avoids a day that the next month lacks: 20240131
    // becomes 1 January, then 1 February. The result is stored through ToString(true), unlike the
    // business date, which is checked with false.
    Common::Date monthAfter(businessDate.Year(), businessDate.Month(), 1);
    monthAfter.AddMonths(1);
    m_monthAfterBusinessDate = monthAfter.ToString(true);
    m_switches.imu = Common::FromString<bool>(config.Get("imu"));
    m_switches.padt = Common::FromString<uint64_t>(config.Get("padt"));
    m_switches.ts = Common::FromString<uint64_t>(config.Get("ts"));
}

void Generator::LoadProductFiles()
{
    Config& config = Config::Instance();
    const std::string productsPath = config.Get("productsFile");
    LogNote("Loading Products File: " + productsPath);
    // Products go first because the settlement rows are filed under the contracts that already
    // exist; a row whose contract is unknown leads to warning 402.
    ReadInputFile<Params::GENProductsFile>(*this, productsPath, &Generator::OnProductRecord, "GENProductsFile");
    const std::string contractsPath = config.Get("contractsAndSettlementsFile");
    LogNote("Loading Contracts And Settlements File: " + contractsPath);
    ReadContractsAndSettlements(contractsPath);
    const std::string allocationPath = config.Get("positionAllocationFile");
    LogNote("Loading Position Allocation File: " + allocationPath);
    ReadInputFile<Params::PositionAllocationFile>(*this, allocationPath, &Generator::OnPositionAllocationRecord,
                                                  "PositionAllocationFile");
}

namespace {

// Closes a staged file's stream: error 16 naming the file when it could not be written completely.
void CloseWritten(std::ofstream& stream, const std::string& name)
{
    if (!Common::CloseOutput(stream)) {
        ZEQ_THROW(Common::Message(16).Arg(name));
    }
}

} // namespace

void Generator::PublishOutputs()
{
    const std::string outputName = m_outputFile.Path();
    // The open states are read before anything is closed. An empty name stands for a settlement
    // price file that this generation did not open.
    const std::string spoName = m_spoStream.is_open() ? m_spoFile.Path() : std::string();
    const bool optionDump = m_optionDumpStream.is_open();
    if (m_optionDumpElement) {
        // Moving the element out empties the member first, so if closing it throws,
        // FinishGeneration does not try to close it a second time.
        std::unique_ptr<Common::XmlElement> element = std::move(m_optionDumpElement);
        Common::XmlClose(*element);
    }
    // The target holds a pointer to the dump stream, so it is removed after the last element is
    // written and before the stream is closed.
    m_optionDumpTarget.reset();
    CloseWritten(m_outputStream, outputName);
    if (!spoName.empty()) {
        CloseWritten(m_spoStream, spoName);
    }
    if (optionDump) {
        CloseWritten(m_optionDumpStream, m_optionDumpFile.Path());
    }
    // What went to a device or a pipe cannot be read back.
    if (Common::IsRegularFile(m_outputFile.WrittenPath())) {
        // The check reads the file where it was written, before it gets its final name. It relies
        // on the stream being closed above, as buffered text would otherwise be missing.
        CheckRiskParameterFile(m_outputFile.WrittenPath());
    }
    // Naming starts after every close and the check have succeeded, so a failure there leaves no
    // output under its final name. An empty path, as for an optional file not opened, is passed
    // over.
    for (Common::StagedOutput* file : {&m_outputFile, &m_spoFile, &m_optionDumpFile}) {
        const std::string name = file->Path();
        if (!name.empty() && !file->Publish()) {
            ZEQ_THROW(Common::Message(16).Arg(name));
        }
    }
}

void Generator::FinishGeneration() noexcept
{
    // Runs on every exit, so that the next generation starts with closed streams.
    try {
        // After a successful run this stream is closed already; closing a std::ofstream again just
        // sets its failbit.
        m_outputStream.close();
        if (m_spoStream.is_open()) {
            m_spoStream.close();
        }
        // From here NolvRow raises error 10 and NolvVersion gives 0, while the curves and
        // dividends stay available to the price models.
        m_nolvFile.reset();
        // The element is still open here when the generation failed before PublishOutputs reached
        // it. It is closed while its target is still set.
        if (m_optionDumpElement) {
            std::unique_ptr<Common::XmlElement> element = std::move(m_optionDumpElement);
            Common::XmlClose(*element);
        }
        m_optionDumpTarget.reset();
        if (m_optionDumpStream.is_open()) {
            m_optionDumpStream.close();
        }
    } catch (...) {
        // Closing files reports nothing; the generation's own outcome stands.
        m_optionDumpElement.reset();
        // When closing the element threw, the target was still in place; removing it keeps later
        // XML output from going to the dump stream.
        m_optionDumpTarget.reset();
    }
    // A file not published belongs to a generation that failed: it goes.
    m_outputFile.Discard();
    m_spoFile.Discard();
    m_optionDumpFile.Discard();
}

void Generator::OpenOutputFile()
{
    std::string name = Config::Instance().Get("outputFile");
    if (name.empty()) {
        // With override exchange code ABC and business date 20240105 the name is
        // ZEQABC20240105.csv; without an override the code part is empty.
        name = "ZEQ" + m_paramOverride.ExchangeCodeOr("") + m_businessDate + ".csv";
    }
    LogNote("Opening Output File: " + name);
    // Binary mode keeps line ends as they are written on every platform. The stream fills a staged
    // file, which gets this name in PublishOutputs.
    if (!m_outputFile.Open(m_outputStream, name, std::ios::binary)) {
        ZEQ_THROW(Common::Message(15).Arg(name));
    }
}

void Generator::LoadMarketDataFiles(const std::string& interestRatesPath, const std::string& dividendsPath,
                                    const std::string& priceModelsPath)
{
    LogNote("Loading Interest Rates File: " + interestRatesPath);
    // A false result means that the file is absent, which is noted and does not stop the
    // generation. The same holds for the two files below.
    if (!ReadInputFile<Params::InterestRateFile>(*this, interestRatesPath, &Generator::OnInterestRateRecord,
                                                 "InterestRateFile")) {
        LogNote("Optional Interest Rates File absent.");
    }
    LogNote("Loading Dividends File: " + dividendsPath);
    if (!ReadInputFile<Params::DividendsFile>(*this, dividendsPath, &Generator::OnDividendRecord, "DividendsFile")) {
        LogNote("Optional Dividends File absent.");
    }
    LogNote("Loading Price Models File: " + priceModelsPath);
    if (!ReadInputFile<Params::PriceModelFile>(*this, priceModelsPath, &Generator::OnPriceModelRecord,
                                               "PriceModelFile")) {
        LogNote("Optional Price Models File absent.");
    }
}

void Generator::OpenOptionDump(const std::string& nolvPath, const std::string& interestRatesPath,
                               const std::string& priceModelsPath)
{
    if (!m_optionDumpFile.Open(m_optionDumpStream, "od.xml", std::ios::binary)) {
        ZEQ_THROW(Common::Message(15).Arg("od.xml"));
    }
    // The dump goes to this file only, also while a position set with a detail callback is open.
    m_optionDumpTarget.emplace(Common::XmlTarget{&m_optionDumpStream, nullptr, 0});

    // This root element stays open in a member after the method returns, so that series dumped
    // later land inside it. PublishOutputs closes it, or FinishGeneration after a failure.
    m_optionDumpElement = std::make_unique<Common::XmlElement>(Common::XmlOpen("OptionsDump", "", false));
    {
        // Elements are closed by hand from the inside out, which keeps the XML nested correctly; a
        // new child needs its XmlClose before that of its parent.
        Common::XmlElement businessDate = Common::XmlOpen("BusinessDate", "", false);
        Common::XmlElement raw = Common::XmlOpen("Raw", m_businessDate, true);
        Common::XmlClose(raw);
        Common::XmlElement display = Common::XmlOpen("Display", Common::FormatDisplayDate(m_businessDate), true);
        Common::XmlClose(display);
        Common::XmlClose(businessDate);
    }
    {
        // The date is taken once, so that Raw and Display show the same day even when midnight
        // passes between them.
        const std::string today = Common::FormatNow("%Y%m%d");
        Common::XmlElement generated = Common::XmlOpen("Generated", "", false);
        Common::XmlElement date = Common::XmlOpen("Date", "", false);
        Common::XmlElement raw = Common::XmlOpen("Raw", today, true);
        Common::XmlClose(raw);
        Common::XmlElement display = Common::XmlOpen("Display", Common::FormatDisplayDate(today), true);
        Common::XmlClose(display);
        Common::XmlClose(date);
        Common::XmlElement time = Common::XmlOpen("Time", Common::FormatNow("%H:%M:%S"), true);
        Common::XmlClose(time);
        Common::XmlClose(generated);
    }
    {
        Common::XmlElement inputFiles = Common::XmlOpen("InputFiles", "", false);
        Common::XmlElement nolv = Common::XmlOpen("NolvParameterFile", nolvPath, true);
        Common::XmlClose(nolv);
        Common::XmlElement rates = Common::XmlOpen("InterestRatesFile", interestRatesPath, true);
        Common::XmlClose(rates);
        Common::XmlElement models = Common::XmlOpen("PriceModelsFile", priceModelsPath, true);
        Common::XmlClose(models);
        Common::XmlClose(inputFiles);
    }
}

void Generator::OpenSpoFile()
{
    std::string name = Config::Instance().Get("spoFile");
    if (name.empty()) {
        name = "spo_" + m_businessDate + ".csv";
    }
    if (!m_spoFile.Open(m_spoStream, name, std::ios::binary)) {
        ZEQ_THROW(Common::Message(15).Arg(name));
    }
    // The two literals join within "Override Settlement Price", so the blank ending the first one
    // belongs to the column name. The header has 12 columns, and the rows must keep their order.
    const std::string header =
        "Logical,Physical,Expiry,Contract Type,Strike Price,Published Settlement Price,Override Settlement "
        "Price,Price Model,Underlying Price,Interest Rate,Volatility,Time To Expiry\n";
    m_spoStream.write(header.data(), static_cast<std::streamsize>(header.size()));
    // A failed write is not tested here; CloseWritten reports an incomplete file with error 16.
    m_spoStream.flush();
}

int32_t Generator::NolvVersion() const
{
    // Without an open NOLV file the version is 0, which the format choice in RunGeneration treats
    // like any version other than 6.
    return m_nolvFile ? m_nolvFile->Context() : 0;
}

Generator::Row& Generator::NolvRow(uint32_t row)
{
    if (!m_nolvFile) {
        ZEQ_THROW(Common::Message(10).Arg("No NOLV parameter file is open"));
    }
    // The row belongs to the open file, so the reference must not be kept beyond the reset of
    // m_nolvFile.
    return *(*m_nolvFile)[row]();
}

const RateSource::Points* Generator::InterestRateCurve(const std::string& currency) const
{
    // A currency without a curve gives null. A pointer returned stays valid while other currencies
    // are added, as map nodes do not move, but ends with the next ResetForGeneration.
    const auto found = m_interestRateCurves.find(currency);
    return found == m_interestRateCurves.end() ? nullptr : &found->second;
}

const RateSource::Points* Generator::Dividends(bool spoValuation, const std::string& exchange,
                                               const std::string& commodity, const std::string& contractType) const
{
    const std::map<DividendKey, Points>& table = spoValuation ? m_spoDividends : m_scenarioDividends;
    // Exchange, commodity and contract type must all match exactly. A key missing from the chosen
    // table gives null, without a look into the other table.
    const auto found = table.find(DividendKey(exchange, {commodity, contractType}));
    return found == table.end() ? nullptr : &found->second;
}

} // namespace Tolvarin::Calc
