#include "libraryRun.h"

#include <utility>

namespace ZeqTool {

namespace {

// The console whose bar the library's progress function draws; the function is a plain one.
Console* g_progressConsole = nullptr;

int32_t DrawProgress(int32_t, int32_t percent, int32_t hundred)
{
    if (g_progressConsole != nullptr && hundred > 0) {
        g_progressConsole->Progress(percent * 100 / hundred);
    }
    return 0;
}

// Every severity: the tool filters notes itself, so that observers see them all.
constexpr uint32_t kAllEntries = 7;

} // namespace

class LibraryRun::Callback : public ZEQ_LogCallbackBase {
public:
    explicit Callback(LibraryRun& run) : m_run(run) {}

    int32_t Invoke(uint32_t, uint32_t severity, uint32_t code, const char* message) override
    {
        try {
            m_run.OnEntry(severity, code, message != nullptr ? message : "");
        } catch (...) {
            // An entry the console could not take is not a reason to abort the library's work.
        }
        return 0;
    }

private:
    LibraryRun& m_run;
};

LibraryRun::LibraryRun(Console& console, LogOptions options) : m_console(console), m_options(std::move(options))
{
}

LibraryRun::~LibraryRun()
{
    if (g_progressConsole == &m_console) {
        ZEQ_RegisterProgressCallback(nullptr);
        g_progressConsole = nullptr;
    }
    if (m_callback) {
        ZEQ_RegisterLogCallback(nullptr, 0);
    }
    if (m_logFile) {
        ZEQ_CloseLogFile();
    }
}

bool LibraryRun::Start()
{
    if (m_options.warningLimit) {
        ZEQ_SetWarningThreshold(*m_options.warningLimit);
    }
    if (m_options.logName.empty()) {
        m_callback = std::make_unique<Callback>(*this);
        ZEQ_RegisterLogCallback(m_callback.get(), kAllEntries);
    } else {
        // No callback: the library then writes every entry to the file, which the tool reads back.
        // Registering none still turns the library's own echo to standard output off.
        ZEQ_RegisterLogCallbackPtr(nullptr, 0);
        const uint32_t opened = ZEQ_OpenLogFile(m_options.logName.c_str());
        if (opened != 0) {
            m_console.Entry(SeverityError, opened, "Cannot open the log file " + m_options.logName + ".xml");
            m_status = ExitLibraryError;
            return false;
        }
        m_logFile = std::make_unique<LogFileEntries>(m_options.logName + ".xml");
    }
    if (m_console.ShowsProgress()) {
        g_progressConsole = &m_console;
        ZEQ_RegisterProgressCallback(DrawProgress);
    }
    return true;
}

bool LibraryRun::Call(const std::string& label, const std::function<uint32_t()>& call)
{
    m_errorShown = 0;
    if (m_logFile) {
        m_logFile->Mark();
    }
    m_console.BeginProgress(label);
    const uint32_t result = call();
    m_console.EndProgress();
    if (m_logFile) {
        m_logFile->ReadNew([this](uint32_t severity, uint32_t code, const std::string& text) {
            OnEntry(severity, code, text);
        });
    }
    if (result == 0) {
        return true;
    }
    if (result == 1) {
        if (m_status == ExitSuccess) {
            m_status = ExitWarnings;
        }
        return true;
    }
    if (m_errorShown != result) {
        const std::string text = ZEQ_GetLastLogCode() == result ? ZEQ_GetLastLogMessage() : label + " failed";
        m_console.Entry(SeverityError, result, text);
    }
    m_status = ExitLibraryError;
    return false;
}

void LibraryRun::Fail(const std::string& text)
{
    m_console.Say(text);
    m_status = ExitLibraryError;
}

void LibraryRun::OnEntry(uint32_t severity, uint32_t code, const std::string& text)
{
    if (severity == SeverityError) {
        m_errorShown = code;
    }
    if (m_observer) {
        m_observer(severity, code, text);
    }
    m_console.Entry(severity, code, text);
}

} // namespace ZeqTool
