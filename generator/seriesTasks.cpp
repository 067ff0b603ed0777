// The option series of a pass valued on the generation's threads: each series is planned on the
// calling thread, valued on a thread of the pool and finished on the calling thread in file order;
// what the pass writes or logs between series is handed on in its turn.
#include <sched.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "generator/generator.h"
#include "generator/seriesGenerator.h"
#include "generator/seriesPool.h"
#include "pricing/priceModelFactory.h"

namespace Tolvarin::Calc {

namespace {

// More threads than this gain nothing on the series of one exchange.
constexpr uint32_t MaxSeriesThreads = 64;

// The cores the process may run on.
uint32_t AvailableCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        const int count = CPU_COUNT(&cores);
        if (count > 0) {
            return static_cast<uint32_t>(count);
        }
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

// Work of the calling thread that waits for its turn behind the series handed on before it.
class OrderedAction : public SeriesTask {
public:
    explicit OrderedAction(std::function<void()> action) : m_action(std::move(action)) {}
    void Value(PriceModelSet&) override {}
    void Finish() override { m_action(); }

private:
    std::function<void()> m_action;
};

// Option series of an expiry, in file order, valued one after the other on a thread of the pool
// and finished in turn: a batch spares the calling thread a hand-over and an allocation per series.
class OptionSeriesBatch : public SeriesTask {
public:
    static constexpr size_t Capacity = 16;

    bool Full() const { return m_count == Capacity; }

    SeriesGenerator& Add(Generator& generator, CombinedContract& combinedContract, Contract& contract, Expiry& expiry,
                         Series& series, bool preprocess)
    {
        m_series[m_count].emplace(generator, combinedContract, contract, expiry, series, preprocess);
        return *m_series[m_count++];
    }

    // Counts the series added last among those whose finishing may add position mappings, until
    // it is finished.
    void CountIn(uint64_t& pendingMappingCopies)
    {
        m_pendingMappingCopies = &pendingMappingCopies;
        ++pendingMappingCopies;
        m_counted[m_count - 1] = true;
    }

    void Value(PriceModelSet& models) override
    {
        // An error stays with its series, so that the series before it are finished first.
        for (size_t i = 0; i < m_count; ++i) {
            try {
                m_series[i]->ValueOption(models);
            } catch (...) {
                m_errors[i] = std::current_exception();
            }
        }
    }

    void Finish() override
    {
        for (size_t i = 0; i < m_count; ++i) {
            if (m_counted[i]) {
                --*m_pendingMappingCopies;
            }
            if (m_errors[i]) {
                std::rethrow_exception(m_errors[i]);
            }
            m_series[i]->FinishOption();
        }
    }

private:
    std::array<std::optional<SeriesGenerator>, Capacity> m_series;
    std::array<std::exception_ptr, Capacity> m_errors;
    std::array<bool, Capacity> m_counted{};
    size_t m_count = 0;
    // The count of series whose finishing may add position mappings, when some here are counted.
    uint64_t* m_pendingMappingCopies = nullptr;
};

// What a piece of the pass writes and logs while series before it are still to be finished: the
// bytes written to the output stream and the log entries and warning counts, in their order, to be
// written, logged and counted in its turn.
class HeldEffects : public Common::LogSink {
public:
    void Log(uint32_t code, const std::string& type, const std::string& text, bool emphasis) override
    {
        TakeOutput();
        m_events.push_back(Event{Event::Entry, code, type, text, emphasis});
    }

    void CountWarning() override
    {
        TakeOutput();
        m_events.push_back(Event{Event::Warning, 0, std::string(), std::string(), false});
    }

    std::stringbuf& Buffer() { return m_buffer; }

    // The bytes written since the last event, as an event of their own.
    void TakeOutput()
    {
        std::string bytes = m_buffer.str();
        if (!bytes.empty()) {
            m_events.push_back(Event{Event::Output, 0, std::string(), std::move(bytes), false});
            m_buffer.str(std::string());
        }
    }

    void Replay(std::ostream& stream) const
    {
        for (const Event& event : m_events) {
            switch (event.kind) {
            case Event::Output:
                stream.write(event.text.data(), static_cast<std::streamsize>(event.text.size()));
                stream.flush();
                break;
            case Event::Entry:
                Common::Log(event.code, event.type, event.text, event.emphasis);
                break;
            case Event::Warning:
                Common::CountWarning();
                break;
            }
        }
    }

private:
    struct Event {
        enum Kind { Output, Entry, Warning } kind;
        uint32_t code;
        std::string type;
        std::string text;
        bool emphasis;
    };

    std::stringbuf m_buffer;
    std::vector<Event> m_events;
};

// Sends the output stream's bytes and the calling thread's log entries to the held effects while
// it lives; the stream keeps its state.
class HoldScope {
public:
    HoldScope(HeldEffects& held, std::ostream& stream)
        : m_held(held), m_stream(stream), m_state(stream.rdstate()), m_file(stream.rdbuf(&held.Buffer())),
          m_previousSink(Common::HoldLog(&held))
    {
    }
    HoldScope(const HoldScope&) = delete;
    HoldScope& operator=(const HoldScope&) = delete;
    ~HoldScope()
    {
        Common::HoldLog(m_previousSink);
        m_held.TakeOutput();
        m_stream.rdbuf(m_file);
        m_stream.clear(m_state);
    }

private:
    HeldEffects& m_held;
    std::ostream& m_stream;
    std::ios::iostate m_state;
    std::streambuf* m_file;
    Common::LogSink* m_previousSink;
};

} // namespace

void Generator::WriteCombinedContractInTurn(CombinedContract& combinedContract, bool preprocess)
{
    if (m_seriesPool == nullptr || m_seriesPool->Idle()) {
        WriteCombinedContract(combinedContract, preprocess);
        return;
    }
    // What the records and tables of the combined contract compute is there at once for the series
    // after them; what they write and log comes out in its turn, and so does an error they raise.
    auto held = std::make_shared<HeldEffects>();
    std::exception_ptr error;
    {
        HoldScope scope(*held, m_outputStream);
        try {
            WriteCombinedContract(combinedContract, preprocess);
        } catch (...) {
            error = std::current_exception();
        }
    }
    InOrder([this, held, error] {
        held->Replay(m_outputStream);
        if (error) {
            std::rethrow_exception(error);
        }
    });
    if (error) {
        // Raises this error, or the error of a series before it.
        m_seriesPool->Drain();
        std::rethrow_exception(error);
    }
}

uint32_t Generator::SeriesThreads()
{
    const std::string* setting = Common::Config::Instance().Find("threads");
    const uint32_t wanted = setting != nullptr ? Common::FromString<uint32_t>(*setting) : 0;
    return std::min(wanted == 0 ? AvailableCores() : wanted, MaxSeriesThreads);
}

std::unique_ptr<SeriesPool> Generator::MakeSeriesPool()
{
    const uint32_t threads = SeriesThreads();
    if (threads <= 1) {
        return nullptr;
    }
    // Without a writer thread (when the system gives none) the records of the series finished in
    // a row reach the files together. The window holds as many series as with a task per series.
    auto pool = std::make_unique<SeriesPool>(
        threads,
        [this] {
            m_outputStream.flush();
            if (m_spoStream.is_open()) {
                m_spoStream.flush();
            }
        },
        SeriesPool::WindowPerThread / OptionSeriesBatch::Capacity);
    return pool->Threads() == 0 ? nullptr : std::move(pool);
}

void Generator::InOrder(std::function<void()> action)
{
    if (m_seriesPool == nullptr || m_seriesPool->Idle()) {
        action();
        return;
    }
    m_seriesPool->Submit(std::make_unique<OrderedAction>(std::move(action)));
}

void Generator::SubmitOptionSeries(CombinedContract& combinedContract, Contract& contract, Expiry& expiry,
                                   bool preprocess, const OptionUnderlying& underlying)
{
    std::unique_ptr<OptionSeriesBatch> batch;
    const auto handOn = [this, &batch] {
        if (batch) {
            m_seriesPool->Submit(std::move(batch));
            batch.reset();
        }
    };
    try {
        for (auto& entry : expiry.SeriesMap) {
            Series& series = entry.second;
            if (m_seriesSettings.SelectsForDump(contract.ContractCode, expiry.ExpiryDate, series.StrikePrice)) {
                // The option dump is written on the calling thread with the shared models, in its turn.
                handOn();
                InOrder([this, &combinedContract, &contract, &expiry, &series, preprocess, underlying] {
                    SeriesGenerator dumped(*this, combinedContract, contract, expiry, series, preprocess);
                    dumped.OptionRiskArray(*underlying.contract, *underlying.expiry, *underlying.series,
                                           expiry.ActualExpiryDate, underlying.daysToExpiry, underlying.daysInYear,
                                           underlying.interestRate);
                    if (!preprocess) {
                        dumped.WriteRiskArray(m_outputStream);
                    }
                });
                continue;
            }
            // The Asian approximation reads the position mappings that the preprocessing pass adds as
            // it finishes series: those handed on before must be finished first.
            if (preprocess && m_pendingMappingCopies > 0 &&
                PriceModelFactory::Instance().GetPriceModelCode(contract.ContractCode) == "B76AA") {
                handOn();
                m_seriesPool->Drain();
            }
            if (!batch) {
                batch = std::make_unique<OptionSeriesBatch>();
            }
            SeriesGenerator& generator = batch->Add(*this, combinedContract, contract, expiry, series, preprocess);
            generator.PlanOption(*underlying.contract, *underlying.expiry, *underlying.series,
                                 underlying.daysToExpiry, underlying.daysInYear, underlying.interestRate);
            if (preprocess && contract.PositionAllocation != 0) {
                batch->CountIn(m_pendingMappingCopies);
            }
            if (batch->Full()) {
                handOn();
            }
        }
        handOn();
    } catch (...) {
        // The series planned before the error are still handed on: their own errors come first.
        if (batch) {
            m_seriesPool->Submit(std::move(batch));
        }
        throw;
    }
}

} // namespace Tolvarin::Calc
