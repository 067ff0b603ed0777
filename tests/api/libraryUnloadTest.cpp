// The shared library as a host sees it: loaded with dlopen, used through its exports, unloaded
// with dlclose.
#include <dlfcn.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "api/zeq.h"

namespace {

class SharedLibrary {
public:
    SharedLibrary() : m_handle(dlopen(ZEQ_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~SharedLibrary() { Close(); }
    bool Loaded() const { return m_handle != nullptr; }
    void Close()
    {
        if (m_handle != nullptr) {
            dlclose(m_handle);
            m_handle = nullptr;
        }
    }
    template <typename F>
    F* Get(const char* name) const
    {
        return reinterpret_cast<F*>(dlsym(m_handle, name));
    }

private:
    void* m_handle;
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path FreshDirectory(const std::string& name)
{
    auto dir = std::filesystem::temp_directory_path() / ("zeq_unload_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class CountingCallback : public ZEQ_LogCallbackBase {
public:
    explicit CountingCallback(bool* destroyed) : m_destroyed(destroyed) {}
    ~CountingCallback() override { *m_destroyed = true; }
    int32_t Invoke(uint32_t, uint32_t, uint32_t, const char*) override
    {
        ++calls;
        return 0;
    }
    int calls = 0;

private:
    bool* m_destroyed;
};

} // namespace

TEST(LibraryUnload, LeavesOpenLogFileWellFormed)
{
    const auto dir = FreshDirectory("log");
    SharedLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    auto openLog = library.Get<uint32_t(const char*)>("ZEQ_OpenLogFile");
    auto calculate = library.Get<uint32_t(const char*, int32_t, bool, const char*, bool)>("ZEQ_CalculateMargins");
    ASSERT_NE(openLog, nullptr);
    ASSERT_NE(calculate, nullptr);
    ASSERT_EQ(openLog((dir / "run").c_str()), 0u);
    EXPECT_EQ(calculate("", 0, false, "", false), 20u);
    library.Close();

    const std::string log = ReadFile(dir / "run.xml");
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log.substr(log.size() - 6), "</Log>");
    EXPECT_NE(log.find("No Risk Parameter Files have been loaded"), std::string::npos);
    EXPECT_EQ(log.rfind("<Log>", 0), 0u);
    std::filesystem::remove_all(dir);
}

TEST(LibraryUnload, LeavesHostCallbackAloneAndNeverCallsIt)
{
    bool destroyed = false;
    CountingCallback callback(&destroyed);
    {
        SharedLibrary library;
        ASSERT_TRUE(library.Loaded()) << dlerror();
        auto registerCallback = library.Get<void(ZEQ_LogCallbackBase*, uint32_t)>("ZEQ_RegisterLogCallback");
        auto calculate =
            library.Get<uint32_t(const char*, int32_t, bool, const char*, bool)>("ZEQ_CalculateMargins");
        registerCallback(&callback, 7);
        EXPECT_EQ(calculate("", 0, false, "", false), 20u);
        EXPECT_EQ(callback.calls, 1);
    }
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(callback.calls, 1);
}

namespace {
int32_t PlainLogFunction(uint32_t, uint32_t, uint32_t, const char*)
{
    return 0;
}
} // namespace

// Loads the library, registers a plain log function twice (the library wraps each in an object of
// its own, and the second registration replaces the first) and unloads it again.
void RegisterTwiceAndUnload()
{
    SharedLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    auto registerFunction = library.Get<void(ZEQ_LogFunction, uint32_t)>("ZEQ_RegisterLogCallbackPtr");
    ASSERT_NE(registerFunction, nullptr);
    registerFunction(&PlainLogFunction, 7);
    registerFunction(&PlainLogFunction, 7);
    library.Close();
    // The library is really gone, so none of its memory still holds a wrapper it forgot.
    void* const still = dlopen(ZEQ_SHARED_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    if (still != nullptr) {
        dlclose(still);
    }
}

// A forgotten wrapper is a leak once the library is gone, which LeakSanitizer finds at once; the
// loader's own bookkeeping makes a count of the heap too noisy to tell it without the sanitizers.
TEST(LibraryUnload, DeletesItsOwnLogCallbackWrapper)
{
#if defined(__SANITIZE_ADDRESS__)
    RegisterTwiceAndUnload();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    RegisterTwiceAndUnload();
    GTEST_SKIP() << "the leak check needs LeakSanitizer (the sanitizer build)";
#endif
}

TEST(LibraryUnload, FreesTheGenerator)
{
    // Any generation makes the generator; LeakSanitizer reports it if the unload forgets it.
    SharedLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    auto generate = library.Get<uint32_t(const char*)>("ZEQ_GenerateRiskArrayFile");
    auto registerCallback = library.Get<void(ZEQ_LogCallbackBase*, uint32_t)>("ZEQ_RegisterLogCallback");
    ASSERT_NE(generate, nullptr);
    bool destroyed = false;
    CountingCallback callback(&destroyed);
    registerCallback(&callback, 7);
    EXPECT_EQ(generate(""), 10u);
    library.Close();
    EXPECT_FALSE(destroyed);
}
